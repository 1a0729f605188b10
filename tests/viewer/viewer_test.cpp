// The picture viewer's PCX codec, its fitting and scaling, and the cells it sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pcx/pcx.hpp"
#include "render.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

pcx::Image MakeImage(int w, int h, std::function<std::uint8_t(int, int)> px) {
    pcx::Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.pixels.push_back(px(x, y));
    for (int i = 0; i < 256; ++i)
        img.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i / 2)};
    return img;
}

std::string DecodeError(const Bytes& file) {
    pcx::Image img;
    std::string error;
    return pcx::decode(file, img, error) ? "" : error;
}

TEST(Pcx, EncodeThenDecodeGivesThePictureBack) {
    struct Case {
        const char* what;
        int w, h;
        std::function<std::uint8_t(int, int)> px;
    };
    const Case cases[] = {
        {"one pixel", 1, 1, [](int, int) { return 7; }},
        {"odd width, padded lines", 5, 3, [](int x, int y) { return x * 40 + y; }},
        {"values that need a run byte", 4, 2, [](int x, int) { return 0xC0 + x * 16; }},
        {"runs longer than 63", 200, 2, [](int x, int y) { return x < 150 ? 0xFF : y; }},
        {"every value", 256, 3, [](int x, int y) { return (x + y) & 0xFF; }},
    };
    for (const Case& c : cases) {
        const pcx::Image in = MakeImage(c.w, c.h, c.px);
        pcx::Image out;
        std::string error;
        ASSERT_TRUE(pcx::decode(pcx::encode(in), out, error)) << c.what << ": " << error;
        EXPECT_EQ(out.width, c.w) << c.what;
        EXPECT_EQ(out.height, c.h) << c.what;
        EXPECT_EQ(out.pixels, in.pixels) << c.what;
        EXPECT_TRUE(out.palette == in.palette) << c.what;
    }
}

TEST(Pcx, RunsMayCrossLineEnds) {
    // 3x2 picture, lines of 4 bytes: a run of 6 fills line 0 and half of line 1.
    Bytes f(128, 0);
    f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = 8, f[8] = 2, f[10] = 1, f[65] = 1, f[66] = 4;
    for (std::uint8_t b : {0xC6, 9, 0xC1, 0xC5, 0x11})
        f.push_back(b);
    f.push_back(0x0C);
    f.resize(f.size() + 768, 0);
    pcx::Image img;
    std::string error;
    ASSERT_TRUE(pcx::decode(f, img, error)) << error;
    EXPECT_EQ(img.pixels, (Bytes{9, 9, 9, 9, 9, 0xC5}));  // the pad bytes dropped
}

TEST(Pcx, DamagedFilesAreRefusedWithTheReason) {
    const Bytes good = pcx::encode(MakeImage(16, 8, [](int x, int y) { return x ^ y; }));
    ASSERT_EQ(DecodeError(good), "");
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"empty", [](Bytes& f) { f.clear(); }, "too short to be a PCX picture"},
        {"header cut", [](Bytes& f) { f.resize(100); }, "too short to be a PCX picture"},
        {"not PCX", [](Bytes& f) { f[0] = 'G'; }, "not a PCX picture"},
        {"version 3", [](Bytes& f) { f[1] = 3; }, "not a 256-colour PCX picture"},
        {"4 bits", [](Bytes& f) { f[3] = 4; }, "not a 256-colour PCX picture"},
        {"3 planes", [](Bytes& f) { f[65] = 3; }, "not a 256-colour PCX picture"},
        {"uncoded", [](Bytes& f) { f[2] = 0; }, "not run-length coded"},
        {"xmax < xmin", [](Bytes& f) { f[4] = 20; }, "bad picture size in the header"},
        {"too wide", [](Bytes& f) { f[8] = 0xFF, f[9] = 0xFF; }, "picture too large"},
        {"line shorter than picture", [](Bytes& f) { f[66] = 15; },
         "bad line length in the header"},
        {"no palette marker", [](Bytes& f) { f[f.size() - 769] = 0; },
         "no 256-colour palette at the end"},
        {"palette cut", [](Bytes& f) { f.resize(f.size() - 1); },
         "no 256-colour palette at the end"},
        {"data cut", [](Bytes& f) { f.erase(f.begin() + 140, f.begin() + 160); },
         "picture data cut short"},
        {"no data", [](Bytes& f) { f.erase(f.begin() + 128, f.end() - 769); },
         "picture data cut short"},
        // Height 8192 and lines of 8192 bytes claimed over a few bytes of data: refused
        // before anything that size is allocated.
        {"huge claim",
         [](Bytes& f) {
             f[10] = 0xFF, f[11] = 0x1F, f[8] = 0xFF, f[9] = 0x1F, f[66] = 0x00, f[67] = 0x20;
         },
         "picture data cut short"},
    };
    for (const Case& c : cases) {
        Bytes f = good;
        c.damage(f);
        EXPECT_EQ(DecodeError(f), c.error) << c.what;
    }
}

