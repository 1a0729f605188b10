// The terminal's answers at start taken out of its input, the keys among them kept.
#include "host/terminal/answers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using terminal::AnswerReader;

// The closing `\x1b[c` is sent only when something else is asked, and goes last: terminals answer
// in order, so its reply marks the end of the others. With both flags false even that is left out.
TEST(Answers, QuestionsAskOnlyWhatIsGivenBack) {
    EXPECT_EQ(terminal::questions(false, false), "");
    EXPECT_EQ(terminal::questions(true, false), "\x1bP$q q\x1b\\\x1b[c");
    const std::string both = terminal::questions(true, true);
    EXPECT_TRUE(both.starts_with("\x1bP$q q\x1b\\\x1b]4;0;?\x1b\\\x1b]4;1;?\x1b\\")) << both;
    EXPECT_TRUE(both.ends_with("\x1b]4;15;?\x1b\\\x1b[c")) << both;
}

TEST(Answers, AnswersTakenKeysHandedOn) {
    struct Case {
        const char* name;
        std::string input;
        std::string keys;  // what reaches the key decoder
        // -1 when no valid style was answered.
        int style;
        int colour;  // the colour answered, with `spec`
        std::string spec;
        bool fenced;
    };
    // Answers that are well formed but unusable (style 9, colour 16, a spec with `;` in it) still
    // vanish from the keys and record nothing. The 80-byte string is the opposite: it comes back
    // whole as keys.
    const Case cases[] = {
        {"cursor style", "\x1bP1$r4 q\x1b\\\x1b[?62;22c", "", 4, -1, "", true},
        {"a blinking bar", "\x1bP1$r5 q\x1b\\", "", 5, -1, "", false},
        {"not a valid request", "\x1bP0$r\x1b\\\x1b[?1;2c", "", -1, -1, "", true},
        {"style out of range", "\x1bP1$r9 q\x1b\\", "", -1, -1, "", false},
        {"colour, ST", "\x1b]4;3;rgb:1234/5678/9abc\x1b\\", "", -1, 3, "rgb:1234/5678/9abc", false},
        {"colour, BEL", "\x1b]4;15;rgb:ff/ff/ff\a", "", -1, 15, "rgb:ff/ff/ff", false},
        {"colour 16 is not asked", "\x1b]4;16;rgb:ff/ff/ff\a", "", -1, -1, "", false},
        {"odd bytes in a spec", "\x1b]4;1;rgb:1;2\x1b\\", "", -1, -1, "", false},
        {"keys before and after", "a\x1b[A\x1b[?1;2cb", "a\x1b[Ab", -1, -1, "", true},
        {"a key between answers", "\x1bP1$r2 q\x1b\\x\x1b]4;0;rgb:0/0/0\a\x1b[?6c", "x", 2, 0,
         "rgb:0/0/0", true},
        {"Escape then an answer", "\x1b\x1bP1$r3 q\x1b\\", "\x1b", 3, -1, "", false},
        {"Alt+x", "\x1bx", "\x1bx", -1, -1, "", false},
        {"a function key", "\x1bOP\x1b[15~", "\x1bOP\x1b[15~", -1, -1, "", false},
        {"a cursor report is no fence", "\x1b[?12;5R", "\x1b[?12;5R", -1, -1, "", false},
        {"a string too long", "\x1b]" + std::string(80, 'x') + "\a",
         "\x1b]" + std::string(80, 'x') + "\a", -1, -1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerReader r;
        std::string keys;
        // One byte at a time, so no case depends on an answer arriving in a single read.
        for (char b : c.input)
            r.feed(static_cast<std::uint8_t>(b), keys);
        r.finish(keys);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(r.given().cursor_style, c.style);
        // All 16 entries are checked, so an answer stored under the wrong number fails too: with
        // colour 3 answered, entry 3 holds the spec as sent and the other 15 are empty. A colour
        // of -1 matches no n.
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ(r.given().palette[static_cast<std::size_t>(n)], n == c.colour ? c.spec : "")
                << n;
        EXPECT_EQ(r.fenced(), c.fenced);
    }
}

// At the end of a read a lone ESC is a key; an answer begun stays held for the next read.
TEST(Answers, ReadEndsHandOnALoneEscapeOnly) {
    AnswerReader r;
    std::string keys;
    r.feed(0x1b, keys);
    r.settle(keys);
    EXPECT_EQ(keys, "\x1b");
    // Emptied so that the check at the end covers both halves of the split answer.
    keys.clear();
    for (char b : std::string("\x1b]4;2;rgb:"))
        r.feed(static_cast<std::uint8_t>(b), keys);
    // The read ends in the middle of the colour answer: were the held bytes let go here, they
    // would show up in `keys` and `1/2/3` would have no answer to finish.
    r.settle(keys);
    for (char b : std::string("1/2/3\x1b\\"))
        r.feed(static_cast<std::uint8_t>(b), keys);
    EXPECT_EQ(keys, "");
    EXPECT_EQ(r.given().palette[2], "rgb:1/2/3");
}

}  // namespace
