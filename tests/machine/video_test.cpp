// Video memory's change counter, which hosts trust to know whether to redraw: a write that
// changes a displayed cell counts, and nothing else does.
#include <gtest/gtest.h>

#include <functional>

#include "machine/video.hpp"

namespace {

using machine::Cell;
using machine::Video;

// Runs one write or read on a freshly cleared Video per case and checks whether its change counter
// moved. Cell writes and fills count only when a displayed cell ends up different, while a scroll
// of blank rows and a call to bytes() count although no cell changes, since a caller may write
// through that pointer unseen.
TEST(VideoChanges, CountWhatMayChangeTheDisplay) {
    struct Case {
        const char* what;
        std::function<void(Video&)> write;
        bool screen;  // the screen's counter moves
    };
    const Case cases[] = {
        {"a new cell",
         [](Video& v) {
             v.put_cell(5, 3, {'x', 0x1E});
         },
         true},
        {"the same cell again",
         [](Video& v) {
             v.put_cell(1, 1, {' ', 0x07});
         },
         false},
        {"a new attribute only",
         [](Video& v) {
             v.put_cell(80, 25, {' ', 0x70});
         },
         true},
        {"below the displayed rows",
         [](Video& v) {
             v.put_cell(1, 26, {'x', 0x07});
         },
         false},
        {"outside video memory",
         [](Video& v) {
             v.put_cell(81, 1, {'x', 0x07});
         },
         false},
        {"a fill over two rows",
         [](Video& v) {
             v.fill(1, 24, 3, 25, {'#', 0x07});
         },
         true},
        {"a fill that changes nothing",
         [](Video& v) {
             v.fill(1, 1, 80, 25, {' ', 0x07});
         },
         false},
        {"a scroll of rows 10 to 12", [](Video& v) { v.scroll_up(1, 10, 80, 12, 0x07); }, true},
        {"the program's own pointer", [](Video& v) { v.bytes(); }, true},
        {"reading",
         [](Video& v) {
             (void)v.view();
             (void)v.cell_at(1, 1);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Video v;
        // Clearing comes before the counter is read, so its own effect stays out. The "same" cases
        // rely on it leaving blanks with attribute 0x07.
        v.clear();
        const std::uint64_t before = v.changes();
        c.write(v);
        // Only movement is compared, so a fill may count once or once per cell.
        EXPECT_EQ(v.changes() != before, c.screen);
    }
}

}  // namespace
