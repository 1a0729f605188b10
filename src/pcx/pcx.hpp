#pragma once
// 256-colour PCX pictures (version 5, 8 bits per pixel, one plane, run-length coded,
// palette of 256 RGB triples after a 0x0C marker at the end of the file).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pcx {

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(Rgb, Rgb) = default;
};

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // palette indexes, row after row
    std::array<Rgb, 256> palette{};

    Rgb at(int x, int y) const { return palette[pixels[static_cast<std::size_t>(y) * width + x]]; }
};

// Largest picture accepted, each way; keeps a hostile header from asking for gigabytes.
inline constexpr int kMaxSide = 8192;

// Decodes a whole file. On failure returns false and says what is wrong in `error`
// (a short phrase such as "not a PCX picture" or "picture data cut short").
bool decode(std::span<const std::uint8_t> file, Image& out, std::string& error);

// Encodes a picture; lines are run-length coded separately, as the format wants.
std::vector<std::uint8_t> encode(const Image& image);

}  // namespace pcx
