// Median-cut colour reduction.
#include "quantize.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace picgen {

namespace {

struct Bin {
    std::array<int, 3> c;  // the colour, 0-255 a channel
    long count;
};

// The count, axis and range are cached from the bins, so measure() must run after each change to
// them; priority() and mean() read the cached values.
struct Box {
    std::vector<Bin> bins;
    long count = 0;
    int axis = 0, range = 0;

    void measure() {
        count = 0;
        std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
        for (const Bin& b : bins) {
            count += b.count;
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], b.c[k]), hi[k] = std::max(hi[k], b.c[k]);
        }
        // Starting below zero lets a single-colour box, whose spread is 0, still set its axis. On
        // a tie the earlier channel wins.
        range = -1;
        for (int k = 0; k < 3; ++k)
            if (hi[k] - lo[k] > range) range = hi[k] - lo[k], axis = k;
    }
    // Pixels times widest spread: 10 pixels over a range of 40 (400) are split before 30 over a
    // range of 10 (300). A box with fewer than two colours gets -1, as it cannot be split.
    double priority() const { return bins.size() < 2 ? -1 : static_cast<double>(count) * range; }
    // Weighted by pixel count: one pixel at 0 and three at 100 give 75.
    pcx::Rgb mean() const {
        double s[3] = {0, 0, 0};
        for (const Bin& b : bins)
            for (int k = 0; k < 3; ++k)
                s[k] += static_cast<double>(b.c[k]) * b.count;
        auto ch = [&](int k) { return static_cast<std::uint8_t>(std::lround(s[k] / count)); };
        return {ch(0), ch(1), ch(2)};
    }
};

int Channel(float v) { return static_cast<int>(std::lround(clamp01(v) * 255.0f)); }

}  // namespace

pcx::Image quantize(const Canvas& canvas, float dither) {
    std::unordered_map<std::uint32_t, long> histogram;
    for (const Colour& p : canvas.px) {
        // Colours are counted after rounding to 8 bits a channel, packed as red, green, blue from
        // the high byte down.
        const std::uint32_t key = static_cast<std::uint32_t>(Channel(p.r)) << 16 |
                                  static_cast<std::uint32_t>(Channel(p.g)) << 8 |
                                  static_cast<std::uint32_t>(Channel(p.b));
        ++histogram[key];
    }
    Box all;
    for (const auto& [key, n] : histogram)
        all.bins.push_back({{static_cast<int>(key >> 16), static_cast<int>(key >> 8 & 255),
                             static_cast<int>(key & 255)},
                            n});
    // The map's order is not fixed; sort so the result is.
    std::sort(all.bins.begin(), all.bins.end(),
              [](const Bin& a, const Bin& b) { return a.c < b.c; });
    all.measure();
    std::vector<Box> boxes{all};
    // With 256 distinct colours or fewer, splitting goes on until each has its own box, so the
    // palette holds them exactly.
    while (boxes.size() < 256) {
        auto it = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.priority() < b.priority();
        });
        // The best priority is negative only when no box has two colours left.
        if (it->priority() < 0) break;
        Box& box = *it;
        const int axis = box.axis;
        std::stable_sort(box.bins.begin(), box.bins.end(),
                         [axis](const Bin& a, const Bin& b) { return a.c[axis] < b.c[axis]; });
        long half = 0;
        std::size_t cut = 0;
        // Takes colours while their pixels stay within half: counts 2, 3, 4, 1 (half of 10 is 5)
        // cut after the second. The size limit leaves at least one bin for the upper box, and the
        // line after the loop keeps one in the lower when the first bin alone exceeds half.
        while (cut < box.bins.size() - 1 && half + box.bins[cut].count <= box.count / 2)
            half += box.bins[cut++].count;
        if (cut == 0) cut = 1;
        Box upper;
        upper.bins.assign(box.bins.begin() + static_cast<std::ptrdiff_t>(cut), box.bins.end());
        box.bins.resize(cut);
        box.measure();
        upper.measure();
        // This may reallocate the vector and leave `box` dangling, so both halves are finished
        // first.
        boxes.push_back(std::move(upper));
    }

    pcx::Image img;
    img.width = canvas.width;
    img.height = canvas.height;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        img.palette[i] = boxes[i].mean();
    // Palette entries from here on are unset and must stay out of the search.
    const std::size_t used = boxes.size();

    img.pixels.resize(canvas.px.size());
    // Error carried to this row and the next, per channel, in 0-255 units.
    std::vector<std::array<float, 3>> err(static_cast<std::size_t>(canvas.width) + 2),
        next(err.size());
    for (int y = 0; y < canvas.height; ++y) {
        // After the swap this buffer still holds the finished row's errors, which must not be
        // added again.
        std::fill(next.begin(), next.end(), std::array<float, 3>{});
        for (int x = 0; x < canvas.width; ++x) {
            const Colour& p = canvas.at(x, y);
            // Pixel x keeps its error in slot x + 1; the spare slot at each end lets the spreading
            // below skip edge tests.
            const std::array<float, 3> want = {
                std::clamp(p.r * 255.0f + err[x + 1][0], 0.0f, 255.0f),
                std::clamp(p.g * 255.0f + err[x + 1][1], 0.0f, 255.0f),
                std::clamp(p.b * 255.0f + err[x + 1][2], 0.0f, 255.0f)};
            std::size_t best = 0;
            float best_d = 1e30f;
            for (std::size_t i = 0; i < used; ++i) {
                const float dr = want[0] - img.palette[i].r, dg = want[1] - img.palette[i].g,
                            db = want[2] - img.palette[i].b;
                // Squared distance weighted towards green. The strict comparison keeps the lower
                // index on a tie.
                const float d = dr * dr * 0.3f + dg * dg * 0.59f + db * db * 0.11f;
                if (d < best_d) best_d = d, best = i;
            }
            img.pixels[static_cast<std::size_t>(y) * canvas.width + x] =
                static_cast<std::uint8_t>(best);
            const std::array<float, 3> e = {(want[0] - img.palette[best].r) * dither,
                                            (want[1] - img.palette[best].g) * dither,
                                            (want[2] - img.palette[best].b) * dither};
            for (int k = 0; k < 3; ++k) {
                // In this row, slot x + 2 is the right neighbour; in the next row the slots are
                // below left, below and below right. An error of 32 is shared as 14, 6, 10 and 2,
                // so nothing is lost inside the picture.
                err[x + 2][k] += e[k] * 7 / 16;
                next[x][k] += e[k] * 3 / 16;
                next[x + 1][k] += e[k] * 5 / 16;
                next[x + 2][k] += e[k] * 1 / 16;
            }
        }
        std::swap(err, next);
    }
    return img;
}

}  // namespace picgen
