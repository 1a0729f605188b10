// vtx_picgen OUTDIR [--png] [FILE...]: draws the pictures and writes them to
// OUTDIR as 256-colour PCX files (VTX5.DAT to VTX12.DAT). --png also writes each as a
// PNG beside it, for looking at; naming files draws only those.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pcx/pcx.hpp"
#include "pictures.hpp"
#include "png.hpp"
#include "quantize.hpp"

namespace {

// Why the last call failed, from errno.
std::string Reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

// Writes beside the target and renames, so a failed build leaves no half picture.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temp = path + ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vtx_picgen OUTDIR [--png] [FILE...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool png = false;
    std::vector<std::string> only;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0)
            png = true;
        else
            only.emplace_back(argv[i]);
    }
    for (const picgen::Picture& p : picgen::pictures()) {
        if (!only.empty() && std::find(only.begin(), only.end(), p.file) == only.end()) continue;
        const pcx::Image image = picgen::quantize(p.draw(p.width, p.height), p.dither);
        const std::string path = dir + "/" + p.file;
        errno = 0;
        if (!WriteFile(path, pcx::encode(image))) {
            std::fprintf(stderr, "%s: cannot write: %s\n", path.c_str(), Reason().c_str());
            return 1;
        }
        errno = 0;
        if (png && !picgen::write_png(path + ".png", image)) {
            std::fprintf(stderr, "%s.png: cannot write: %s\n", path.c_str(), Reason().c_str());
            return 1;
        }
    }
    return 0;
}
