// The pseudo-terminal harness itself, against ordinary programs: what the e2e tests of
// the reader rely on must hold for sh, stty and less first.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include "pty_session.hpp"

using namespace e2e;

namespace {

// Runs the script through /bin/sh -c. An env entry with an empty value takes that variable out of
// the child's environment instead of setting it to nothing.
Options sh(std::string script, std::vector<std::pair<std::string, std::string>> env = {}) {
    return {.program = "/bin/sh", .args = {"-c", std::move(script)}, .env = std::move(env)};
}

}  // namespace

TEST(PtyHarness, ScreenRawOutputAndExitStatus) {
    // The doubled backslashes leave \n and \033 for the shell's printf to turn into bytes. Screen
    // positions count from 1 in the escape and in text() alike, so 5;10H is read back at row 5,
    // column 10.
    PtySession s(sh("printf 'one\\ntwo\\033[5;10Hthree'; exit 3"));
    auto st = s.wait_exit();
    ASSERT_TRUE(st) << s.dump();
    EXPECT_TRUE(WIFEXITED(*st));
    EXPECT_EQ(WEXITSTATUS(*st), 3);
    EXPECT_EQ(s.row_text(1).substr(0, 3), "one");
    EXPECT_EQ(s.text(2, 1, 3), "two");
    EXPECT_EQ(s.text(5, 10, 5), "three");
    EXPECT_EQ(s.raw(), "one\r\ntwo\x1b[5;10Hthree");  // onlcr turns \n into \r\n
    EXPECT_EQ(s.bytes_written(), s.raw().size());
}

TEST(PtyHarness, CleanEnvironmentAndWorkingDirectory) {
    // ${SDL_AUDIODRIVER-unset}, without a colon, gives "unset" only for a variable that does not
    // exist; one set to an empty string would leave the row blank.
    PtySession s(sh("printf '%s\\n' \"$TERM\" \"$HOME\" \"$XDG_STATE_HOME\" \"$PWD\" "
                    "\"${SDL_AUDIODRIVER-unset}\" \"$EXTRA\"; exec sleep 5",
                    {{"SDL_AUDIODRIVER", ""}, {"EXTRA", "here"}}));
    // EXTRA is printed last, so once it shows, the five rows above it are complete.
    ASSERT_TRUE(s.wait_for_text("here")) << s.dump();
    EXPECT_EQ(s.row_text(1).substr(0, 14), "xterm-256color");
    // The blank after the path is compared too, so a longer path that merely starts with home()
    // fails.
    EXPECT_EQ(s.row_text(2).substr(0, s.home().size() + 1), s.home() + " ");
    EXPECT_EQ(s.row_text(3).substr(0, s.home().size() + 7), s.home() + "/state ");
    EXPECT_EQ(s.row_text(4).substr(0, s.home().size() + 1), s.home() + " ");
    EXPECT_EQ(s.row_text(5).substr(0, 5), "unset");  // removed by the test
    EXPECT_EQ(s.row_text(6).substr(0, 4), "here");   // added by the test
}

TEST(PtyHarness, ResizeReachesTheChild) {
    // stty prints rows before columns. The read holds the script between the two calls, so the
    // resize has to come before the Enter that releases it.
    PtySession s(sh("stty size; read x; stty size; sleep 5"));
    ASSERT_TRUE(s.wait_for_row(1, "25 80")) << s.dump();
    s.resize(20, 60);
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text("20 60")) << s.dump();
    EXPECT_EQ(s.rows(), 20);
    EXPECT_EQ(s.cols(), 60);
}

TEST(PtyHarness, AlternateScreenAndCursorOfLess) {
    PtySession s({.program = "/usr/bin/less", .args = {"/etc/os-release"}});
    // Waiting for the file's text as well as the switch of screens keeps the q from being sent
    // before less has drawn its page.
    ASSERT_TRUE(s.wait_for([&] {
        return s.altscreen() && s.screen_text().find("NAME") != std::string::npos;
    })) << s.dump();
    s.send("q");
    auto st = s.wait_exit();
    ASSERT_TRUE(st) << s.dump();
    EXPECT_FALSE(s.altscreen());
    EXPECT_EQ(WEXITSTATUS(*st), 0);
}

TEST(PtyHarness, CursorVisibilityAndPosition) {
    PtySession s(sh("printf '\\033[?25l\\033[3;7HX'; sleep 5"));
    ASSERT_TRUE(s.wait_for_row(3, "X")) << s.dump();
    Cursor c = s.cursor();
    EXPECT_FALSE(c.visible);
    EXPECT_EQ(c.row, 3);
    // X was printed in column 7 and moved the cursor one cell on.
    EXPECT_EQ(c.col, 8);
}

