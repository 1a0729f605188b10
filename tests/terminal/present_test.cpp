// What the terminal presenter decides without a terminal: colours, placement, pacing,
// and the text it leaves behind at exit.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "host/terminal/charset.hpp"
#include "host/terminal/present.hpp"
#include "machine/video.hpp"

namespace {

namespace pr = terminal::present;
using pr::Colours;

// Worked for colour 6, brown, AA5500: 170 is nearest 175 (level 3), 85 is nearest 95 (level 1) and
// 0 is level 0, so 16 + 36*3 + 6*1 + 0 = 130. Dark grey, 85 in each channel, lies closer to the
// ramp's 88 than to the cube's 95, hence 240.
TEST(Present, VgaPaletteOnXterm256) {
    // Nearest xterm-256 colours, worked out by hand from the cube levels
    // 0/95/135/175/215/255 and the grey ramp 8 + 10n.
    const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                              240, 63, 83, 87, 203, 207, 227, 231};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(pr::xterm256_for(n), expected[n]) << "VGA colour " << n;
}

TEST(Present, PcColoursOnAnsi) {
    // The PC keeps blue in bit 0 and red in bit 2, ANSI the other way round, so those two bits
    // swap: 1 becomes 4, 3 becomes 6, and 5 stays 5. Bit 3, brightness, keeps its place, so 9
    // becomes 12.
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(pr::ansi_for(n), expected[n]) << "PC colour " << n;
}

TEST(Present, ColoursFromTerminal) {
    struct Case {
        bool has;
        int colors;
        bool direct;
        Colours colours;
    };
    // Direct colour outranks the count, even a count of 8, but not the lack of colour altogether.
    // Two colours are too few to tell the base eight apart and count as monochrome.
    const Case cases[] = {
        {false, 0, false, Colours::Mono},
        {true, 8, false, Colours::Eight},
        {true, 16, false, Colours::Sixteen},
        {true, 256, false, Colours::Full},
        {true, 0x1000000, false, Colours::Full},
        {true, 2, false, Colours::Mono},
        // Direct colour where the terminal has colours at all.
        {true, 256, true, Colours::Direct},
        {true, 8, true, Colours::Direct},
        {false, 0, true, Colours::Mono},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pr::colours_for(c.has, c.colors, c.direct), c.colours)
            << c.colors << " " << c.direct;
}

// Every attribute shows its own colours: exactly where the terminal has 16 or more, as
// bold plus the base colour for bright foregrounds on 8, so that no two of the 128
// foreground/background pairs look alike.
TEST(Present, EveryAttributeShowsItsColours) {
    for (Colours d : {Colours::Sixteen, Colours::Full, Colours::Direct}) {
        // The expected number comes from the presenter's own mapping for the depth, so this loop
        // checks how an attribute is split into its parts, not the colour numbers.
        const auto colour = [&](int n) {
            return d == Colours::Direct ? pr::rgb_for(n)
                   : d == Colours::Full ? pr::xterm256_for(n)
                                        : pr::ansi_for(n);
        };
        // Attribute 0x9E splits into foreground 14, background 1 and blink from bit 7.
        for (int a = 0; a < 256; ++a) {
            const pr::Rendition r = pr::rendition_for(static_cast<std::uint8_t>(a), d);
            EXPECT_EQ(r.fg, colour(a & 15)) << a;
            EXPECT_EQ(r.bg, colour((a >> 4) & 7)) << a;
            EXPECT_EQ(r.blink, (a & 0x80) != 0) << a;
            // A bright foreground has a colour number of its own at these depths, so it must not
            // ask for bold as well.
            EXPECT_FALSE(r.bold || r.reverse || r.blank) << a;
        }
    }
    std::set<std::tuple<int, int, bool>> seen;
    // Stops at 128 because bit 7 is blink, which is no part of the colour pair.
    for (int a = 0; a < 128; ++a) {
        const pr::Rendition r = pr::rendition_for(static_cast<std::uint8_t>(a), Colours::Eight);
        // Bit 3 is dropped from the colour and comes back as bold: 0x1E gives ANSI 3 with bold on
        // ANSI 4.
        EXPECT_EQ(r.fg, pr::ansi_for(a & 7)) << a;
        EXPECT_EQ(r.bg, pr::ansi_for((a >> 4) & 7)) << a;
        EXPECT_EQ(r.bold, (a & 8) != 0) << a;
        EXPECT_FALSE(r.blank || r.reverse) << a;
        seen.insert({r.fg, r.bg, r.bold});
    }
    // 8 base foregrounds, bold or not, on 8 backgrounds make 128; a smaller set means two
    // attributes came out alike.
    EXPECT_EQ(seen.size(), 128u);
}

