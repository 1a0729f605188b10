#pragma once
// The colour text adapter's video memory: 50 rows of 80 cells, character byte then
// attribute byte, of which the first 25 rows are displayed.
#include <array>
#include <cstddef>
#include <cstdint>

namespace machine {

constexpr int kColumns = 80;
constexpr int kRows = 25;        // displayed rows
constexpr int kMemoryRows = 50;  // rows that video memory holds
constexpr std::size_t kVideoBytes = std::size_t{kColumns} * kMemoryRows * 2;  // 8000
constexpr std::size_t kDisplayBytes = std::size_t{kColumns} * kRows * 2;      // 4000

struct Cell {
    std::uint8_t ch;
    std::uint8_t attr;
    friend bool operator==(Cell, Cell) = default;
};

// Video memory with a change counter: every write that may change a displayed cell
// counts, so a host (or kbhit) knows whether the screen may differ from what it last
// looked at without keeping a copy of the frame. Writes that leave a cell as it was, and
// writes below the displayed rows, do not count.
class Video {
public:
    // Starts all zero, as the program finds it; clear() blanks it.
    Video() = default;
    void clear() { fill(1, 1, kColumns, kMemoryRows, {' ', 0x07}); }

    // The whole 8000 bytes for the program to write directly. Handing out the bytes
    // counts as a change: what the caller writes is not seen one byte at a time.
    std::uint8_t* bytes() {
        ++changes_;
        return memory_.data();
    }
    // The same bytes for reading only; counts nothing.
    const std::uint8_t* view() const { return memory_.data(); }

    // Cell at 1-based column x, row y (rows 1 to 50); outside it, a blank.
    Cell cell_at(int x, int y) const;
    // Writes one cell at 1-based column x, row y (rows 1 to 50).
    void put_cell(int x, int y, Cell cell);
    // Fills the rectangle (1-based, inclusive, clipped to video memory) with one cell.
    void fill(int left, int top, int right, int bottom, Cell cell);
    // Moves the rows of the rectangle up by one and blanks its bottom row in `attr`.
    void scroll_up(int left, int top, int right, int bottom, std::uint8_t attr);

    // Grows with every change; equal counts mean an unchanged screen.
    std::uint64_t changes() const { return changes_; }

private:
    void changed() { ++changes_; }

    std::array<std::uint8_t, kVideoBytes> memory_{};
    std::uint64_t changes_ = 0;
};

// The current machine's video memory (see machine.hpp), under the names the program
// and its tests use.
std::uint8_t* video_memory();
Cell cell_at(int x, int y);
void put_cell(int x, int y, Cell cell);
void fill_cells(int left, int top, int right, int bottom, Cell cell);

}  // namespace machine
