#pragma once
// The painter: what to send a terminal to bring it from what it shows to the frame
// wanted, as bytes, with no terminal attached. It keeps its own copy of what the
// terminal shows (the 80x25 screen only, whatever the terminal's size, so memory does
// not grow with it) and sends the least it can: changed cells, with short unchanged
// gaps between them sent again where that is cheaper than moving past them; a scroll of
// the terminal where whole rows moved; the shortest of the cursor moves the terminal
// has; and colours, scroll region and cursor left as they are between frames.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "host/terminal/charset.hpp"
#include "host/terminal/present.hpp"
#include "host/terminal/terminfo.hpp"
#include "machine/video.hpp"

namespace terminal {

// The displayed 80x25 cells, row by row.
using Cells = std::array<machine::Cell, std::size_t{machine::kColumns} * machine::kRows>;

// The terminal's cursor: hidden, the VGA's normal one (a blinking underline where the
// terminal can set its cursor's style), or its solid one (a blinking block).
enum class CursorShape { Hidden, Normal, Solid };
struct Cursor {
    int row = 0, col = 0;  // on the 80x25 screen, 0-based
    CursorShape shape = CursorShape::Normal;
};

class Painter {
public:
    // `onlcr`: the terminal's output turns a line feed into CR LF.
    Painter(Capabilities caps, present::Colours colours, Glyphs glyphs, bool onlcr);

    // The terminal's size; a change forgets what it shows.
    void set_size(int rows, int cols);
    int rows() const { return term_rows_; }
    int cols() const { return term_cols_; }

    // Forgets what the terminal shows: the next frame clears it and paints everything.
    void forget();

    // The bytes that bring the terminal to `wanted`, the screen's top-left cell at
    // terminal row `top`, column `left` (0-based), and the cursor as `cursor` says.
    std::string paint(const Cells& wanted, int top, int left, Cursor cursor);
    // The bytes that clear the terminal and show `lines` centred instead of the screen;
    // the next frame starts from a clear screen.
    std::string show_message(const std::vector<std::string>& lines);

private:
    struct Pen {
        bool known = false;
        int attr = -1;  // the attribute byte it was set for; -1 after a reset
        present::Rendition look{};
    };

    void move_to(int r, int col);
    void reset_pen();
    void colour(int value, bool fg);
    void set_pen(std::uint8_t attr);
    void put_glyph(machine::Cell x);
    bool blankish(machine::Cell x) const;
    std::size_t glyph_bytes(machine::Cell x) const;
    void shift_rows(int ra, int rb, int k);
    void forget_row(int y);
    void scroll_moved_rows(const Cells& wanted, int top, int left);
    void paint_row(const Cells& wanted, int y, int top, int left);
    void wipe();
    void set_cursor(CursorShape shape);

    Capabilities c_;
    present::Colours colours_;
    Glyphs glyphs_;
    bool onlcr_;
    std::array<present::Rendition, 256> looks_{};
    int term_rows_ = 24, term_cols_ = 80;

    std::string out_;
    bool known_ = false;  // the screen's area holds what `shown_` says (where `valid_`)
    Cells shown_{};
    std::array<bool, std::tuple_size_v<Cells>> valid_{};
    int cur_r_ = -1, cur_c_ = -1;            // terminal position of the cursor, -1 unknown
    int region_top_ = -1, region_bot_ = -1;  // scroll region as last set, -1 unknown
    int shape_ = -1;                         // CursorShape last set, -1 unknown
    Pen pen_{};
};

}  // namespace terminal