TEST(Present, MonochromeRenditions) {
    struct Case {
        int attr;
        bool bold, reverse, blank;
    };
    // A background other than black turns to reverse, and equal foreground and background to
    // blank, so 0x11 is both. 0x7F stays visible, since 15 on 7 are different colours.
    const Case cases[] = {
        {0x07, false, false, false}, {0x0F, true, false, false}, {0x70, false, true, false},
        {0x00, false, false, true},  {0x11, false, true, true},  {0x7F, true, true, false},
    };
    for (const Case& c : cases) {
        const pr::Rendition r = pr::rendition_for(static_cast<std::uint8_t>(c.attr), Colours::Mono);
        // -1 for both colours means that none is to be set.
        EXPECT_EQ(std::make_tuple(r.fg, r.bg, r.bold, r.reverse, r.blank),
                  std::make_tuple(-1, -1, c.bold, c.reverse, c.blank))
            << std::hex << c.attr;
    }
}

// The VGA draws its cursor in the glyph's colour: where that is the background it
// cannot be seen.
TEST(Present, CursorSeen) {
    // Blink is left out of the background: 0xF7 is 7 on 7 and hides the cursor. Brightness does
    // count in the foreground: 0x08 is 8 on 0 and shows it.
    const std::pair<int, bool> cases[] = {{0x07, true},  {0x77, false}, {0x70, true},
                                          {0x00, false}, {0xF7, false}, {0x08, true},
                                          {0x1F, true},  {0x11, false}};
    for (auto [attr, seen] : cases)
        EXPECT_EQ(pr::cursor_seen(static_cast<std::uint8_t>(attr)), seen) << std::hex << attr;
}

TEST(Present, Layout) {
    struct Case {
        int cols, rows;
        pr::Layout at;
    };
    // The spare room is halved and rounded down: 100x31 leaves 20 columns and 6 rows, so 10 and 3,
    // while the odd one of 81x26 goes to the right and the bottom. One column or row short is no
    // fit, with both offsets 0.
    const Case cases[] = {
        {80, 25, {true, 0, 0}}, {100, 31, {true, 10, 3}}, {81, 26, {true, 0, 0}},
        {83, 28, {true, 1, 1}}, {79, 25, {false, 0, 0}},  {80, 24, {false, 0, 0}},
        {0, 0, {false, 0, 0}},
    };
    for (const Case& c : cases) {
        const pr::Layout at = pr::layout_for(c.cols, c.rows);
        EXPECT_EQ(at.fits, c.at.fits) << c.cols << "x" << c.rows;
        EXPECT_EQ(at.left, c.at.left) << c.cols << "x" << c.rows;
        EXPECT_EQ(at.top, c.at.top) << c.cols << "x" << c.rows;
    }
}

TEST(Present, TooSmallMessage) {
    // Puts the wrapped lines back together, so that a size is found whichever line it landed on.
    const auto joined = [](const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines)
            s += l + " ";
        return s;
    };
    const auto msg = pr::too_small_message(60, 20);
    EXPECT_NE(joined(msg).find("80x25"), std::string::npos);
    EXPECT_NE(joined(msg).find("60x20"), std::string::npos);
    struct Size {
        int cols, rows;
    };
    // Narrow, short and one-cell terminals: the message must be cut to fit in both directions, yet
    // still leave something to show.
    for (Size sz : {Size{60, 20}, Size{12, 24}, Size{5, 2}, Size{1, 1}}) {
        const auto lines = pr::too_small_message(sz.cols, sz.rows);
        EXPECT_FALSE(lines.empty());
        EXPECT_LE(lines.size(), static_cast<std::size_t>(sz.rows));
        for (const auto& l : lines)
            EXPECT_LE(l.size(), static_cast<std::size_t>(sz.cols)) << l;
    }
    // With no cells at all, not even an empty line may come back.
    EXPECT_TRUE(pr::too_small_message(0, 0).empty());
}

