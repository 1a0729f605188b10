#pragma once
// The painter's second half: how the terminal is told. Spells a plan's operations in
// the terminal's own control strings, keeping the terminal's pen, cursor, scroll region
// and cursor style as last set so that nothing redundant is sent. Every quirk is a test
// of a capability, never of a terminal's name: a last column that wraps at once (`am`
// without `xenl`), erases in the current background (`bce`), the ways a corner cell can
// be written without scrolling (autowrap off, insert mode, insert-character).
#include <bitset>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal/charset.hpp"
#include "host/terminal/plan.hpp"
#include "host/terminal/present.hpp"
#include "host/terminal/terminfo.hpp"

namespace terminal {

class Emitter {
public:
    // `onlcr`: the terminal's output turns a line feed into CR LF.
    Emitter(Capabilities caps, present::Colours colours, Glyphs glyphs, bool onlcr);

    // The terminal's size.
    void set_size(int rows, int cols) { rows_ = rows, cols_ = cols; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // Forgets the terminal's state: pen, cursor, region and cursor style are set anew.
    void forget();

    // The plan's bytes, the screen's top-left cell at terminal row `top`, column `left`.
    void emit(const Plan& plan, const Cells& wanted, int top, int left);
    // Clears the terminal in its own colours.
    void clear();
    // `text` at terminal row `row`, column `col`.
    void text(int row, int col, const std::string& text);
    void set_cursor(CursorShape shape);
    // The bytes so far, handed over.
    std::string take();

    // What the planner may use: whether a region can be scrolled, which attributes'
    // glyphs do not show.
    PlanOptions plan_options() const;
    // The screen's cells (row, col) the last emit() left as they were: a last column
    // that scrolls when written, on a terminal with no other way to write it.
    const std::vector<std::pair<int, int>>& skipped() const { return skipped_; }

private:
    struct Pen {
        bool known = false;
        int attr = -1;  // the attribute byte it was set for; -1 after a reset
        present::Rendition look{};
    };
    enum class Corner { Scrolls, NoWrap, Insert, InsertChar };

    std::string move_string(int r, int col) const;
    void move_to(int r, int col);
    void reset_pen();
    void colour(int value, bool fg);
    void set_pen(std::uint8_t attr);
    std::size_t glyph_bytes(machine::Cell x) const;
    void glyph(machine::Cell x);
    bool wraps_at_once(int r, int col) const;
    void bridge_to(const Cells& wanted, int r, int top, int left, int x);
    void put(const Cells& wanted, const Put& p, int top, int left);
    void put_corner(const Cells& wanted, int y, int top, int left);
    void erase(const Cells& wanted, const Erase& e, int top, int left);
    void scroll(const Scroll& m, int top, int left);

    Capabilities c_;
    present::Colours colours_;
    Glyphs glyphs_;
    bool onlcr_;
    std::array<present::Rendition, 256> looks_{};
    Corner corner_ = Corner::Scrolls;
    std::string insert_;  // the bytes before a character that insert it
    int rows_ = 24, cols_ = 80;

    std::string out_;
    int cur_r_ = -1, cur_c_ = -1;            // terminal position of the cursor, -1 unknown
    int region_top_ = -1, region_bot_ = -1;  // scroll region as last set, -1 unknown
    int shape_ = -1;                         // CursorShape last set, -1 unknown
    Pen pen_{};
    std::vector<std::pair<int, int>> skipped_;
};

}  // namespace terminal
