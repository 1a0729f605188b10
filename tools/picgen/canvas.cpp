// Drawing helpers: blur, ramps, noise, the block font and the chrome logo.
#include "canvas.hpp"

#include <algorithm>
#include <array>

namespace picgen {

namespace {

// One box blur pass along rows (dx = 1) or columns.
void BoxPass(const Mask& in, Mask& out, int r, bool along_rows) {
    // Here n is the length of a line in the blur direction and lines is how many run across it, so
    // one loop serves rows and columns alike.
    const int n = along_rows ? in.width : in.height;
    const int lines = along_rows ? in.height : in.width;
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        // Mask::get clamps its coordinates, so samples past an edge repeat the border pixel. The
        // window can therefore hang over both ends without bounds checks or darkened edges.
        auto get = [&](int i) { return along_rows ? in.get(i, l) : in.get(l, i); };
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += get(i);
        // A running sum makes the cost independent of r. With r = 1 the sum starts with samples -1
        // to 1; after pixel 0 is written, sample 2 is added and sample -1 dropped. The dropped
        // samples must still be unblurred, so in and out have to be different masks.
        for (int i = 0; i < n; ++i) {
            (along_rows ? out.at(i, l) : out.at(l, i)) = sum * scale;
            sum += get(i + r + 1) - get(i - r);
        }
    }
}

// Rows run top to bottom and '#' marks a filled cell. There are no capitals, digits, 'j' or 'q'; a
// character without an entry leaves a blank of normal width in draw_text.
constexpr std::array<std::pair<char, std::array<const char*, kGlyphHeight>>, 27> kFont = {{
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", "....."}},
    {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####.", "....."}},
    {'c', {".....", ".....", ".####", "#....", "#....", "#....", ".####", "....."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", "....."}},
    {'f', {"..##.", ".#...", "####.", ".#...", ".#...", ".#...", ".#...", "....."}},
    {'g', {".....", ".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", "....."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", "....."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "....."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", "....."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "....."}},
    {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#", "....."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", "....."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "####.", "#....", "#...."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", "....."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####.", "....."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#...", "..##.", "....."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", "....."}},
    {'w', {".....", ".....", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#.", "....."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "....."}},
    {'y', {".....", ".....", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".....", "..#..", "....."}},
    {'-', {".....", ".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", ".....", "....."}},
}};

// Returns a pointer into the constant table, or nullptr when the character has no glyph.
const std::array<const char*, kGlyphHeight>* Glyph(char c) {
    for (const auto& [ch, rows] : kFont)
        if (ch == c) return &rows;
    return nullptr;
}

}  // namespace

Mask blur(const Mask& m, int radius) {
    Mask a = m, b(m.width, m.height);
    if (radius <= 0) return a;
    // Each round goes from a to b along rows and back from b to a along columns, so the finished
    // result is in a after every round and b is only scratch space.
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass(a, b, radius, true);
        BoxPass(b, a, radius, false);
    }
    return a;
}

Colour Ramp::operator()(float t) const {
    // Positions outside the stops take the nearest end colour. The ramp needs at least one stop,
    // since front() and back() are read unconditionally.
    if (t <= stops_.front().at) return stops_.front().c;
    for (std::size_t i = 1; i < stops_.size(); ++i)
        if (t <= stops_[i].at) {
            // The first stop at or beyond t closes the interval. With stops at 0.45 and 0.52, t =
            // 0.485 lies halfway and mixes the two colours equally.
            const float span = stops_[i].at - stops_[i - 1].at;
            return mix(stops_[i - 1].c, stops_[i].c, span > 0 ? (t - stops_[i - 1].at) / span : 1);
        }
    return stops_.back().c;
}

float hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so the result is the same on every platform; the
    // shifts and multiplications below spread each input bit over the whole word.
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    // Only the top 24 bits are kept because a float holds them exactly. The largest result is
    // 16777215/16777216, while a full 32-bit value could round up to 1.
    return static_cast<float>(h >> 8) / 16777216.0f;
}

float noise(float x, float y, std::uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    // The step through a signed integer makes negative coordinates wrap; converting a negative
    // float straight to unsigned would be undefined. Cell -1 becomes 0xffffffff, and its ix + 1
    // wraps to 0, so neighbouring cells still share corners across zero.
    const auto ix = static_cast<std::uint32_t>(static_cast<std::int32_t>(fx));
    const auto iy = static_cast<std::uint32_t>(static_cast<std::int32_t>(fy));
    float tx = x - fx, ty = y - fy;
    // The weights are eased so their slope is zero at cell borders, which hides the grid that
    // plain linear weights would show as creases.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    // Bilinear interpolation, multiplied out: tx = ty = 0 gives a, and tx = ty = 1 cancels down to
    // d.
    return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

float fbm(float x, float y, int octaves, std::uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave has its own seed and half the weight of the previous one. The frequency
        // factor is slightly off 2, so the octave grids drift apart away from the origin.
        sum += amp * noise(x, y, seed + static_cast<std::uint32_t>(i) * 101u);
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    // Dividing by the total weight keeps the result in the range of noise() for any octave count;
    // three octaves add up to 0.875. At least one octave is required, or this is 0/0.
    return sum / norm;
}

std::uint32_t Random::next() {
    // splitmix64
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    // The upper half of the mixed word is returned. The state itself moves only by the constant
    // step, so any seed works, zero included.
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

int text_width(std::string_view text, int cw) {
    if (text.empty()) return 0;
    // Every letter takes six cells including its gap, and the last gap is taken off again. Two
    // letters at cw = 4 give 48 - 4 = 44 pixels.
    return static_cast<int>(text.size()) * (kGlyphWidth + 1) * cw - cw;
}

int draw_text(Mask& m, std::string_view text, int x, int y, int cw, int ch) {
    int pen = x;
    for (char c : text) {
        if (const auto* g = Glyph(c)) {
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int col = 0; col < kGlyphWidth; ++col) {
                    if ((*g)[row][col] != '#') continue;
                    // Each font cell becomes a cw x ch block, clipped pixel by pixel, so text may
                    // hang over any edge. Pixels are only ever set, so earlier drawing in the mask
                    // stays.
                    for (int py = y + row * ch; py < y + (row + 1) * ch; ++py)
                        for (int px = pen + col * cw; px < pen + (col + 1) * cw; ++px)
                            if (px >= 0 && py >= 0 && px < m.width && py < m.height)
                                m.at(px, py) = 1;
                }
        }
        pen += (kGlyphWidth + 1) * cw;
    }
    return pen - x - cw;
}

namespace {

// Distance in pixels from each pixel inside the mask (> 0.5) to the nearest pixel
// outside it, by a two-pass chamfer (steps 1 and 1.4).
Mask inner_distance(const Mask& m) {
    Mask d(m.width, m.height);
    // Larger than any distance within a picture, so the first real neighbour replaces it.
    const float far = 1e6f;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            d.at(x, y) = m.get(x, y) > 0.5f ? far : 0;
    auto relax = [&](int x, int y, int dx, int dy, float step) {
        const int nx = x + dx, ny = y + dy;
        // Beyond the border counts as outside the shape, so a stroke cut by the picture's edge is
        // bevelled there too.
        const float n = nx < 0 || ny < 0 || nx >= m.width || ny >= m.height ? 0 : d.at(nx, ny);
        d.at(x, y) = std::min(d.at(x, y), n + step);
    };
    // The forward pass carries distances from the left and from above, whose pixels are already
    // done; the backward pass adds the right and below. A three-pixel-wide vertical stroke ends up
    // as 1, 2, 1 across, away from its ends.
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            if (d.at(x, y) == 0) continue;
            relax(x, y, -1, 0, 1);
            relax(x, y, 0, -1, 1);
            relax(x, y, -1, -1, 1.4f);
            relax(x, y, 1, -1, 1.4f);
        }
    for (int y = m.height - 1; y >= 0; --y)
        for (int x = m.width - 1; x >= 0; --x) {
            if (d.at(x, y) == 0) continue;
            relax(x, y, 1, 0, 1);
            relax(x, y, 0, 1, 1);
            relax(x, y, 1, 1, 1.4f);
            relax(x, y, -1, 1, 1.4f);
        }
    return d;
}

}  // namespace

void chrome_text(Canvas& c, std::string_view text, int cx, int y, int cw, int ch,
                 const Ramp& metal) {
    // The smaller cell side sets the rounding, bevel and shadow offset. Cells of 12 x 17 give a
    // blur radius of 3, a bevel of 4.8 pixels and an offset of 6.
    const int cell = std::min(cw, ch);
    Mask shape(c.width, c.height);
    draw_text(shape, text, cx - text_width(text, cw) / 2, y, cw, ch);
    // Rounded letters, a little fatter than the font's cells.
    const Mask body = blur(shape, std::max(1, cell / 4));
    Mask solid(c.width, c.height);
    // Along a straight edge the blurred value is about 0.5, so a threshold of 0.4 falls slightly
    // outside it and fattens the stroke.
    for (std::size_t i = 0; i < solid.v.size(); ++i)
        solid.v[i] = body.v[i] > 0.4f ? 1.0f : 0.0f;
    // A chiselled bevel: the height rises over the outer part of each stroke, then stays flat.
    const Mask dist = inner_distance(solid);
    const float bevel_width = std::max(2.0f, static_cast<float>(cell) * 0.4f);
    Mask height(c.width, c.height);
    for (std::size_t i = 0; i < height.v.size(); ++i)
        height.v[i] = smoothstep(0, bevel_width, dist.v[i]);
    // Smooths the steps of the distance field, which would otherwise show up as facets in the
    // normals.
    height = blur(height, 1);
    const Mask rim = blur(solid, 2);
    const int off = std::max(2, cell / 2);
    // The metal ramp spans font rows 2 to 6, the body of lower-case letters. Ascenders above it
    // clamp to the first colour and descenders below it to the last.
    const float top = static_cast<float>(y + 2 * ch), span = static_cast<float>(5 * ch);
    // Nearly unit length; y grows downwards, so the negative ly means light from above.
    const float lx = -0.55f, ly = -0.6f, lz = 0.58f;  // light from the upper left
    const float depth = 0.9f * bevel_width;
    // Shadow, outline and face are layered in that order at each pixel. Only the pixel itself is
    // read from the canvas, so painting in place is sound.
    for (int py = 0; py < c.height; ++py)
        for (int px = 0; px < c.width; ++px) {
            const float shadow = smoothstep(0.0f, 0.8f, rim.get(px - off, py - off));
            if (shadow > 0) c.at(px, py) = c.at(px, py) * (1 - 0.65f * shadow);
            const float outline = smoothstep(0.0f, 0.25f, rim.get(px, py));
            if (outline > 0) c.at(px, py) = mix(c.at(px, py), rgb(6, 4, 18), outline);
            const float cover = smoothstep(0.3f, 0.5f, body.get(px, py));
            if (cover <= 0) continue;
            // The height differences give the slope, and negating them tilts the normal away from
            // the rise. Where the height is flat the normal points straight at the viewer.
            float nx = -(height.get(px + 1, py) - height.get(px - 1, py)) * depth;
            float ny = -(height.get(px, py + 1) - height.get(px, py - 1)) * depth;
            const float len = std::sqrt(nx * nx + ny * ny + 1);
            nx /= len;
            ny /= len;
            const float nz = 1 / len;
            const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
            // Half vector of light and a viewer straight in front.
            const float hx = lx, hy = ly, hz = lz + 1, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
            const float spec = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl), 30.0f);
            const Colour base = metal(clamp01((static_cast<float>(py) - top) / span));
            const Colour lit = base * (0.35f + 0.85f * diffuse) + Colour{1, 1, 1} * (0.6f * spec);
            c.at(px, py) = mix(c.at(px, py), lit, cover);
        }
}

void add_stars(Canvas& c, int count, std::uint64_t seed, float brightness, int max_y) {
    Random rnd(seed);
    // Each star draws exactly four numbers in a fixed order. Adding or reordering draws moves all
    // later stars, while raising count keeps the earlier ones.
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(rnd.uniform() * static_cast<float>(c.width));
        const int y = static_cast<int>(rnd.uniform() * static_cast<float>(max_y));
        // The power makes most stars faint: a draw of 0.5 becomes about 0.22 before brightness is
        // applied.
        const float b = brightness * std::pow(rnd.uniform(), 2.2f);
        const float tint = rnd.uniform();
        const Colour col = tint < 0.15f  ? Colour{1.0f, 0.8f, 0.6f}
                           : tint < 0.3f ? Colour{0.7f, 0.8f, 1.0f}
                                         : Colour{1, 1, 1};
        c.blend(x, y, col, 0.3f + b);
        if (b > 0.7f) {  // the brightest get a small cross
            for (int d : {-1, 1}) {
                c.blend(x + d, y, col, b * 0.45f);
                c.blend(x, y + d, col, b * 0.45f);
            }
        }
    }
}

}  // namespace picgen
