#pragma once
// Drawing helpers for the pictures: a float RGB canvas, colour ramps, hash noise
// and a small lower-case block font. Everything is deterministic: no clocks, no
// library random numbers.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace picgen {

struct Colour {
    float r = 0, g = 0, b = 0;
};
inline Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Colour operator-(Colour a, Colour b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Colour operator*(Colour a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Colour operator*(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Colour mix(Colour a, Colour b, float t) { return a + (b - a) * t; }
inline Colour rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

inline float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline float smoothstep(float a, float b, float v) {
    const float t = clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}

struct Canvas {
    int width, height;
    std::vector<Colour> px;
    Canvas(int w, int h, Colour fill = {})
        : width(w), height(h), px(static_cast<std::size_t>(w) * h, fill) {}
    Colour& at(int x, int y) { return px[static_cast<std::size_t>(y) * width + x]; }
    const Colour& at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Blends `c` over the pixel by `alpha`; pixels off the canvas are ignored.
    void blend(int x, int y, Colour c, float alpha) {
        if (inside(x, y)) at(x, y) = mix(at(x, y), c, clamp01(alpha));
    }
};

// A grey-level mask of the canvas size (coverage, height field, glow...).
struct Mask {
    int width, height;
    std::vector<float> v;
    Mask(int w, int h) : width(w), height(h), v(static_cast<std::size_t>(w) * h, 0.0f) {}
    float& at(int x, int y) { return v[static_cast<std::size_t>(y) * width + x]; }
    float get(int x, int y) const {
        x = x < 0 ? 0 : x >= width ? width - 1 : x;
        y = y < 0 ? 0 : y >= height ? height - 1 : y;
        return v[static_cast<std::size_t>(y) * width + x];
    }
};
// Three box blurs of the given radius, close to a Gaussian.
Mask blur(const Mask& m, int radius);

// A colour ramp through stops at positions 0..1 (given in increasing order).
struct Stop {
    float at;
    Colour c;
};
class Ramp {
public:
    Ramp(std::initializer_list<Stop> stops) : stops_(stops) {}
    Colour operator()(float t) const;

private:
    std::vector<Stop> stops_;
};

// Integer hash to [0, 1); the same inputs always give the same value.
float hash01(std::uint32_t x, std::uint32_t y = 0, std::uint32_t seed = 0);
// Smooth value noise and its sum over octaves, about 0..1.
float noise(float x, float y, std::uint32_t seed);
float fbm(float x, float y, int octaves, std::uint32_t seed);

// A small generator for placing things (stars, sparks).
class Random {
public:
    explicit Random(std::uint64_t seed) : s_(seed) {}
    std::uint32_t next();
    float uniform() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint64_t s_;
};

// Block font: each glyph is 5 cells wide and 8 tall, the baseline under row 6.
inline constexpr int kGlyphWidth = 5, kGlyphHeight = 8;
// Sets the mask to 1 under `text`, each font cell cw x ch pixels, top-left at x, y, one
// empty cell between letters. Returns the width drawn.
int draw_text(Mask& m, std::string_view text, int x, int y, int cw, int ch);
int text_width(std::string_view text, int cw);

// A chrome logo: the text's shape rounded, bevelled and lit, a dark outline and a drop
// shadow, painted over the canvas. `metal` colours the letters from top (0) to bottom (1).
void chrome_text(Canvas& c, std::string_view text, int cx, int y, int cw, int ch,
                 const Ramp& metal);

void add_stars(Canvas& c, int count, std::uint64_t seed, float brightness, int max_y);

}  // namespace picgen
