// How the emitter spells operations for each kind of terminal: the bytes for the same
// operations on xterm-256color, ansi (wraps at once, 8 colours, no back-colour erase),
// the built-in ANSI description, vt220 (no colours), and xterm variants without
// back-colour erase or with 8 colours.
#include "host/terminal/emit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/terminal/charset.hpp"
#include "host/terminal/terminfo.hpp"

namespace {

using terminal::Capabilities, terminal::Cells, terminal::Emitter, terminal::Plan;
using terminal::Put, terminal::Erase, terminal::Scroll, terminal::Place, terminal::CursorShape;
namespace pr = terminal::present;

constexpr int W = 80;

struct Term {
    const char* name;
    Capabilities caps;
    pr::Colours colours;
};

Capabilities from_terminfo(const char* name) {
    const auto d = terminal::describe_terminal(name);
    EXPECT_TRUE(d.error.empty() && d.note.empty()) << name << ": " << d.error << d.note;
    return d.caps;
}

Term xterm() { return {"xterm-256color", terminal::builtin_xterm(), pr::Colours::Full}; }
Term ansi() { return {"ansi", from_terminfo("ansi"), pr::Colours::Eight}; }
Term builtin_ansi() { return {"built-in ANSI", terminal::builtin_ansi(), pr::Colours::Eight}; }
Term vt220() { return {"vt220", from_terminfo("vt220"), pr::Colours::Mono}; }
Term no_bce() {
    Term t = xterm();
    t.name = "xterm without bce", t.caps.bce = false;
    return t;
}
Term eight() {
    Term t = xterm();
    t.name = "xterm of 8 colours", t.colours = pr::Colours::Eight;
    return t;
}
// Terminals that wrap at once with autowrap that can be turned off, or no way at all
// to write the corner; one without colours.
Term ansi_nowrap() {
    Term t = builtin_ansi();
    t.name = "ANSI with rmam only", t.caps.rmam = "\x1b[?7l";
    t.caps.smir = t.caps.rmir = t.caps.ich = "";
    return t;
}
Term ansi_bare() {
    Term t = builtin_ansi();
    t.name = "ANSI without insert", t.caps.smir = t.caps.rmir = t.caps.ich = "";
    return t;
}
Term ansi_insert_mode() {
    Term t = builtin_ansi();
    t.name = "ANSI with insert mode only", t.caps.ich = "";
    return t;
}
Term no_am() {
    Term t = builtin_ansi();
    t.name = "ANSI without autowrap", t.caps.am = false;
    return t;
}
Term xterm_mono() {
    Term t = xterm();
    t.name = "xterm without colours", t.colours = pr::Colours::Mono;
    return t;
}
Term ansi_mono() {
    Term t = builtin_ansi();
    t.name = "ANSI monochrome", t.colours = pr::Colours::Mono;
    return t;
}

// A frame of blanks in grey on black, with `text` written at (row, col) in `attr`.
struct Frame {
    Cells cells;
    Frame() { cells.fill({' ', 0x07}); }
    Frame& at(int row, int col, std::string_view text, std::uint8_t attr = 0x07) {
        for (std::size_t i = 0; i < text.size(); ++i)
            cells[static_cast<std::size_t>(row) * W + col + i] = {
                static_cast<std::uint8_t>(text[i]), attr};
        return *this;
    }
    Frame& fill(int row, int col, int count, std::uint8_t attr) {
        for (int i = 0; i < count; ++i)
            cells[static_cast<std::size_t>(row) * W + col + i] = {' ', attr};
        return *this;
    }
};

// An emitter on an 80x25 terminal (or `cols` wide) just after a clear, its pen set for
// `pen` by a first cell written at the top left: the cursor is at row 0, column 1.
struct Primed {
    Emitter e;
    Primed(const Term& t, std::uint8_t pen, int cols = 80)
        : e(t.caps, t.colours, terminal::utf8_glyphs(), true) {
        e.set_size(25, cols);
        e.clear();
        Frame first;
        first.at(0, 0, " ", pen);
        e.emit({Put{0, 0, 1}}, first.cells, 0, 0);
        e.take();
    }
    std::string emit(const Plan& plan, const Frame& f, int left = 0) {
        e.emit(plan, f.cells, 0, left);
        return e.take();
    }
};

struct Case {
    const char* what;
    Term term;
    std::uint8_t pen;  // the pen before the operations
    Frame frame;
    Plan plan;
    std::string bytes;
    int cols = 80, left = 0;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on " + c.term.name);
        Primed p(c.term, c.pen, c.cols);
        EXPECT_EQ(p.emit(c.plan, c.frame, c.left), c.bytes);
    }
}

