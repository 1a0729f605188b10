// Linux console figure: how many cells of the reader's screens a console font cannot
// draw (the kernel shows the font's replacement diamond there), with code page 437's
// glyphs sent as they are and with the nearest glyphs the font has. The screens come
// from the reader in the e2e pseudo-terminal; each font's Unicode map from its file in
// /usr/share/consolefonts, as a console with that font loaded reports it. Prints
// figures only; asserts nothing.
//
//   build/bench/console/bench_console_font [FONT...]
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console_font_file.hpp"
#include "host/terminal/linux_console.hpp"
#include "machine/cp437.hpp"
#include "vtx_session.hpp"

using namespace e2e;

namespace {

struct Screen {
    std::string name;
    std::vector<std::uint8_t> bytes;  // code page 437 byte of each cell
};

// The cells' glyphs as code page 437 bytes.
std::vector<std::uint8_t> capture(const PtySession& s) {
    std::vector<std::uint8_t> out;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            const std::string t = s.cell(r, c).text;
            const auto b = machine::utf8_to_cp437(t);
            out.push_back(b && b->size() == 1 ? static_cast<std::uint8_t>((*b)[0]) : 0x20);
        }
    return out;
}

std::vector<Screen> tour() {
    PtySession s(vtx_options());
    std::vector<Screen> screens;
    if (!start_to_menu(s)) return screens;
    screens.push_back({"menu", capture(s)});
    s.press(Key::Right);
    s.wait_quiet(400ms);
    screens.push_back({"menu 2 pulled down", capture(s)});
    s.press(Key::Left);
    s.wait_quiet(400ms);
    s.press(Key::Enter);
    s.wait_quiet(400ms);
    screens.push_back({"article 1", capture(s)});
    s.press(Key::Escape);
    s.wait_quiet(400ms);
    s.press(Key::Escape);
    s.wait_quiet(400ms);
    screens.push_back({"exit screen", capture(s)});
    return screens;
}

bool drawn(const std::vector<char32_t>& font, char32_t cp) {
    return cp <= 0x20 || std::binary_search(font.begin(), font.end(), cp);
}

}  // namespace

int main(int argc, char** argv) {
    if (vtx_binary().empty()) return std::puts("the reader is not built"), 1;
    std::vector<std::string> fonts(argv + 1, argv + argc);
    if (fonts.empty()) fonts = console_fonts::kDebianFonts;
    const std::vector<Screen> screens = tour();
    if (screens.empty()) return std::puts("the reader did not reach its menu"), 1;

    std::printf(
        "cells a console font cannot draw (diamonds): code page 437 as is -> nearest glyph\n"
        "(look-alike + ASCII stand-in among the cells drawn differently)\n\n");
    std::printf("%-18s", "font");
    for (const Screen& sc : screens)
        std::printf(" %22s", sc.name.c_str());
    std::printf("\n");
    for (const std::string& name : fonts) {
        const auto file = console_fonts::font_file(name);
        const auto map = file.empty() ? std::nullopt : console_fonts::unicode_map(file);
        if (!map) {
            std::printf("%-18s (no font file with a Unicode map)\n", name.c_str());
            continue;
        }
        const auto table = terminal::linux_console::glyphs_for(*map);
        std::printf("%-18s", name.c_str());
        for (const Screen& sc : screens) {
            int before = 0, after = 0, alike = 0, ascii = 0;
            for (const std::uint8_t b : sc.bytes) {
                const char32_t own = machine::cp437_to_unicode(b), sent = table[b];
                before += !drawn(*map, own);
                after += !drawn(*map, sent);
                if (sent != own) (sent < 0x80 ? ascii : alike) += 1;
            }
            char cell[64];
            std::snprintf(cell, sizeof cell, "%d -> %d (%d+%d)", before, after, alike, ascii);
            std::printf(" %22s", cell);
        }
        std::printf("\n");
    }
    return 0;
}
