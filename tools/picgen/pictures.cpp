// The eight pictures, each drawn from nothing but arithmetic.
#include "pictures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace picgen {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kAspect = 4.0f / 3.0f;  // every mode filled a 4:3 screen

// Renders f(u, v) with ss x ss samples a pixel. u runs 0..4/3 and v 0..1 across the
// picture, so round things stay round on the 4:3 screen in either resolution.
template <class F> Canvas Render(int w, int h, int ss, F f) {
    // Samples are averaged unclamped, so f may return channels above 1. f runs ss * ss times for
    // each pixel, so it should depend on nothing but u and v.
    Canvas c(w, h);
    const float inv = 1.0f / static_cast<float>(ss * ss);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Colour sum;
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    // Samples sit at the centres of the sub-cells: with ss = 3 they lie 1/6, 1/2
                    // and 5/6 of the way across the pixel.
                    const float u =
                        (static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / ss) / w * kAspect;
                    const float v =
                        (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / ss) / h;
                    sum = sum + f(u, v);
                }
            c.at(x, y) = sum * inv;
        }
    return c;
}

// ---- VTX5: the title logo over copper bars -------------------------------------------

const Ramp kBlueChrome = {{0.0f, rgb(30, 50, 140)},    {0.30f, rgb(120, 190, 255)},
                          {0.47f, rgb(245, 250, 255)}, {0.50f, rgb(60, 40, 50)},
                          {0.62f, rgb(150, 90, 60)},   {0.85f, rgb(250, 200, 130)},
                          {1.0f, rgb(255, 245, 220)}};
// The steep drop from 0.5 to 0.55 draws the hard mirrored horizon across the letters. With 8-pixel
// cells the ramp spans 40 pixels, so that drop takes only 2.
const Ramp kGold = {{0.0f, rgb(120, 60, 10)},
                    {0.35f, rgb(255, 210, 90)},
                    {0.5f, rgb(255, 250, 220)},
                    {0.55f, rgb(150, 80, 20)},
                    {1.0f, rgb(255, 190, 70)}};
const Ramp kSilver = {{0.0f, rgb(90, 90, 120)},
                      {0.45f, rgb(235, 235, 250)},
                      {0.52f, rgb(70, 70, 90)},
                      {1.0f, rgb(190, 190, 215)}};

// A horizontal raster bar: bright in the middle, falling off to both edges.
void CopperBar(Canvas& c, float centre, float half, Colour colour) {
    for (int y = static_cast<int>(centre - half); y <= static_cast<int>(centre + half); ++y) {
        if (y < 0 || y >= c.height) continue;
        // t is 1 on the centre line and 0 at the edges.
        const float t = 1 - std::abs((static_cast<float>(y) - centre) / half);
        // A negative t must not reach pow, which gives NaN for a negative base and a fractional
        // exponent.
        if (t <= 0) continue;
        // The sixth power confines the white highlight to the middle rows; the channels may exceed
        // 1 there.
        const Colour line =
            colour * (0.25f + 0.75f * t) + Colour{1, 1, 1} * std::pow(t, 6.0f) * 0.5f;
        for (int x = 0; x < c.width; ++x)
            c.blend(x, y, line, std::pow(t, 0.6f));
    }
}

