/*
 * Turns the bytes of PSF console fonts into one 256-glyph table in code page 437 order, and a
 * single glyph into an SVG icon. parse checks the magic number, hands the header and Unicode table
 * to the PSF 1 or PSF 2 reader, then accepts only 8x16 glyphs that lie wholly inside the data.
 * layout relies on that check when it copies rows, so it must be given only fonts that parse
 * accepted.
 */
#include "font.hpp"

#include <cstdio>
#include <utility>

#include "machine/cp437.hpp"

namespace webfont {

namespace {

// Little-endian read; the caller must ensure that at + 3 is inside d. The top byte is widened
// before the shift because 0x80 << 24 doesn't fit a signed int.
std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// PSF 1: a 4-byte header; the table holds 16-bit code points, 0xFFFF ends a glyph's list
// and 0xFFFE starts its sequences (which are skipped).
bool parse_psf1(const std::vector<std::uint8_t>& d, Font& f) {
    const int mode = d[2];
    f.height = d[3];
    f.bytes_per_glyph = f.height;
    f.glyphs = (mode & 1) ? 512 : 256;
    f.glyph_offset = 4;
    // Bit 1 of the mode says a Unicode table follows; without one, glyphs can't be matched to code
    // points.
    if (!(mode & 2)) return false;
    // The table follows the bitmaps: 256 glyphs of 16 bytes put it at 4 + 4096 = 4100.
    std::size_t p = f.glyph_offset + static_cast<std::size_t>(f.glyphs) * f.bytes_per_glyph;
    for (int g = 0; g < f.glyphs && p + 1 < d.size(); ++g) {
        bool in_sequence = false;
        while (p + 1 < d.size()) {
            const unsigned u = d[p] | d[p + 1] << 8;
            p += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE)
                in_sequence = true;
            else if (!in_sequence)
                f.by_code_point.emplace(u, g);
        }
    }
    return true;
}

// PSF 2: a header of 32-bit fields; the table holds UTF-8, 0xFF ends a glyph's list and
// 0xFE starts its sequences.
bool parse_psf2(const std::vector<std::uint8_t>& d, Font& f) {
    if (d.size() < 32) return false;
    f.glyph_offset = le32(d, 8);
    const std::uint32_t flags = le32(d, 12);
    f.glyphs = static_cast<int>(le32(d, 16));
    f.bytes_per_glyph = static_cast<int>(le32(d, 20));
    f.height = static_cast<int>(le32(d, 24));
    // Bit 0 of the flags marks a Unicode table, and the width must be 8 so that a row is one byte.
    if (le32(d, 28) != 8 || !(flags & 1)) return false;
    if (f.glyphs <= 0 || f.glyphs > 65536 || f.glyph_offset < 32 || f.glyph_offset > d.size())
        return false;
    std::size_t p = f.glyph_offset + static_cast<std::size_t>(f.glyphs) * f.bytes_per_glyph;
    for (int g = 0; g < f.glyphs && p < d.size(); ++g) {
        bool in_sequence = false;
        // A fresh decoder for each glyph keeps a character cut short in one list from running into
        // the next.
        machine::Utf8Decoder utf8;
        while (p < d.size()) {
            const std::uint8_t b = d[p++];
            // Neither 0xFF nor 0xFE can occur in UTF-8, so both are tested before the decoder sees
            // the byte.
            if (b == 0xFF) break;
            if (b == 0xFE) {
                in_sequence = true;
                continue;
            }
            if (utf8.feed(b) == machine::Utf8Decoder::Result::Done && !in_sequence)
                f.by_code_point.emplace(utf8.code_point(), g);
        }
    }
    return true;
}

bool blank(char32_t cp) { return cp == 0 || cp == U' ' || cp == 0xA0; }

// Code points a font may carry a glyph under instead: the pointers of bytes 0x10 and
// 0x11 are often filed as the triangles they look like.
char32_t alternate(char32_t cp) {
    switch (cp) {
    case 0x25BA: return 0x25B6;
    case 0x25C4: return 0x25C0;
    default: return cp;
    }
}

}  // namespace

bool parse(std::vector<std::uint8_t> data, Font& f) {
    f = Font{};
    f.data = std::move(data);
    const std::vector<std::uint8_t>& d = f.data;
    bool ok = false;
    if (d.size() > 4 && d[0] == 0x36 && d[1] == 0x04)
        ok = parse_psf1(d, f);
    else if (d.size() > 32 && le32(d, 0) == 0x864AB572)
        ok = parse_psf2(d, f);
    // One byte per row and every bitmap in range: this bounds the reads in layout.
    return ok && f.height == kHeight && f.bytes_per_glyph == kHeight &&
           f.glyph_offset + static_cast<std::size_t>(f.glyphs) * kHeight <= d.size();
}

std::vector<std::uint8_t> layout(const std::vector<Font>& fonts, std::vector<int>& missing) {
    std::vector<std::uint8_t> out(256 * kHeight, 0);
    missing.clear();
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = machine::cp437_to_unicode(static_cast<std::uint8_t>(b));
        const Font* from = nullptr;
        int glyph = 0;
        for (const Font& f : fonts) {
            auto it = f.by_code_point.find(cp);
            // For code points without an alternate this repeats the failed lookup. A triangle in
            // an earlier font wins over the true pointer in a later one.
            if (it == f.by_code_point.end()) it = f.by_code_point.find(alternate(cp));
            if (it != f.by_code_point.end()) {
                from = &f;
                glyph = it->second;
                break;
            }
        }
        if (from == nullptr) {
            // Blank bytes keep the zeros that out was filled with.
            if (!blank(cp)) missing.push_back(b);
            continue;
        }
        // In a PSF 1 font, glyph 65 starts at 4 + 65 * 16 = 1044.
        const std::size_t at = from->glyph_offset + static_cast<std::size_t>(glyph) * kHeight;
        for (int r = 0; r < kHeight; ++r)
            out[static_cast<std::size_t>(b) * kHeight + r] = from->data[at + r];
    }
    return out;
}

std::string icon_svg(const std::uint8_t* glyph) {
    // The view box starts at -4, which centres the 8-pixel glyph in a 16-pixel square.
    std::string s =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-4 0 16 16\" "
        "shape-rendering=\"crispEdges\">"
        "<rect x=\"-4\" width=\"16\" height=\"16\" fill=\"#0000aa\"/><path fill=\"#ffffff\" d=\"";
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < 8; ++c)
            if (glyph[r] & (0x80 >> c)) {
                char square[32];
                std::snprintf(square, sizeof square, "M%d %dh1v1h-1z", c, r);
                s += square;
            }
    return s + "\"/></svg>\n";
}

}  // namespace webfont
