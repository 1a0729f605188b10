// What the planner makes of a change: the operations for (what is shown, the frame
// wanted), with no terminal in sight.
#include "host/terminal/plan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace {

using terminal::Cells, terminal::Shown, terminal::Plan, terminal::Cursor, terminal::CursorShape;
using terminal::Put, terminal::Erase, terminal::Scroll, terminal::Place, terminal::PlanOptions;

// Cells lie row by row, so (row, col) is at row * W + col: row 3, column 7 is cell 247.
constexpr int W = 80;

using Edit = std::function<void(Cells&)>;

// Nothing clips the text: past column 79 it would run on into the next row, so callers keep col
// plus the length within W.
void write(Cells& f, int row, int col, std::string_view text, std::uint8_t attr = 0x07) {
    for (std::size_t i = 0; i < text.size(); ++i)
        f[static_cast<std::size_t>(row) * W + col + i] = {static_cast<std::uint8_t>(text[i]), attr};
}
// Every row different from every other.
Cells rows_cells() {
    Cells f;
    f.fill({' ', 0x07});
    // The number and the letters join without a space, so rows 0 to 9 hold 25 characters and later
    // ones 26; the expected run lengths below depend on this.
    for (int y = 0; y < 25; ++y)
        write(f, y, 0, "row " + std::to_string(y) + std::string(20, static_cast<char>('a' + y)));
    return f;
}
// Rows [top, bottom] of `f` moved up by `by` (down when negative), the rows brought in
// reading "new".
void move_rows(Cells& f, int top, int bottom, int by) {
    // Rows are overwritten from the top down, so a downward move would read rows already replaced
    // if it did not read from a copy.
    const Cells before = f;
    for (int y = top; y <= bottom; ++y) {
        // For rows 5 to 20 with by = 1, row 5 takes row 6, while row 20 would need row 21, outside
        // the range, and so becomes "new".
        const int from = y + by;
        if (from >= top && from <= bottom)
            std::copy_n(before.begin() + from * W, W, f.begin() + y * W);
        else
            write(f, y, 0, std::string(W, ' ')), write(f, y, 0, "new");
    }
}

const Place kHidden{0, 0, CursorShape::Hidden};