Canvas TitleLogo(int w, int h) {
    Canvas c(w, h);
    // Everything is painted back to front: the floor overwrites the stars and any bar rows below
    // the horizon, and the lettering comes last so its shadows fall on the bars.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.at(x, y) = mix(rgb(2, 2, 14), rgb(24, 6, 44), static_cast<float>(y) / h);
    add_stars(c, 260, 5, 0.9f, h);
    const Colour bars[] = {rgb(200, 30, 40), rgb(230, 120, 20), rgb(230, 210, 40),
                           rgb(40, 180, 70), rgb(30, 160, 210), rgb(60, 70, 220),
                           rgb(170, 50, 200)};
    // The centres follow a sine, from row 175 for the first bar down to about 235 and back up to
    // 112 for the last. Where bars overlap, the later one lies on top.
    for (int i = 0; i < 7; ++i)
        CopperBar(c, 150 + 85 * std::sin(static_cast<float>(i) * 0.55f + 0.3f), 13, bars[i]);
    // A floor of copper lines under the horizon, closer together towards it.
    const int horizon = 330;
    for (int y = horizon; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.at(x, y) = mix(rgb(10, 2, 30), rgb(40, 6, 60),
                             static_cast<float>(y - horizon) / (h - horizon));
    for (int k = 0; k < 14; ++k) {
        const float y = horizon + std::pow(static_cast<float>(k) / 13.0f, 1.8f) * (h - horizon - 4);
        CopperBar(c, y, 1.5f + static_cast<float>(k) * 0.35f,
                  mix(rgb(120, 30, 160), rgb(240, 80, 200), static_cast<float>(k) / 13.0f));
    }
    for (int i = -12; i <= 12; ++i)  // lines running to the vanishing point
        for (int y = horizon; y < h; ++y) {
            const float t = static_cast<float>(y - horizon) / (h - horizon);
            // At the horizon t is 0 and all lines meet at w / 2; towards the bottom they spread to
            // almost 240 pixels apart. Columns off the canvas are dropped by blend.
            const float x = w / 2.0f + static_cast<float>(i) * 60.0f * t * 4.0f;
            // The fraction is shared between two columns to smooth the slanted lines: x = 100.25
            // gives three quarters of the strength to column 100 and one quarter to 101.
            const float frac = x - std::floor(x);
            c.blend(static_cast<int>(x), y, rgb(240, 80, 200), 0.8f * (1 - frac) * (0.3f + t));
            c.blend(static_cast<int>(x) + 1, y, rgb(240, 80, 200), 0.8f * frac * (0.3f + t));
        }
    for (int x = 0; x < w; ++x)
        c.at(x, horizon) = rgb(255, 170, 240);
    // Eight letters at 12-pixel cells are 564 pixels wide, so a longer word or wider cells would
    // soon run off a 640-pixel picture.
    chrome_text(c, "vantorix", w / 2, 62, 12, 17, kBlueChrome);
    chrome_text(c, "issue ten", w / 2, 250, 6, 8, kGold);
    chrome_text(c, "tessaloom", w / 2, 418, 4, 5, kSilver);
    return c;
}

// ---- VTX6: sunset over the sea -----------------------------------------------------------

const Ramp kSunsetSky = {{0.0f, rgb(8, 4, 36)},
                         {0.40f, rgb(60, 12, 88)},
                         {0.68f, rgb(180, 36, 100)},
                         {0.86f, rgb(250, 110, 60)},
                         {1.0f, rgb(255, 200, 100)}};

float Ridge(float x, float scale, float height, std::uint32_t seed) {
    // A fixed second coordinate turns the noise into a one-dimensional skyline, between 0.35 and 1
    // times height. A larger scale gives broader hills.
    return height * (0.35f + 0.65f * fbm(x / scale, 0.5f, 5, seed));
}

Canvas Sunset(int w, int h) {
    const float horizon = 0.62f;
    const float sx = kAspect / 2, sy = 0.42f, sr = 0.22f;  // the sun
    auto sky = [&](float u, float v) {
        // Copper-style sky: the gradient in flat bands, each a little brighter at its top.
        const float t = std::min(v / horizon, 1.0f);
        // At t = 0.51 the value t * 40 is 20.4: the band colour is taken at 0.5, and within = 0.4
        // brightens it by 4.8 percent.
        const float band = std::floor(t * 40) / 40, within = t * 40 - std::floor(t * 40);
        Colour c = kSunsetSky(band) * (1.0f + 0.08f * (1 - within));
        const float d = std::hypot(u - sx, v - sy);
        c = c + rgb(255, 120, 40) * (0.35f * std::exp(-d * 5.0f));
        return c;
    };
    auto sun = [&](float u, float v) -> std::optional<Colour> {
        const float d = std::hypot(u - sx, v - sy);
        if (d > sr) return std::nullopt;
        // The lower half is cut by gaps that widen towards the horizon.
        const float below = (v - (sy - 0.06f)) / (sr + 0.06f);
        if (below > 0) {
            const float period = 0.04f;
            const float phase = std::fmod(v - (sy - 0.06f), period) / period;
            if (phase < 0.15f + 0.5f * below) return std::nullopt;
        }
        return mix(rgb(255, 245, 150), rgb(255, 60, 120), clamp01((v - (sy - sr)) / (2 * sr)));
    };
    // Layers go from back to front: sky, sun, far ridge, near ridge. v grows downwards, so a ridge
    // covers whatever lies below its line.
    auto scene = [&](float u, float v) {
        Colour c = sky(u, v);
        if (auto s = sun(u, v)) c = *s;
        const float far = horizon - Ridge(u, 0.22f, 0.16f, 61);
        // The shifted u and the other seed keep the near ridge from repeating the far one.
        const float near = horizon - Ridge(u + 3.0f, 0.12f, 0.09f, 77);
        // A quarter of the sky shows through at the crest and less further down, like haze behind
        // the hills.
        if (v > far) c = mix(rgb(70, 20, 80), c, 0.25f * (1 - (v - far) / 0.2f));
        if (v > near) c = rgb(22, 6, 34);
        return c;
    };
    Canvas c = Render(w, h, 3, [&](float u, float v) {
        if (v < horizon) return scene(u, v);
        // The sea mirrors the scene, broken into ripples that grow towards the viewer.
        const float depth = (v - horizon) / (1 - horizon);
        const float wave = fbm(u * 6, v * 90 / (0.15f + depth), 3, 9);
        // Distances below the horizon are stretched by 1.5, so the shallower sea reflects almost
        // the whole sky: v = 1 looks up v = 0.05 before the ripples shift it.
        const float mv = horizon - (v - horizon) * 1.5f + (wave - 0.5f) * 0.03f * (0.2f + depth);
        const Colour m = scene(u + (wave - 0.5f) * 0.02f * depth, std::max(mv, 0.0f));
        const float streak = smoothstep(0.35f, 0.65f, wave);
        // The reflection's share is 0.35 to 0.75 depending on the ripple, and falls by up to 45
        // percent towards the viewer, where the dark water takes over.
        const float gloss = (0.35f + 0.4f * streak) * (1 - 0.45f * depth);
        return mix(rgb(8, 4, 32), m, gloss);
    });
    // Added after rendering, so the sea does not mirror the stars; they are placed in the top 30
    // percent of the rows.
    add_stars(c, 160, 6, 0.8f, static_cast<int>(h * 0.3f));
    return c;
}

// ---- VTX7: the Mandelbrot set -------------------------------------------------------------

const Ramp kFractal = {{0.0f, rgb(0, 7, 100)},      {0.16f, rgb(32, 107, 203)},
                       {0.42f, rgb(237, 255, 255)}, {0.64f, rgb(255, 170, 0)},
                       {0.86f, rgb(90, 2, 0)},      {1.0f, rgb(0, 7, 100)}};

Canvas Fractal(int w, int h) {
    // The iteration runs in double: samples are only about 3e-6 apart, and repeated squaring
    // magnifies rounding errors.
    const double cx = -0.7436447860, cy = 0.1318252536, half_height = 0.00150;
    constexpr int kMaxIter = 1500;
    return Render(w, h, 2, [&](float u, float v) {
        const double x0 = cx + (u - kAspect / 2) * 2 * half_height;
        const double y0 = cy + (v - 0.5) * 2 * half_height;
        double x = 0, y = 0, xx = 0, yy = 0;
        int i = 0;
        // Stopping at a squared radius of 256 instead of the minimal 4 makes the smooth count
        // below more exact.
        for (; i < kMaxIter && xx + yy < 256; ++i) {
            // y must be updated before x, because it needs the old x; x then uses the squares
            // saved from the previous round.
            y = 2 * x * y + y0;
            x = xx - yy + x0;
            xx = x * x;
            yy = y * y;
        }
        // Points that never escaped count as inside the set and stay black; the logarithms below
        // need an escaped value.
        if (i == kMaxIter) return Colour{};
        // A fractional iteration count that removes colour steps. A point at squared radius 256
        // after i rounds gives i + 1 - 2; one round later it is near 65536 and gives i + 2 - 3,
        // the same value.
        const double nu = i + 1 - std::log2(std::log2(xx + yy) / 2);
        // The square root slows the colour cycling where counts are high. The ramp starts and ends
        // in the same colour, so the wrap at 1 leaves no seam.
        const float t = static_cast<float>(std::fmod(std::sqrt(nu) * 0.35, 1.0));
        return kFractal(t);
    });
}

// ---- VTX8: plasma -------------------------------------------------------------------------

const Ramp kPlasma = {{0.0f, rgb(30, 0, 60)},     {0.2f, rgb(190, 20, 120)},
                      {0.38f, rgb(255, 150, 40)}, {0.5f, rgb(255, 240, 170)},
                      {0.62f, rgb(40, 200, 180)}, {0.8f, rgb(20, 60, 160)},
                      {1.0f, rgb(30, 0, 60)}};

Canvas Plasma(int w, int h) {
    return Render(w, h, 2, [](float u, float v) {
        const float x = u * 16, y = v * 16;
        float p = std::sin(x * 0.9f) + std::sin(y * 1.3f + 1.0f) + std::sin((x + y) * 0.7f) +
                  std::sin(std::hypot(x - 7.0f, y - 4.0f) * 1.4f) +
                  std::sin(std::hypot(x - 2.0f, y - 8.0f) * 0.9f);
        // Five sines add up to -5 to 5, which this maps to 0 to 1.
        p = p / 5 * 0.5f + 0.5f;
        // Runs through the ramp two and a half times; its equal end colours hide the wrap.
        return kPlasma(std::fmod(p * 2.5f, 1.0f));
    });
}

// ---- VTX9: a ringed planet in the starfield ------------------------------------------------

const Ramp kBands = {{0.0f, rgb(120, 70, 40)},    {0.25f, rgb(220, 170, 110)},
                     {0.45f, rgb(250, 230, 190)}, {0.6f, rgb(190, 110, 60)},
                     {0.8f, rgb(240, 200, 140)},  {1.0f, rgb(140, 80, 45)}};

Canvas Planet(int w, int h) {
    const float px = 0.80f, py = 0.56f, pr = 0.27f;
    const float tilt = -0.28f, squash = 0.22f;  // ring plane seen from a little above
    const float lx = -0.75f, ly = -0.45f, lz = 0.49f;
    auto ring_at = [&](float u, float v, float& r) {
        const float dx = u - px, dy = v - py;
        // Turns the point into the ring's own axes. Dividing ry by squash then undoes the
        // foreshortening, so r is a true ring radius in planet radii.
        const float rx = dx * std::cos(tilt) + dy * std::sin(tilt);
        const float ry = -dx * std::sin(tilt) + dy * std::cos(tilt);
        r = std::hypot(rx, ry / squash) / pr;
        return ry;  // > 0: the near half of the ring
    };
    auto ring_colour = [&](float r) -> std::optional<std::pair<Colour, float>> {
        if (r < 1.3f || r > 2.25f) return std::nullopt;
        const float bands = 0.55f + 0.45f * std::sin(r * 40) * std::sin(r * 13 + 1);
        // The division keeps a tenth of the opacity, so the background shows through it.
        const float gap = r > 1.78f && r < 1.86f ? 0.1f : 1.0f;  // the dark division
        const Colour c = mix(rgb(150, 120, 100), rgb(235, 215, 180), bands);
        // The second value is the opacity, eased in at the inner edge and out at the outer one.
        return std::pair{c, 0.85f * gap * smoothstep(1.3f, 1.38f, r) *
                                (1 - smoothstep(2.15f, 2.25f, r))};
    };
    Canvas c = Render(w, h, 3, [&](float u, float v) {
        // Space: a faint nebula.
        const float n = fbm(u * 3, v * 3, 5, 31);
        Colour col = rgb(40, 10, 70) * smoothstep(0.45f, 0.8f, n) +
                     rgb(10, 50, 80) * smoothstep(0.5f, 0.85f, fbm(u * 4 + 9, v * 4, 4, 32));
        float r;
        const float near = ring_at(u, v, r);
        const auto ring = ring_colour(r);
        // The far half goes on before the planet and the near half after it, so the planet hides
        // one and is crossed by the other. Moving either step breaks the depth.
        if (ring && near < 0) col = mix(col, ring->first * 0.8f, ring->second);
        // The planet.
        const float dx = (u - px) / pr, dy = (v - py) / pr, d2 = dx * dx + dy * dy;
        if (d2 < 1) {
            // (dx, dy, dz) is the unit normal of the sphere at this point, with dz towards the
            // viewer.
            const float dz = std::sqrt(1 - d2);
            const float lit = std::max(0.0f, dx * lx + dy * ly + dz * lz);
            // Latitude is measured along the ring's axis, so the cloud bands lie parallel to the
            // ring. The clamp stops a rounding excess from turning asin into NaN.
            const float lat =
                std::asin(std::clamp(dy * std::cos(tilt) - dx * std::sin(tilt), -1.0f, 1.0f));
            // Noise bends the bands. The added 10 keeps the argument positive, as fmod would
            // return negative values for the southern or northern half otherwise.
            const float band =
                std::fmod(lat * 2.2f + 0.35f * fbm(dx * 3, lat * 12, 4, 41) + 10, 1.0f);
            // 0.06 leaves the night side faintly visible, and the last factor darkens the disc
            // towards its limb.
            Colour surface =
                kBands(band) * (0.06f + 1.05f * std::pow(lit, 0.8f)) * (0.6f + 0.4f * dz);
            // The ring's shadow falls across the planet below the ring.
            float sr;
            // Looking up the ring at a shifted point moves its shadow away from the ring itself;
            // only the near half casts one.
            const float sy = ring_at(u + 0.02f, v + 0.05f, sr);
            if (sy > 0 && ring_colour(sr)) surface = surface * 0.45f;
            // With the edges reversed, smoothstep falls from 1 at d2 = 0.97 to 0 at the rim,
            // blending the outline into the background.
            const float edge = smoothstep(1.0f, 0.97f, d2);
            col = mix(col, surface, edge);
        }
        // Atmosphere glow on the lit limb.
        const float d = std::sqrt(d2);
        if (d > 0.95f && d < 1.15f) {
            const float side = std::max(0.0f, -(dx * 0.8f + dy * 0.5f) / d);
            col = col + rgb(120, 160, 255) * (0.5f * side * (1 - smoothstep(0.97f, 1.15f, d)) *
                                              smoothstep(0.95f, 1.0f, d));
        }
        if (ring && near >= 0) col = mix(col, ring->first, ring->second);
        // A small moon.
        const float mx = (u - 0.24f) / 0.05f, my = (v - 0.24f) / 0.05f, m2 = mx * mx + my * my;
        if (m2 < 1) {
            const float mz = std::sqrt(1 - m2);
            const float lit = std::max(0.0f, mx * lx + my * ly + mz * lz);
            const float crater = 0.75f + 0.25f * fbm(mx * 3 + 5, my * 3, 4, 51);
            col = mix(col, rgb(200, 195, 190) * (lit * crater + 0.03f), smoothstep(1.0f, 0.9f, m2));
        }
        return col;
    });
    // Stars only where space is dark.
    Canvas stars(w, h);
    add_stars(stars, 420, 9, 1.0f, h);
    for (std::size_t i = 0; i < c.px.size(); ++i) {
        const Colour& p = c.px[i];
        // The stars' share falls to nothing once the three channels add up to 0.5; a sum of 0.25
        // lets half through. That keeps them off the lit planet and the bright parts of the ring.
        const float dark = 1 - clamp01((p.r + p.g + p.b) * 2);
        c.px[i] = p + stars.px[i] * dark;
    }
    return c;
}

// ---- VTX10: mirror balls over a checkerboard ---------------------------------------------

struct Vec {
    float x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The argument must not be the zero vector, since its length is the divisor.
Vec unit(Vec a) { return a * (1 / std::sqrt(dot(a, a))); }

struct Ball {
    Vec centre;
    float radius;
    Colour tint;
};
// Each centre is as high as its radius, so every ball rests on the floor plane y = 0. Keep the two
// equal when changing a ball.
constexpr std::array<Ball, 3> kBalls = {{
    {{0.0f, 1.0f, 3.0f}, 1.0f, {0.95f, 0.95f, 1.0f}},
    {{-2.1f, 0.55f, 2.0f}, 0.55f, {1.0f, 0.45f, 0.35f}},
    {{1.9f, 0.45f, 1.4f}, 0.45f, {0.45f, 0.9f, 0.5f}},
}};
// Points from the scene towards the sun. World y grows upwards here, unlike v in the pictures.
const Vec kSun = unit({-0.5f, 0.8f, -0.4f});

float HitBall(Vec o, Vec d, const Ball& b) {
    const Vec oc = o - b.centre;
    // The quadratic is solved in its short form, which holds only when d has unit length. From (0,
    // 1, 0) along +z to the first ball: bq = -3, cq = 8, disc = 1, so t = 2.
    const float bq = dot(oc, d), cq = dot(oc, oc) - b.radius * b.radius, disc = bq * bq - cq;
    if (disc < 0) return -1;
    const float t = -bq - std::sqrt(disc);
    // Only the nearer crossing counts. The small threshold keeps a ray that starts on a ball from
    // hitting that same ball through rounding; -1 means no hit.
    return t > 1e-3f ? t : -1;
}

Colour SkyColour(Vec d) {
    const float up = clamp01(d.y);
    Colour c = mix(rgb(190, 210, 240), rgb(30, 70, 170), std::pow(up, 0.6f));
    // Dividing by the height projects the direction onto a flat cloud layer, which crowds the
    // clouds together towards the horizon.
    const float cloud =
        smoothstep(0.5f, 0.75f, fbm(d.x / (d.y + 0.1f) * 1.5f, d.z / (d.y + 0.1f) * 1.5f, 5, 71));
    c = mix(c, rgb(250, 250, 255), cloud * 0.8f * smoothstep(0.0f, 0.15f, d.y));
    const float sun = std::max(0.0f, dot(d, kSun));
    // The high power makes the small sun disc and the low one its wide halo; the sum may exceed 1.
    return c + rgb(255, 230, 180) * (std::pow(sun, 200.0f) * 2 + std::pow(sun, 8.0f) * 0.2f);
}

Colour Trace(Vec o, Vec d, int depth) {
    float best = 1e9f;
    const Ball* hit = nullptr;
    for (const Ball& b : kBalls) {
        const float t = HitBall(o, d, b);
        if (t > 0 && t < best) best = t, hit = &b;
    }
    // The distance to the plane y = 0. From a height of 1.6 with d.y = -0.4 it is 4. Level and
    // rising rays get -1, which also avoids dividing by zero.
    const float floor_t = d.y < -1e-4f ? -o.y / d.y : -1;
    if (hit && (floor_t < 0 || best < floor_t)) {
        const Vec p = o + d * best, n = unit(p - hit->centre);
        const Vec r = d - n * (2 * dot(d, n));
        // depth bounds the recursion: once it is used up, the reflected ray takes the sky's colour
        // without looking for balls or floor.
        const Colour refl = depth > 0 ? Trace(p, r, depth - 1) : SkyColour(r);
        // The mirror returns three quarters of the light head-on and nearly all of it at grazing
        // angles.
        const float fres = 0.75f + 0.25f * std::pow(1 - std::abs(dot(d, n)), 3.0f);
        return refl * hit->tint * fres;
    }
    if (floor_t > 0) {
        const Vec p = o + d * floor_t;
        // floor, unlike truncation, keeps the tiles around zero the same size as the rest, and the
        // low bit alternates correctly for negative sums as well.
        const bool light =
            (static_cast<int>(std::floor(p.x)) + static_cast<int>(std::floor(p.z))) & 1;
        Colour c = light ? rgb(240, 230, 200) : rgb(170, 20, 40);
        float shade = 1;
        // A ray towards the sun that meets any ball puts the point in shadow, leaving about 0.64
        // of its colour.
        for (const Ball& b : kBalls)
            if (HitBall(p, kSun, b) > 0) shade = 0.45f;
        c = c * (0.35f + 0.65f * shade);
        // A touch of gloss, then haze towards the horizon.
        if (depth > 0) c = mix(c, Trace(p, {d.x, -d.y, d.z}, 0), 0.12f);
        // The haze colour is the sky's at the horizon, so floor and sky join smoothly and the tiny
        // distant tiles, which would flicker between colours, fade out from distance 8 to 40.
        return mix(c, rgb(190, 210, 240), smoothstep(8, 40, floor_t));
    }
    return SkyColour(d);
}

Canvas Checkerboard(int w, int h) {
    const Vec eye{0.0f, 1.6f, -3.2f};
    return Render(w, h, 3, [&](float u, float v) {
        // Centres the view and turns v upside down, because world y points up.
        const float x = (u - kAspect / 2) * 1.1f, y = (0.5f - v) * 1.1f;
        const Vec d = unit({x, y - 0.12f, 1.0f});
        return Trace(eye, d, 3);
    });
}

// ---- VTX11: the tunnel ---------------------------------------------------------------------

Canvas Tunnel(int w, int h) {
    return Render(w, h, 4, [](float u, float v) {
        const float dx = u - kAspect / 2 - 0.06f, dy = v - 0.46f;
        // The small addition keeps 1.5 / d finite at the vanishing point.
        const float d = std::hypot(dx, dy) + 1e-4f, a = std::atan2(dy, dx);
        // Texture space: 16 tiles around, rings closer together with depth; a slow
        // twist makes the tunnel turn as it recedes.
        const float tv = 1.5f / d, tu = (a / (2 * kPi) + 0.5f) * 16 + tv * 0.35f;
        const float fu = tu - std::floor(tu), fv = tv - std::floor(tv);
        const bool odd = (static_cast<int>(std::floor(tu)) + static_cast<int>(std::floor(tv))) & 1;
        // Bevelled tiles: lit on one edge, shaded on the other, a groove between.
        Colour c = odd ? rgb(30, 180, 150) : rgb(20, 70, 140);
        const float e = 0.09f;
        // The lit edges are tested first, so they win at corners where a lit and a shaded edge
        // meet.
        if (fu < e || fv < e)
            c = c * 1.45f;
        else if (fu > 1 - e || fv > 1 - e)
            c = c * 0.45f;
        // The distance to the nearest tile border; the groove replaces whatever the bevel chose.
        const float groove = std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv));
        if (groove < 0.025f) c = rgb(4, 10, 20);
        // Fades the centre to black, where the rings become too fine to sample.
        const float fog = smoothstep(0.02f, 0.45f, d);
        c = c * (fog * (0.35f + 0.65f * fog));
        // Added after the fog, so the light at the far end is not dimmed by it.
        return c + rgb(255, 225, 170) * (1.1f * std::exp(-d * 16));
    });
}

