#pragma once
// The painter's first half: what changes. From the copy of what the terminal shows and
// the frame wanted, a short list of operations on the 80x25 screen (rows to scroll,
// runs of cells to put, rows to erase to their end, where the cursor goes), with no
// terminal description: how each is spelt, and whether a cheaper spelling exists, is
// the emitter's business.
#include <array>
#include <bitset>
#include <cstddef>
#include <tuple>
#include <variant>
#include <vector>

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

// What the terminal shows of the screen, as far as it is known.
struct Shown {
    Cells cells{};
    std::array<bool, std::tuple_size_v<Cells>> valid{};  // false: not known
};

// Rows [top, bottom] move up by `by` rows (down when negative); the rows that come in
// are not known afterwards.
struct Scroll {
    int top, bottom, by;
    friend bool operator==(const Scroll&, const Scroll&) = default;
};
// Cells [col, col + count) of `row` as the frame has them.
struct Put {
    int row, col, count;
    friend bool operator==(const Put&, const Put&) = default;
};
// From `col` to the row's end the frame has blanks in one attribute; of them the first
// `count` differ from what is shown (the rest already match).
struct Erase {
    int row, col, count;
    friend bool operator==(const Erase&, const Erase&) = default;
};
// The cursor goes to (row, col) as `shape`, or is hidden.
struct Place {
    int row, col;
    CursorShape shape;
    friend bool operator==(const Place&, const Place&) = default;
};
using Op = std::variant<Scroll, Put, Erase, Place>;
using Plan = std::vector<Op>;

// What the plan may use beyond putting cells.
struct PlanOptions {
    bool scroll = true;         // the terminal can scroll a region
    std::bitset<256> unseen{};  // attributes whose glyphs do not show (count as blanks)
};

// The operations that bring `shown` to `wanted`, top row first, the cursor last. Rows
// are scrolled where that saves at least two rows' sending; a row's changes are put as
// runs of changed cells; a changed blank tail is an erase.
Plan plan(const Shown& shown, const Cells& wanted, Cursor cursor, const PlanOptions& options = {});

// `shown` as it is once `plan` has been carried out.
void apply(const Plan& plan, const Cells& wanted, Shown& shown);

}  // namespace terminal
