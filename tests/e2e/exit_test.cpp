// Leaving the reader: the exit screen, its wait for Escape, and the closing line left in
// the shell's terminal.
#include <sys/wait.h>

#include <sstream>

#include <gtest/gtest.h>

#include "vtx_session.hpp"

using namespace e2e;

namespace {

constexpr int kPromptRow = 24;

bool exit_screen_shown(const PtySession& s) {
    return s.row_text(kPromptRow).find("Press ESC to continue!") != std::string::npos;
}

// The contact address as the exit screen shows it: the word with an "@" on row 22.
std::string address_on_exit_screen(const PtySession& s) {
    std::istringstream words(s.row_text(22));
    for (std::string w; words >> w;)
        if (w.find('@') != std::string::npos) return w;
    return {};
}

// Runs the reader to its exit screen.
void to_exit_screen(PtySession& s) {
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for([&] { return exit_screen_shown(s); })) << s.dump();
    s.wait_quiet(100ms);
}

}  // namespace

// Row 24 carries the marks fading outward and the prompt; the rest is the exit art;
// the cursor is hidden.
TEST(ExitScreen, MarksPromptAndArt) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    to_exit_screen(s);
    if (HasFatalFailure()) return;

    struct Expect {
        int col;
        std::string text;
        int fg;
    };
    std::vector<Expect> row24;
    for (int c = 1; c <= 80; ++c)
        row24.push_back({c, " ", -1});
    const std::pair<int, int> marks[] = {{25, 11}, {26, 3}, {27, 8}, {52, 8}, {53, 3}, {54, 11}};
    for (auto [col, fg] : marks)
        row24[col - 1] = {col, kDot, fg};
    const std::string prompt = "Press ESC to continue!";
    for (std::size_t i = 0; i < prompt.size(); ++i)
        row24[28 + i] = {static_cast<int>(29 + i), std::string(1, prompt[i]),
                         prompt[i] == ' ' ? -1 : 15};
    for (const auto& e : row24) {
        const TerminalCell c = s.cell(kPromptRow, e.col);
        EXPECT_EQ(c.text, e.text) << "col " << e.col;
        if (e.fg >= 0) {
            EXPECT_EQ(c.dos_fg(), e.fg) << "col " << e.col;
        }
        EXPECT_EQ(c.dos_bg(), dos::Black) << "col " << e.col;
    }
    EXPECT_FALSE(s.cursor().visible);

    const Art art = load_art("closer.bin");
    const auto diff = art_mismatches(s, art, [](int r, int) { return r == kPromptRow; });
    EXPECT_TRUE(diff.empty()) << diff.size() << " cells differ, first: " << diff.front() << "\n"
                              << s.dump();
}

// Only Escape ends the wait: other keys, extended keys included, leave the screen as it is.
TEST(ExitScreen, OnlyEscapeEndsIt) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    to_exit_screen(s);
    if (HasFatalFailure()) return;
    const std::string before = screen_cells(s);
    for (Key k : {Key::Enter, Key::Up, Key::Left, Key::PageDown, Key::F1, Key::F11, Key::Home})
        s.press(k);
    s.send(" xq*\x1a");
    s.type_char('x', kAlt);
    s.wait_quiet(300ms);
    EXPECT_FALSE(s.exited());
    EXPECT_EQ(screen_cells(s), before) << s.dump();
    EXPECT_FALSE(s.cursor().visible);

    s.press(Key::Escape);
    const auto st = s.wait_exit();
    ASSERT_TRUE(st) << s.dump();
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << "status " << *st;
}

// After Escape the terminal is the normal screen again with the closing line on it,
// the cursor visible below it, and nothing else written outside the alternate screen.
TEST(ExitScreen, ClosingLineStaysOnTheNormalScreen) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    to_exit_screen(s);
    if (HasFatalFailure()) return;
    const std::string address = address_on_exit_screen(s);
    ASSERT_FALSE(address.empty()) << s.dump();
    const std::string closing = "vantorix " + kDot + " " + address + " " + kDot + " issue ten";

    s.press(Key::Escape);
    const auto st = s.wait_exit();
    ASSERT_TRUE(st) << s.dump();
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << "status " << *st;
    EXPECT_FALSE(s.altscreen());
    EXPECT_EQ(s.row_text(1).substr(0, closing.size()), closing) << s.dump();
    const Cursor c = s.cursor();
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.row, 2);
    EXPECT_EQ(c.col, 1);
    EXPECT_EQ(text_outside_altscreen(s.raw()), closing + "\n");
    const termios t = s.tty_modes();
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
}

// Started from a shell: what was on the terminal before stays, the closing line follows
// it and the shell's next prompt comes on the line after.
TEST(ExitScreen, ShellPromptFollowsTheClosingLine) {
    REQUIRE_VTX();
    PtySession s({.program = "/bin/sh",
                  .args = {"-c", "printf 'before\\n'; \"$0\"; printf 'rc=%d$ ' $?; exec sleep 10",
                           vtx_binary()},
                  .cwd = issue_dir()});
    to_exit_screen(s);
    if (HasFatalFailure()) return;
    const std::string address = address_on_exit_screen(s);
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for([&] { return !s.altscreen() && s.row_text(3).find("rc=") == 0; }))
        << s.dump();
    EXPECT_EQ(s.row_text(1).substr(0, 7), "before ");
    EXPECT_EQ(s.row_text(2).substr(0, 9), "vantorix ");
    EXPECT_NE(s.row_text(2).find(address + " " + kDot + " issue ten"), std::string::npos)
        << s.dump();
    EXPECT_EQ(s.row_text(3).substr(0, 6), "rc=0$ ");
    for (int r = 4; r <= 25; ++r)
        EXPECT_EQ(s.row_text(r), std::string(80, ' ')) << "row " << r;
}