TEST(Pcx, RunByteWithoutItsValue) {
    // The data ends on a run byte: its value would be the palette marker, which is not
    // picture data.
    Bytes f(128, 0);
    f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = 8, f[8] = 1, f[65] = 1, f[66] = 2;
    f.push_back(0xC2);
    f.push_back(0x0C);
    f.resize(f.size() + 768, 0);
    EXPECT_EQ(DecodeError(f), "picture data cut short");
}

TEST(Viewer, VideoModes) {
    struct Case {
        const char* text;
        bool ok;
        int w, h, c;
    };
    const Case cases[] = {
        {"640x480x256", true, 640, 480, 256},
        {"320x200x256", true, 320, 200, 256},
        {"640x480", false, 0, 0, 0},
        {"x480x256", false, 0, 0, 0},
        {"640x480x", false, 0, 0, 0},
        {"640X480X256", false, 0, 0, 0},
        {"0x480x256", false, 0, 0, 0},
        {"640x-1x256", false, 0, 0, 0},
        {"99999x480x256", false, 0, 0, 0},
        {"640x480x256x", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto m = viewer::parse_mode(c.text);
        ASSERT_EQ(m.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(m->width, c.w);
        EXPECT_EQ(m->height, c.h);
        EXPECT_EQ(m->colours, c.c);
    }
}

TEST(Viewer, ColourDepthFromTheEnvironment) {
    using viewer::Depth;
    struct Case {
        const char* colorterm;
        const char* term;
        Depth depth;
    };
    const Case cases[] = {
        {"truecolor", "xterm", Depth::TrueColour},
        {"24bit", nullptr, Depth::TrueColour},
        {nullptr, "xterm-256color", Depth::Xterm256},
        {"", "screen-256color", Depth::Xterm256},
        {"yes", "xterm-256color", Depth::Xterm256},
        {nullptr, "xterm", Depth::None},
        {nullptr, "vt100", Depth::None},
        {nullptr, nullptr, Depth::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::colour_depth(c.colorterm, c.term), c.depth)
            << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
}

TEST(Viewer, PictureBoxIsFourByThreeAndCentred) {
    // Pixels are half cells, so a 4:3 box is 4w x 3h pixels = w cols x 1.5h/2 rows.
    struct Case {
        int cols, rows;
        viewer::Box box;
    };
    const Case cases[] = {
        {80, 25, {6, 0, 67, 25}},  // limited by the rows: 67 x 50 pixels
        {80, 24, {8, 0, 64, 24}},  {200, 50, {33, 0, 133, 50}},
        {40, 60, {0, 22, 40, 15}},                        // limited by the columns: 40 x 30 pixels
        {3, 1, {0, 0, 3, 1}},      {1, 1, {0, 0, 0, 0}},  // no room for a pixel pair
        {0, 25, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const viewer::Box b = viewer::fit(c.cols, c.rows);
        EXPECT_EQ(b.col, c.box.col) << c.cols << "x" << c.rows;
        EXPECT_EQ(b.row, c.box.row) << c.cols << "x" << c.rows;
        EXPECT_EQ(b.width, c.box.width) << c.cols << "x" << c.rows;
        EXPECT_EQ(b.height, c.box.height) << c.cols << "x" << c.rows;
    }
}

TEST(Viewer, NearestXterm256Colour) {
    struct Case {
        pcx::Rgb c;
        int index;
    };
    const Case cases[] = {
        {{0, 0, 0}, 16},       {{255, 255, 255}, 231}, {{255, 0, 0}, 196}, {{0, 0, 255}, 21},
        {{95, 135, 175}, 67},  {{128, 128, 128}, 244}, {{8, 8, 8}, 232},   {{238, 238, 238}, 255},
        {{100, 101, 99}, 241}, {{250, 10, 5}, 196},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::xterm256(c.c), c.index)
            << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
}

pcx::Image TwoColours(int w, int h, std::function<bool(int, int)> white) {
    pcx::Image img = MakeImage(w, h, [&](int x, int y) { return white(x, y) ? 1 : 0; });
    img.palette[0] = {0, 0, 0};
    img.palette[1] = {255, 255, 255};
    return img;
}

TEST(Viewer, ScalingAveragesLightAndCentresOnTheMode) {
    // Half black, half white seen from afar is the grey of half the light, not 128.
    const auto checker = TwoColours(2, 2, [](int x, int y) { return (x + y) & 1; });
    const auto one = viewer::scale(checker, {2, 2, 256}, 1, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].r, 188, 1);
    // A picture smaller than its mode sits in the middle of a black screen.
    const auto dot = TwoColours(1, 1, [](int, int) { return true; });
    const auto row = viewer::scale(dot, {3, 1, 256}, 3, 1);
    EXPECT_EQ(row, (std::vector<pcx::Rgb>{{0, 0, 0}, {255, 255, 255}, {0, 0, 0}}));
    // Larger than its mode: cropped to the middle.
    const auto bar = TwoColours(3, 1, [](int x, int) { return x == 1; });
    EXPECT_EQ(viewer::scale(bar, {1, 1, 256}, 1, 1), (std::vector<pcx::Rgb>{{255, 255, 255}}));
    // Growing keeps hard edges where a destination pixel lies inside one source pixel.
    const auto halves = TwoColours(2, 1, [](int x, int) { return x == 1; });
    const auto wide = viewer::scale(halves, {2, 1, 256}, 4, 1);
    EXPECT_EQ(wide,
              (std::vector<pcx::Rgb>{{0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}}));
}

std::size_t Count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
        ++n;
    return n;
}

TEST(Viewer, FrameDrawsHalfBlocksInTheBoxAndBlackAround) {
    // White top half, black bottom half: every cell's upper pixel of the top rows is white.
    const auto img = TwoColours(320, 200, [](int, int y) { return y < 100; });
    const std::string tc = viewer::frame(img, {320, 200, 256}, 80, 25, viewer::Depth::TrueColour);
    EXPECT_EQ(Count(tc, "\xE2\x96\x80"), 67u * 25);
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(Count(tc, "\x1b[" + std::to_string(r) + ";1H"), 1u) << r;
    EXPECT_NE(tc.find("\x1b[38;2;255;255;255m"), std::string::npos);
    EXPECT_EQ(tc.find("\x1b[38;5;"), std::string::npos);
    // Colours are sent only when they change: far fewer sequences than cells.
    EXPECT_LT(Count(tc, "\x1b[38;2;"), 200u);
    const std::string x256 = viewer::frame(img, {320, 200, 256}, 80, 25, viewer::Depth::Xterm256);
    EXPECT_EQ(Count(x256, "\xE2\x96\x80"), 67u * 25);
    EXPECT_NE(x256.find("\x1b[38;5;231m"), std::string::npos);
    EXPECT_EQ(x256.find("\x1b[38;2;"), std::string::npos);
}

// A terminal of any size the kernel can report gets a frame of bounded size: the picture
// in an area at the terminal's centre, the rest cleared.
TEST(Viewer, FrameOnAHugeTerminalStaysBounded) {
    const auto img = TwoColours(320, 200, [](int, int y) { return y < 100; });
    struct Case {
        int cols, rows;
    };
    for (const Case c : {Case{40000, 30}, Case{30, 40000}, Case{65535, 65535}, Case{32767, 1}}) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        const std::string f =
            viewer::frame(img, {320, 200, 256}, c.cols, c.rows, viewer::Depth::TrueColour);
        EXPECT_LT(f.size(), 64u << 20);
        EXPECT_EQ(f.rfind("\x1b[0m\x1b[2J", 0), 0u);
        EXPECT_NE(f.find("\xE2\x96\x80"), std::string::npos);
    }
    // The area's first row starts at the terminal's centre.
    const std::string wide = viewer::frame(img, {320, 200, 256}, 40000, 30, viewer::Depth::None);
    EXPECT_NE(wide.find("\x1b[1;19489H"), std::string::npos);
}

}  // namespace
