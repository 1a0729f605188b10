/*
 * Keeps the text cells in one byte array and counts writes that may alter the displayed rows.
 * Single writes and fills go through put_cell, which checks bounds and skips equal cells;
 * scroll_up moves bytes itself, counts once, then fills the freed row. The free functions forward
 * to the current machine.
 */
#include "machine/video.hpp"

#include <algorithm>

#include "machine/machine.hpp"

namespace machine {

namespace {

constexpr Cell kBlank{' ', 0x07};

bool in_memory(int x, int y) { return x >= 1 && x <= kColumns && y >= 1 && y <= kMemoryRows; }

// Needs a position that passed in_memory: (80, 25) gives (24 * 80 + 79) * 2 = 3998.
std::size_t offset(int x, int y) {
    return (static_cast<std::size_t>(y - 1) * kColumns + static_cast<std::size_t>(x - 1)) * 2;
}

}  // namespace

Cell Video::cell_at(int x, int y) const {
    if (!in_memory(x, y)) return kBlank;
    const std::size_t at = offset(x, y);
    return {memory_[at], memory_[at + 1]};
}

void Video::put_cell(int x, int y, Cell cell) {
    if (!in_memory(x, y)) return;
    const std::size_t at = offset(x, y);
    if (memory_[at] == cell.ch && memory_[at + 1] == cell.attr) return;
    memory_[at] = cell.ch;
    memory_[at + 1] = cell.attr;
    if (y <= kRows) changed();
}

void Video::fill(int left, int top, int right, int bottom, Cell cell) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, kColumns);
    bottom = std::min(bottom, kMemoryRows);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            put_cell(x, y, cell);
}

void Video::scroll_up(int left, int top, int right, int bottom, std::uint8_t attr) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, kColumns);
    bottom = std::min(bottom, kMemoryRows);
    // Without this, left > right could wrap to a huge byte count, and top > bottom would still
    // blank row `bottom`.
    if (left > right || top > bottom) return;
    const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * 2;
    // Goes from the top down so that each row is read before it is overwritten.
    for (int y = top; y < bottom; ++y)
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(offset(left, y + 1)), bytes,
                    memory_.begin() + static_cast<std::ptrdiff_t>(offset(left, y)));
    // A top of 25 still counts, since row 26 moves into view; a one-row rectangle leaves the
    // counting to fill.
    if (top < bottom && top <= kRows) changed();
    fill(left, bottom, right, bottom, {' ', attr});
}

std::uint8_t* video_memory() { return current().video.bytes(); }
Cell cell_at(int x, int y) { return current().video.cell_at(x, y); }
void put_cell(int x, int y, Cell cell) { current().video.put_cell(x, y, cell); }
void fill_cells(int left, int top, int right, int bottom, Cell cell) {
    current().video.fill(left, top, right, bottom, cell);
}

}  // namespace machine
