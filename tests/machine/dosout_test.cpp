// DOS standard output: the text stream, the whole-screen console driver and its ANSI
// sequences, each case pushing bytes and reading back cells, cursor and colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/conio.hpp"
#include "machine/dosout.hpp"
#include "machine/keyboard.hpp"
#include "machine/video.hpp"
#include "support/test_host.hpp"

namespace {

using testing_host::attr_at;
using testing_host::row_text;
using testing_host::TestHost;

// Pushes bytes through DOS standard output and checks the cells, cursor and attributes they leave.
// Most tests are tables handed to run, which resets the machine and the output driver, paints the
// screen with dots, writes the bytes and compares, so a dot still standing means a cell was not
// written. The driver keeps state between writes (colours, saved cursor, wrap mode, a half-read
// sequence), and the remaining tests write several times without a reset to check that state, the
// cursor shared with the console, and what a driver reset clears.
void out(const std::string& bytes) { machine::dos::write(bytes.data(), bytes.size()); }

void dot_screen() { machine::fill_cells(1, 1, 80, 25, {'.', 0x07}); }

int cursor_x() { return machine::state().cursor_x; }
int cursor_y() { return machine::state().cursor_y; }

// Tests that do not go through run start from the state of a newly built fixture.
class DosOut : public ::testing::Test {
protected:
    TestHost host;
};

// Positions are 1-based screen columns and rows, x first, while the escape sequences in the tables
// give the row first.
struct CellExpect {
    int x, y;
    char ch;
    int attr;  // -1: not checked
};

// Each case starts from a screen of dots with the cursor top-left.
struct Case {
    // Shown by SCOPED_TRACE with each failed check, so it has to identify the case on its own.
    const char* name;
    std::string bytes;
    int cursor_x, cursor_y;
    std::vector<CellExpect> cells;
};

// Independent of earlier cases, because both resets come before the bytes are written.
void run(const Case& c) {
    machine::reset();
    // The driver's colours, wrap mode, saved cursor and parser state have their own reset. A case
    // that leaves wrapping off or a sequence unfinished would otherwise change the next one.
    machine::dos::reset();
    dot_screen();
    out(c.bytes);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cursor_x(), c.cursor_x);
    EXPECT_EQ(cursor_y(), c.cursor_y);
    for (const CellExpect& e : c.cells) {
        const machine::Cell cell = machine::cell_at(e.x, e.y);
        // The cast puts both sides in the same type, so glyph bytes of 0x80 and above would
        // compare equal whether char is signed or not.
        EXPECT_EQ(static_cast<char>(cell.ch), e.ch) << "cell " << e.x << "," << e.y;
        if (e.attr >= 0) {
            EXPECT_EQ(cell.attr, e.attr) << "cell " << e.x << "," << e.y;
        }
    }
}

