// What the painter sends: the bytes for a change, counted against what a plainer
// painter would send, on an xterm-256color description.
#include "host/terminal/painter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "host/terminal/charset.hpp"
#include "host/terminal/terminfo.hpp"

namespace {

using terminal::Cursor, terminal::CursorShape, terminal::Cells, terminal::Painter;
namespace pr = terminal::present;

constexpr int W = 80;

Cells blank_cells() {
    Cells f;
    f.fill({' ', 0x07});
    return f;
}
void write(Cells& f, int row, int col, std::string_view text, std::uint8_t attr = 0x07) {
    for (std::size_t i = 0; i < text.size(); ++i)
        f[static_cast<std::size_t>(row) * W + col + i] = {static_cast<std::uint8_t>(text[i]), attr};
}
// Every row different from every other: row y reads "row y" and a letter pattern.
Cells rows_cells() {
    Cells f = blank_cells();
    for (int y = 0; y < 25; ++y)
        write(f, y, 0,
              "row " + std::to_string(y) + " " + std::string(20, static_cast<char>('a' + y)));
    return f;
}

// An 80x25 xterm-256color with the painter past its first frame of `first`.
struct Xterm {
    Painter painter{terminal::builtin_xterm(), pr::Colours::Full, terminal::utf8_glyphs(), true};
    explicit Xterm(const Cells& first, Cursor cursor = {0, 0, CursorShape::Hidden}) {
        painter.set_size(25, 80);
        painter.paint(first, 0, 0, cursor);
    }
    std::string paint(const Cells& f, Cursor cursor = {0, 0, CursorShape::Hidden}) {
        return painter.paint(f, 0, 0, cursor);
    }
};

TEST(Painter, OneChangedCellIsOneMoveAndOneGlyph) {
    const Cells before = blank_cells();
    Xterm t(before);
    Cells after = before;
    write(after, 10, 40, "X");
    EXPECT_EQ(t.paint(after), "\x1b[11;41HX");
    EXPECT_EQ(t.paint(after), "");  // nothing changed since
}

// Short unchanged stretches between changes are sent again when that is cheaper than
// moving past them; long ones are moved over; a stretch in another colour needs pen
// changes and is moved over too.
TEST(Painter, UnchangedGapsBetweenChanges) {
    struct Case {
        const char* name;
        std::string_view before, after;
        std::uint8_t gap_attr;
        std::string bytes;
    };
    const Case cases[] = {
        {"gap of one", "a.b.c", "A.B.C", 0x07, "\x1b[6;11HA.B.C"},
        {"gap of four", "a....b", "A....B", 0x07, "\x1b[6;11HA....B"},
        {"gap of six", "a......b", "A......B", 0x07, "\x1b[6;11HA\x1b[6CB"},
        {"gap in another colour", "a.b", "A.B", 0x1E, "\x1b[6;11HA\x1b[CB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cells before = blank_cells(), after = blank_cells();
        write(before, 5, 10, c.before);
        write(after, 5, 10, c.after);
        for (std::size_t i = 1; i + 1 < c.before.size(); ++i)
            before[5 * W + 10 + i].attr = after[5 * W + 10 + i].attr = c.gap_attr;
        Xterm t(before);
        EXPECT_EQ(t.paint(after), c.bytes);
    }
}

// Where rows moved, the terminal moves them: a scroll region and line feeds (or reverse
// ones), then only the rows that came in are painted.
TEST(Painter, MovedRowsAreScrolled) {
    struct Case {
        const char* name;
        int top, bottom, by;  // rows [top, bottom] move up by `by` (down when negative)
        std::string scroll;   // the region, the move there and the scroll
    };
    const Case cases[] = {
        {"up one", 5, 20, 1, "\x1b[6;21r\x1b[21;1H\n"},
        {"up three", 5, 20, 3, "\x1b[6;21r\x1b[21;1H\x1b[3S"},
        {"down two", 2, 15, -2, "\x1b[3;16r\x1b[3;1H\x1b[2T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Cells before = rows_cells();
        Xterm t(before);
        Cells after = before;
        const int n = c.by > 0 ? c.by : -c.by;
        for (int y = c.top; y <= c.bottom; ++y) {
            const int from = y + c.by;
            if (from >= c.top && from <= c.bottom)
                std::copy_n(before.begin() + from * W, W, after.begin() + y * W);
            else
                write(after, y, 0, std::string(W, ' ')), write(after, y, 0, "new");
        }
        const std::string bytes = t.paint(after);
        EXPECT_EQ(bytes.substr(0, c.scroll.size()), c.scroll);
        // Beyond the scroll: "new" and an erase for each row brought in, with its move.
        EXPECT_LE(bytes.size(), c.scroll.size() + static_cast<std::size_t>(n) * 16) << bytes;
        // And the painter's copy is right: the next frame the same sends nothing.
        EXPECT_EQ(t.paint(after), "");
    }
}

// The cursor takes the shortest way the terminal has.
TEST(Painter, CursorMoves) {
    struct Case {
        int row, col;        // from
        int to_row, to_col;  // to
        std::string bytes;
    };
    const Case cases[] = {
        {5, 10, 5, 11, "\x1b[C"},    {5, 10, 5, 9, "\b"},
        {5, 10, 5, 0, "\r"},         {5, 10, 5, 30, "\x1b[20C"},
        {5, 10, 5, 2, "\x1b[8D"},    {5, 10, 9, 10, "\x1b[10d"},
        {5, 10, 9, 0, "\r\x1b[10d"}, {5, 10, 20, 60, "\x1b[21;61H"},
        {5, 10, 5, 10, ""},
    };
    const Cells f = blank_cells();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.to_row) + "," + std::to_string(c.to_col));
        Xterm t(f, {c.row, c.col, CursorShape::Normal});
        EXPECT_EQ(t.paint(f, {c.to_row, c.to_col, CursorShape::Normal}), c.bytes);
    }
}

