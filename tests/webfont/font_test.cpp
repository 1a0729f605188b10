/*
 * Builds small console fonts in memory, in the PSF1 and PSF2 formats, and checks how they are
 * parsed, laid out by code page 437 byte and drawn as an SVG icon. A list of glyphs goes through a
 * builder to file bytes, then through parsing to a font, and one or more fonts merge into a single
 * layout. Since a glyph's rows all hold its own number, one byte read back from the layout tells
 * which glyph landed there.
 */
#include "font.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "machine/cp437.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One glyph of a test font: 16 rows, each the glyph's number (so a glyph is recognisable
// wherever it lands), and the code points the font's table files it under.
struct Glyph {
    // Must not be 0, which stands for a blank in the layout.
    std::uint8_t mark;
    std::vector<char32_t> code_points;
    std::vector<char32_t> sequence = {};  // a combining sequence, to be ignored
};

void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Glyphs are 8 pixels wide, so a row is one byte and the bytes per glyph equal the height. The
// header gives both, which is why height is written twice.
Bytes psf2(const std::vector<Glyph>& glyphs, int height = 16, bool table = true) {
    Bytes b;
    put32(b, 0x864AB572);
    put32(b, 0);
    put32(b, 32);
    put32(b, table ? 1 : 0);
    put32(b, static_cast<std::uint32_t>(glyphs.size()));
    put32(b, static_cast<std::uint32_t>(height));
    put32(b, static_cast<std::uint32_t>(height));
    put32(b, 8);
    for (const Glyph& g : glyphs)
        b.insert(b.end(), static_cast<std::size_t>(height), g.mark);
    for (const Glyph& g : glyphs) {
        std::string utf8;
        for (char32_t cp : g.code_points)
            machine::append_utf8(utf8, cp);
        if (!g.sequence.empty()) {
            // 0xFE opens a sequence and 0xFF ends a glyph's entry; neither byte can occur in
            // UTF-8, so they cannot be mistaken for text.
            utf8 += '\xFE';
            for (char32_t cp : g.sequence)
                machine::append_utf8(utf8, cp);
        }
        b.insert(b.end(), utf8.begin(), utf8.end());
        b.push_back(0xFF);
    }
    return b;
}

