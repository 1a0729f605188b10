// The viewer's PCX decoder on arbitrary bytes; what it accepts must also scale, draw and
// survive a round trip through the encoder.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "pcx/pcx.hpp"
#include "render.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pcx::Image image;
    std::string error;
    if (!pcx::decode(std::span(data, size), image, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        std::abort();
    pcx::Image again;
    if (!pcx::decode(pcx::encode(image), again, error) || again.pixels != image.pixels ||
        again.palette != image.palette)
        std::abort();
    // Drawn as the mode it names and as a mode of another shape.
    viewer::frame(image, {image.width, image.height, 256}, 37, 11, viewer::Depth::TrueColour);
    viewer::frame(image, {320, 200, 256}, 9, 30, viewer::Depth::Xterm256);
    return 0;
}