// The screen's bottom-right cell is written on every terminal: straight away where
// writing the last column waits to wrap; where it wraps (and scrolls) at once, with
// autowrap off for it, or written one column to the left and the cell before it
// inserted; and not at all where the terminal has none of these. The bottom row of a
// scroll region scrolls the same way.
TEST(Emitter, LastColumnThatWrapsAtOnce) {
    const Frame f = Frame().at(24, 78, "YZ").at(20, 78, "yz");
    check({
        {"corner", xterm(), 0x07, f, {Put{24, 79, 1}}, "\x1b[25;80HZ"},
        {"corner", vt220(), 0x07, f, {Put{24, 79, 1}}, "\x1b[25;80HZ"},
        {"corner", ansi(), 0x07, f, {Put{24, 79, 1}}, "\x1b[25;79HZ\x1b[D\x1b[1@Y"},
        {"corner", builtin_ansi(), 0x07, f, {Put{24, 79, 1}}, "\x1b[25;79HZ\b\x1b[1@Y"},
        {"corner and the cell before",
         ansi(),
         0x07,
         f,
         {Put{24, 78, 2}},
         "\x1b[25;79HY\x1b[DZ\x1b[D\x1b[1@Y"},
        {"corner", ansi_nowrap(), 0x07, f, {Put{24, 79, 1}}, "\x1b[25;80H\x1b[?7lZ\x1b[?7h"},
        {"corner", ansi_insert_mode(), 0x07, f, {Put{24, 79, 1}}, "\x1b[25;79HZ\b\x1b[4hY\x1b[4l"},
        {"corner", no_am(), 0x07, f, {Put{24, 79, 1}}, "\x1b[25;80HZ"},
        {"corner", ansi_bare(), 0x07, f, {Put{24, 79, 1}}, ""},
        {"corner in another colour",
         ansi(),
         0x07,
         Frame().at(24, 78, "Y").at(24, 79, "Z", 0x1E),
         {Put{24, 79, 1}},
         "\x1b[25;79H\x1b[1m\x1b[33m\x1b[44mZ\x1b[D\x1b[0;10m\x1b[37m\x1b[40m\x1b[1@Y"},
        {"region's bottom row",
         builtin_ansi(),
         0x07,
         f,
         {Scroll{5, 20, 1}, Put{20, 79, 1}},
         "\x1b[6;21r\x1b[21;1H\n\x1b[78Cz\b\x1b[1@y"},
        {"row above the region's bottom",
         builtin_ansi(),
         0x07,
         f,
         {Scroll{5, 21, 1}, Put{20, 79, 1}},
         "\x1b[6;22r\x1b[22;1H\n\x1b[21;80Hz"},
    });
    Primed bare(ansi_bare(), 0x07);
    bare.emit({Put{24, 78, 2}}, f);
    EXPECT_EQ(bare.e.skipped(), (std::vector<std::pair<int, int>>{{24, 79}}));
}

