#pragma once
// The glyphs a Linux virtual console can draw. The kernel draws a character its loaded
// font lacks as the font's replacement glyph (a diamond in Debian's fonts), and the
// usual console fonts lack several glyphs of code page 437 (the half blocks, the dark
// shade, the bullet operator). On a console the painter sends, for each code page 437
// byte, the nearest glyph the font has instead: the font's Unicode map is read once
// (GIO_UNIMAP), nothing on the console is changed, so nothing has to be given back
// however the reader ends and other consoles are never touched.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace terminal::linux_console {

// The console driver's calls, replaced by a fake console in tests.
class Driver {
public:
    virtual ~Driver() = default;
    // As ioctl(2): 0 or -1 with errno set.
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
};
// The kernel's.
Driver& kernel();

// What the console font on a terminal draws.
struct Font {
    bool console = false;          // the terminal is a Linux virtual console
    bool map_read = false;         // `glyphs` is the font's own Unicode map
    std::vector<char32_t> glyphs;  // code points the font draws, sorted, no repeats
    int error = 0;                 // errno of a failed read of the map
};
// Reads the font of the console on `fd`; `console` is false for any other terminal.
Font read_font(int fd, Driver& driver = kernel());

// Code points the font of every Debian console font draws among code page 437's
// glyphs: assumed when a console's map cannot be read.
std::vector<char32_t> assumed_font();

// The code point to send for each code page 437 byte.
using GlyphTable = std::array<char32_t, 256>;

// The glyph of each byte, or where `font` (sorted) lacks it the nearest it has: a
// look-alike (a full block for a half block, a lighter shade for the dark one, the
// middle dot for the bullet operator), else the byte's plain ASCII stand-in.
GlyphTable glyphs_for(const std::vector<char32_t>& font);

// What the painter sends on the terminal on `fd`: code page 437's own glyphs, unless
// it is a Linux virtual console whose font lacks some. `note` gets one line for the log
// on a console ("" elsewhere).
struct Glyphs {
    GlyphTable table;
    std::string note;
};
Glyphs glyphs_for_terminal(int fd, Driver& driver = kernel());

}  // namespace terminal::linux_console
