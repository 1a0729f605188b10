#pragma once
// PC screen fonts as the Linux console ships them (PSF 1 or 2 with a Unicode table), and
// the web edition's screen font made of them: 256 glyphs of 16 rows in code page 437
// order, bit 7 the leftmost pixel.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace webfont {

inline constexpr int kHeight = 16;

struct Font {
    std::vector<std::uint8_t> data;  // the whole file
    int glyphs = 0;
    int height = 0;
    int bytes_per_glyph = 0;
    std::size_t glyph_offset = 0;
    std::map<char32_t, int> by_code_point;  // the first glyph the table names for each
};

// Reads a font file's bytes; false when they are no 8x16 PSF font with a Unicode table.
bool parse(std::vector<std::uint8_t> data, Font& font);

// Each byte of code page 437 takes the glyph of the first font that has one for the byte's
// code point (or for the triangle a font may file the pointers 0x10 and 0x11 under);
// blank glyphs stay blank. `missing` receives the bytes no font has a glyph for.
std::vector<std::uint8_t> layout(const std::vector<Font>& fonts, std::vector<int>& missing);

// A glyph (16 bytes) as an SVG picture: white squares on the VGA's blue.
std::string icon_svg(const std::uint8_t* glyph);

}  // namespace webfont
