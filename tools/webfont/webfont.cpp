// Lays out an 8x16 PC screen font (PSF 1 or 2 with a Unicode table, as the Linux console
// fonts ship it) in code page 437 order: 256 glyphs of 16 bytes, bit 7 the leftmost pixel.
// Each byte takes the glyph the first font that has one gives the byte's code point;
// blanks stay blank.
//
//   vtx_webfont [--icon ICON.svg] OUT.bin FONT.psf [MORE.psf ...]
//
// --icon also draws the page's icon: the magazine's initial in the font, white on blue.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "machine/cp437.hpp"

namespace {

constexpr int kHeight = 16;

struct Font {
    std::vector<std::uint8_t> data;
    int glyphs = 0;
    int height = 0;
    int bytes_per_glyph = 0;
    std::size_t glyph_offset = 0;
    std::map<char32_t, int> by_code_point;
};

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
    if (!(mode & 2)) return false;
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
    if (le32(d, 28) != 8 || !(flags & 1)) return false;
    std::size_t p = f.glyph_offset + static_cast<std::size_t>(f.glyphs) * f.bytes_per_glyph;
    for (int g = 0; g < f.glyphs && p < d.size(); ++g) {
        bool in_sequence = false;
        console::Utf8Decoder utf8;
        while (p < d.size()) {
            const std::uint8_t b = d[p++];
            if (b == 0xFF) break;
            if (b == 0xFE) {
                in_sequence = true;
                continue;
            }
            if (utf8.feed(b) == console::Utf8Decoder::Result::Done && !in_sequence)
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

bool load(const char* path, Font& f) {
    std::ifstream in(path, std::ios::binary);
    f.data.assign(std::istreambuf_iterator<char>(in), {});
    const std::vector<std::uint8_t>& d = f.data;
    bool ok = false;
    if (d.size() > 4 && d[0] == 0x36 && d[1] == 0x04)
        ok = parse_psf1(d, f);
    else if (d.size() > 32 && le32(d, 0) == 0x864AB572)
        ok = parse_psf2(d, f);
    return ok && f.height == kHeight && f.bytes_per_glyph == kHeight &&
           f.glyph_offset + static_cast<std::size_t>(f.glyphs) * kHeight <= d.size();
}

// The glyph as an SVG picture: one square per lit pixel over the background.
std::string icon_svg(const std::uint8_t* glyph) {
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

int main(int argc, char** argv) {
    const char* icon = nullptr;
    if (argc > 2 && std::string(argv[1]) == "--icon") {
        icon = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: vtx_webfont [--icon ICON.svg] OUT.bin FONT.psf [MORE.psf ...]\n");
        return 2;
    }
    std::vector<Font> fonts(static_cast<std::size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        if (!load(argv[i], fonts[static_cast<std::size_t>(i - 2)])) {
            std::fprintf(stderr, "vtx_webfont: %s is no 8x16 PSF font with a Unicode table\n",
                         argv[i]);
            return 1;
        }
    }
    std::vector<std::uint8_t> out(256 * kHeight, 0);
    int missing = 0;
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = console::cp437_to_unicode(static_cast<std::uint8_t>(b));
        const Font* from = nullptr;
        int glyph = 0;
        for (const Font& f : fonts) {
            auto it = f.by_code_point.find(cp);
            if (it == f.by_code_point.end()) it = f.by_code_point.find(alternate(cp));
            if (it != f.by_code_point.end()) {
                from = &f;
                glyph = it->second;
                break;
            }
        }
        if (from == nullptr) {
            if (!blank(cp)) {
                std::fprintf(stderr, "vtx_webfont: no glyph for byte 0x%02X (U+%04X)\n", b,
                             static_cast<unsigned>(cp));
                ++missing;
            }
            continue;
        }
        const std::size_t at = from->glyph_offset + static_cast<std::size_t>(glyph) * kHeight;
        for (int r = 0; r < kHeight; ++r)
            out[static_cast<std::size_t>(b) * kHeight + r] = from->data[at + r];
    }
    if (missing) return 1;
    if (icon != nullptr) {
        std::ofstream i(icon, std::ios::binary);
        i << icon_svg(&out['v' * kHeight]);
        if (!i) return 1;
    }
    std::ofstream o(argv[1], std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return o ? 0 : 1;
}
