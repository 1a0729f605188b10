#pragma once
// Turning a picture into terminal cells: the video mode it was meant for, the box it
// gets on the terminal, the scaling, and the escape sequences that draw it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pcx/pcx.hpp"

namespace viewer {

// A video mode as the command line names it: "640x480x256".
struct Mode {
    int width = 0, height = 0, colours = 0;
};
std::optional<Mode> parse_mode(std::string_view text);

// What the terminal can show, from COLORTERM and TERM (either may be null).
enum class Depth { TrueColour, Xterm256, None };
Depth colour_depth(const char* colorterm, const char* term);

// The cells the picture takes on a terminal of cols x rows: a 4:3 box (both modes
// filled a 4:3 monitor) of half-block cells, each two square pixels tall, centred.
// Columns and rows count from 0; pixels are width x (2 * height).
struct Box {
    int col = 0, row = 0, width = 0, height = 0;
    int pixel_width() const { return width; }
    int pixel_height() const { return 2 * height; }
};
Box fit(int cols, int rows);

// The screen of `mode` with the picture centred on it (cropped where larger), scaled to
// width x height by area averaging in linear light.
std::vector<pcx::Rgb> scale(const pcx::Image& image, const Mode& mode, int width, int height);

// The nearest colour of xterm's 256-colour palette (the 6x6x6 cube or the grey ramp).
int xterm256(pcx::Rgb c);

// Escape sequences that draw the whole terminal: the picture in its box as upper-half
// blocks (foreground the upper pixel, background the lower), black around it.
std::string frame(const pcx::Image& image, const Mode& mode, int cols, int rows, Depth depth);

}  // namespace viewer
