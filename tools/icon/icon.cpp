// Draws a rectangle of cells of an 80-column .BIN screen as a square PNG icon, the way
// a colour text screen shows them: block and shade characters as their exact pixel
// patterns, in the standard text palette, on black.
//
//   vtx_icon SCREEN.BIN COLUMN ROW COLUMNS ROWS SIZE OUT.png
//
// COLUMN and ROW (from 1) are the rectangle's top-left cell. Every cell is drawn as a
// square of SIZE / max(COLUMNS, ROWS) pixels, the whole centred in the icon.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pcx/pcx.hpp"
#include "png.hpp"

namespace {

// Why the last call failed, from errno.
std::string Reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

constexpr int kColumns = 80, kRows = 25;
constexpr std::size_t kScreenBytes = kColumns * kRows * 2;

constexpr pcx::Rgb kPalette[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// True where a cell's pixel (x, y of a cell `n` pixels square) shows the foreground.
bool Lit(std::uint8_t ch, int x, int y, int n) {
    switch (ch) {
    case 0xDB: return true;                  // full block
    case 0xDF: return y < n / 2;             // upper half
    case 0xDC: return y >= n / 2;            // lower half
    case 0xDD: return x < n / 2;             // left half
    case 0xDE: return x >= n / 2;            // right half
    case 0xB0: return (x + 2 * y) % 4 == 0;  // light shade
    case 0xB1: return (x + y) % 2 == 0;      // medium shade
    case 0xB2: return (x + 2 * y) % 4 != 0;  // dark shade
    case 0x00:
    case 0x20:
    case 0xFF: return false;  // blanks
    default:                  // any other glyph: a mark in the middle
        return x >= n / 4 && x < n - n / 4 && y >= n / 4 && y < n - n / 4;
    }
}

int Number(const char* s) { return std::atoi(s); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: vtx_icon SCREEN.BIN COLUMN ROW COLUMNS ROWS SIZE OUT.png\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> screen{std::istreambuf_iterator<char>(in), {}};
    // An art editor may have appended a SAUCE record; the screen is the first 4000 bytes.
    if (screen.size() < kScreenBytes) {
        std::fprintf(stderr, "vtx_icon: %s is not an 80x25 screen\n", argv[1]);
        return 1;
    }
    const int col = Number(argv[2]), row = Number(argv[3]);
    const int cols = Number(argv[4]), rows = Number(argv[5]), size = Number(argv[6]);
    if (col < 1 || row < 1 || cols < 1 || rows < 1 || col + cols - 1 > kColumns ||
        row + rows - 1 > kRows || size < std::max(cols, rows)) {
        std::fprintf(stderr, "vtx_icon: the cells do not fit the screen or the icon\n");
        return 2;
    }

    pcx::Image icon;
    icon.width = icon.height = size;
    std::copy(std::begin(kPalette), std::end(kPalette), icon.palette.begin());
    icon.pixels.assign(static_cast<std::size_t>(size) * size, 0);
    const int n = size / std::max(cols, rows);
    const int left = (size - n * cols) / 2, top = (size - n * rows) / 2;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const std::size_t at = ((row - 1 + r) * kColumns + (col - 1 + c)) * 2;
            const std::uint8_t ch = screen[at], attr = screen[at + 1];
            const std::uint8_t fg = attr & 15, bg = (attr >> 4) & 7;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    icon.pixels[static_cast<std::size_t>(top + r * n + y) * size + left + c * n +
                                x] = Lit(ch, x, y, n) ? fg : bg;
        }
    errno = 0;
    if (!picgen::write_png(argv[7], icon)) {
        std::fprintf(stderr, "vtx_icon: cannot write %s: %s\n", argv[7], Reason().c_str());
        return 1;
    }
    return 0;
}
