#pragma once
// The colour text adapter's video memory: 50 rows of 80 cells, character byte then
// attribute byte, of which the first 25 rows are displayed.
#include <cstddef>
#include <cstdint>

namespace console {

constexpr int kColumns = 80;
constexpr int kRows = 25;        // displayed rows
constexpr int kMemoryRows = 50;  // rows that video memory holds
constexpr std::size_t kVideoBytes = kColumns * kMemoryRows * 2;    // 8000
constexpr std::size_t kDisplayBytes = kColumns * kRows * 2;        // 4000

struct Cell {
    std::uint8_t ch;
    std::uint8_t attr;
    friend bool operator==(Cell, Cell) = default;
};

// The whole 8000 bytes of video memory; the program may write them directly.
std::uint8_t* video_memory();

// Cell at 1-based column x, row y (rows 1 to 50).
Cell cell_at(int x, int y);

// Writes one cell at 1-based column x, row y (rows 1 to 50).
void put_cell(int x, int y, Cell cell);

}  // namespace console

namespace console {

// Fills the rectangle (1-based, inclusive, clipped to video memory) with one cell.
void fill_cells(int left, int top, int right, int bottom, Cell cell);

// Moves the rows of the rectangle up by one and blanks its bottom row in `attr`.
void scroll_up(int left, int top, int right, int bottom, std::uint8_t attr);

}  // namespace console
