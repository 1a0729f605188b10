// From picture to terminal cells: fitting, area-averaged scaling and colour output.
#include "render.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace viewer {

namespace {

// Parses a positive decimal number that fills the whole text.
std::optional<int> Number(std::string_view s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Empty text and numbers too large for int come back as an error code, and the end check
    // refuses a tail such as the "a" in "12a".
    if (ec != std::errc() || end != s.data() + s.size() || v <= 0) return std::nullopt;
    return v;
}

// Decodes sRGB bytes to linear light from 0 to 1, the scale in which averaging keeps brightness
// right. The table is built on the first call and reused, so scale needs no pow for each source
// pixel.
const std::array<float, 256>& LinearTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float c = static_cast<float>(i) / 255.0f;
            t[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table;
}

// The inverse of LinearTable. The clamp keeps the rounded result within 0 to 255, so narrowing it
// to a byte cannot wrap.
std::uint8_t FromLinear(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    const float c = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(c * 255.0f));
}

// Which source samples cover each destination sample, and by how much.
struct Tap {
    int index;
    float weight;
};
// Destination sample i covers the source span from i * step to (i + 1) * step, and a source sample
// weighs as much as it overlaps that span. From 3 samples to 2, step is 1.5: the first takes
// sample 0 by 1 and sample 1 by 0.5, which end as 2/3 and 1/3. Both counts must be positive, which
// scale checks beforehand.
std::vector<std::vector<Tap>> Taps(int source, int dest) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(dest));
    const double step = static_cast<double>(source) / dest;
    for (int i = 0; i < dest; ++i) {
        const double lo = i * step, hi = (i + 1) * step;
        float total = 0;
        for (int j = static_cast<int>(lo); j < source && j < hi; ++j) {
            const double w = std::min<double>(hi, j + 1) - std::max<double>(lo, j);
            if (w <= 0) continue;
            taps[i].push_back({j, static_cast<float>(w)});
            total += static_cast<float>(w);
        }
        // Weights that add up to 1 keep the brightness unchanged, also when enlarging, where a
        // span is shorter than one sample.
        for (Tap& t : taps[i])
            t.weight /= total;
    }
    return taps;
}

// Keeps track of the colours last sent, so each cell sends only what changed.
class Pen {
public:
    Pen(std::string& out, Depth depth) : out_(out), depth_(depth) {}

    void cell(pcx::Rgb fg, pcx::Rgb bg, const char* glyph) {
        Set(fg, fg_, 38);
        Set(bg, bg_, 48);
        out_ += glyph;
    }

private:
    // `last` holds the packed RGB value in true colour and the palette index otherwise, so two
    // colours that share an index send nothing new. `sgr` is 38 for the foreground and 48 for the
    // background.
    void Set(pcx::Rgb c, int& last, int sgr) {
        char buf[32];
        int code;
        if (depth_ == Depth::TrueColour) {
            code = c.r << 16 | c.g << 8 | c.b;
            if (code == last) return;
            std::snprintf(buf, sizeof buf, "\x1b[%d;2;%d;%d;%dm", sgr, c.r, c.g, c.b);
        } else {
            code = xterm256(c);
            if (code == last) return;
            std::snprintf(buf, sizeof buf, "\x1b[%d;5;%dm", sgr, code);
        }
        last = code;
        out_ += buf;
    }

    std::string& out_;
    Depth depth_;
    // No colour code is negative, so the first cell sends both colours.
    int fg_ = -1, bg_ = -1;
};

constexpr const char* kUpperHalf = "\xE2\x96\x80";  // U+2580, in UTF-8

}  // namespace

std::optional<Mode> parse_mode(std::string_view text) {
    const auto x1 = text.find('x');
    if (x1 == std::string_view::npos) return std::nullopt;
    const auto x2 = text.find('x', x1 + 1);
    if (x2 == std::string_view::npos) return std::nullopt;
    const auto w = Number(text.substr(0, x1));
    const auto h = Number(text.substr(x1 + 1, x2 - x1 - 1));
    // This part runs to the end of the text, so a third "x" lands in it and Number refuses it.
    const auto c = Number(text.substr(x2 + 1));
    // The side limit bounds the row buffer that scale allocates from the mode.
    if (!w || !h || !c || *w > pcx::kMaxSide || *h > pcx::kMaxSide) return std::nullopt;
    return Mode{*w, *h, *c};
}