// Colours reach the test as DOS colour numbers whichever way the terminal was told.
TEST(PtyHarness, ColoursAsDosNumbers) {
    struct Case {
        const char* sgr;
        int fg, bg;
    };
    // Near colours must map to the closest DOS one: palette index 19 is 16 + 3, a blue of level
    // 175 beside the DOS level of 170. In the last case ESC and a backslash end the OSC 4 string,
    // so entry 1, normally red, is blue when SGR 31 picks it.
    const Case cases[] = {
        {"\\033[34;47m", dos::Blue, dos::LightGrey},  // ANSI blue is DOS 1
        {"\\033[31;40m", dos::Red, dos::Black},
        {"\\033[93;104m", dos::Yellow, dos::LightBlue},
        {"\\033[38;5;19;48;5;59m", dos::Blue, dos::DarkGrey},  // 256-colour cube and grey
        {"\\033[38;2;170;85;0m", dos::Brown, dos::Black},      // direct RGB; default bg
        {"\\033[0m", dos::LightGrey, dos::Black},              // terminal defaults
        {"\\033[7;34;47m", dos::LightGrey, dos::Blue},         // reverse video
        // The palette redefined by OSC 4 is read by the new colour.
        {"\\033]4;1;rgb:00/00/aa\\033\\\\\\033[31m", dos::Blue, dos::Black},
    };
    // Each case gets its own terminal, so a redefined palette or a left-over attribute cannot
    // reach the next one.
    for (const auto& c : cases) {
        PtySession s(sh(std::string("printf '") + c.sgr + "X'; sleep 5"));
        ASSERT_TRUE(s.wait_for_row(1, "X")) << c.sgr;
        TerminalCell cell = s.cell(1, 1);
        EXPECT_EQ(cell.dos_fg(), c.fg) << c.sgr;
        EXPECT_EQ(cell.dos_bg(), c.bg) << c.sgr;
    }
}

// Keys are the bytes xterm sends, following the cursor-key mode the program set.
TEST(PtyHarness, KeysFollowTheTerminalModes) {
    PtySession s(sh("printf 'ready'; sleep 5"));
    ASSERT_TRUE(s.wait_for_text("ready"));
    EXPECT_EQ(s.press(Key::Up), keys::Up);
    EXPECT_EQ(s.press(Key::Left), keys::Left);
    EXPECT_EQ(s.press(Key::Enter), keys::Enter);
    EXPECT_EQ(s.press(Key::Escape), keys::Escape);
    EXPECT_EQ(s.press(Key::F1), "\x1bOP");
    EXPECT_EQ(s.press(Key::F5), "\x1b[15~");
    EXPECT_EQ(s.press(Key::PageDown), "\x1b[6~");
    EXPECT_EQ(s.type_char('x', kAlt), keys::alt('x'));

    // "ready" follows the mode switch in the output, so seeing it means that application cursor
    // keys are already on; Up then changes from the CSI to the SS3 form.
    PtySession app(sh("printf '\\033[?1hready'; sleep 5"));
    ASSERT_TRUE(app.wait_for_text("ready"));
    EXPECT_EQ(app.press(Key::Up), "\x1bOA");
}

TEST(PtyHarness, CtrlCEndsTheForegroundProgramWithSigint) {
    // With exec, sleep takes the shell's place as the session's own child, so the wait status
    // shows the signal itself and not a shell's exit code for it.
    PtySession s(sh("printf 'ready'; exec sleep 30"));
    ASSERT_TRUE(s.wait_for_text("ready"));
    // The text is printed before the exec, so seeing it does not yet mean that sleep is running.
    s.pump(100ms);
    s.interrupt();
    auto st = s.wait_exit();
    ASSERT_TRUE(st);
    ASSERT_TRUE(WIFSIGNALED(*st));
    EXPECT_EQ(WTERMSIG(*st), SIGINT);
}

TEST(PtyHarness, WaitQuietAndScrollback) {
    // Thirty lines, each with a line end, leave the cursor on a 31st; on 25 rows that pushes line1
    // to line6 into the scrollback.
    PtySession s(sh("i=1; while [ $i -le 30 ]; do echo line$i; i=$((i+1)); done; sleep 5"));
    ASSERT_TRUE(s.wait_for_text("line30"));
    EXPECT_TRUE(s.wait_quiet(200ms));
    ASSERT_GE(s.scrollback().size(), 5u);
    EXPECT_EQ(s.scrollback().front(), "line1");
    EXPECT_FALSE(s.chunks().empty());
}
