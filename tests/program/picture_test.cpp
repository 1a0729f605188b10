// The picture action, bound into the action table and driven through the key loop, with
// a stand-in viewer: a shell script named VTX0.DAT in a scratch folder made the current
// directory, which records its arguments and environment.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "machine/conio.hpp"
#include "machine/video.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "shell/vtx.hpp"
#include "support/program_state.hpp"
#include "support/test_host.hpp"
#include "viewers/picture.hpp"
#include "viewers/spawn.hpp"

using namespace testing_host;
namespace fs = std::filesystem;

namespace {

using machine::kEnter, machine::kEscape;

// Records argv ($0 is the path it was started by) NUL-separated, the marker variable,
// and one line per run; ends with a code the reader must ignore.
constexpr const char* kRecordingViewer = "#!/bin/sh\n"
                                         "printf '%s\\0' \"$0\" \"$@\" > args\n"
                                         "printf '%s' \"${VTX_PICTURE_MARKER-unset}\" > marker\n"
                                         "echo run >> runs\n"
                                         "exit 3\n";

// The headless host, with a look at the moments the terminal changes hands.
struct PictureHost : TestHost {
    std::function<void()> on_release, on_reclaim;
    void release_terminal() override {
        TestHost::release_terminal();
        if (on_release) on_release();
    }
    void reclaim_terminal() override {
        TestHost::reclaim_terminal();
        if (on_reclaim) on_reclaim();
    }
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Split0(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == '\0') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

using Screen = std::array<machine::Cell, 80 * 25>;
Screen Snapshot() {
    Screen s;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            s[(y - 1) * 80 + x - 1] = machine::cell_at(x, y);
    return s;
}

// Rows (1-based) where two screens differ, for messages.
std::string DiffRows(const Screen& a, const Screen& b) {
    std::string rows;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x)
            if (!(a[y * 80 + x] == b[y * 80 + x])) {
                rows += std::to_string(y + 1) + " ";
                break;
            }
    return rows;
}

struct PictureFixture : ProgramTestWith<PictureHost> {
    fs::path old_dir, dir;
    Screen menu{};

    void SetUp() override {
        old_dir = fs::current_path();
        char tmpl[] = "/tmp/vtx-picture-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::current_path(dir);
        for (auto& row : Action)
            for (auto& slot : row)
                slot = ShowAPic;
        DrawMainMenu();
        menu = Snapshot();
    }
    void TearDown() override {
        fs::current_path(old_dir);
        fs::remove_all(dir);
        unsetenv("VTX_PICTURE_MARKER");
        InitVars();
        currentmenu = currentselect = 1;
        pic = 1;
        done = 0;
    }