// The plan for a change from `before` (all of it known, but for `unknown`) and what is
// shown once it is carried out: the frame wanted, everywhere.
TEST(Planner, Operations) {
    struct Case {
        const char* name;
        Edit before, after;
        Plan plan;
        PlanOptions options = {};
        // Replaced whole when a case gives it: {5, 10} leaves the shape to Cursor's own default,
        // which the expected plan shows as Normal.
        Cursor cursor = {0, 0, CursorShape::Hidden};
        int unknown = -1;  // a cell not known to be shown
    };
    const Edit none = [](Cells&) {};
    const auto text = [](int row, int col, std::string_view s, std::uint8_t attr = 0x07) {
        return [=](Cells& f) { write(f, row, col, s, attr); };
    };
    PlanOptions unseen;
    unseen.unseen.set(0x77);
    // An Erase is expected only where the blanks run on in one colour to the end of the row, yet
    // it counts just the cells that changed: "abcd" at column 18 over ten x's from column 20 puts
    // 18 to 21 and erases the 8 left. Blanks with something else after them are Put. Unchanged
    // gaps are not bridged here, so "ab" and "cd" two cells apart stay two Puts.
    const Case cases[] = {
        {"nothing changed", none, none, {kHidden}},
        {"one cell", none, text(10, 40, "X"), {Put{10, 40, 1}, kHidden}},
        {"a cell not known",
         text(3, 7, "x"),
         text(3, 7, "x"),
         {Put{3, 7, 1}, kHidden},
         {},
         {0, 0, CursorShape::Hidden},
         3 * W + 7},
        {"a blank not known",
         none,
         none,
         {Erase{3, 7, 1}, kHidden},
         {},
         {0, 0, CursorShape::Hidden},
         3 * W + 7},
        {"two runs",
         none,
         [](Cells& f) { write(f, 2, 10, "ab"), write(f, 2, 14, "cd"); },
         {Put{2, 10, 2}, Put{2, 14, 2}, kHidden}},
        {"runs on two rows",
         none,
         [](Cells& f) { write(f, 1, 5, "a"), write(f, 4, 6, "b"); },
         {Put{1, 5, 1}, Put{4, 6, 1}, kHidden}},
        {"a blank tail", text(6, 20, "some words"), none, {Erase{6, 20, 10}, kHidden}},
        {"text, then a blank tail",
         text(6, 20, "some words"),
         text(6, 20, "so"),
         {Erase{6, 22, 8}, kHidden}},
        {"new text running into a blank tail",
         text(6, 20, "xxxxxxxxxx"),
         text(6, 18, "abcd"),
         {Put{6, 18, 4}, Erase{6, 22, 8}, kHidden}},
        {"a tail in another colour",
         text(6, 20, "some words"),
         [](Cells& f) { write(f, 6, 20, std::string(60, ' '), 0x70); },
         {Erase{6, 20, 60}, kHidden}},
        {"blanks of two colours",
         text(6, 20, "some"),
         [](Cells& f) { write(f, 6, 20, "  ", 0x70), write(f, 6, 22, "  "); },
         {Put{6, 20, 2}, Erase{6, 22, 2}, kHidden}},
        {"a tail ending in text",
         text(6, 20, "some"),
         text(6, 79, "x"),
         {Put{6, 20, 4}, Put{6, 79, 1}, kHidden}},
        {"glyphs that do not show count as blanks",
         text(6, 20, "some"),
         text(6, 20, std::string(60, 'x'), 0x77),
         {Erase{6, 20, 60}, kHidden},
         unseen},
        {"the cursor", none, none, {Place{5, 10, CursorShape::Normal}}, {}, {5, 10}},
        {"the cursor on grey on grey",
         text(5, 10, "x", 0x77),
         text(5, 10, "x", 0x77),
         {Place{5, 10, CursorShape::Hidden}},
         {},
         {5, 10, CursorShape::Solid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cells before, after;
        before.fill({' ', 0x07});
        // Both frames start blank and after does not build on before, so text written only by
        // before is text that has to disappear.
        after.fill({' ', 0x07});
        c.before(before);
        c.after(after);
        Shown shown{before, {}};
        shown.valid.fill(true);
        // An unknown cell must be sent even when both frames agree on it, which is why "x" over
        // "x" still gives a Put.
        if (c.unknown >= 0) shown.valid[static_cast<std::size_t>(c.unknown)] = false;
        const Plan p = terminal::plan(shown, after, c.cursor, c.options);
        EXPECT_EQ(p, c.plan);
        // A Put carries a position and a length but no glyphs, so apply needs the wanted frame
        // too.
        terminal::apply(p, after, shown);
        EXPECT_EQ(shown.cells, after);
    }
}

// Rows that moved are scrolled where that saves at least two rows' sending; then only
// the rows brought in are put.
TEST(Planner, MovedRows) {
    struct Case {
        const char* name;
        int top, bottom, by;
        Plan plan;
        PlanOptions options = {};
    };
    PlanOptions no_scroll;
    no_scroll.scroll = false;
    const auto news = [](int row) { return Put{row, 0, 3}; };
    // The whole rest of the row, 80 - 3 = 77 cells: after a scroll, the old text of a row brought
    // in no longer counts as shown.
    const auto tail = [](int row) { return Erase{row, 3, 77}; };
    // Without a scroll, only differences are sent. In "two rows", row 6 turns from "row 6ggg..."
    // into "new": the w in column 2 and the blank in column 3 already match, leaving a Put of 2
    // and an Erase of columns 4 to 24, 21 cells.
    const Case cases[] = {
        {"up one", 5, 20, 1, {Scroll{5, 20, 1}, news(20), tail(20), kHidden}},
        {"up three",
         5,
         20,
         3,
         {Scroll{5, 20, 3}, news(18), tail(18), news(19), tail(19), news(20), tail(20), kHidden}},
        {"down two", 2, 15, -2, {Scroll{2, 15, -2}, news(2), tail(2), news(3), tail(3), kHidden}},
        {"the whole screen", 0, 24, 1, {Scroll{0, 24, 1}, news(24), tail(24), kHidden}},
        // Two rows moved save one row's sending at most.
        {"two rows", 5, 6, 1, {Put{5, 4, 21}, Put{6, 0, 2}, Erase{6, 4, 21}, kHidden}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Cells before = rows_cells();
        Cells after = before;
        move_rows(after, c.top, c.bottom, c.by);
        Shown shown{before, {}};
        shown.valid.fill(true);
        const Plan p = terminal::plan(shown, after, {0, 0, CursorShape::Hidden}, c.options);
        EXPECT_EQ(p, c.plan);
        terminal::apply(p, after, shown);
        // Validity is checked along with content, since rows brought in by a scroll must count as
        // known again once they are sent.
        for (std::size_t i = 0; i < after.size(); ++i)
            ASSERT_TRUE(shown.valid[i] && shown.cells[i] == after[i]) << "cell " << i;
    }
    // A terminal that cannot scroll gets the moved rows put.
    Cells after = rows_cells();
    // The same move as "up one", which does scroll, so the option alone makes the difference.
    move_rows(after, 5, 20, 1);
    Shown shown{rows_cells(), {}};
    shown.valid.fill(true);
    const Plan p = terminal::plan(shown, after, {0, 0, CursorShape::Hidden}, no_scroll);
    EXPECT_TRUE(std::none_of(p.begin(), p.end(),
                             [](const auto& op) { return std::holds_alternative<Scroll>(op); }));
    // Having no Scroll is not enough: the remaining operations must still produce the whole frame.
    terminal::apply(p, after, shown);
    EXPECT_EQ(shown.cells, after);
}

}  // namespace
