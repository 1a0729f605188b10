#pragma once
// The parts of presenting the emulated screen on a host terminal that need no terminal
// library: colours, where the 80x25 screen sits, pacing, and the text left behind at exit.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/palette.hpp"

namespace terminal::present {

// The colours the host terminal can show, from its colour count.
enum class Colours {
    Mono,     // no colours: reverse video for backgrounds, bold for bright text
    Eight,    // 8 colours: bright foregrounds as bold plus the base colour
    Sixteen,  // the 16 ANSI colours
    Full,     // 256 colours or more: the VGA palette's nearest of 256
    Direct,   // direct colour: the VGA palette's exact values
};
// `direct`: the terminal takes direct (24-bit) colour; it only counts where the
// terminal has colours at all.
Colours colours_for(bool has_colours, int colors, bool direct = false);

using machine::kVga;
using machine::Rgb;

// The xterm-256 colour (16-255) nearest to VGA colour n.
int xterm256_for(int n);
// The ANSI colour number (0-15) for PC colour n.
int ansi_for(int n);
// The VGA colour n as 0xRRGGBB.
int rgb_for(int n);

// How one attribute byte is drawn: colours as the terminal numbers them (0xRRGGBB for
// Direct; -1 the terminal's own) and video attributes.
struct Rendition {
    int fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false;
    bool blank = false;  // the glyph would not show; draw a space
    // Whether both set the terminal up alike.
    bool same_pen(const Rendition& o) const {
        return fg == o.fg && bg == o.bg && bold == o.bold && blink == o.blink &&
               reverse == o.reverse;
    }
    friend bool operator==(const Rendition&, const Rendition&) = default;
};
Rendition rendition_for(std::uint8_t attr, Colours colours);

// Whether the VGA's cursor can be seen in a cell with this attribute: it is drawn in the
// glyph's colour, so not where that equals the background.
bool cursor_seen(std::uint8_t attr);

// Where the 80x25 screen goes on a terminal of cols x rows: centred when it fits.
struct Layout {
    bool fits;
    int left, top;  // 0-based terminal position of the screen's top-left cell
};
Layout layout_for(int cols, int rows);

// The message shown instead of the screen on a terminal too small for it, as lines no
// wider than `cols`, at most `rows` of them.
std::vector<std::string> too_small_message(int cols, int rows);

// Printable ASCII stand-in for a glyph, for terminals that cannot show Unicode.
char ascii_fallback(std::uint8_t ch);

// Decides when to present: at once when the program starts to wait or was idle before;
// during continuous output (changes seen on consecutive polls) at most every kMinGapMs.
class Pacer {
public:
    static constexpr std::uint64_t kMinGapMs = 16;
    bool due(bool changed, bool waiting, std::uint64_t now_ms);
    void presented(std::uint64_t now_ms) { last_ = now_ms, presented_once_ = true; }

private:
    bool busy_ = false;
    bool presented_once_ = false;
    std::uint64_t last_ = 0;
};

// What stays on the real terminal after exit: the screen's rows from the top down to the
// row above the cursor, and the cursor's row up to the cursor, trailing blanks trimmed,
// each glyph spelt as `glyphs` says, ending in a new line when anything was written.
std::string closing_text(const std::uint8_t* video, int cursor_x, int cursor_y,
                         const std::array<std::string, 256>& glyphs);

}  // namespace terminal::present
