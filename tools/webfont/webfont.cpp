// Lays out the web edition's screen font from console fonts (see font.hpp).
//
//   vtx_webfont [--icon ICON.svg] OUT.bin FONT.psf [MORE.psf ...]
//
// --icon also draws the page's icon: the magazine's initial in the font.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font.hpp"
#include "machine/cp437.hpp"

// Returns 2 for bad usage and 1 when a font is rejected, a glyph is missing or a write fails. The
// order of the fonts matters: layout takes each glyph from the first font that has it.
int main(int argc, char** argv) {
    const char* icon = nullptr;
    if (argc > 2 && std::string(argv[1]) == "--icon") {
        icon = argv[2];
        // Dropping the two option arguments leaves OUT.bin at argv[1] and the fonts from argv[2],
        // with or without --icon.
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: vtx_webfont [--icon ICON.svg] OUT.bin FONT.psf [MORE.psf ...]\n");
        return 2;
    }
    std::vector<webfont::Font> fonts(static_cast<std::size_t>(argc - 2));
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        // A font that can't be opened yields no bytes, so parse rejects it and the message below
        // covers it too.
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (!webfont::parse(std::move(bytes), fonts[static_cast<std::size_t>(i - 2)])) {
            std::fprintf(stderr, "vtx_webfont: %s is no 8x16 PSF font with a Unicode table\n",
                         argv[i]);
            return 1;
        }
    }
    std::vector<int> missing;
    const std::vector<std::uint8_t> out = webfont::layout(fonts, missing);
    for (int b : missing)
        std::fprintf(
            stderr, "vtx_webfont: no glyph for byte 0x%02X (U+%04X)\n", b,
            static_cast<unsigned>(machine::cp437_to_unicode(static_cast<std::uint8_t>(b))));
    // Every missing byte has been listed by now, and neither output has been opened.
    if (!missing.empty()) return 1;
    if (icon != nullptr) {
        std::ofstream i(icon, std::ios::binary);
        // Glyphs lie in byte order, so 'v' (118) starts at 118 * 16 = 1888.
        i << webfont::icon_svg(&out['v' * webfont::kHeight]);
        if (!i) return 1;
    }
    std::ofstream o(argv[1], std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return o ? 0 : 1;
}
