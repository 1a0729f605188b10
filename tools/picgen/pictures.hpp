#pragma once
// The eight pictures of issue ten.
#include <span>

#include "canvas.hpp"

namespace picgen {

struct Picture {
    const char* file;  // "VTX5.DAT" ...
    const char* title;
    int width, height;
    Canvas (*draw)(int width, int height);
    float dither;  // error diffusion strength when reduced to 256 colours
};

std::span<const Picture> pictures();

}  // namespace picgen
