/*
 * Walks a reader from start to exit and checks it against article text taken from a source file:
 * the article is loaded first, read_and_leave opens it and returns to the menu, and leave ends the
 * process.
 */
#include "reading.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "vtx_session.hpp"

namespace install_test {

Article first_article() {
    std::ifstream in(VTX_FIRST_ARTICLE);
    Article a;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (n == 1) a.title = line;
        if (n == 5) {
            // Trailing spaces are cut; a line of nothing but spaces gives npos + 1 = 0, so an
            // empty string.
            a.line = line.substr(0, line.find_last_not_of(' ') + 1);
            break;
        }
    }
    return a;
}

void read_and_leave(e2e::PtySession& s, const Article& article, bool answer) {
    using namespace e2e;
    if (answer) {
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
    } else {
        ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); }, kDeadline + 3s)) << s.dump();
        s.wait_quiet(100ms);
    }
    s.press(Key::Enter);
    ASSERT_TRUE(s.wait_for_text(article.title)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(article.line)) << s.dump();
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    leave(s);
}

void leave(e2e::PtySession& s) {
    using namespace e2e;
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for_text("Press ESC to continue!")) << s.dump();
    s.press(Key::Escape);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status) << s.dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string outside = text_outside_altscreen(s.raw());
    // rfind from position 0 tests for a prefix only: the text must begin with this word.
    EXPECT_EQ(outside.rfind("vantorix ", 0), 0u) << outside;
}

}  // namespace install_test
