// The picture viewer in the browser: the picture file fetched from the page's folder,
// decoded with the PCX decoder the terminal's viewer uses, and shown in the page.
#include "host/web/picture_viewer.hpp"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "pcx/pcx.hpp"

namespace webhost {

namespace {

// Fetches a file of the page's folder into the page: its size, or -1 when it cannot be
// had (-N for an HTTP status N); js_fetched_copy then copies it out.
EM_ASYNC_JS(int, js_fetch, (const char* name),
            { return await Module["page"].fetchFile(UTF8ToString(name)); });
EM_JS(void, js_fetched_copy, (std::uint8_t * out), { Module["page"].fetchedCopy(HEAPU8, out); });
EM_JS(void, js_show_picture, (const std::uint8_t* rgba, int width, int height), {
    Module["page"].showPicture(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});
// The viewer's text screen: the message at the top left of a cleared screen.
EM_JS(void, js_show_message, (const char* text),
      { Module["page"].showMessage(UTF8ToString(text)); });
EM_JS(void, js_hide_picture, (), { Module["page"].hidePicture(); });

// The picture's pixels as RGBA, or nothing with the reason in `error` (in the terminal
// viewer's words) when the file cannot be had or decoded.
std::vector<std::uint8_t> LoadPicture(const char* file, int& width, int& height,
                                      std::string& error) {
    const int size = js_fetch(file);
    if (size < 0) {
        error = std::string(file) + ": picture cannot be shown: cannot open: " +
                (size == -1 ? std::string("no answer from the web server")
                            : "HTTP " + std::to_string(-size));
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0) js_fetched_copy(bytes.data());
    pcx::Image image;
    std::string why;
    if (!pcx::decode(std::span<const std::uint8_t>(bytes), image, why)) {
        error = std::string(file) + ": damaged picture: " + why;
        return {};
    }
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
    if (file == nullptr) return 1;
    int width = 0, height = 0;
    std::string error;
    const std::vector<std::uint8_t> rgba = LoadPicture(file, width, height, error);
    if (rgba.empty()) {
        // As the terminal's viewer refuses a picture: the reason in the log (the console
        // here) and on a screen of its own, which waits for a key so that it is read
        // before the reader's menu returns.
        std::fprintf(stderr, "%s\n", error.c_str());
        js_show_message((error + "\r\n\r\nPress any key.").c_str());
        host.wait_any_key();
        js_hide_picture();
        return 1;
    }
    js_show_picture(rgba.data(), width, height);
    host.wait_any_key();
    js_hide_picture();
    return 0;
}

}  // namespace webhost
