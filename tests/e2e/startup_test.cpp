// The reader's start-up prompt as the user sees it in an xterm.
#include <gtest/gtest.h>

#include "vtx_session.hpp"

using namespace e2e;

namespace {

// Row text up to its last non-blank cell.
std::string trimmed(const PtySession& s, int row) {
    std::string t = s.row_text(row);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

}  // namespace

TEST(StartupPrompt, LayoutOnTheAlternateScreen) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
    s.wait_quiet(100ms);
    EXPECT_TRUE(s.altscreen());
    const std::string dot = kDot;
    EXPECT_EQ(trimmed(s, 1), "");
    EXPECT_EQ(trimmed(s, 2), dot + " vantorix " + dot + " issue ten " + dot + " tessaloom");
    EXPECT_EQ(trimmed(s, 4), dot + " bust out wit' duh soundcard?");
    EXPECT_EQ(trimmed(s, 6), "        Y " + dot + " Yeah, i'm all 'dat");
    EXPECT_EQ(trimmed(s, 7), "        N " + dot + " Nope. suck'n shit!");
    EXPECT_EQ(trimmed(s, 9), "Choice:");
    for (int r : {3, 5, 8, 10, 25})
        EXPECT_EQ(trimmed(s, r), "") << "row " << r;
    const Cursor c = s.cursor();
    EXPECT_EQ(c.row, 9);
    EXPECT_EQ(c.col, 9);
    EXPECT_TRUE(c.visible);
}

// Escape, Enter, Space, cursor and function keys, digits and other letters are dropped
// without echo; only the answer letters end the wait.
TEST(StartupPrompt, IgnoresOtherKeys) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
    s.wait_quiet(100ms);
    const std::string before = screen_cells(s);
    for (Key k : {Key::Escape, Key::Enter, Key::Up, Key::Left, Key::F1, Key::F6, Key::Home,
                  Key::PageDown, Key::Delete}) {
        s.press(k);
    }
    s.send(" x*1q\t");
    s.type_char('m', kAlt);
    s.wait_quiet(300ms);
    EXPECT_EQ(screen_cells(s), before) << s.dump();
    EXPECT_EQ(s.cursor().col, 9);
    EXPECT_FALSE(s.exited());
    // Still waiting for an answer.
    s.send("n");
    EXPECT_TRUE(s.wait_for_row(9, "Choice: N")) << s.dump();
}

// Each way of answering "no" echoes an upper-case N; Alt+F7 reaches the prompt as the
// bytes 0 and 110 ("n"), as the BIOS gave it.
TEST(StartupPrompt, AnswerNoEchoesNAndStartsQuietly) {
    REQUIRE_VTX();
    struct Case {
        const char* name;
        std::function<void(PtySession&)> answer;
    };
    const Case cases[] = {
        {"n", [](PtySession& s) { s.send("n"); }},
        {"N", [](PtySession& s) { s.send("N"); }},
        {"Alt+F7", [](PtySession& s) { s.press(Key::F7, kAlt); }},
    };
    for (const auto& c : cases) {
        PtySession s(vtx_options());
        ASSERT_TRUE(s.wait_for_text("Choice: ")) << c.name << "\n" << s.dump();
        c.answer(s);
        ASSERT_TRUE(s.wait_for_text("QUIETLY starting vtx...")) << c.name << "\n" << s.dump();
        EXPECT_EQ(trimmed(s, 9), "Choice: N") << c.name;
        EXPECT_EQ(trimmed(s, 11), "Silence is golden!") << c.name;
        EXPECT_EQ(trimmed(s, 12), "QUIETLY starting vtx...") << c.name;
        const Cursor cur = s.cursor();
        EXPECT_EQ(cur.row, 13) << c.name;
        EXPECT_EQ(cur.col, 1) << c.name;
    }
}

TEST(StartupPrompt, MenuFollowsAfterTheWait) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
    s.send("n");
    ASSERT_TRUE(s.wait_for_text("Silence is golden!")) << s.dump();
    const auto shown = Clock::now();
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); }, kDeadline + 2s)) << s.dump();
    // The prompt's two-second pause is real time: the menu cannot come sooner.
    EXPECT_GE(Clock::now() - shown, 1500ms);
    EXPECT_EQ(s.screen_text().find("Silence"), std::string::npos) << s.dump();
}

// --silent and --music answer the question in advance: the prompt shows as ever, with
// the answer after "Choice: ", and the same wait comes before the menu.
TEST(StartupPrompt, AnswerGivenOnTheCommandLine) {
    REQUIRE_VTX();
    struct Case {
        const char* option;
        const char* echo;
        const char* first;
        const char* second;
        Millis wait;
    };
    const Case cases[] = {
        {"--silent", "Choice: N", "Silence is golden!", "QUIETLY starting vtx...", 1500ms},
        {"--music", "Choice: Y", "kick'n it...", "bustin' open vtx...", 2000ms},
    };
    const std::string dot = kDot;
    for (const auto& c : cases) {
        PtySession s(vtx_options({.args = {c.option}}));
        ASSERT_TRUE(s.wait_for_text(c.second)) << c.option << "\n" << s.dump();
        const auto shown = Clock::now();
        EXPECT_EQ(trimmed(s, 2), dot + " vantorix " + dot + " issue ten " + dot + " tessaloom");
        EXPECT_EQ(trimmed(s, 4), dot + " bust out wit' duh soundcard?");
        EXPECT_EQ(trimmed(s, 6), "        Y " + dot + " Yeah, i'm all 'dat");
        EXPECT_EQ(trimmed(s, 7), "        N " + dot + " Nope. suck'n shit!");
        EXPECT_EQ(trimmed(s, 9), c.echo) << c.option;
        EXPECT_EQ(trimmed(s, 11), c.first) << c.option;
        EXPECT_EQ(trimmed(s, 12), c.second) << c.option;
        ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); }, kDeadline + 3s))
            << c.option << "\n"
            << s.dump();
        EXPECT_GE(Clock::now() - shown, c.wait) << c.option;
    }
}
