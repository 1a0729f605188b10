// A terminal that starts smaller than the screen (80x24, the usual default): asked to
// grow when it can be, and, while the message stands in for the screen, deaf to keys.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "vtx_session.hpp"

using namespace e2e;

namespace {

using Sizes = std::vector<std::pair<int, int>>;

// The bytes a process has read so far (its rchar), or -1 once it is gone.
long long bytes_read(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

bool prompt_at_origin(const PtySession& s) {
    auto [r0, c0] = s.origin();
    return s.text(r0 + 8, c0, 8) == "Choice: ";
}

bool message_shown(const PtySession& s) {
    const std::string t = s.screen_text();
    return t.find("vtx needs a terminal of at least 80x25") != std::string::npos &&
           t.find("Ctrl-C quits.") != std::string::npos;
}

// Leaves through the exit screen: Escape in the menu, Escape again.
void leave_from_menu(PtySession& s) {
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for_text("Press ESC to continue!")) << s.dump();
    s.press(Key::Escape);
    const auto st = s.wait_exit();
    ASSERT_TRUE(st) << s.dump();
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << "status " << *st;
}

}  // namespace

// A terminal that takes the request grows to 80x25 before anything is drawn, and is
// asked back to the size it had at the end.
TEST(SmallTerminal, AskedToGrowAndGivenItsSizeBack) {
    REQUIRE_VTX();
    struct Case {
        int rows, cols;
        Sizes asked;  // at the start, then at the end
    };
    const Case cases[] = {
        {24, 80, {{25, 80}, {24, 80}}}, {30, 70, {{30, 80}, {30, 70}}},  // only what is short grows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        PtySession s(vtx_options({.rows = c.rows, .cols = c.cols, .honours_size_request = true}));
        ASSERT_TRUE(s.wait_for([&] { return prompt_at_origin(s); })) << s.dump();
        EXPECT_FALSE(message_shown(s));
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
        leave_from_menu(s);
        EXPECT_EQ(s.size_requests(), c.asked);
        EXPECT_EQ(std::make_pair(s.rows(), s.cols()), std::make_pair(c.rows, c.cols));
    }
}

// Not asked: with --no-resize, inside tmux or GNU screen, or when it is large enough.
TEST(SmallTerminal, NotAskedWhereItCannotOrNeedNotGrow) {
    REQUIRE_VTX();
    struct Case {
        const char* name;
        Options options;
    };
    const Case cases[] = {
        {"--no-resize", {.args = {"--no-resize"}, .rows = 24}},
        {"tmux", {.rows = 24, .env = {{"TMUX", "/tmp/tmux-0/default,1,0"}}}},
        {"GNU screen", {.rows = 24, .env = {{"STY", "1.pts-0.host"}}}},
        {"TERM=screen", {.rows = 24, .term = "screen-256color"}},
        {"TERM=tmux", {.rows = 24, .term = "tmux-256color"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o = c.options;
        o.honours_size_request = true;
        PtySession s(vtx_options(o));
        ASSERT_TRUE(s.wait_for([&] { return message_shown(s); })) << s.dump();
        s.interrupt();
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        EXPECT_EQ(s.size_requests(), Sizes{});
    }
    PtySession s(vtx_options({.honours_size_request = true}));
    ASSERT_TRUE(s.wait_for([&] { return prompt_at_origin(s); })) << s.dump();
    s.interrupt();
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.size_requests(), Sizes{});
}

// A terminal that ignores the request keeps the message; keys typed meanwhile never act
// (here: an answer, then what would leave the menu and the exit screen), and once the
// terminal is large enough the prompt still waits for its answer. Grown by hand to the
// size asked for, it is asked back at the end as well.
TEST(SmallTerminal, KeysTypedWhileTheMessageIsUpDoNothing) {
    REQUIRE_VTX();
    PtySession s(vtx_options({.rows = 24}));
    ASSERT_TRUE(s.wait_for([&] { return message_shown(s); })) << s.dump();
    const long long before = bytes_read(s.pid());
    s.send("n\r");
    s.press(Key::Escape);
    s.press(Key::Escape);
    s.send("y");
    // Read by the reader (and dropped) before the terminal grows: the five bytes have
    // reached its read(2), not only the terminal's queue, which the kernel fills a
    // moment after the write.
    ASSERT_TRUE(s.wait_for([&] { return bytes_read(s.pid()) >= before + 5; }))
        << bytes_read(s.pid()) - before;
    ASSERT_TRUE(s.wait_for([&] { return s.unread_input() == 0; })) << s.unread_input();
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for([&] { return prompt_at_origin(s); })) << s.dump();
    s.wait_quiet(500ms);
    const auto [r0, c0] = s.origin();
    EXPECT_EQ(s.text(r0 + 8, c0, 10), "Choice:   ") << s.dump();  // no answer taken
    EXPECT_EQ(s.screen_text().find("Silence"), std::string::npos) << s.dump();
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    leave_from_menu(s);
    EXPECT_EQ(s.size_requests(), (Sizes{{25, 80}, {24, 80}}));
}

// Ctrl-C ends the reader from the message, as the message says, and the terminal is
// given back.
TEST(SmallTerminal, CtrlCQuitsFromTheMessage) {
    REQUIRE_VTX();
    PtySession s(vtx_options({.rows = 24}));
    ASSERT_TRUE(s.wait_for([&] { return message_shown(s); })) << s.dump();
    s.interrupt();
    const auto st = s.wait_exit();
    ASSERT_TRUE(st) << s.dump();
    EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == SIGINT) << "status " << *st;
    EXPECT_FALSE(s.altscreen());
}
