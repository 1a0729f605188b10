#pragma once
// The colour text adapter's 16 colours as the VGA shows them in its default palette;
// hosts turn attribute colours into these.
namespace machine {

struct Rgb {
    int r, g, b;
};

inline constexpr Rgb kVga[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

}  // namespace machine
