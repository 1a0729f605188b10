// Keys through the real terminal host, read back from a program that shows each byte
// getch gives with the time its wait took on the host's virtual clock: the Escape key
// within its promised time, the terminal's own key strings from terminfo, and the bell
// for dropped keys.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vtx_session.hpp"

using namespace e2e;

namespace {

struct Taken {
    int byte, waited_ms;
    bool operator==(const Taken&) const = default;
};

void PrintTo(const Taken& t, std::ostream* os) { *os << t.byte << "+" << t.waited_ms; }

Options driver(Options o = {}) {
    o.program = VTX_KEYS_DRIVER;
    return o;
}

// The bytes the driver has shown, in order.
std::vector<Taken> taken(const PtySession& s) {
    std::vector<Taken> out;
    std::string screen;
    for (char c : s.screen_text())  // rows run on into the next
        if (c != '\n') screen += c;
    const std::size_t start = screen.find("keys:");
    if (start == std::string::npos) return out;
    std::istringstream in(screen.substr(start + 5));
    std::string item;
    while (in >> item) {
        const std::size_t plus = item.find('+');
        if (plus == std::string::npos) break;
        out.push_back({std::stoi(item.substr(0, plus)), std::stoi(item.substr(plus + 1))});
    }
    return out;
}

// Waits until the driver has shown `count` bytes; those it has shown.
std::vector<Taken> wait_taken(PtySession& s, std::size_t count) {
    s.wait_for([&] { return taken(s).size() >= count; });
    return taken(s);
}

}  // namespace

// A lone Escape is taken once the decoder's pause has passed with no byte after it,
// within 50 ms on the host's clock, not later; a whole sequence, and an Escape that
// another byte follows, are taken at once.
TEST(Keys, LoneEscapeWithinFiftyMillisecondsOfTheHostsClock) {
    PtySession s(driver());
    ASSERT_TRUE(s.wait_for_text("keys:")) << s.dump();
    s.send("\x1b");
    std::vector<Taken> t = wait_taken(s, 1);
    ASSERT_EQ(t.size(), 1u) << s.dump();
    EXPECT_EQ(t[0].byte, 27);
    EXPECT_LE(t[0].waited_ms, 50) << "the host waited past the decoder's deadline";
    EXPECT_GT(t[0].waited_ms, 0) << "the host did not wait for a sequence to follow";
    s.send("\x1b[A");
    t = wait_taken(s, 3);
    EXPECT_EQ(std::vector<Taken>(t.begin() + 1, t.end()), (std::vector<Taken>{{0, 0}, {72, 0}}));
    s.send("\x1b\x1b");
    t = wait_taken(s, 5);
    ASSERT_EQ(t.size(), 5u) << s.dump();
    EXPECT_EQ(t[3], (Taken{27, 0}));
    EXPECT_EQ(t[4].byte, 27);
    EXPECT_LE(t[4].waited_ms, 50);
    s.send("q");
    EXPECT_TRUE(s.wait_exit().has_value());
}

// The terminal's own key strings, from its terminfo entry, are keys; the built-in ones
// still are; a cursor position report on row 1 is none.
TEST(Keys, TheTerminalsOwnStringsFromTerminfo) {
    Scratch dir;
    const std::string terminfo = compile_terminfo(dir, kOwnKeysEntry);
    ASSERT_FALSE(terminfo.empty()) << "tic could not compile the entry";
    PtySession s(driver({.term = "vtx-own-keys", .env = {{"TERMINFO", terminfo}}}));
    ASSERT_TRUE(s.wait_for_text("keys:")) << s.dump();
    struct Case {
        const char* bytes;
        int scan;
    };
    const Case cases[] = {
        {"\x1b[x1~", 72}, {"\x1b[x2~", 80},  {"\x1b[x3~", 77}, {"\x1b[x4~", 75},  {"\x1b[x5~", 71},
        {"\x1b[x6~", 79}, {"\x1b[x7~", 73},  {"\x1b[x8~", 81}, {"\x1b[x9~", 82},  {"\x1b[y1~", 83},
        {"\x1b[y2~", 59}, {"\x1b[y3~", 134}, {"\x1b[A", 72},   {"\x1b[1;5R", -1},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        s.send(c.bytes);
        if (c.scan < 0) continue;
        count += 2;
        const std::vector<Taken> t = wait_taken(s, count);
        ASSERT_EQ(t.size(), count) << testing::PrintToString(std::string(c.bytes)) << "\n"
                                   << s.dump();
        EXPECT_EQ(t[count - 2].byte, 0) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(t[count - 1].byte, c.scan) << testing::PrintToString(std::string(c.bytes));
    }
    s.send("q");
    const std::vector<Taken> t = wait_taken(s, count + 1);
    ASSERT_EQ(t.size(), count + 1) << "the report was read as a key\n" << s.dump();
    EXPECT_EQ(t.back().byte, 'q');
}

// Keys that arrive while 15 wait are dropped, and the terminal's bell rings once for
// each burst of them; keys that fit ring nothing.
TEST(Keys, DroppedKeysRingTheBellOncePerBurst) {
    PtySession s(driver());
    ASSERT_TRUE(s.wait_for_text("keys:")) << s.dump();
    s.send(std::string(15, 'a'));
    ASSERT_EQ(wait_taken(s, 15).size(), 15u) << s.dump();
    s.wait_quiet(100ms);
    EXPECT_EQ(bells_rung(s.raw()), 0);
    // Each burst is one write, read whole before the program takes a key.
    s.send(std::string(40, 'b'));
    ASSERT_EQ(wait_taken(s, 30).size(), 30u) << s.dump();
    s.wait_for([&] { return bells_rung(s.raw()) >= 1; });
    s.send(std::string(20, 'c'));
    ASSERT_EQ(wait_taken(s, 45).size(), 45u) << s.dump();
    s.wait_for([&] { return bells_rung(s.raw()) >= 2; });
    s.wait_quiet(100ms);
    EXPECT_EQ(bells_rung(s.raw()), 2);
    const std::vector<Taken> t = taken(s);
    EXPECT_EQ(t[29].byte, 'b');
    EXPECT_EQ(t[44].byte, 'c');
    s.send("q");
    EXPECT_TRUE(s.wait_exit().has_value());
}