// Steps of (changed, waiting, clock) and whether each presents.
TEST(Present, Pacing) {
    struct Step {
        bool changed, waiting;
        std::uint64_t now;
        bool due;
    };
    // The order matters, as each step builds on the pacer's state. 1016 is due 16 ms after the
    // frame at 1000. 1023 comes just 2 ms after the frame at 1021, but the unchanged step at 1022
    // ended the run of output.
    const Step steps[] = {
        {true, false, 1000, true},   // idle before: at once
        {true, false, 1001, false},  // continuous output: held back
        {true, false, 1010, false},
        {true, false, 1016, true},  // a frame every 16 ms
        {true, false, 1020, false},
        {true, true, 1021, true},     // the program waits: show what it drew
        {false, false, 1022, false},  // nothing new
        {true, false, 1023, true},    // idle again, so at once
    };
    pr::Pacer pacer;
    for (const Step& s : steps) {
        const bool due = pacer.due(s.changed, s.waiting, s.now);
        EXPECT_EQ(due, s.due) << "at " << s.now;
        // The pacer is told of a frame separately from being asked, so the interval runs from the
        // last one shown, not from the last question.
        if (due) pacer.presented(s.now);
    }
}

TEST(Present, ClosingText) {
    std::array<std::uint8_t, machine::kVideoBytes> mem{};
    // Fills a row, counted from 1, with blanks in attribute 0x07 and lays the text over it. A cell
    // is two bytes, character then attribute. The text must be no longer than a row, or it runs on
    // into the next.
    const auto put = [&](int row, const char* text) {
        for (int x = 0; x < machine::kColumns; ++x) {
            mem[((row - 1) * machine::kColumns + x) * 2] = ' ';
            mem[((row - 1) * machine::kColumns + x) * 2 + 1] = 0x07;
        }
        for (int x = 0; text[x] != '\0'; ++x)
            mem[((row - 1) * machine::kColumns + x) * 2] = static_cast<std::uint8_t>(text[x]);
    };
    for (int r = 1; r <= machine::kRows; ++r)
        put(r, "");
    put(1, "vantorix \xFA issue ten   ");
    put(3, "abcdef");
    // Row 3, column 8: past the end of "abcdef" with a blank between, so it would show up as
    // trailing space if it were kept.
    mem[(2 * machine::kColumns + 7) * 2] = 0;  // a NUL shows blank, and is trimmed as one

    struct Case {
        int x, y;
        std::string text;
    };
    // The text runs up to the cursor, counted from 1 and not included: at 5,3 the row gives
    // "abcd". In column 1 the cursor's own row adds nothing, while the empty row 2 above it still
    // gives its newline. Column 81 is just past an 80-column row and takes all of it.
    const Case cases[] = {
        {1, 1, ""},
        {1, 2, "vantorix · issue ten\n"},
        {1, 3, "vantorix · issue ten\n\n"},
        {5, 3, "vantorix · issue ten\n\nabcd\n"},
        {81, 3, "vantorix · issue ten\n\nabcdef\n"},
    };
    const terminal::Glyphs utf8 = terminal::utf8_glyphs();
    for (const Case& c : cases)
        EXPECT_EQ(pr::closing_text(mem.data(), c.x, c.y, utf8), c.text) << c.x << "," << c.y;
}

TEST(Present, AsciiFallback) {
    // Line-drawing characters become the nearest ASCII shape and letters lose their accent. NUL is
    // a blank, and 0x01, which has no likeness, becomes a question mark.
    const std::pair<std::uint8_t, char> cases[] = {
        {'A', 'A'},  {0xC9, '+'}, {0xB3, '|'}, {0xCD, '-'}, {0xDB, '#'},
        {0x82, 'e'}, {0xFA, '.'}, {0x00, ' '}, {0x01, '?'}, {0xAD, '!'},
    };
    // The cast makes a failure print the code as a number; a uint8_t would be streamed as a raw
    // character.
    for (auto [ch, want] : cases)
        EXPECT_EQ(pr::ascii_fallback(ch), want) << int(ch);
}

}  // namespace
