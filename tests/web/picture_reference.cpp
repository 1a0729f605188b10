// The pictures as the viewer's own decoder reads them, for the web edition's picture test:
//
//   picture_reference FILE   prints "WIDTH HEIGHT\n", then the pixels as RGB bytes, row
//                            after row
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pcx/pcx.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_reference FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    pcx::Image image;
    std::string error;
    if (!in.is_open() || !pcx::decode(file, image, error)) {
        std::fprintf(stderr, "picture_reference: %s: %s\n", argv[1],
                     error.empty() ? "cannot read" : error.c_str());
        return 1;
    }
    std::printf("%d %d\n", image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const pcx::Rgb c = image.at(x, y);
            std::putchar(c.r);
            std::putchar(c.g);
            std::putchar(c.b);
        }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
