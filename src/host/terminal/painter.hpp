#pragma once
// The painter: what to send a terminal to bring it from what it shows to the frame
// wanted, as bytes, with no terminal attached. It keeps its own copy of what the
// terminal shows (the 80x25 screen only, whatever the terminal's size, so memory does
// not grow with it), works out what changed (plan.hpp: rows that moved, runs of
// changed cells, blank tails) and has it spelt for this terminal (emit.hpp: the
// shortest moves, pens and erases it has, colours, scroll region and cursor left as
// they are between frames).
#include <string>
#include <vector>

#include "host/terminal/charset.hpp"
#include "host/terminal/emit.hpp"
#include "host/terminal/plan.hpp"
#include "host/terminal/present.hpp"
#include "host/terminal/terminfo.hpp"

namespace terminal {

class Painter {
public:
    // `onlcr`: the terminal's output turns a line feed into CR LF.
    Painter(Capabilities caps, present::Colours colours, Glyphs glyphs, bool onlcr);

    // The terminal's size; a change forgets what it shows.
    void set_size(int rows, int cols);
    int rows() const { return emit_.rows(); }
    int cols() const { return emit_.cols(); }

    // Forgets what the terminal shows: the next frame clears it and paints everything.
    void forget();

    // The bytes that bring the terminal to `wanted`, the screen's top-left cell at
    // terminal row `top`, column `left` (0-based), and the cursor as `cursor` says.
    std::string paint(const Cells& wanted, int top, int left, Cursor cursor);
    // The bytes that clear the terminal and show `lines` centred instead of the screen;
    // the next frame starts from a clear screen.
    std::string show_message(const std::vector<std::string>& lines);

private:
    void wipe();

    Emitter emit_;
    PlanOptions options_;
    bool known_ = false;  // the screen's area holds what `shown_` says (where valid)
    Shown shown_{};
};

}  // namespace terminal
