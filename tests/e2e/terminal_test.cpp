// The reader as a guest on the user's terminal: other sizes, resizing, being
// interrupted, and keeping its diagnostics off the screen.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "vtx_session.hpp"

using namespace e2e;

namespace {

bool mentions_needed_size(const PtySession& s) {
    const std::string t = s.screen_text();
    return t.find("80") != std::string::npos && t.find("25") != std::string::npos;
}

bool prompt_at_origin(const PtySession& s) {
    auto [r0, c0] = s.origin();
    return s.text(r0 + 8, c0, 8) == "Choice: ";
}

}  // namespace

// A terminal smaller than 80x25 gets a message naming the size needed; the reader goes
// on when the terminal grows, at the prompt and in the menu alike.
TEST(TerminalSize, SmallerTerminalNamesTheSizeAndCarriesOnWhenResized) {
    REQUIRE_VTX();
    PtySession s(vtx_options({.rows = 20, .cols = 60}));
    ASSERT_TRUE(s.wait_for([&] { return mentions_needed_size(s); })) << s.dump();
    EXPECT_TRUE(s.altscreen());
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for([&] { return prompt_at_origin(s); })) << s.dump();

    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    const std::string menu = screen_cells(s);
    s.resize(24, 80);   // one row short is too small as well
    ASSERT_TRUE(s.wait_for([&] { return mentions_needed_size(s) && !main_menu_shown(s); }))
        << s.dump();
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for([&] { return screen_cells(s) == menu; })) << s.dump();
    s.press(Key::Down);   // and it still answers
    EXPECT_TRUE(s.wait_for([&] { return screen_cells(s) != menu; })) << s.dump();
}

// On a larger terminal the 80x25 screen stands in the middle, also after a resize.
TEST(TerminalSize, LargerTerminalCentresTheScreen) {
    REQUIRE_VTX();
    PtySession s(vtx_options({.rows = 31, .cols = 100}));
    ASSERT_EQ(s.origin(), std::make_pair(4, 11));
    ASSERT_TRUE(s.wait_for([&] { return prompt_at_origin(s); })) << s.dump();
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    // Nothing is drawn outside the screen's area.
    for (int r : {1, 2, 3, 29, 30, 31})
        EXPECT_EQ(s.row_text(r), std::string(100, ' ')) << "row " << r << "\n" << s.dump();
    for (int r = 4; r <= 28; ++r) {
        EXPECT_EQ(s.text(r, 1, 10), std::string(10, ' ')) << "row " << r;
        EXPECT_EQ(s.text(r, 91, 10), std::string(10, ' ')) << "row " << r;
    }
    const Art art = load_art("mainmenu.bin");
    EXPECT_EQ(s.cell(4 + 23, 11 + 40).text, glyph(art.ch(24, 41))) << s.dump();

    s.resize(40, 120);
    ASSERT_EQ(s.origin(), std::make_pair(8, 21));
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    EXPECT_EQ(s.cell(8 + 23, 21 + 40).text, glyph(art.ch(24, 41))) << s.dump();
}

// Ctrl-C, SIGTERM and SIGHUP end the reader at once, in the menu as at the prompt, with
// the normal screen back, the cursor visible and the terminal's modes restored; the
// reader dies of the signal so that its parent knows.
TEST(TerminalRestore, SignalsRestoreTheTerminal) {
    REQUIRE_VTX();
    struct Case {
        const char* name;
        bool in_menu;
        int signal;
        bool by_key;   // Ctrl-C typed, rather than the signal sent
    };
    const Case cases[] = {
        {"Ctrl-C at the prompt", false, SIGINT, true},
        {"Ctrl-C in the menu", true, SIGINT, true},
        {"SIGTERM in the menu", true, SIGTERM, false},
        {"SIGHUP in the menu", true, SIGHUP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession s(vtx_options());
        if (c.in_menu) {
            ASSERT_TRUE(start_to_menu(s)) << s.dump();
        } else {
            ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
            s.wait_quiet(100ms);
        }
        ASSERT_TRUE(s.altscreen());
        if (c.by_key) s.interrupt();
        else kill(s.pid(), c.signal);
        const auto st = s.wait_exit();
        ASSERT_TRUE(st) << s.dump();
        EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == c.signal) << "status " << *st;
        EXPECT_FALSE(s.altscreen());
        EXPECT_TRUE(s.cursor().visible);
        const termios t = s.tty_modes();
        EXPECT_TRUE(t.c_lflag & ICANON);
        EXPECT_TRUE(t.c_lflag & ECHO);
        EXPECT_TRUE(t.c_lflag & ISIG);
    }
}

