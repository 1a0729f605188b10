// Video memory's change counters, which hosts trust to know what to redraw: a write that
// changes a displayed cell counts for the screen and for its row, and nothing else does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "machine/video.hpp"

namespace {

using console::Cell;
using console::Video;

std::array<std::uint64_t, console::kRows> rows_of(const Video& v) {
    std::array<std::uint64_t, console::kRows> r{};
    for (int y = 1; y <= console::kRows; ++y)
        r[static_cast<std::size_t>(y - 1)] = v.row_changes(y);
    return r;
}

TEST(VideoChanges, CountWhatMayChangeTheDisplay) {
    struct Case {
        const char* what;
        std::function<void(Video&)> write;
        bool screen;            // the screen's counter moves
        std::vector<int> rows;  // the rows whose counters move
    };
    const Case cases[] = {
        {"a new cell",
         [](Video& v) {
             v.put_cell(5, 3, {'x', 0x1E});
         },
         true,
         {3}},
        {"the same cell again",
         [](Video& v) {
             v.put_cell(1, 1, {' ', 0x07});
         },
         false,
         {}},
        {"a new attribute only",
         [](Video& v) {
             v.put_cell(80, 25, {' ', 0x70});
         },
         true,
         {25}},
        {"below the displayed rows",
         [](Video& v) {
             v.put_cell(1, 26, {'x', 0x07});
         },
         false,
         {}},
        {"outside video memory",
         [](Video& v) {
             v.put_cell(81, 1, {'x', 0x07});
         },
         false,
         {}},
        {"a fill over two rows",
         [](Video& v) {
             v.fill(1, 24, 3, 25, {'#', 0x07});
         },
         true,
         {24, 25}},
        {"a fill that changes nothing",
         [](Video& v) {
             v.fill(1, 1, 80, 25, {' ', 0x07});
         },
         false,
         {}},
        {"a scroll of rows 10 to 12",
         [](Video& v) { v.scroll_up(1, 10, 80, 12, 0x07); },
         true,
         {10, 11}},
        {"the program's own pointer",
         [](Video& v) { v.bytes(); },
         true,
         {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
          14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {"reading",
         [](Video& v) {
             (void)v.view();
             (void)v.cell_at(1, 1);
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Video v;
        v.clear();
        const std::uint64_t before = v.changes();
        const auto rows_before = rows_of(v);
        c.write(v);
        EXPECT_EQ(v.changes() != before, c.screen);
        const auto rows_after = rows_of(v);
        for (int y = 1; y <= console::kRows; ++y) {
            const bool moved = rows_after[static_cast<std::size_t>(y - 1)] !=
                               rows_before[static_cast<std::size_t>(y - 1)];
            const bool expected = std::find(c.rows.begin(), c.rows.end(), y) != c.rows.end();
            EXPECT_EQ(moved, expected) << "row " << y;
        }
    }
}

}  // namespace