// After a write in the last column the cursor is not where a relative move would take
// it from: it waits in that column to wrap, or has wrapped to the next row. The next
// move is absolute.
TEST(Emitter, CursorAfterTheLastColumn) {
    const Frame f = Frame().at(3, 77, "XYZ").at(6, 79, "W");
    check({
        {"back along the row",
         xterm(),
         0x07,
         f,
         {Put{3, 79, 1}, Put{3, 77, 1}},
         "\x1b[4;80HZ\x1b[4;78HX"},
        {"down the column",
         xterm(),
         0x07,
         f,
         {Put{3, 79, 1}, Put{6, 79, 1}},
         "\x1b[4;80HZ\x1b[7;80HW"},
        {"back along the row",
         ansi(),
         0x07,
         f,
         {Put{3, 79, 1}, Put{3, 77, 1}},
         "\x1b[4;80HZ\x1b[4;78HX"},
        {"to the next row's start",
         ansi(),
         0x07,
         f,
         {Put{3, 79, 1}, Put{4, 0, 1}},
         "\x1b[4;80HZ\x1b[5;1H "},
        {"the cursor placed",
         vt220(),
         0x07,
         f,
         {Put{3, 79, 1}, Place{3, 78, CursorShape::Normal}},
         "\x1b[4;80HZ\x1b[?25h\x1b[4;79H"},
    });
}

// A pen that drops blink, bold or reverse is reset first: no terminal can turn one of
// them off alone here, and `\e[5mBN` must not leave N blinking.
TEST(Emitter, VideoAttributesTurnedOff) {
    const Frame f = Frame().at(5, 10, "B", 0x87).at(5, 11, "N").at(6, 10, "R", 0x70).at(6, 11, "n");
    check({
        {"blink",
         xterm(),
         0x07,
         f,
         {Put{5, 10, 2}},
         "\x1b[6;11H\x1b[5mB\x1b(B\x1b[m\x1b[38;5;248m\x1b[48;5;16mN"},
        {"blink", vt220(), 0x07, f, {Put{5, 10, 2}}, "\x1b[6;11H\x1b[5mB\x1b[m\x1b(BN"},
        {"blink",
         ansi(),
         0x07,
         f,
         {Put{5, 10, 2}},
         "\x1b[6;11H\x1b[5mB\x1b[0;10m\x1b[37m\x1b[40mN"},
        {"reverse", vt220(), 0x07, f, {Put{6, 10, 2}}, "\x1b[7;11H\x1b[7mR\x1b[m\x1b(Bn"},
        {"bold",
         eight(),
         0x07,
         Frame().at(5, 10, "B", 0x0F).at(5, 11, "N"),
         {Put{5, 10, 2}},
         "\x1b[6;11H\x1b[1mB\x1b(B\x1b[m\x1b[37m\x1b[40mN"},
    });
}

// An erase to the end of the row stands in for blanks only where the terminal erases
// in their colours (in the pen's background with bce; in its own without, which only
// blanks in the terminal's own colours and no reverse video have) and where it is
// shorter than the blanks; only where the screen reaches the terminal's right edge.
TEST(Emitter, EraseToTheEndOfTheRow) {
    const Frame grey = Frame().fill(5, 10, 70, 0x07);
    const Frame blue = Frame().fill(5, 10, 70, 0x17);
    const Frame lit = Frame().fill(5, 10, 70, 0x70);
    const std::string spaces60(60, ' ');
    check({
        {"coloured blanks",
         xterm(),
         0x07,
         blue,
         {Erase{5, 10, 60}},
         "\x1b[6;11H\x1b[48;5;19m\x1b[K"},
        {"coloured blanks", eight(), 0x07, blue, {Erase{5, 10, 60}}, "\x1b[6;11H\x1b[44m\x1b[K"},
        {"coloured blanks",
         no_bce(),
         0x07,
         blue,
         {Erase{5, 10, 60}},
         "\x1b[6;11H\x1b[48;5;19m" + spaces60},
        {"blanks in the pen's colours",
         ansi(),
         0x07,
         grey,
         {Erase{5, 10, 60}},
         "\x1b[6;11H" + spaces60},
        {"plain blanks", vt220(), 0x07, grey, {Erase{5, 10, 60}}, "\x1b[6;11H\x1b[K"},
        {"plain blanks under a reverse pen",
         vt220(),
         0x70,
         grey,
         {Erase{5, 10, 60}},
         "\x1b[6;11H\x1b[m\x1b(B\x1b[K"},
        {"lit blanks", vt220(), 0x07, lit, {Erase{5, 10, 60}}, "\x1b[6;11H\x1b[7m" + spaces60},
        {"lit blanks", xterm_mono(), 0x07, lit, {Erase{5, 10, 60}}, "\x1b[6;11H\x1b[7m" + spaces60},
        // The erase is 3 bytes: 3 blanks are sent as they are, 4 erased.
        {"three blanks", xterm(), 0x07, grey, {Erase{5, 10, 3}}, "\x1b[6;11H   "},
        {"four blanks", xterm(), 0x07, grey, {Erase{5, 10, 4}}, "\x1b[6;11H\x1b[K"},
        {"three blanks to the corner",
         ansi_mono(),
         0x07,
         grey,
         {Erase{24, 77, 3}},
         "\x1b[25;78H\x1b[K"},
        {"blanks short of the terminal's edge",
         xterm(),
         0x07,
         grey,
         {Erase{5, 10, 60}},
         "\x1b[6;21H" + spaces60,
         100,
         10},
    });
}

