// The picture viewer VTX0.DAT in a pseudo-terminal, started as the reader starts it:
// the picture drawn in half-block cells, the terminal given back after a key; its
// refusals of missing and damaged pictures; and the whole round trip from the reader's
// menu to the picture and back.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "pcx/pcx.hpp"
#include "render.hpp"
#include "vtx_session.hpp"

using namespace e2e;

namespace {

const std::string kHalfBlock = "\u2580";
const std::vector<std::string> kFirstPicture = {"-SUPPRESS", "-Q", "-M", "640x480x256", "VTX5.DAT"};

std::string viewer_path() { return VTX_VIEWER; }

Options viewer(std::vector<std::string> args,
               std::vector<std::pair<std::string, std::string>> env = {},
               std::string cwd = issue_dir()) {
    Options o;
    o.program = viewer_path();
    o.args = std::move(args);
    o.cwd = std::move(cwd);
    o.env = std::move(env);
    return o;
}

const std::vector<std::pair<std::string, std::string>> kTrueColour = {{"COLORTERM", "truecolor"}};

// Cells drawn as picture: an upper half block in a direct colour (or, with `palette`,
// in a colour of the 256-colour palette beyond the 16 system colours).
int picture_cells(const PtySession& s, bool palette = false) {
    int n = 0;
    for (int r = 1; r <= s.rows(); ++r)
        for (int c = 1; c <= s.cols(); ++c) {
            const TerminalCell cell = s.cell(r, c);
            if (cell.text != kHalfBlock || cell.fg.is_default || cell.bg.is_default) continue;
            if (palette ? cell.fg.index >= 16 && cell.bg.index >= 16
                        : cell.fg.index < 0 && cell.bg.index < 0)
                ++n;
        }
    return n;
}

pcx::Image load_picture(const std::string& name) {
    std::ifstream in(issue_dir() + "/" + name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    pcx::Image img;
    std::string error;
    EXPECT_TRUE(pcx::decode(bytes, img, error)) << name << ": " << error;
    return img;
}

// Cells whose colours are not those of the picture scaled into its box.
std::vector<std::string> picture_mismatches(const PtySession& s, const std::string& file,
                                            viewer::Mode mode) {
    const viewer::Box box = viewer::fit(s.cols(), s.rows());
    const auto want =
        viewer::scale(load_picture(file), mode, box.pixel_width(), box.pixel_height());
    std::vector<std::string> out;
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const TerminalCell c = s.cell(box.row + y + 1, box.col + x + 1);
            const pcx::Rgb up = want[(2 * y) * box.width + x],
                           down = want[(2 * y + 1) * box.width + x];
            const bool ok = c.text == kHalfBlock && c.fg.r == up.r && c.fg.g == up.g &&
                            c.fg.b == up.b && c.bg.r == down.r && c.bg.g == down.g &&
                            c.bg.b == down.b;
            if (!ok && out.size() < 10)
                out.push_back("row " + std::to_string(box.row + y + 1) + " col " +
                              std::to_string(box.col + x + 1));
        }
    return out;
}

bool exited_with(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

TEST(PictureViewer, ShowsThePictureAndGivesTheTerminalBack) {
    // As the reader's shell would see it: text before, the picture, text after, and the
    // key that ended the picture not left behind for the next reader of the terminal.
    Options o = viewer(
        {"-c", "printf 'before the picture\\n'; ./VTX0.DAT -SUPPRESS -Q -M 640x480x256 VTX5.DAT;"
               " echo \"viewer ended $?\"; read -r line; echo \"read [$line]\""},
        kTrueColour);
    o.program = "/bin/sh";
    PtySession s(o);
    const int cells = 67 * 25;  // a 4:3 box of 67 x 50 pixels on 80 x 25
    ASSERT_TRUE(s.wait_for([&] { return picture_cells(s) == cells; })) << s.dump();
    EXPECT_TRUE(s.altscreen());
    EXPECT_FALSE(s.cursor().visible);
    EXPECT_EQ(picture_mismatches(s, "VTX5.DAT", {640, 480, 256}), std::vector<std::string>{});
    for (int r = 1; r <= 25; ++r) {  // black on both sides of the box
        EXPECT_EQ(s.cell(r, 6).text, " ");
        EXPECT_EQ(s.cell(r, 74).text, " ");
        EXPECT_EQ(s.cell(r, 6).dos_bg(), dos::Black);
    }

    s.press(Key::Down);  // three bytes, all of them the viewer's
    ASSERT_TRUE(s.wait_for_text("viewer ended 0")) << s.dump();
    EXPECT_FALSE(s.altscreen());
    EXPECT_TRUE(s.cursor().visible);
    EXPECT_EQ(s.row_text(1).substr(0, 18), "before the picture");
    EXPECT_EQ(picture_cells(s), 0);
    s.send("hello\r");  // cooked mode again: a line, echoed
    ASSERT_TRUE(s.wait_for_text("read [hello]")) << s.dump();
    EXPECT_TRUE(exited_with(s.wait_exit(), 0));
}

TEST(PictureViewer, EveryPictureOfTheTableShowsWhole) {
    const std::tuple<const char*, const char*, int, int> table[] = {
        {"640x480x256", "VTX5.DAT", 640, 480},  {"640x480x256", "VTX6.DAT", 640, 480},
        {"640x480x256", "VTX7.DAT", 640, 480},  {"320x200x256", "VTX8.DAT", 320, 200},
        {"320x200x256", "VTX9.DAT", 320, 200},  {"320x200x256", "VTX10.DAT", 320, 200},
        {"320x200x256", "VTX11.DAT", 320, 200}, {"640x480x256", "VTX12.DAT", 640, 480},
    };
    for (const auto& [mode, file, w, h] : table) {
        SCOPED_TRACE(file);
        PtySession s(viewer({"-SUPPRESS", "-Q", "-M", mode, file}, kTrueColour));
        ASSERT_TRUE(s.wait_for([&] { return picture_cells(s) == 67 * 25; })) << s.dump();
        const pcx::Image img = load_picture(file);
        EXPECT_EQ(img.width, w);
        EXPECT_EQ(img.height, h);
        EXPECT_EQ(picture_mismatches(s, file, {w, h, 256}), std::vector<std::string>{});
        // A picture, not a flat fill.
        std::set<std::tuple<int, int, int>> colours;
        for (int r = 1; r <= 25; ++r)
            for (int c = 7; c <= 73; ++c)
                colours.insert({s.cell(r, c).fg.r, s.cell(r, c).fg.g, s.cell(r, c).fg.b});
        EXPECT_GT(colours.size(), 100u);
        s.send("x");
        EXPECT_TRUE(exited_with(s.wait_exit(), 0));
    }
}

TEST(PictureViewer, TerminalsWithFewerColours) {
    {
        SCOPED_TRACE("256 colours");
        PtySession s(viewer(kFirstPicture));  // TERM=xterm-256color, no COLORTERM
        ASSERT_TRUE(s.wait_for([&] { return picture_cells(s, true) == 67 * 25; })) << s.dump();
        EXPECT_EQ(s.raw().find("\x1b[38;2;"), std::string::npos);
        s.send(" ");
        EXPECT_TRUE(exited_with(s.wait_exit(), 0));
    }
    {
        SCOPED_TRACE("no colour");
        Options o = viewer(kFirstPicture);
        o.term = "vt100";
        PtySession s(o);
        ASSERT_TRUE(s.wait_for_text("This terminal cannot show colour pictures. Press any key."))
            << s.dump();
        s.pump(200ms);
        EXPECT_FALSE(s.exited());  // it waits for the key
        s.send("q");
        EXPECT_TRUE(exited_with(s.wait_exit(), 0));
        EXPECT_EQ(s.raw().find(kHalfBlock), std::string::npos);
        EXPECT_FALSE(s.altscreen());
    }
}

TEST(PictureViewer, CaptionUnlessSuppressed) {
    // Without -SUPPRESS the bottom row names the picture, and the box fits the rows above.
    PtySession s(viewer({"-Q", "-M", "640x480x256", "VTX5.DAT"}, kTrueColour));
    ASSERT_TRUE(s.wait_for([&] { return picture_cells(s) == 64 * 24; })) << s.dump();
    EXPECT_EQ(s.row_text(25).substr(0, 36), " VTX5.DAT  640x480x256  any key ends");
    s.send("x");
    EXPECT_TRUE(exited_with(s.wait_exit(), 0));
}

TEST(PictureViewer, RedrawsForANewTerminalSize) {
    PtySession s(viewer(kFirstPicture, kTrueColour));
    ASSERT_TRUE(s.wait_for([&] { return picture_cells(s) == 67 * 25; })) << s.dump();
    s.resize(40, 120);
    // 120 x 40: a box of 107 x 80 pixels from column 7.
    ASSERT_TRUE(s.wait_for([&] { return picture_cells(s) == 107 * 40; })) << s.dump();
    EXPECT_EQ(s.cell(1, 6).text, " ");
    EXPECT_EQ(s.cell(1, 7).text, kHalfBlock);
    EXPECT_EQ(picture_mismatches(s, "VTX5.DAT", {640, 480, 256}), std::vector<std::string>{});
    s.send("x");
    EXPECT_TRUE(exited_with(s.wait_exit(), 0));
}

TEST(PictureViewer, SignalGivesTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        PtySession s(viewer(kFirstPicture, kTrueColour));
        ASSERT_TRUE(s.wait_for([&] { return picture_cells(s) == 67 * 25; })) << s.dump();
        kill(s.pid(), sig);
        const auto status = s.wait_exit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig);
        EXPECT_FALSE(s.altscreen());
        EXPECT_TRUE(s.cursor().visible);
    }
}