Bytes psf1(const std::vector<Glyph>& glyphs) {
    Bytes b = {0x36, 0x04, 0x02, 16};  // a Unicode table, 256 glyphs of 16 rows
    for (std::size_t i = 0; i < 256; ++i)
        b.insert(b.end(), 16, i < glyphs.size() ? glyphs[i].mark : 0);
    auto put16 = [&b](unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // Entries are matched to glyphs by position, so even the filler glyphs need their terminator.
    for (std::size_t i = 0; i < 256; ++i) {
        if (i < glyphs.size()) {
            for (char32_t cp : glyphs[i].code_points)
                put16(static_cast<unsigned>(cp));
            if (!glyphs[i].sequence.empty()) {
                put16(0xFFFE);
                for (char32_t cp : glyphs[i].sequence)
                    put16(static_cast<unsigned>(cp));
            }
        }
        put16(0xFFFF);
    }
    return b;
}

// A failed parse marks the test as failed but does not stop it; the font is returned either way.
webfont::Font parsed(Bytes bytes) {
    webfont::Font f;
    EXPECT_TRUE(webfont::parse(std::move(bytes), f));
    return f;
}

// The mark of the glyph laid out at code page 437 byte `b` (0 for a blank).
int mark_at(const Bytes& layout, int b) { return layout[static_cast<std::size_t>(b) * 16 + 7]; }

// The fourth glyph has two code points, so it must appear at two bytes. B occurs only inside its
// sequence, so byte B has to stay blank.
const std::vector<Glyph> kFont = {
    {1, {U'A'}},
    {2, {U'\u2591'}},                       // light shade, byte 0xB0
    {3, {U'\u25B6'}},                       // filed as the triangle: the pointer 0x10
    {4, {U'\u00E9', U'e'}, {U'B', 0x301}},  // é and e, and a sequence that must not count
    {5, {U'\u263A'}},                       // the smiley, byte 0x01
};

TEST(WebFont, EachByteTakesTheGlyphOfItsCodePointInBothFormats) {
    for (const Bytes& file : {psf2(kFont), psf1(kFont)}) {
        std::vector<int> missing;
        const Bytes out = webfont::layout({parsed(file)}, missing);
        // 256 bytes of 16 rows each.
        ASSERT_EQ(out.size(), 4096u);
        EXPECT_EQ(mark_at(out, 'A'), 1);
        EXPECT_EQ(mark_at(out, 0xB0), 2);
        EXPECT_EQ(mark_at(out, 0x10), 3);
        EXPECT_EQ(mark_at(out, 0x82), 4);  // é
        EXPECT_EQ(mark_at(out, 'e'), 4);
        EXPECT_EQ(mark_at(out, 0x01), 5);
        EXPECT_EQ(mark_at(out, 'B'), 0);
    }
}

TEST(WebFont, TheFirstFontWithAGlyphWinsAndLaterOnesFillTheGaps) {
    const webfont::Font first = parsed(psf2({{1, {U'A'}}}));
    const webfont::Font second = parsed(psf2({{7, {U'A'}}, {8, {U'B'}}}));
    std::vector<int> missing;
    const Bytes out = webfont::layout({first, second}, missing);
    EXPECT_EQ(mark_at(out, 'A'), 1);
    EXPECT_EQ(mark_at(out, 'B'), 8);
}

TEST(WebFont, ReportsTheBytesNoFontHasButNotTheBlanks) {
    std::vector<Glyph> all;
    for (int b = 1; b < 256; ++b) {
        const char32_t cp = machine::cp437_to_unicode(static_cast<std::uint8_t>(b));
        // 0x02 and 0xDB are left out to be reported. The space and no-break space are left out
        // too, but must not be reported.
        if (b != 0x02 && b != 0xDB && cp != U' ' && cp != 0xA0) all.push_back({9, {cp}});
    }
    std::vector<int> missing;
    webfont::layout({parsed(psf2(all))}, missing);
    EXPECT_EQ(missing, (std::vector<int>{0x02, 0xDB}));
}

TEST(WebFont, RefusesWhatIsNoUsableFont) {
    Bytes cut = psf2(kFont);
    // Keeps the header and three of the five glyphs, so the Unicode table is gone as well.
    cut.resize(32 + 16 * 3);  // glyph data cut short
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"no Unicode table", psf2(kFont, 16, false)},
        {"8x14 glyphs", psf2(kFont, 14)},
        {"cut short", cut},
        {"not a font", Bytes(64, 0x41)},
        {"empty", {}},
    };
    for (const auto& [what, bytes] : cases) {
        webfont::Font f;
        EXPECT_FALSE(webfont::parse(bytes, f)) << what;
    }
}

TEST(WebFont, TheIconHasOneSquarePerLitPixel) {
    const std::uint8_t glyph[16] = {0x81, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    const std::string svg = webfont::icon_svg(glyph);
    std::size_t squares = 0;
    for (std::size_t at = svg.find("h1v1h-1z"); at != std::string::npos;
         at = svg.find("h1v1h-1z", at + 1))
        ++squares;
    // 0x81 lights two pixels, 0xFF eight and 0x10 one. The top bit is the leftmost pixel, so bit 4
    // lands at x = 7 - 4 = 3.
    EXPECT_EQ(squares, 2u + 8u + 1u);
    EXPECT_NE(svg.find("M0 0h1v1h-1zM7 0h1v1h-1z"),
              std::string::npos);                             // row 0: leftmost and rightmost
    EXPECT_NE(svg.find("M3 15h1v1h-1z"), std::string::npos);  // bit 4 is the fourth pixel
}

}  // namespace