// ---- VTX12: fire under the name ----------------------------------------------------

const Ramp kFire = {{0.0f, rgb(0, 0, 0)},       {0.25f, rgb(120, 10, 0)},
                    {0.5f, rgb(230, 70, 0)},    {0.72f, rgb(255, 180, 30)},
                    {0.9f, rgb(255, 245, 160)}, {1.0f, rgb(255, 255, 255)}};
const Ramp kFlameChrome = {{0.0f, rgb(255, 250, 200)},
                           {0.4f, rgb(255, 190, 60)},
                           {0.5f, rgb(120, 20, 10)},
                           {0.7f, rgb(230, 90, 20)},
                           {1.0f, rgb(255, 220, 120)}};

Canvas Fire(int w, int h) {
    // The classic fire: a bottom row of flickering embers, each cell above the cooling
    // average of the cells below it. Run long enough to settle, on a half-size grid.
    const int fw = w / 2, fh = h / 2;
    constexpr int kHidden = 12;  // rows under the picture, where the embers' blocks show
    const int rows = fh + kHidden;
    // The two extra rows hold the embers. The lowest computed row reads one and two rows down, so
    // both must exist.
    std::vector<float> f(static_cast<std::size_t>(fw) * (rows + 2), 0.0f);
    // Columns are clamped, so the side cells reuse the border column; y is not checked and must
    // stay within 0 to rows + 1.
    auto at = [&](int x, int y) -> float& {
        return f[static_cast<std::size_t>(y) * fw +
                 static_cast<std::size_t>(std::clamp(x, 0, fw - 1))];
    };
    Random rnd(12);
    // One ember heats six columns, and the extra element covers an incomplete last block: 320
    // columns need 54.
    std::vector<float> embers(static_cast<std::size_t>(fw) / 6 + 1, 0.0f);
    for (int step = 0; step < 600; ++step) {
        // Each ember drifts by a bounded random walk, so hot spots linger for several steps
        // instead of flashing.
        for (float& e : embers)
            e = std::clamp(e + rnd.range(-0.35f, 0.35f), 0.0f, 1.0f);
        for (int x = 0; x < fw; ++x) {
            const float hot =
                embers[static_cast<std::size_t>(x) / 6] * (0.7f + 0.3f * rnd.uniform());
            at(x, rows) = at(x, rows + 1) = hot;
        }
        // Going from top to bottom, every cell reads rows not yet updated in this step, so one
        // array is enough. Heat climbs at least a row a step, and 600 steps are ample for the 252
        // rows of a 480-row picture.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < fw; ++x) {
                const float sum = at(x - 1, y + 1) + at(x, y + 1) + at(x + 1, y + 1) + at(x, y + 2);
                // The uneven cooling tears the flames into tongues, and the floor at zero keeps
                // the heat from going negative.
                at(x, y) = std::max(0.0f, sum / 4 - 0.0055f * (0.3f + 1.4f * rnd.uniform()));
            }
    }
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each cell covers 2 x 2 pixels; the limit on the row keeps an odd last line out of
            // the hidden rows.
            const float heat = at(x / 2, std::min(y / 2, fh - 1));
            const Colour sky = mix(rgb(0, 0, 0), rgb(30, 2, 16), static_cast<float>(y) / h);
            // The ramp is black at zero heat, so cold cells leave the backdrop unchanged.
            c.at(x, y) = sky + kFire(clamp01(heat * 1.35f));
        }
    chrome_text(c, "issue ten", w / 2, 40, 10, 15, kFlameChrome);
    chrome_text(c, "thanks for reading", w / 2, 220, 4, 6, kSilver);
    return c;
}

// Lettering and parts of the title are placed at fixed pixel positions, so changing a size here
// means revisiting the function that draws it.
constexpr Picture kPictures[] = {
    {"VTX5.DAT", "title logo", 640, 480, TitleLogo, 0.5f},
    {"VTX6.DAT", "sunset", 640, 480, Sunset, 0.6f},
    {"VTX7.DAT", "fractal", 640, 480, Fractal, 0.5f},
    {"VTX8.DAT", "plasma", 320, 200, Plasma, 0.6f},
    {"VTX9.DAT", "planet", 320, 200, Planet, 0.5f},
    {"VTX10.DAT", "checkerboard", 320, 200, Checkerboard, 0.5f},
    {"VTX11.DAT", "tunnel", 320, 200, Tunnel, 0.5f},
    {"VTX12.DAT", "fire", 640, 480, Fire, 0.5f},
};

}  // namespace

// The span refers to a constant table that lasts for the whole run, so callers may keep it.
std::span<const Picture> pictures() { return kPictures; }

}  // namespace picgen
