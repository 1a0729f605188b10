#include "machine/video.hpp"

#include <algorithm>
#include <array>

namespace console {

namespace {

std::array<std::uint8_t, kVideoBytes> memory{};

bool in_memory(int x, int y) { return x >= 1 && x <= kColumns && y >= 1 && y <= kMemoryRows; }

std::size_t offset(int x, int y) {
    return (static_cast<std::size_t>(y - 1) * kColumns + static_cast<std::size_t>(x - 1)) * 2;
}

}  // namespace

std::uint8_t* video_memory() { return memory.data(); }

Cell cell_at(int x, int y) {
    if (!in_memory(x, y)) return {' ', 0x07};
    const std::size_t at = offset(x, y);
    return {memory[at], memory[at + 1]};
}

void put_cell(int x, int y, Cell cell) {
    if (!in_memory(x, y)) return;
    const std::size_t at = offset(x, y);
    memory[at] = cell.ch;
    memory[at + 1] = cell.attr;
}

void fill_cells(int left, int top, int right, int bottom, Cell cell) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, kColumns);
    bottom = std::min(bottom, kMemoryRows);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            put_cell(x, y, cell);
}

void scroll_up(int left, int top, int right, int bottom, std::uint8_t attr) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, kColumns);
    bottom = std::min(bottom, kMemoryRows);
    if (left > right || top > bottom) return;
    const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * 2;
    for (int y = top; y < bottom; ++y)
        std::copy_n(memory.begin() + static_cast<std::ptrdiff_t>(offset(left, y + 1)), bytes,
                    memory.begin() + static_cast<std::ptrdiff_t>(offset(left, y)));
    fill_cells(left, bottom, right, bottom, {' ', attr});
}

}  // namespace console