// Between changes on a row, unchanged cells in the pen as it is are sent again where
// that is no longer than the move past them.
TEST(Emitter, GapsBetweenChanges) {
    const Frame f = Frame().at(5, 10, "a....b.....c").at(6, 10, "a", 0x1E).at(6, 11, "..b");
    check({
        {"four cells and a four-byte move",
         xterm(),
         0x07,
         f,
         {Put{5, 10, 1}, Put{5, 15, 1}},
         "\x1b[6;11Ha....b"},
        {"five cells and a four-byte move",
         xterm(),
         0x07,
         f,
         {Put{5, 15, 1}, Put{5, 21, 1}},
         "\x1b[6;16Hb\x1b[5Cc"},
        {"five cells and an eight-byte move",
         ansi_bare(),
         0x07,
         f,
         {Put{5, 15, 1}, Put{5, 21, 1}},
         "\x1b[6;16Hb\x1b[5Cc"},
        {"cells in another pen",
         xterm(),
         0x07,
         f,
         {Put{6, 10, 1}, Put{6, 13, 1}},
         "\x1b[7;11H\x1b[38;5;227m\x1b[48;5;19ma\x1b[2C\x1b[38;5;248m\x1b[48;5;16mb"},
    });
}

// Rows move by a scroll region and line feeds or reverse ones; where the screen has
// margins beside it on a terminal that erases in the pen's colour, the pen is reset
// first so that the margins brought in stay in the terminal's own colours.
TEST(Emitter, Scrolls) {
    const Frame f;
    check({
        {"up one", xterm(), 0x07, f, {Scroll{5, 20, 1}}, "\x1b[6;21r\x1b[21;1H\n"},
        {"down two", xterm(), 0x07, f, {Scroll{2, 15, -2}}, "\x1b[3;16r\x1b[3;1H\x1b[2T"},
        {"up two",
         vt220(),
         0x07,
         f,
         {Scroll{0, 24, 2}},
         "\x1b[1;25r\x1b[25;1H\x1b"
         "D\x1b"
         "D"},
        // The line feed also returns the carriage here: the next move is from column 1.
        {"up one twice in the region as set",
         xterm(),
         0x07,
         Frame().at(20, 10, "ab"),
         {Scroll{5, 20, 1}, Put{20, 10, 1}, Scroll{5, 20, 1}, Put{20, 11, 1}},
         "\x1b[6;21r\x1b[21;1H\n\x1b[10Ca\n\x1b[11Cb"},
        {"up one with margins",
         xterm(),
         0x1E,
         f,
         {Scroll{5, 20, 1}},
         "\x1b(B\x1b[m\x1b[6;21r\x1b[21;11H\n",
         100,
         10},
        {"up one with margins",
         no_bce(),
         0x1E,
         f,
         {Scroll{5, 20, 1}},
         "\x1b[6;21r\x1b[21;11H\n",
         100,
         10},
    });
}

}  // namespace
