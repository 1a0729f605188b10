#include "host/terminal/plan.hpp"

#include <algorithm>

#include "host/terminal/present.hpp"

namespace terminal {

using machine::Cell, machine::kColumns, machine::kRows;

namespace {

constexpr int W = kColumns, H = kRows;

std::size_t at(int y, int x) { return static_cast<std::size_t>(y) * W + x; }

bool differs(const Shown& shown, const Cells& wanted, int y, int x) {
    return !shown.valid[at(y, x)] || shown.cells[at(y, x)] != wanted[at(y, x)];
}

// Whether row `oy` of what is shown holds row `ny` of the frame, every cell known.
bool same_row(const Shown& shown, const Cells& wanted, int ny, int oy) {
    for (int x = 0; x < W; ++x)
        if (!shown.valid[at(oy, x)] || shown.cells[at(oy, x)] != wanted[at(ny, x)]) return false;
    return true;
}

// The longest run of rows that moved up or down together, where letting the terminal
// move them saves at least two rows' worth of sending; by == 0 where there is none.
Scroll moved_rows(const Shown& shown, const Cells& wanted) {
    bool in_place[H];
    for (int y = 0; y < H; ++y)
        in_place[y] = same_row(shown, wanted, y, y);

    int best_gain = 1;
    Scroll best{0, 0, 0};
    for (int k = 1; k < H; ++k) {
        for (int dir : {1, -1}) {
            int run_start = -1, gain = 0;
            for (int ny = 0; ny <= H; ++ny) {
                const int oy = ny + dir * k;
                const bool match = ny < H && oy >= 0 && oy < H && same_row(shown, wanted, ny, oy);
                if (match) {
                    if (run_start < 0) run_start = ny, gain = 0;
                    if (!in_place[ny]) ++gain;
                    continue;
                }
                if (run_start >= 0 && gain > best_gain) {
                    best_gain = gain;
                    best = dir > 0 ? Scroll{run_start, ny - 1 + k, k}
                                   : Scroll{run_start - k, ny - 1, -k};
                }
                run_start = -1;
            }
        }
    }
    return best;
}

bool blank(Cell c, const PlanOptions& o) {
    return c.ch == 0x00 || c.ch == 0x20 || o.unseen[c.attr];
}

// Row y's changes: runs of changed cells, and the changed part of a blank tail (cells
// to the row's end blank in one attribute) as an erase.
void plan_row(const Shown& shown, const Cells& wanted, int y, const PlanOptions& o, Plan& out) {
    int last = W;  // one past the last changed cell
    while (last > 0 && !differs(shown, wanted, y, last - 1))
        --last;
    if (last == 0) return;
    const Cell end_cell = wanted[at(y, W - 1)];
    int tail = W;
    if (blank(end_cell, o))
        while (tail > 0 && wanted[at(y, tail - 1)].attr == end_cell.attr &&
               blank(wanted[at(y, tail - 1)], o))
            --tail;
    int x = 0;
    while (x < std::min(tail, last)) {
        if (!differs(shown, wanted, y, x)) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < tail && differs(shown, wanted, y, end))
            ++end;
        out.push_back(Put{y, x, end - x});
        x = end;
    }
    if (last > tail) {
        int from = tail;
        while (!differs(shown, wanted, y, from))
            ++from;
        out.push_back(Erase{y, from, last - from});
    }
}

void shift(Shown& s, const Scroll& m) {
    const auto copy_row = [&](int to, int from) {
        std::copy_n(s.cells.begin() + at(from, 0), W, s.cells.begin() + at(to, 0));
        std::copy_n(s.valid.begin() + at(from, 0), W, s.valid.begin() + at(to, 0));
    };
    const auto forget_row = [&](int y) { std::fill_n(s.valid.begin() + at(y, 0), W, false); };
    if (m.by > 0) {
        for (int y = m.top; y <= m.bottom - m.by; ++y)
            copy_row(y, y + m.by);
        for (int y = m.bottom - m.by + 1; y <= m.bottom; ++y)
            forget_row(y);
    } else {
        const int d = -m.by;
        for (int y = m.bottom; y >= m.top + d; --y)
            copy_row(y, y - d);
        for (int y = m.top; y < m.top + d; ++y)
            forget_row(y);
    }
}

}  // namespace

Plan plan(const Shown& shown, const Cells& wanted, Cursor cursor, const PlanOptions& options) {
    Plan out;
    const Shown* now = &shown;
    Shown moved;
    if (options.scroll) {
        const Scroll m = moved_rows(shown, wanted);
        if (m.by != 0) {
            out.push_back(m);
            moved = shown;
            shift(moved, m);
            now = &moved;
        }
    }
    for (int y = 0; y < H; ++y)
        plan_row(*now, wanted, y, options, out);
    // The VGA draws its cursor in the glyph's colour: where that is the background it
    // cannot be seen, and the terminal's, drawn in a colour of its own, is hidden there.
    const int row = std::clamp(cursor.row, 0, H - 1), col = std::clamp(cursor.col, 0, W - 1);
    if (!present::cursor_seen(wanted[at(row, col)].attr)) cursor.shape = CursorShape::Hidden;
    out.push_back(Place{cursor.row, cursor.col, cursor.shape});
    return out;
}

void apply(const Plan& plan, const Cells& wanted, Shown& shown) {
    const auto take = [&](int y, int from, int to) {
        std::copy(wanted.begin() + at(y, from), wanted.begin() + at(y, to),
                  shown.cells.begin() + at(y, from));
        std::fill(shown.valid.begin() + at(y, from), shown.valid.begin() + at(y, to), true);
    };
    for (const Op& op : plan) {
        if (const auto* m = std::get_if<Scroll>(&op)) shift(shown, *m);
        if (const auto* p = std::get_if<Put>(&op)) take(p->row, p->col, p->col + p->count);
        if (const auto* e = std::get_if<Erase>(&op)) take(e->row, e->col, W);
    }
}

}  // namespace terminal
