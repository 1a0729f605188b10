// The picture viewer in the browser: the picture file fetched from the page's folder,
// decoded with the PCX decoder the terminal's viewer uses, and shown in the page.
#include "host/web/picture_viewer.hpp"

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "pcx/pcx.hpp"

namespace webhost {

namespace {

// Fetches a file of the page's folder into the page: its size, or -1 when it cannot be
// had; js_fetched_copy then copies it out.
EM_ASYNC_JS(int, js_fetch, (const char* name),
            { return await Module["page"].fetchFile(UTF8ToString(name)); });
EM_JS(void, js_fetched_copy, (std::uint8_t * out), { Module["page"].fetchedCopy(HEAPU8, out); });
EM_JS(void, js_show_picture, (const std::uint8_t* rgba, int width, int height), {
    Module["page"].showPicture(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, js_hide_picture, (), { Module["page"].hidePicture(); });

// The picture's pixels as RGBA, or nothing when the file cannot be read or decoded.
std::vector<std::uint8_t> LoadPicture(const char* file, int& width, int& height) {
    const int size = js_fetch(file);
    if (size < 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0) js_fetched_copy(bytes.data());
    pcx::Image image;
    std::string error;
    if (!pcx::decode(std::span<const std::uint8_t>(bytes), image, error)) return {};
    std::vector<std::uint8_t> rgba(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const pcx::Rgb c = image.palette[image.pixels[i]];
        rgba[i * 4] = c.r;
        rgba[i * 4 + 1] = c.g;
        rgba[i * 4 + 2] = c.b;
        rgba[i * 4 + 3] = 255;
    }
    width = image.width;
    height = image.height;
    return rgba;
}

}  // namespace

int show_picture(const char* const argv[], WebHost& host) {
    // The viewer's command line: options ("-M" with its mode), then the picture file.
    const char* file = nullptr;
    for (int i = 1; argv[i] != nullptr; ++i)
        if (argv[i][0] != '-' && std::strcmp(argv[i - 1], "-M") != 0) file = argv[i];
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgba =
        file != nullptr ? LoadPicture(file, width, height) : std::vector<std::uint8_t>{};
    if (rgba.empty()) return 1;
    js_show_picture(rgba.data(), width, height);
    host.wait_any_key();
    js_hide_picture();
    return 0;
}

}  // namespace webhost
