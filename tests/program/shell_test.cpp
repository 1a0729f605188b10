// The start-up prompt, the exit screen and a whole headless run of the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "article_file.hpp"
#include "common/datafile.hpp"
#include "machine/conio.hpp"
#include "machine/video.hpp"
#include "menu/menu.hpp"
#include "shell/closing.hpp"
#include "shell/vtx.hpp"
#include "support/program_state.hpp"
#include "support/test_host.hpp"

using namespace testing_host;

namespace {

struct ShellFixture : ProgramTest {
    void SetUp() override {
        // No audio device for unit tests: sound detection then finds no card.
        setenv("SDL_AUDIODRIVER", "vtx-test-no-audio", 1);
    }
};

TEST_F(ShellFixture, PromptScreenWhileWaiting) {
    std::string rows[10];
    int x = 0, y = 0;
    std::uint8_t attr = 0;
    host.on_idle([&] {
        for (int r = 1; r <= 9; ++r)
            rows[r] = row_text(r);
        x = machine::state().cursor_x;
        y = machine::state().cursor_y;
        attr = attr_at(1, 2);
        host.keys({'n'});
    });
    SoundPrompt();
    auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    EXPECT_EQ(trim(rows[1]), "");
    EXPECT_EQ(trim(rows[2]), "\xFA vantorix \xFA issue ten \xFA tessaloom");
    EXPECT_EQ(trim(rows[4]), "\xFA bust out wit' duh soundcard?");
    EXPECT_EQ(trim(rows[6]), std::string(8, ' ') + "Y \xFA Yeah, i'm all 'dat");
    EXPECT_EQ(trim(rows[7]), std::string(8, ' ') + "N \xFA Nope. suck'n shit!");
    EXPECT_EQ(trim(rows[9]), "Choice:");
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(attr, 0x07);  // the console's colour 15 does not reach standard output
}

// Which byte sequences answer the prompt, what it echoes and prints, and how long it waits.
TEST_F(ShellFixture, PromptAnswers) {
    struct Case {
        std::vector<std::uint8_t> keys;
        int sb;
        std::uint32_t wait;
    };
    const Case cases[] = {
        {{'y'}, 1, 2500},
        {{'Y'}, 1, 2500},
        {{'n'}, 0, 2000},
        {{'N'}, 0, 2000},
        {{27, 13, 'x', '1', 0, 72, 'n'}, 0, 2000},
        {{0, 89}, 1, 2500},   // Shift+F6: its scan code is "Y"
        {{0, 121}, 1, 2500},  // Alt+2: "y"
        {{0, 110}, 0, 2000},  // Alt+F7: "n"
    };
    for (const auto& c : cases) {
        machine::reset();
        host.clear_sleeps();
        std::string rows[13];
        bool first = true;
        host.on_sleep([&](std::uint32_t) {
            if (!first) return;
            first = false;
            for (int y = 1; y <= 12; ++y)
                rows[y] = row_text(y);
        });
        host.keys(c.keys);
        SoundPrompt();
        host.on_sleep(nullptr);
        auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
        EXPECT_EQ(SB, c.sb);
        ASSERT_FALSE(host.sleeps().empty());
        EXPECT_EQ(host.sleeps().front(), c.wait);
        EXPECT_EQ(trim(rows[9]), c.sb ? "Choice: Y" : "Choice: N");
        EXPECT_EQ(trim(rows[11]), c.sb ? "kick'n it..." : "Silence is golden!");
        EXPECT_EQ(trim(rows[12]), c.sb ? "bustin' open vtx..." : "QUIETLY starting vtx...");
        EXPECT_EQ(row_text(1).find_first_not_of(' '), std::string::npos);  // cleared at the end
    }
}

TEST_F(ShellFixture, ExitScreenMarksAndPrompt) {
    std::string before, after;
    host.keys({'a', 0, 72, 13});
    host.on_idle([&] {
        before = row_text(24);
        host.keys({'q'});
        host.on_idle([&] {
            after = row_text(24);
            host.keys({27});
        });
    });
    Closing();
    const std::string expected = std::string(24, ' ') +
                                 "\xFA\xFA\xFA Press ESC to continue! \xFA\xFA\xFA" +
                                 std::string(26, ' ');
    EXPECT_EQ(before, expected);
    EXPECT_EQ(after, expected);
    const int colours[][2] = {{25, 11}, {26, 3}, {27, 8}, {29, 15},
                              {50, 15}, {52, 8}, {53, 3}, {54, 11}};
    for (const auto& [x, colour] : colours)
        EXPECT_EQ(attr_at(x, 24), colour) << x;
    EXPECT_EQ(machine::state().cursor_type, _NOCURSOR);
    EXPECT_EQ(machine::state().attr & 0x0F, 15);
}

// After "y" where there is no audio device, leaving waits no longer than after "n":
// music that never started has nothing to fade out.
TEST_F(ShellFixture, ExitWaitsNoLongerForMusicThatNeverStarted) {
    std::vector<std::uint32_t> waits[2];
    const std::uint8_t answers[2] = {'n', 'y'};
    for (int i = 0; i < 2; ++i) {
        machine::reset();
        host.keys({answers[i]});
        SoundPrompt();
        EXPECT_EQ(SB, i);
        host.clear_sleeps();
        host.keys({27});
        Closing();
        waits[i] = host.sleeps();
    }
    EXPECT_EQ(waits[1], waits[0]);
}

TEST_F(ShellFixture, ExitScreenEscapeAmongTypedKeys) {
    host.keys({'x', 0, 27, 'z'});  // the Escape byte is found even after an extended key's 0
    Closing();
    EXPECT_EQ(getch(), 'z');  // it read up to the Escape and no further
}

// A whole run: prompt, menu, Escape, exit screen, Escape, closing line.
TEST_F(ShellFixture, WholeRunEndsWithTheClosingLine) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vtx-shell-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "VTX2.DAT");  // a directory: cannot be read
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    host.keys({'n', 27, 27});
    const int rc = vtx_main();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(dfp, nullptr);
    EXPECT_EQ(row_text(1),
              "vantorix \xFA vtx@vantorix.example \xFA issue ten" + std::string(37, ' '));
    EXPECT_EQ(machine::state().cursor_y, 2);
    EXPECT_EQ(machine::state().cursor_x, 1);
    EXPECT_EQ(machine::state().cursor_type, _NORMALCURSOR);
}