// COLORTERM must match exactly and wins over TERM, where "256color" may stand anywhere, as in
// "xterm-256color".
Depth colour_depth(const char* colorterm, const char* term) {
    if (colorterm &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return Depth::TrueColour;
    if (term && std::strstr(term, "256color")) return Depth::Xterm256;
    return Depth::None;
}

Box fit(int cols, int rows) {
    if (cols <= 0 || rows <= 0) return {};
    // Starts from the full width and falls back to the full height when that is too tall. For
    // 80x25, ph is 60, more than 50, so ph becomes 50 and pw 201 / 3 = 67: a box of 67x25 cells at
    // column 6. ph stays even because a cell holds two pixel rows.
    int pw = cols, ph = (cols * 3 / 4) & ~1;
    if (ph > 2 * rows) {
        ph = 2 * rows;
        pw = std::min(cols, (4 * ph + 1) / 3);
    }
    // Fewer than three columns leave no full cell row; the empty box makes frame paint black only.
    if (ph < 2) return {};
    Box b;
    b.width = pw;
    b.height = ph / 2;
    b.col = (cols - b.width) / 2;
    b.row = (rows - b.height) / 2;
    return b;
}

std::vector<pcx::Rgb> scale(const pcx::Image& image, const Mode& mode, int width, int height) {
    if (width <= 0 || height <= 0 || mode.width <= 0 || mode.height <= 0) return {};
    const auto& lin = LinearTable();
    // Negative when the picture is larger than the mode, which crops it evenly: a 640-wide picture
    // in a 320-wide mode gives -160, so columns 160 to 479 show.
    const int ox = (mode.width - image.width) / 2, oy = (mode.height - image.height) / 2;
    const auto htaps = Taps(mode.width, width), vtaps = Taps(mode.height, height);

    // Horizontal pass over the mode's screen, one row at a time.
    std::vector<std::array<float, 3>> rows(static_cast<std::size_t>(mode.height) * width);
    for (int y = 0; y < mode.height; ++y) {
        const int py = y - oy;
        if (py < 0 || py >= image.height) continue;  // black
        for (int x = 0; x < width; ++x) {
            std::array<float, 3> sum{};
            for (const Tap& t : htaps[x]) {
                const int px = t.index - ox;
                // A tap beside the picture adds nothing, yet its weight still counts, so a pixel
                // across the edge fades into the black border.
                if (px < 0 || px >= image.width) continue;
                const pcx::Rgb c = image.at(px, py);
                sum[0] += t.weight * lin[c.r];
                sum[1] += t.weight * lin[c.g];
                sum[2] += t.weight * lin[c.b];
            }
            rows[static_cast<std::size_t>(y) * width + x] = sum;
        }
    }
    // The vertical pass mixes the finished rows, still in linear floats, so rounding to bytes
    // happens once per pixel.
    std::vector<pcx::Rgb> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::array<float, 3> sum{};
            for (const Tap& t : vtaps[y])
                for (int k = 0; k < 3; ++k)
                    sum[k] += t.weight * rows[static_cast<std::size_t>(t.index) * width + x][k];
            out[static_cast<std::size_t>(y) * width + x] = {FromLinear(sum[0]), FromLinear(sum[1]),
                                                            FromLinear(sum[2])};
        }
    return out;
}

// Finds the nearest cube level for each channel, then compares that colour with a grey by squared
// distance. For 128,128,128 the cube offers 135 three times (index 102, distance 147), while grey
// step 12 is exactly 128, so the result is 244.
int xterm256(pcx::Rgb c) {
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    auto level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
        return best;
    };
    auto dist = [&](int r, int g, int b) {
        return (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
    };
    const int r = level(c.r), g = level(c.g), b = level(c.b);
    const int cube = 16 + 36 * r + 6 * g + b;
    const int cube_d = dist(kLevels[r], kLevels[g], kLevels[b]);
    // Greys 232-255 are 8, 18, ... 238.
    const int mean = (c.r + c.g + c.b) / 3;
    // Subtracting 3 rather than 8 rounds to the nearest step: a mean of 12 gives step 0 and 13
    // gives step 1.
    const int grey = std::clamp((mean - 3) / 10, 0, 23);
    int best_grey = grey, best_grey_d = dist(8 + 10 * grey, 8 + 10 * grey, 8 + 10 * grey);
    if (grey < 23) {
        const int v = 8 + 10 * (grey + 1);
        if (dist(v, v, v) < best_grey_d) best_grey = grey + 1, best_grey_d = dist(v, v, v);
    }
    // On a tie the cube wins, so pure black is 16 and pure white 231.
    return best_grey_d < cube_d ? 232 + best_grey : cube;
}

std::string frame(const pcx::Image& image, const Mode& mode, int cols, int rows, Depth depth) {
    // A terminal larger than this gets the picture in an area of this size at its
    // centre, the rest cleared: more cells add no detail to a picture of at most
    // 640x480, and painting tens of thousands of them would only cost memory and time.
    constexpr int kMaxCols = 1024, kMaxRows = 512;
    // At 1200x600 the area is 1024x512, starting 88 columns and 44 rows in.
    const int area_cols = std::min(cols, kMaxCols), area_rows = std::min(rows, kMaxRows);
    const int left = (cols - area_cols) / 2, top = (rows - area_rows) / 2;
    const Box box = fit(area_cols, area_rows);
    const auto pixels = scale(image, mode, box.pixel_width(), box.pixel_height());
    std::string out = "\x1b[0m";
    // Needed only when some cells lie outside the area, as the loop below overwrites the others.
    // The colour reset has to come first, since many terminals clear with the current background.
    if (area_cols < cols || area_rows < rows) out += "\x1b[2J";
    out.reserve(static_cast<std::size_t>(std::max(area_cols, 0)) * std::max(area_rows, 0) * 24);
    // A new pen for each frame matches the reset above: it assumes no colour is set yet.
    Pen pen(out, depth);
    const pcx::Rgb black{0, 0, 0};
    for (int r = 0; r < area_rows; ++r) {
        char move[32];
        // Terminal positions count from 1. Addressing every row avoids relying on line wrap or
        // newlines, which could scroll the screen.
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", top + r + 1, left + 1);
        out += move;
        for (int c = 0; c < area_cols; ++c) {
            const int x = c - box.col, y = r - box.row;
            if (x < 0 || y < 0 || x >= box.width || y >= box.height) {
                pen.cell(black, black, " ");
                continue;
            }
            // Cell row y shows pixel rows 2 * y and 2 * y + 1, the second lying one box width
            // further on.
            const std::size_t upper = static_cast<std::size_t>(2 * y) * box.width + x;
            pen.cell(pixels[upper], pixels[upper + box.width], kUpperHalf);
        }
    }
    return out;
}

}  // namespace viewer