    void WriteViewer(const std::string& text, fs::perms perms = fs::perms::owner_all) {
        std::ofstream(dir / "VTX0.DAT", std::ios::binary) << text;
        fs::permissions(dir / "VTX0.DAT", perms);
    }
    std::vector<std::string> Args() { return Split0(ReadFile(dir / "args")); }
    int Runs() {
        const std::string r = ReadFile(dir / "runs");
        return static_cast<int>(std::count(r.begin(), r.end(), '\n'));
    }
    // Enter on the current entry, then Escape to leave the key loop.
    void ChooseEntry() {
        done = 0;
        host.keys({kEnter, kEscape});
        MainLoop();
    }
};

std::vector<std::string> ViewerArgs(const char* mode, const char* file) {
    return {"VTX0.DAT", "-SUPPRESS", "-Q", "-M", mode, file};
}

TEST_F(PictureFixture, BuiltInMenusShowTheFirstPictureAndBringTheMenuBack) {
    WriteViewer(kRecordingViewer);
    setenv("VTX_PICTURE_MARKER", "passed on", 1);
    // The viewer may leave anything on the screen; the menu must come back whole.
    // Runs counted when the terminal is handed over and when it is taken back.
    std::vector<int> at_release, at_reclaim;
    host.on_release = [&] {
        at_release.push_back(Runs());
        std::fill_n(machine::video_memory(), machine::kVideoBytes, 0x5A);
    };
    host.on_reclaim = [&] { at_reclaim.push_back(Runs()); };
    const std::pair<int, int> entries[] = {{1, 1}, {2, 4}, {3, 2}};
    for (const auto& [m, s] : entries) {
        SCOPED_TRACE("menu " + std::to_string(m) + " entry " + std::to_string(s));
        currentmenu = m;
        currentselect = s;
        DrawMainMenu();
        const Screen expected = Snapshot();
        ChooseEntry();
        EXPECT_EQ(Args(), ViewerArgs("640x480x256", "VTX5.DAT"));
        EXPECT_EQ(pic, 1);
        EXPECT_EQ(ReadFile(dir / "marker"), "passed on");
        EXPECT_EQ(DiffRows(Snapshot(), expected), "") << "rows that differ from the menu";
        // The text mode set again after the run brings the default cursor back.
        EXPECT_EQ(machine::state().cursor_type, _NORMALCURSOR);
        EXPECT_EQ(currentmenu, m);
        EXPECT_EQ(currentselect, s);
    }
    EXPECT_EQ(Runs(), 3);
    EXPECT_EQ(host.releases(), 3);
    EXPECT_EQ(host.reclaims(), 3);
    EXPECT_EQ(at_release, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(at_reclaim, (std::vector<int>{1, 2, 3}));
}

TEST_F(PictureFixture, EntryOfMenuSixPicksItsRowAndOtherMenusKeepIt) {
    WriteViewer(kRecordingViewer);
    struct Row {
        const char* mode;
        const char* file;
    };
    const Row rows[8] = {
        {"640x480x256", "VTX5.DAT"},  {"640x480x256", "VTX6.DAT"},  {"640x480x256", "VTX7.DAT"},
        {"320x200x256", "VTX8.DAT"},  {"320x200x256", "VTX9.DAT"},  {"320x200x256", "VTX10.DAT"},
        {"320x200x256", "VTX11.DAT"}, {"640x480x256", "VTX12.DAT"},
    };
    // The built-in tables have three menus, so drawing the main menu with menu 6 open
    // would read past them; once the viewer has run, a drawable menu is put back, as a
    // table with six menus would draw its own.
    int menu_after = 1;
    host.on_reclaim = [&] {
        currentmenu = menu_after;
        currentselect = 1;
    };
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("entry " + std::to_string(k));
        currentmenu = 6;
        currentselect = k;
        ShowAPic();
        EXPECT_EQ(pic, k);
        EXPECT_EQ(Args(), ViewerArgs(rows[k - 1].mode, rows[k - 1].file));
        // A later call from another menu shows the same picture again.
        currentmenu = 2;
        currentselect = 3;
        menu_after = 2;
        ShowAPic();
        EXPECT_EQ(pic, k);
        EXPECT_EQ(Args(), ViewerArgs(rows[k - 1].mode, rows[k - 1].file));
    }
    EXPECT_EQ(Runs(), 16);
}

TEST_F(PictureFixture, MissingViewerShowsTheErrorAndWaitsForOneKey) {
    // No VTX0.DAT at all.
    bool checked = false;
    host.keys({kEnter});
    host.on_idle([&] {
        checked = true;
        EXPECT_EQ(row_text(1, 1, 53), "ERROR: VTX0.DAT does not exist, or not enough memory!");
        for (int x = 1; x <= 7; ++x)
            EXPECT_EQ(attr_at(x, 1), 140) << "column " << x;
        for (int x = 8; x <= 53; ++x)
            EXPECT_EQ(attr_at(x, 1), 12) << "column " << x;
        std::smatch far, near;
        const std::string r2 = row_text(2), r3 = row_text(3);
        ASSERT_TRUE(std::regex_search(r2, far, std::regex("^Free Memory: ([0-9]+) bytes free")))
            << r2;
        ASSERT_TRUE(
            std::regex_search(r3, near, std::regex("^Free Near Memory: ([0-9]+) bytes free")))
            << r3;
        EXPECT_EQ(far[1], near[1]);  // both figures measure the same memory
        EXPECT_EQ(row_text(4, 1, 25), "press any key to continue");
        for (int y = 2; y <= 4; ++y)
            for (int x = 1; x <= 16; ++x)
                EXPECT_EQ(attr_at(x, y), 12) << x << "," << y;
        // The cursor stands at column 1 of row 5, colour 15 set for what follows.
        EXPECT_EQ(machine::state().cursor_x, 1);
        EXPECT_EQ(machine::state().cursor_y, 5);
        EXPECT_EQ(machine::state().attr & 0x0F, 15);
        host.keys({'x', kEscape});
    });
    MainLoop();
    EXPECT_TRUE(checked);
    EXPECT_EQ(DiffRows(Snapshot(), menu), "") << "rows that differ from the menu";
    EXPECT_EQ(machine::state().cursor_type, _NOCURSOR);
    EXPECT_EQ(host.releases(), 0);
    EXPECT_EQ(pic, 1);
}

TEST_F(PictureFixture, ErrorWaitReadsOneByteOfAnExtendedKey) {
    // Alt+] is 0 then 27: the wait takes the 0, and the 27 reaches the key loop as
    // Escape and ends it. Had the wait read both bytes, the loop would want more keys.
    host.keys({kEnter, 0, 27});
    EXPECT_NO_THROW(MainLoop());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(DiffRows(Snapshot(), menu), "");
}

TEST_F(PictureFixture, ViewerThatCannotStartIsAnError) {
    struct Case {
        const char* what;
        std::function<void(PictureFixture&)> make;
    };
    const Case cases[] = {
        {"not executable",
         [](PictureFixture& f) {
             f.WriteViewer(kRecordingViewer, fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"a directory", [](PictureFixture& f) { fs::create_directory(f.dir / "VTX0.DAT"); }},
        {"no program inside",
         [](PictureFixture& f) { f.WriteViewer(std::string("\x01\x02garbage", 9)); }},
        {"only elsewhere on PATH",
         [](PictureFixture& f) {
             fs::create_directory(f.dir / "bin");
             std::ofstream(f.dir / "bin" / "VTX0.DAT") << kRecordingViewer;
             fs::permissions(f.dir / "bin" / "VTX0.DAT", fs::perms::owner_all);
             setenv("PATH", (f.dir / "bin").c_str(), 1);
         }},
    };
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "VTX0.DAT");
        c.make(*this);
        std::string row1;
        host.keys({kEnter});
        host.on_idle([&] {
            row1 = row_text(1, 1, 53);
            host.keys({' ', kEscape});
        });
        done = 0;
        MainLoop();
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(row1, "ERROR: VTX0.DAT does not exist, or not enough memory!");
        EXPECT_FALSE(fs::exists(dir / "runs"));
        EXPECT_EQ(DiffRows(Snapshot(), menu), "");
        EXPECT_EQ(machine::state().cursor_type, _NOCURSOR);
    }
}

TEST_F(PictureFixture, PictureNumberOutsideTheTableRunsNothing) {
    WriteViewer(kRecordingViewer);
    for (int bad : {0, 9, -1}) {
        SCOPED_TRACE(bad);
        pic = bad;
        std::fill_n(machine::video_memory(), machine::kVideoBytes, 0x5A);
        _setcursortype(_NORMALCURSOR);
        ChooseEntry();
        EXPECT_EQ(pic, bad);
        EXPECT_FALSE(fs::exists(dir / "runs"));
        EXPECT_EQ(DiffRows(Snapshot(), menu), "") << "no error shown, the menu drawn";
        EXPECT_EQ(machine::state().cursor_type, _NOCURSOR);
    }
    EXPECT_EQ(host.releases(), 0);
}

TEST_F(PictureFixture, CommandLineLimitIs126Characters) {
    WriteViewer(kRecordingViewer);
    struct Case {
        std::vector<std::size_t> lengths;
        int result;
    };
    const Case cases[] = {
        {{}, 3},           // no arguments: an empty command line
        {{125}, 3},        // " " + 125 = 126
        {{126}, -1},       // 127
        {{60, 64}, 3},     // 61 + 65 = 126
        {{60, 65}, -1},    // 127
        {{0, 0, 123}, 3},  // empty arguments still take their space
        {{0, 0, 124}, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (std::size_t n : c.lengths)
            args.emplace_back(n, 'a');
        std::vector<const char*> argv{"VTX0.DAT"};
        for (const auto& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        fs::remove(dir / "args");
        EXPECT_EQ(spawn_wait("VTX0.DAT", argv.data()), c.result)
            << testing::PrintToString(c.lengths);
        if (c.result != -1) {
            std::vector<std::string> want{"VTX0.DAT"};
            want.insert(want.end(), args.begin(), args.end());
            EXPECT_EQ(Args(), want);
        } else {
            EXPECT_FALSE(fs::exists(dir / "args"));
        }
    }
}

TEST_F(PictureFixture, ArgumentsReachTheProgramUnchanged) {
    WriteViewer(kRecordingViewer);
    const std::string hostile = "a b;touch pwned1 $(touch pwned2) `touch pwned3` * ' \" | > out &";
    const char* const argv[] = {"VTX0.DAT", hostile.c_str(), "", "-M", nullptr};
    EXPECT_EQ(spawn_wait("VTX0.DAT", argv), 3);
    EXPECT_EQ(Args(), (std::vector<std::string>{"VTX0.DAT", hostile, "", "-M"}));
    for (const char* f : {"pwned1", "pwned2", "pwned3", "out"})
        EXPECT_FALSE(fs::exists(dir / f)) << f;
    EXPECT_EQ(host.releases(), 1);
    EXPECT_EQ(host.reclaims(), 1);
}

TEST_F(PictureFixture, ExitCodeAndSignalOfTheProgram) {
    struct Case {
        const char* body;
        int result;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 7", 7},
        {"kill -TERM $$", 128 + 15},
    };
    for (const Case& c : cases) {
        WriteViewer(std::string("#!/bin/sh\n") + c.body + "\n");
        const char* const argv[] = {"VTX0.DAT", nullptr};
        EXPECT_EQ(spawn_wait("VTX0.DAT", argv), c.result) << c.body;
    }
    EXPECT_EQ(host.releases(), 3);
    EXPECT_EQ(host.reclaims(), 3);
}

}  // namespace