// Unlike cprintf, this stream takes a line feed as a move to column 1 of the next row, and expands
// tabs instead of drawing them as glyphs.
TEST_F(DosOut, TextStream) {
    const std::string row(80, 'r');
    // Tab stops are at columns 9, 17 and so on. After "abc" the cursor is at column 4, so the tab
    // blanks 4-8 and X lands at 9; after eight letters it already stands on stop 9 and goes on to
    // 17. From column 79 the blanks fill 79 and 80, and X starts the next row.
    const Case cases[] = {
        {"line feed is carriage return and line feed",
         "ab\ncd",
         3,
         2,
         {{1, 2, 'c', 7}, {3, 1, '.', 7}}},
        {"carriage return", "abc\rX", 2, 1, {{1, 1, 'X', 7}, {2, 1, 'b', 7}}},
        {"backspace moves back only", "ab\b\b\bX", 2, 1, {{1, 1, 'X', 7}, {2, 1, 'b', 7}}},
        {"tab to column 9 writes blanks",
         "\tX",
         10,
         1,
         {{1, 1, ' ', 7}, {8, 1, ' ', 7}, {9, 1, 'X', 7}}},
        {"tab from inside a stop", "abc\tX", 10, 1, {{4, 1, ' ', 7}, {9, 1, 'X', 7}}},
        {"tab on a stop goes to the next", "abcdefgh\tX", 18, 1, {{9, 1, ' ', 7}, {17, 1, 'X', 7}}},
        {"tab near the right edge ends on the next row",
         "\033[1;79H\tX",
         2,
         2,
         {{79, 1, ' ', 7}, {80, 1, ' ', 7}, {1, 2, 'X', 7}}},
        {"wrap at column 80", row + "X", 2, 2, {{80, 1, 'r', 7}, {1, 2, 'X', 7}}},
        {"other controls are glyphs",
         std::string("\x01\x0C\x1A\0", 4),
         5,
         1,
         {{1, 1, '\x01', 7}, {2, 1, '\x0C', 7}, {3, 1, '\x1A', 7}, {4, 1, '\0', 7}}},
        {"line feed on the last row scrolls the whole screen",
         "top\033[25;1HA\nB",
         2,
         25,
         {{1, 1, '.', 7}, {1, 23, '.', 7}, {1, 24, 'A', 7}, {1, 25, 'B', 7}, {2, 25, ' ', 7}}},
        {"the bottom-right cell scrolls at once",
         "top\033[25;80HZ",
         1,
         25,
         {{1, 1, '.', 7}, {80, 24, 'Z', 7}, {1, 25, ' ', 7}, {80, 25, ' ', 7}}},
        {"scrolled-in row takes the driver's colours",
         "\033[44m\033[25;1H\n",
         1,
         25,
         {{1, 25, ' ', 0x17}, {80, 25, ' ', 0x17}, {1, 24, '.', 7}}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST_F(DosOut, BellsAreCounted) {
    // The second bell comes inside an unfinished sequence: it rings at once and the sequence
    // carries on. The final A completes a cursor-up and is not printed.
    out("a\a\033[1\aA");
    EXPECT_EQ(machine::bell_count(), 2u);
}

TEST_F(DosOut, PrintfPutsPutc) {
    // The result counts the line feed too: four characters of "n=42" and the newline.
    EXPECT_EQ(machine::dos::printf("%s=%d\n", "n", 42), 5);
    // putc gives the byte back as an unsigned value, so 0xFA is not mistaken for a negative error
    // result.
    EXPECT_EQ(machine::dos::putc('\xFA'), 0xFA);
    EXPECT_GE(machine::dos::puts("end"), 0);
    EXPECT_EQ(row_text(1, 1, 5), "n=42 ");
    EXPECT_EQ(row_text(2, 1, 5), "\xFA"
                                 "end ");
    // puts adds a line feed of its own, which moves the cursor from row 2 to the start of row 3.
    EXPECT_EQ(cursor_x(), 1);
    EXPECT_EQ(cursor_y(), 3);
    const std::string big(3000, 'w');
    EXPECT_EQ(machine::dos::printf("%s", big.c_str()), 3000);
    EXPECT_EQ(row_text(25, 1, 40), std::string(40, 'w'));  // 3000 = 37.5 rows: screen scrolled
}

// The driver shares the console's cursor but not its window or colours.
TEST_F(DosOut, SharesTheCursorIgnoresWindowAndColours) {
    dot_screen();
    // Homes the shared cursor to (10, 5), which is where the driver's output then begins.
    window(10, 5, 20, 8);
    textcolor(14);
    textbackground(1);
    out("AB\n" + std::string(30, 'c'));
    EXPECT_EQ(row_text(5, 9, 12), ".AB.");
    EXPECT_EQ(attr_at(10, 5), 0x07);
    // The line feed went to column 1 of the screen and not to the window's column 10, and the 30
    // letters ran past its right edge at column 20.
    EXPECT_EQ(row_text(6, 1, 31), std::string(30, 'c') + ".");  // past the window's edge
    EXPECT_EQ(cursor_x(), 31);
    EXPECT_EQ(cursor_y(), 6);
    // cprintf goes on at the same cursor in its own colours.
    cprintf("k");
    // Column 31 lies outside the window, but cprintf writes at the shared cursor wherever the
    // driver left it. 0x1E is colour 14 on background 1.
    EXPECT_EQ(machine::cell_at(31, 6), (machine::Cell{'k', 0x1E}));
    // Scrolling moves the whole screen, not the window.
    out("\033[25;1H\n");
    EXPECT_EQ(row_text(4, 1, 3), "...");
    // Former row 5, moved up by one together with the columns outside the window.
    EXPECT_EQ(row_text(4, 9, 12), ".AB.");
    EXPECT_EQ(row_text(5, 1, 32), std::string(30, 'c') + "k.");
}

TEST_F(DosOut, CursorSequences) {
    // Row comes before column, so "\033[5;10H" expects x 10 and y 5. An omitted or zero parameter
    // counts as 1, and moves stop at the screen's edges without wrapping or scrolling. Restoring
    // with nothing saved goes to (1, 1).
    const Case cases[] = {
        {"position", "\033[5;10H", 10, 5, {}},
        {"position with f", "\033[5;10f", 10, 5, {}},
        {"home", "\033[5;5H\033[H", 1, 1, {}},
        {"row omitted", "\033[;7H", 7, 1, {}},
        {"column omitted", "\033[7H", 1, 7, {}},
        {"zeros count as one", "\033[0;0H", 1, 1, {}},
        {"clamped to the screen", "\033[99;999H", 80, 25, {}},
        {"up", "\033[10;10H\033[3A", 10, 7, {}},
        {"up by default one", "\033[10;10H\033[A", 10, 9, {}},
        {"up by zero is one", "\033[10;10H\033[0A", 10, 9, {}},
        {"up stops at row 1", "\033[10;10H\033[99999999999A", 10, 1, {}},
        {"down stops at row 25", "\033[10;10H\033[99B", 10, 25, {}},
        {"forward", "\033[10;10H\033[5C", 15, 10, {}},
        {"forward stops at column 80", "\033[10;10H\033[500C", 80, 10, {}},
        {"back stops at column 1", "\033[10;10H\033[99D", 1, 10, {}},
        {"save and restore", "\033[3;4H\033[s\033[10;10H\033[u", 4, 3, {}},
        {"restore without save", "\033[10;10H\033[u", 1, 1, {}},
        {"moves write nothing",
         "\033[2;2H\033[A\033[B\033[C\033[D",
         2,
         2,
         {{1, 1, '.', 7}, {2, 2, '.', 7}}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST_F(DosOut, EraseSequences) {
    // The cursor's own cell is erased in both directions: J and K start with it, 1J and 1K end
    // with it. Only 2J moves the cursor. The neighbours just outside each range are checked for
    // dots.
    const Case cases[] = {
        {"2J clears in the driver's colours and homes",
         "\033[44m\033[5;5H\033[2J",
         1,
         1,
         {{1, 1, ' ', 0x17}, {80, 25, ' ', 0x17}, {5, 5, ' ', 0x17}}},
        {"J erases from the cursor to the end",
         "\033[2;5H\033[J",
         5,
         2,
         {{4, 2, '.', 7}, {5, 2, ' ', 7}, {1, 3, ' ', 7}, {80, 25, ' ', 7}, {80, 1, '.', 7}}},
        {"1J erases from the start to the cursor",
         "\033[2;5H\033[1J",
         5,
         2,
         {{1, 1, ' ', 7}, {80, 1, ' ', 7}, {5, 2, ' ', 7}, {6, 2, '.', 7}, {1, 3, '.', 7}}},
        {"K erases to the end of the line",
         "\033[2;5H\033[K",
         5,
         2,
         {{4, 2, '.', 7}, {5, 2, ' ', 7}, {80, 2, ' ', 7}, {1, 3, '.', 7}, {80, 1, '.', 7}}},
        {"1K erases to the cursor",
         "\033[2;5H\033[1K",
         5,
         2,
         {{1, 2, ' ', 7}, {5, 2, ' ', 7}, {6, 2, '.', 7}}},
        {"2K erases the line",
         "\033[2;5H\033[2K",
         5,
         2,
         {{1, 2, ' ', 7}, {80, 2, ' ', 7}, {1, 1, '.', 7}, {1, 3, '.', 7}}},
        {"unknown erase modes do nothing",
         "\033[2;5H\033[3J\033[9K",
         5,
         2,
         {{1, 1, '.', 7}, {5, 2, '.', 7}}},
    };
    for (const Case& c : cases)
        run(c);
}

// The attribute starts as 0x07, colour 7 on background 0, and parameters within one sequence apply
// from left to right.
TEST_F(DosOut, SelectGraphicRendition) {
    struct Sgr {
        std::string params;
        int attr;
    };
    // Colour numbers swap red and blue on the way to the adapter, so bits 0 and 2 trade places: 33
    // is 3, which becomes 6. Reverse exchanges the two three-bit colours but keeps intensity with
    // the foreground, so 0x0F becomes 0x78. 8 makes the foreground equal to the background and
    // drops intensity: 44 gives 0x17, and then 0x11.
    const Sgr cases[] = {
        {"", 0x07},
        {"0", 0x07},
        {"1", 0x0F},
        {"31", 0x04},  // red is 4 on the adapter
        {"32", 0x02},
        {"33", 0x06},
        {"34", 0x01},
        {"35", 0x05},
        {"36", 0x03},
        {"30;47", 0x70},
        {"1;33;44", 0x1E},
        {"5", 0x87},
        {"7", 0x70},
        {"32;41;7", 0x24},
        {"1;7", 0x78},
        {"8", 0x00},
        {"1;34;8", 0x00},
        {"44;8", 0x11},
        {"1;31;0", 0x07},
        {"1;31;0;", 0x07},
        {"4;22;39;49;90", 0x07},  // unknown to a DOS driver: ignored
    };
    for (const Sgr& c : cases) {
        // Colours show only in what is written afterwards, so each sequence is followed by an X
        // whose attribute is compared.
        run({c.params.c_str(), "\033[" + c.params + "mX", 2, 1, {{1, 1, 'X', c.attr}}});
    }
    // Attributes persist and build up over several sequences; both resets clear them.
    run({"accumulate",
         "\033[1m\033[34m\033[43mX\033[0;mY\033[31mZ\033[mW",
         5,
         1,
         {{1, 1, 'X', 0x69}, {2, 1, 'Y', 0x07}, {3, 1, 'Z', 0x04}, {4, 1, 'W', 0x07}}});
}

TEST_F(DosOut, LineWrapMode) {
    // One letter more than a row holds: with wrapping on, the 81st lands at (1, 2) and leaves the
    // cursor at (2, 2). With wrapping off it overwrites column 80, and the cursor stays there.
    const std::string row(81, 'w');
    const Case cases[] = {
        {"=7l: the last column is overwritten",
         "\033[=7l" + row + "Z",
         80,
         1,
         {{80, 1, 'Z', 7}, {1, 2, '.', 7}}},
        {"?7l", "\033[?7l" + row, 80, 1, {{1, 2, '.', 7}}},
        {"7l without marker", "\033[7l" + row, 80, 1, {{1, 2, '.', 7}}},
        {"tab with wrap off stays on the row",
         "\033[=7l\033[1;78H\tX",
         80,
         1,
         {{78, 1, ' ', 7}, {80, 1, 'X', 7}, {1, 2, '.', 7}}},
        {"=7h turns it back on", "\033[=7l\033[=7h" + row, 2, 2, {{1, 2, 'w', 7}}},
        {"video modes are accepted and ignored",
         "\033[=3h\033[=1l\033[?25l" + row,
         2,
         2,
         {{1, 2, 'w', 7}}},
    };
    for (const Case& c : cases)
        run(c);
}

// Sequences a DOS driver did not know, and bytes meant to break it, change nothing but
// their own consumption: the X that follows lands top-left in plain colours.
TEST_F(DosOut, IgnoredAndHostileSequences) {
    // Only the first 16 parameters are kept: the 1 and fifteen of the 44s. They give bright white
    // on blue, 0x1F, and the other 185 must be consumed without spilling onto the screen as text.
    const std::string many = [] {
        std::string s = "\033[1";
        for (int i = 0; i < 200; ++i)
            s += ";44";
        return s + "mX";
    }();
    // An attribute of 7 also shows that no colour leaked out, as with the 31 cut off by \x18. The
    // huge numbers are clamped to (80, 25), where writing X scrolls the screen at once: it ends on
    // row 24 and the cursor at (1, 25).
    const Case cases[] = {
        {"device status request", "\033[6nX", 2, 1, {{1, 1, 'X', 7}}},
        {"private sequence", "\033[>5mX", 2, 1, {{1, 1, 'X', 7}}},
        {"OSC ended by BEL", "\033]0;title\aX", 2, 1, {{1, 1, 'X', 7}, {2, 1, '.', 7}}},
        {"OSC ended by ST", "\033]8;;http://x\033\\X", 2, 1, {{1, 1, 'X', 7}}},
        {"DCS", "\033P+q544e\033\\X", 2, 1, {{1, 1, 'X', 7}}},
        {"intermediate byte", "\033[1 qX", 2, 1, {{1, 1, 'X', 7}}},
        {"charset designation", "\033(0X", 2, 1, {{1, 1, 'X', 7}}},
        {"terminal reset", "\033cX", 2, 1, {{1, 1, 'X', 7}}},
        {"unknown final", "\033[2;3rX\033[5SX", 3, 1, {{1, 1, 'X', 7}, {2, 1, 'X', 7}}},
        {"cancelled", "\033[31\x18X", 2, 1, {{1, 1, 'X', 7}}},
        {"huge numbers",
         "\033[99999999999999999999;99999999999999999999HX",
         1,
         25,
         {{80, 24, 'X', 7}}},
        {"parameters past the 16th dropped", many, 2, 1, {{1, 1, 'X', 0x1F}}},
        {"lone escape at the end", "X\033", 2, 1, {{1, 1, 'X', 7}}},
    };
    for (const Case& c : cases)
        run(c);
    EXPECT_FALSE(machine::key_waiting());  // nothing answers a status request
}

TEST_F(DosOut, ResetForgetsHalfSequenceColoursAndSavedCursor) {
    // Leaves four things behind for the reset to clear: wrapping off, a cursor saved at (3, 3),
    // bright red, and a sequence stopped in the middle of its parameter.
    out("\033[=7l\033[3;3H\033[s\033[1;31m\033[12");
    machine::dos::reset();
    // Sets the position explicitly, so the check for the A does not depend on where the earlier
    // output left the cursor.
    machine::set_cursor(1, 1);
    out("A\033[u");  // a half-read sequence would have swallowed the A
    EXPECT_EQ(machine::cell_at(1, 1), (machine::Cell{'A', 0x07}));
    // With the saved position forgotten, the restore goes to (1, 1) and not to (3, 3).
    EXPECT_EQ(cursor_x(), 1);
    EXPECT_EQ(cursor_y(), 1);
    out(std::string(81, 'w'));  // wrapping is back on
    EXPECT_EQ(cursor_x(), 2);
    EXPECT_EQ(cursor_y(), 2);
}

}  // namespace
