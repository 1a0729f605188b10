// Program execution in the browser. The one program the reader starts is the picture
// viewer "VTX0.DAT"; the page is that viewer here: the picture file is fetched from the
// page's folder, decoded with the viewer's PCX decoder and shown in the page at its own
// resolution until a key is pressed. Anything else cannot be started.
#include "viewers/spawn.hpp"

#include <emscripten.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/web/web_host.hpp"
#include "machine/conio.hpp"
#include "machine/host.hpp"
#include "pcx.hpp"

namespace {

constexpr std::size_t kCommandLineLimit = 126;
constexpr std::string_view kViewer = "VTX0.DAT";

// Fetches a file of the page's folder into the page: its size, or -1 when it cannot be
// had; js_fetched_copy then copies it out.
EM_ASYNC_JS(int, js_fetch, (const char* name),
            { return await Module["page"].fetchFile(UTF8ToString(name)); });
EM_JS(void, js_fetched_copy, (std::uint8_t * out), { Module["page"].fetchedCopy(HEAPU8, out); });
EM_JS(void, js_show_picture, (const std::uint8_t* rgba, int width, int height), {
    Module["page"].showPicture(HEAPU8.slice(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, js_hide_picture, (), { Module["page"].hidePicture(); });

std::size_t CommandLineLength(const char* const argv[]) {
    std::size_t n = 0;
    for (int i = 1; argv[i] != nullptr; ++i)
        n += 1 + std::strlen(argv[i]);
    return n;
}

// The viewer's run: 0 when the picture was shown, 1 when it could not be read.
int ShowPicture(const char* file) {
    const int size = js_fetch(file);
    if (size < 0) return 1;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0) js_fetched_copy(bytes.data());
    pcx::Image image;
    std::string error;
    if (!pcx::decode(std::span<const std::uint8_t>(bytes), image, error)) return 1;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(image.width) * image.height * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const pcx::Rgb c = image.palette[image.pixels[i]];
        rgba[i * 4] = c.r;
        rgba[i * 4 + 1] = c.g;
        rgba[i * 4 + 2] = c.b;
        rgba[i * 4 + 3] = 255;
    }
    js_show_picture(rgba.data(), image.width, image.height);
    if (auto* host = dynamic_cast<webhost::WebHost*>(console::host())) host->wait_any_key();
    js_hide_picture();
    return 0;
}

}  // namespace

int spawn_wait(const char* path, const char* const argv[]) {
    if (path == nullptr || kViewer != path || CommandLineLength(argv) > kCommandLineLimit)
        return -1;
    // The viewer's command line: options, then the picture file last.
    const char* file = nullptr;
    for (int i = 1; argv[i] != nullptr; ++i)
        if (argv[i][0] != '-' && (i < 2 || std::strcmp(argv[i - 1], "-M") != 0)) file = argv[i];
    const int rc = file != nullptr ? ShowPicture(file) : 1;
    console::mark_mode_lost();  // the picture took the display out of text mode
    return rc;
}

unsigned long free_memory() {
    const struct mallinfo info = mallinfo();
    return static_cast<unsigned long>(info.keepcost);
}
