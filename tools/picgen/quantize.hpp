#pragma once
// From a drawn canvas to a 256-colour picture.
#include "canvas.hpp"
#include "pcx/pcx.hpp"

namespace picgen {

// Median cut over the canvas's colours, then each pixel to its nearest palette colour,
// the error spread to the neighbours (Floyd-Steinberg) at `dither` strength, 0 to 1.
pcx::Image quantize(const Canvas& canvas, float dither);

}  // namespace picgen