// A picture that cannot be shown: one line on standard error (the reader's log), and the
// same message on the viewer's screen until a key, as after a picture. A FIFO is refused
// at once, never waited on. Wrong arguments are told at once, without taking the screen.
TEST(PictureViewer, RefusesMissingAndDamagedPicturesInOneLine) {
    namespace fs = std::filesystem;
    const Scratch tmp;
    const fs::path& scratch = tmp.dir;
    {
        std::ifstream in(issue_dir() + "/VTX8.DAT", std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::ofstream(scratch / "CUT.DAT", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::ofstream(scratch / "TEXT.DAT") << "this is no picture at all, just some words\n";
        fs::create_directory(scratch / "DIR.DAT");
        ASSERT_EQ(mkfifo((scratch / "FIFO.DAT").c_str(), 0600), 0);
    }
    struct Case {
        std::vector<std::string> args;
        std::string line;
        int status;  // 1: a picture that cannot be shown, 2: wrong arguments
    };
    const Case cases[] = {
        {{"-SUPPRESS", "-Q", "-M", "640x480x256", "NOPE.DAT"},
         "NOPE.DAT: picture cannot be shown: cannot open: No such file or directory",
         1},
        {{"-SUPPRESS", "-Q", "-M", "320x200x256", "CUT.DAT"},
         "CUT.DAT: damaged picture: no 256-colour palette at the end",
         1},
        {{"-SUPPRESS", "-Q", "-M", "320x200x256", "TEXT.DAT"},
         "TEXT.DAT: damaged picture: not a PCX picture",
         1},
        {{"-SUPPRESS", "-Q", "-M", "320x200x256", "DIR.DAT"},
         "DIR.DAT: picture cannot be shown: cannot open: not a regular file (a directory)",
         1},
        {{"-SUPPRESS", "-Q", "-M", "640x480x256", "FIFO.DAT"},
         "FIFO.DAT: picture cannot be shown: cannot open: not a regular file (a FIFO)",
         1},
        {{"-SUPPRESS", "-Q", "-M", "640x480", "CUT.DAT"},
         "VTX0.DAT: bad video mode \"640x480\" (want WIDTHxHEIGHTxCOLOURS)",
         2},
        {{"-SUPPRESS", "-Q", "-M"},
         "usage: VTX0.DAT [-SUPPRESS] [-Q] [-M WIDTHxHEIGHTxCOLOURS] PICTURE",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PtySession s(viewer(c.args, kTrueColour, scratch.string()));
        if (c.status == 1) {
            ASSERT_TRUE(s.wait_for_text("Press any key.")) << s.dump();
            EXPECT_TRUE(s.altscreen());
            EXPECT_EQ(s.row_text(1).substr(0, c.line.size()), c.line);
            s.wait_quiet(100ms);
            EXPECT_FALSE(s.exited()) << "waits for a key";
            s.press(Key::Down);
        }
        EXPECT_TRUE(exited_with(s.wait_exit(), c.status)) << s.dump();
        EXPECT_FALSE(s.altscreen());
        EXPECT_EQ(s.row_text(1).substr(0, c.line.size()), c.line);
        EXPECT_EQ(s.row_text(2).find_first_not_of(' '), std::string::npos) << "one line only";
        if (c.status == 2) {
            EXPECT_EQ(s.raw().find("\x1b[?1049h"), std::string::npos)
                << "the screen was never taken";
        }
    }
}

// The process that a process started, as the kernel lists it; 0 when there is none.
pid_t child_of(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child = 0;
    children >> child;
    return child;
}

// A stand-in viewer: a shell script as VTX0.DAT in `dir`.
void write_viewer(const std::filesystem::path& dir, const std::string& script) {
    std::ofstream(dir / "VTX0.DAT") << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(dir / "VTX0.DAT", std::filesystem::perms::owner_all);
}

Options picture_driver(const std::string& cwd) {
    Options o;
    o.program = VTX_PICTURE_DRIVER;
    o.cwd = cwd;
    o.env = kTrueColour;
    return o;
}

TEST(PictureAction, MenuToPictureAndBackWhole) {
#ifndef VTX_PICTURE_DRIVER
    GTEST_SKIP() << "the terminal host is not built";
#else
    Options o;
    o.program = VTX_PICTURE_DRIVER;
    o.cwd = issue_dir();
    o.env = kTrueColour;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    ASSERT_TRUE(s.wait_quiet(200ms));
    const std::string menu = screen_cells(s);
    const bool cursor_shown = s.cursor().visible;

    s.press(Key::Enter);  // menu 1 entry 1: the first picture
    ASSERT_TRUE(s.wait_for([&] { return picture_cells(s) == 67 * 25; })) << s.dump();
    EXPECT_EQ(picture_mismatches(s, "VTX5.DAT", {640, 480, 256}), std::vector<std::string>{});

    s.press(Key::Down);  // ends the picture; must not reach the menu as a Down
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    ASSERT_TRUE(s.wait_quiet(200ms));
    EXPECT_EQ(screen_cells(s), menu) << s.dump();
    EXPECT_EQ(s.cursor().visible, cursor_shown);  // text mode set again: the default cursor

    s.press(Key::Escape);
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.dump();
#endif
}

// The viewer takes direct colour from COLORTERM: it gets it only where the reader itself
// draws in direct colour, so a terminal type without it (GNU screen inside a truecolor
// emulator) gets no 24-bit colours from the picture either.
TEST(PictureAction, ViewerGetsColortermOnlyWhereDirectColourShows) {
#ifndef VTX_PICTURE_DRIVER
    GTEST_SKIP() << "the terminal host is not built";
#else
    struct Case {
        const char* term;
        const char* seen;  // COLORTERM as the viewer finds it
    };
    const Case cases[] = {
        {"xterm-256color", "truecolor"}, {"screen-256color", ""}, {"screen", ""}, {"linux", ""},
        {"xterm-16color", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const Scratch tmp;
        write_viewer(tmp.dir, "printf '%s' \"$COLORTERM\" > seen");
        Options o = picture_driver(tmp.dir.string());
        o.term = c.term;
        PtySession s(o);
        ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
        s.press(Key::Enter);  // the viewer runs and ends at once
        ASSERT_TRUE(s.wait_for([&] { return std::filesystem::exists(tmp.dir / "seen"); }));
        ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
        std::ifstream in(tmp.dir / "seen");
        const std::string seen{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(seen, c.seen);
        s.press(Key::Escape);
        EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.dump();
    }
#endif
}

// A picture the viewer cannot show, reached from the menu: the viewer tells it on the
// screen until a key, the menu then comes back as it was, and the reader's log holds
// the viewer's one line about it.
TEST(PictureAction, PictureThatCannotBeShownIsToldAndLogged) {
#ifndef VTX_PICTURE_DRIVER
    GTEST_SKIP() << "the terminal host is not built";
#else
    namespace fs = std::filesystem;
    const Scratch tmp;
    const fs::path& scratch = tmp.dir;
    fs::create_directories(scratch / "state");
    fs::copy_file(viewer_path(), scratch / "VTX0.DAT");
    ASSERT_EQ(mkfifo((scratch / "VTX5.DAT").c_str(), 0600), 0);
    const std::string line =
        "VTX5.DAT: picture cannot be shown: cannot open: not a regular file (a FIFO)";
    {
        Options o;
        o.program = VTX_PICTURE_DRIVER;
        o.cwd = scratch.string();
        o.env = {{"XDG_STATE_HOME", (scratch / "state").string()}};
        PtySession s(o);
        ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
        ASSERT_TRUE(s.wait_quiet(200ms));
        const std::string menu = screen_cells(s);

        s.press(Key::Enter);
        ASSERT_TRUE(s.wait_for_text("Press any key.")) << s.dump();
        EXPECT_EQ(s.row_text(1).substr(0, line.size()), line);
        s.wait_quiet(100ms);
        EXPECT_FALSE(main_menu_shown(s)) << "the message waits for a key";

        s.press(Key::Down);
        ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
        ASSERT_TRUE(s.wait_quiet(200ms));
        EXPECT_EQ(screen_cells(s), menu) << s.dump();
        s.press(Key::Escape);
        EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.dump();
    }
    std::ifstream in(scratch / "state/vtx/vtx.log", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), line + "\n");
#endif
}

}  // namespace

// The modes a viewer may leave on (origin mode with a scroll region, insert mode, line
// drawing, autowrap off, reverse video, application keys, attributes) are all set back
// when the reader takes the terminal again: the menu comes back as it was, and answers.
TEST(PictureAction, ModesTheViewerLeftAreSetBack) {
#ifndef VTX_PICTURE_DRIVER
    GTEST_SKIP() << "the terminal host is not built";
#else
    const Scratch tmp;
    write_viewer(tmp.dir, "printf '\\033[?6h\\033[5;20r\\033[4h\\033(0\\033[?7l\\033[?5h\\033[?1h"
                          "\\033=\\033[1;7;5m'; stty raw -echo -isig");
    PtySession s(picture_driver(tmp.dir.string()));
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    ASSERT_TRUE(s.wait_quiet(200ms));
    const std::string menu = screen_cells(s);
    s.press(Key::Enter);  // the viewer runs and ends at once
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    ASSERT_TRUE(s.wait_quiet(300ms));
    EXPECT_EQ(screen_cells(s), menu) << s.dump();
    const termios t = s.tty_modes();
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_TRUE(t.c_lflag & ISIG);
    s.press(Key::Down);
    EXPECT_TRUE(s.wait_for([&] { return screen_cells(s) != menu; })) << s.dump();
    s.press(Key::Escape);
    EXPECT_TRUE(exited_with(s.wait_exit(), 0)) << s.dump();
#endif
}

// SIGTERM to the reader while a picture is up ends the viewer with it, whether the viewer
// goes when asked or hangs with the keyboard's signals off and SIGTERM ignored (it is
// killed a second later); the terminal is given back either way.
TEST(PictureAction, SignalEndsTheViewerWithTheReader) {
#ifndef VTX_PICTURE_DRIVER
    GTEST_SKIP() << "the terminal host is not built";
#else
    struct Case {
        const char* name;
        std::string script;  // empty: the real viewer on the first picture
    };
    const Case cases[] = {
        {"the viewer", ""},
        {"a viewer that hangs",
         "trap '' TERM INT HUP; stty raw -echo -isig; printf '\\033[?1049h\\033[?25l"
         "hanging'; exec sleep 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scratch tmp;
        if (!c.script.empty()) write_viewer(tmp.dir, c.script);
        PtySession s(picture_driver(c.script.empty() ? issue_dir() : tmp.dir.string()));
        ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
        ASSERT_TRUE(s.wait_quiet(200ms));
        s.press(Key::Enter);
        ASSERT_TRUE(s.wait_for([&] {
            return c.script.empty() ? picture_cells(s) == 67 * 25
                                    : s.screen_text().find("hanging") != std::string::npos;
        })) << s.dump();
        const pid_t viewer = child_of(s.pid());
        ASSERT_GT(viewer, 0);
        kill(s.pid(), SIGTERM);
        const auto st = s.wait_exit();
        ASSERT_TRUE(st) << s.dump();
        EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGTERM) << "status " << *st;
        EXPECT_NE(kill(viewer, 0), 0) << "the viewer outlived the reader";
        EXPECT_EQ(not_given_back(s), "") << s.dump();
    }
#endif
}