// Whatever the program or its libraries print goes to the log, never to the terminal:
// outside the alternate screen only the closing line appears, and the screens inside
// are exactly the art (checked by the menu and exit tests). With and without the
// article file, whose absence makes the program report an error.
TEST(TerminalRestore, NothingButTheClosingLineOutsideTheScreen) {
    REQUIRE_VTX();
    for (std::string cwd : {std::string(), std::string("~")}) {
        SCOPED_TRACE(cwd.empty() ? "in the issue folder" : "without the article file");
        PtySession s(vtx_options({.cwd = cwd}));
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
        s.press(Key::Right);
        s.press(Key::Escape);
        ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
        s.press(Key::Escape);
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        const std::string outside = text_outside_altscreen(s.raw());
        EXPECT_EQ(outside.substr(0, 9), "vantorix ") << outside;
        EXPECT_EQ(outside.find('\n'), outside.size() - 1) << outside;
        EXPECT_EQ(s.raw().find("can't read"), std::string::npos);
    }
}

// Ctrl-Z gives the terminal back to the shell while the reader is stopped; "fg" brings
// back the screen it left and the keys work again. (Under a job-control shell: the
// kernel does not stop a process group with no parent in its session.)
TEST(TerminalRestore, SuspendAndContinue) {
    REQUIRE_VTX();
    PtySession s({.program = "/bin/bash",
                  .args = {"-c", "set -m; \"$0\"; echo \"suspended rc=$?\"; read x; fg", vtx_binary()},
                  .cwd = issue_dir()});
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    s.press(Key::Down);
    s.wait_quiet(200ms);
    const std::string menu = screen_cells(s);

    s.send("\x1a");
    ASSERT_TRUE(s.wait_for([&] { return !s.altscreen() && s.screen_text().find("suspended") != std::string::npos; }))
        << s.dump();
    EXPECT_NE(s.screen_text().find("suspended rc=148"), std::string::npos) << s.dump();   // 128 + SIGTSTP
    EXPECT_TRUE(s.cursor().visible);
    const termios t = s.tty_modes();
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);

    s.send("\r");   // the shell's "fg"
    ASSERT_TRUE(s.wait_for([&] { return s.altscreen() && screen_cells(s) == menu; })) << s.dump();
    s.press(Key::Up);
    EXPECT_TRUE(s.wait_for([&] { return screen_cells(s) != menu; })) << s.dump();
}

// Where the terminal cannot be driven the reader says so in one line and fails, leaving
// the terminal as it was.
TEST(TerminalRestore, RefusesATerminalItCannotDrive) {
    REQUIRE_VTX();
    struct Case {
        const char* name;
        Options options;
    };
    const Case cases[] = {
        {"TERM=dumb", vtx_options({.term = "dumb"})},
        {"no TERM", vtx_options({.env = {{"TERM", ""}}})},
        {"input not a terminal",
         {.program = "/bin/sh", .args = {"-c", "exec \"$0\" </dev/null", vtx_binary()},
          .cwd = issue_dir()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession s(c.options);
        const auto st = s.wait_exit();
        ASSERT_TRUE(st) << s.dump();
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) != 0) << "status " << *st;
        EXPECT_EQ(s.raw().find("\x1b[?1049h"), std::string::npos);
        EXPECT_EQ(s.raw().substr(0, 5), "vtx: ") << s.raw();
        EXPECT_EQ(s.raw().find('\n'), s.raw().size() - 1) << s.raw();
        EXPECT_TRUE(s.tty_modes().c_lflag & ICANON);
    }
}
