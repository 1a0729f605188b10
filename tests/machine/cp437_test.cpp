// The code page 437 glyph table and its reverse.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "machine/cp437.hpp"

namespace {

using machine::cp437_to_unicode;
using machine::unicode_to_cp437;

TEST(Cp437, Glyphs) {
    struct Case {
        int byte;
        char32_t cp;
    };
    const Case cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'},   {0x0D, U'♪'}, {0x1A, U'→'},
        {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},   {0x7E, U'~'}, {0x7F, U'⌂'},
        {0x80, U'Ç'}, {0x9E, U'₧'}, {0xA9, U'⌐'}, {0xB0, U'░'},   {0xB3, U'│'}, {0xC4, U'─'},
        {0xC9, U'╔'}, {0xCE, U'╬'}, {0xDB, U'█'}, {0xDF, U'▀'},   {0xE1, U'ß'}, {0xE6, U'µ'},
        {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, 0x00A0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp437_to_unicode(c.byte), c.cp) << std::hex << c.byte;
}

// Every byte but 0x00 (blank, like the space) shows a glyph of its own, and each one
// leads back to its byte.
TEST(Cp437, RoundTrip) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(seen.insert(cp).second) << "duplicate glyph at " << b;
        EXPECT_EQ(unicode_to_cp437(cp), b) << b;
    }
}

TEST(Cp437, ReverseLookup) {
    EXPECT_EQ(unicode_to_cp437(U'\n'), '\n');  // ASCII control codes stay themselves
    EXPECT_EQ(unicode_to_cp437(U'β'), 0xE1);   // look-alikes
    EXPECT_EQ(unicode_to_cp437(U'μ'), 0xE6);
    EXPECT_EQ(unicode_to_cp437(U'Ω'), 0xEA);
    EXPECT_EQ(unicode_to_cp437(U'€'), -1);
    EXPECT_EQ(unicode_to_cp437(U'é'), 0x82);
    EXPECT_EQ(unicode_to_cp437(0x10FFFF), -1);
}

TEST(Cp437, Utf8Text) {
    EXPECT_EQ(machine::cp437_to_utf8("\xC9\xCD\xBB \xFA"
                                     "a\x01"),
              "╔═╗ ·a☺");
    EXPECT_EQ(machine::utf8_to_cp437("╔═╗ ·a\r\n"), "\xC9\xCD\xBB \xFA"
                                                    "a\r\n");

    struct Bad {
        std::string text;
        std::size_t at;
    };
    const Bad bad[] = {
        {"ab€c", 2},    // no glyph
        {"ab\xC3", 2},  // cut short at the end
        {"a\xC3"
         "b",
         1},                   // cut short by an ASCII byte
        {"a\xC0\xAF", 1},      // overlong '/'
        {"a\xED\xA0\x80", 1},  // surrogate
        {"\xFF", 0},
        {"\x80", 0},  // stray continuation byte
    };
    for (const Bad& b : bad) {
        std::size_t at = 99;
        EXPECT_EQ(machine::utf8_to_cp437(b.text, &at), std::nullopt) << b.text;
        EXPECT_EQ(at, b.at) << b.text;
    }
}

}  // namespace