// An article file that cannot be read: the run goes on as before (the error display is
// cleared at once), with one line in the log that names the file and the reason.
// Nothing but a regular file is opened, and nothing is waited on: a FIFO with no writer
// would block an ordinary open for good.
TEST_F(ShellFixture, ArticleFileThatCannotBeReadLeavesOneLine) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string reason;  // empty: the file opens
    };
    namespace fs = std::filesystem;
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, "No such file or directory"},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); },
         "not a regular file (a directory)"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file (a FIFO)"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "not a regular file (a device)"},
        {"a regular file", [](const fs::path& p) { std::ofstream(p) << "x"; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        article_file::TempDir dir;
        c.make(dir / "VTX2.DAT");
        const auto old = fs::current_path();
        fs::current_path(dir.path());
        host.keys({'n', 27, 27});
        done = 0;
        testing::internal::CaptureStderr();
        int rc = -1;
        {
            article_file::HangGuard guard;
            rc = vtx_main();
        }
        const std::string log = testing::internal::GetCapturedStderr();
        fs::current_path(old);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(log, c.reason.empty()
                           ? ""
                           : "vtx: VTX2.DAT: cannot read the articles: " + c.reason + "\n");
        EXPECT_EQ(row_text(1),
                  "vantorix \xFA vtx@vantorix.example \xFA issue ten" + std::string(37, ' '));
    }
}

}  // namespace