// The terminal's cursor is hidden where the VGA's could not be seen (its cell's glyph
// colour is its background), and takes the VGA's style where the terminal can set it:
// a blinking underline, a blinking block for the solid cursor.
TEST(Painter, CursorAsTheVgaShowsIt) {
    struct Case {
        const char* name;
        std::uint8_t attr;  // of the cell under the cursor
        CursorShape from, shape;
        std::string bytes;
    };
    const Case cases[] = {
        {"normal", 0x07, CursorShape::Hidden, CursorShape::Normal,
         "\x1b[?12l\x1b[?25h\x1b[3 q\x1b[6;11H"},
        {"solid", 0x07, CursorShape::Hidden, CursorShape::Solid, "\x1b[?12;25h\x1b[1 q\x1b[6;11H"},
        {"grey on grey", 0x77, CursorShape::Normal, CursorShape::Normal, "\x1b[?25l"},
        {"black on black", 0x00, CursorShape::Solid, CursorShape::Solid, "\x1b[?25l"},
        {"hidden", 0x07, CursorShape::Normal, CursorShape::Hidden, "\x1b[?25l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cells f = blank_cells();
        f[5 * W + 10].attr = c.attr;
        Xterm t(f, {0, 0, c.from});
        EXPECT_EQ(t.paint(f, {5, 10, c.shape}), c.bytes);
    }
}

// Each terminal's quirks through the whole painter, a frame painted and then another:
// the corner and the scroll region's last column where the terminal wraps at once,
// the cursor after the last column, blink and reverse turned off, erases by what the
// terminal erases in, the erase's threshold.
TEST(Painter, QuirksByTerminal) {
    const auto from_terminfo = [](const char* name) {
        return terminal::describe_terminal(name).caps;
    };
    terminal::Capabilities no_bce = terminal::builtin_xterm();
    no_bce.bce = false;
    struct Case {
        const char* what;
        terminal::Capabilities caps;
        pr::Colours colours;
        std::function<void(Cells&)> before, after;
        std::string bytes;
        Cursor cursor = {0, 0, CursorShape::Hidden};
    };
    const auto text = [](int row, int col, std::string_view s, std::uint8_t attr = 0x07) {
        return [=](Cells& f) { write(f, row, col, s, attr); };
    };
    const auto none = [](Cells&) {};
    const auto moved = [](Cells& f) {  // rows 5-20 up by one, the last reaching column 80
        const Cells was = f;
        std::copy_n(was.begin() + 6 * W, 15 * W, f.begin() + 5 * W);
        write(f, 20, 0, std::string(W, ' ')), write(f, 20, 76, "tail");
    };
    const Case cases[] = {
        {"ansi: the corner", from_terminfo("ansi"), pr::Colours::Eight, none, text(24, 79, "Z"),
         "\x1b[DZ\x1b[D\x1b[1@ "},
        {"built-in ANSI: the corner", terminal::builtin_ansi(), pr::Colours::Eight, none,
         text(24, 78, "YZ"), "\bY\bZ\b\x1b[1@Y"},
        {"built-in ANSI: the region's last column", terminal::builtin_ansi(), pr::Colours::Eight,
         [](Cells& f) { f = rows_cells(); }, moved,
         "\x1b[6;21r\x1b[21;1H\n" + std::string(76, ' ') + "tai\bl\b\x1b[1@i"},
        {"xterm-256color: the cursor after the last column",
         terminal::builtin_xterm(),
         pr::Colours::Full,
         none,
         text(3, 79, "Z"),
         "\x1b[4;80HZ\x1b[?12l\x1b[?25h\x1b[3 q\x1b[4;79H",
         {3, 78, CursorShape::Normal}},
        {"vt220: blink off", from_terminfo("vt220"), pr::Colours::Mono, none,
         [](Cells& f) { write(f, 5, 10, "B", 0x87), write(f, 5, 11, "N"); },
         "\x1b[6;11H\x1b[5mB\x1b[m\x1b(BN"},
        {"vt220: an erase after a reverse pen", from_terminfo("vt220"), pr::Colours::Mono,
         text(5, 10, "words"),
         [](Cells& f) { write(f, 5, 9, "R     ", 0x70), write(f, 5, 10, "     "); },
         "\x1b[6;10H\x1b[7mR\x1b[m\x1b(B\x1b[K"},
        {"xterm without bce: coloured blanks", no_bce, pr::Colours::Full, text(5, 74, "words!"),
         [](Cells& f) { write(f, 5, 74, "      ", 0x17); }, "\x1b[6;75H\x1b[48;5;19m      "},
        {"xterm of 8 colours: coloured blanks", terminal::builtin_xterm(), pr::Colours::Eight,
         text(5, 74, "words!"), [](Cells& f) { write(f, 5, 74, "      ", 0x17); },
         "\x1b[6;75H\x1b[44m\x1b[K"},
        {"xterm-256color: one blank among blanks", terminal::builtin_xterm(), pr::Colours::Full,
         text(5, 10, "x"), text(5, 10, " "), "\x1b[6;11H "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cells before = blank_cells(), after;
        c.before(before);
        after = before;
        c.after(after);
        Painter painter{c.caps, c.colours, terminal::utf8_glyphs(), true};
        painter.set_size(25, 80);
        painter.paint(before, 0, 0, {24, 79, CursorShape::Hidden});
        EXPECT_EQ(painter.paint(after, 0, 0, c.cursor), c.bytes);
    }
}

}  // namespace
