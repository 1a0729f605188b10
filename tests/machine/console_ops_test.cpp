// The console operations: window, cursor, colours, cprintf, text mode, waits and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/conio.hpp"
#include "machine/dosout.hpp"
#include "machine/keyboard.hpp"
#include "machine/keycodes.hpp"
#include "machine/machine.hpp"
#include "machine/video.hpp"
#include "support/test_host.hpp"

namespace {

using testing_host::attr_at;
using testing_host::row_text;
using testing_host::ScriptExhausted;
using testing_host::TestHost;

// Drives the console calls and checks them by reading back window, cursor, colours, screen cells
// and bells, or the host's record of sleeps, polls and key waits. Where a table's cases are
// independent, each one first puts the machine into a known state; the colour and kbhit tables
// instead run as one sequence, every step starting from what the step before left behind. An empty
// key script makes a blocking read throw ScriptExhausted, which lets a test see a wait without
// hanging. The later tests use a machine with no host, then the key queue by itself.
struct Rect {
    int left, top, right, bottom;
};

// The edges are screen coordinates, 1-based and inclusive, so the whole screen is 1, 1, 80, 25 and
// a single cell has left equal to right and top equal to bottom.
Rect window_of(const machine::ConsoleState& s) {
    return {s.win_left, s.win_top, s.win_right, s.win_bottom};
}

bool operator==(Rect a, Rect b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Fills every displayed cell with '.', so writes that land anywhere show.
void dot_screen() { machine::fill_cells(1, 1, 80, 25, {'.', 0x07}); }

class Console : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture, and with it a new host, for each test. Tests go through it
    // to script keys and to read the sleeps, polls and key waits it recorded.
    TestHost host;
};

// A window is taken whole or refused whole. An accepted one homes the cursor to its top-left cell;
// a refused one must leave both the earlier window and the cursor as they were.
TEST_F(Console, WindowRules) {
    struct Case {
        Rect requested;
        bool accepted;
    };
    // Accepted requests satisfy 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25. The refused
    // ones break one of these limits by a single step, have their edges swapped, or lie wholly off
    // the screen.
    const Case cases[] = {
        {{1, 1, 80, 25}, true},  {{10, 5, 10, 5}, true},  // one cell
        {{31, 6, 49, 13}, true}, {{0, 1, 80, 25}, false},   {{1, 0, 80, 25}, false},
        {{1, 1, 81, 25}, false}, {{1, 1, 80, 26}, false},   {{20, 5, 10, 8}, false},  // inverted
        {{5, 10, 8, 5}, false},  {{-3, -3, -1, -1}, false}, {{81, 26, 90, 30}, false},
    };
    for (const Case& c : cases) {
        machine::reset();
        // This window differs from the full screen, so a refused request that fell back to the
        // default would show. gotoxy(3, 3) inside it is screen cell 2 + 3 - 1 = 4 both ways, the
        // position the refused branch expects.
        window(2, 2, 79, 24);
        gotoxy(3, 3);
        window(c.requested.left, c.requested.top, c.requested.right, c.requested.bottom);
        const auto& s = machine::state();
        SCOPED_TRACE(::testing::Message() << c.requested.left << "," << c.requested.top << ","
                                          << c.requested.right << "," << c.requested.bottom);
        if (c.accepted) {
            EXPECT_TRUE(window_of(s) == c.requested);
            EXPECT_EQ(s.cursor_x, c.requested.left);
            EXPECT_EQ(s.cursor_y, c.requested.top);
        } else {
            EXPECT_TRUE(window_of(s) == (Rect{2, 2, 79, 24}));
            EXPECT_EQ(s.cursor_x, 4);
            EXPECT_EQ(s.cursor_y, 4);
        }
    }
}

// A target outside the window is ignored and not clamped: gotoxy(12, 1) in this window of 11
// columns leaves the cursor at screen (11, 6) instead of moving it to column 20.
TEST_F(Console, GotoxyInsideWindowOnly) {
    struct Case {
        int x, y;
        int screen_x, screen_y;  // where the cursor ends up
    };
    // Window columns 10-20, rows 5-8; the cursor starts at window (2, 2) = screen (11, 6).
    const Case cases[] = {
        {1, 1, 10, 5}, {11, 4, 20, 8}, {5, 3, 14, 7},   {0, 1, 11, 6},   {12, 1, 11, 6},
        {1, 0, 11, 6}, {1, 5, 11, 6},  {29, 50, 11, 6}, {-1, -1, 11, 6},
    };
    for (const Case& c : cases) {
        // Setting the window homes the cursor, so the starting position has to be set again after
        // it, in every case.
        window(10, 5, 20, 8);
        gotoxy(2, 2);
        gotoxy(c.x, c.y);
        SCOPED_TRACE(::testing::Message() << "gotoxy(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(machine::state().cursor_x, c.screen_x);
        EXPECT_EQ(machine::state().cursor_y, c.screen_y);
        // wherex and wherey answer in window coordinates. The window begins at column 10 and row
        // 5, so the offsets are 9 and 4: screen column 14 reads back as 5.
        EXPECT_EQ(wherex(), c.screen_x - 9);
        EXPECT_EQ(wherey(), c.screen_y - 4);
    }
}

// The steps build on one another, since each call may change only its own bits: textcolor owns
// bits 0-3 and the blink bit 7, textbackground owns bits 4-6.
TEST_F(Console, ColourBits) {
    struct Step {
        bool foreground;
        int value;
        unsigned char attr;  // after the step
    };
    // For example 140 is 0x8C: colour 12 plus blink, which over background 7 gives 0xFC. The
    // following textcolor(12) clears the blink again, giving 0x7C. Near the end 0x79 & 7 is 1, so
    // textbackground turns 0x8F into 0x9F and leaves the blink bit set.
    const Step steps[] = {
        {true, 15, 0x0F},    {false, 7, 0x7F},    {true, 140, 0xFC},  // blinking light red
        {true, 12, 0x7C},    {false, 15, 0x7C},                       // background takes n & 7
        {false, 0, 0x0C},    {true, 0x7F, 0x0F},  // bits 4-6 of a colour are dropped
        {true, 0x1FF, 0x8F}, {false, 0x79, 0x9F}, {true, 0, 0x10},
    };
    for (const Step& s : steps) {
        if (s.foreground)
            textcolor(s.value);
        else
            textbackground(s.value);
        EXPECT_EQ(machine::state().attr, s.attr)
            << (s.foreground ? "textcolor(" : "textbackground(") << s.value << ")";
    }
}

// The window covers columns 3-6 of rows 2-3. Dots must survive on all four sides of it, and the
// cursor must return to its corner from window position (2, 2).
TEST_F(Console, ClrscrFillsWindowOnlyInCurrentColours) {
    dot_screen();
    window(3, 2, 6, 3);
    gotoxy(2, 2);
    textbackground(1);
    textcolor(14);
    clrscr();
    EXPECT_EQ(row_text(1, 1, 8), "........");
    EXPECT_EQ(row_text(2, 1, 8), "..    ..");
    EXPECT_EQ(row_text(3, 1, 8), "..    ..");
    EXPECT_EQ(row_text(4, 1, 8), "........");
    // Background 1 in the high half and colour 14 in the low half make 0x1E. Two opposite corners
    // of the window are checked, then the first cell to the right of it, which keeps 0x07.
    EXPECT_EQ(attr_at(3, 2), 0x1E);
    EXPECT_EQ(attr_at(6, 3), 0x1E);
    EXPECT_EQ(attr_at(7, 3), 0x07);
    EXPECT_EQ(machine::state().cursor_x, 3);
    EXPECT_EQ(machine::state().cursor_y, 2);
}

// cprintf inside a window, from its top-left corner, over a screen of dots.
TEST_F(Console, CprintfEffects) {
    struct Case {
        const char* name;
        Rect win;
        std::string text;
        std::vector<std::string> rows;  // screen rows 1-4, columns 1-10 afterwards
        // Screen coordinates even when the case uses the small window: its top-left cell is (3,
        // 2).
        int cursor_x, cursor_y;
        unsigned bells;
    };
    const Rect whole{1, 1, 80, 25};
    const Rect small{3, 2, 6, 3};  // four columns, two rows
    // In the small window "abcdefgh" fills both rows, and writing h scrolls at once: efgh moves
    // up, the bottom row turns to blanks and the cursor waits at (3, 3). Blanks, as opposed to
    // dots, mark cells the scroll filled in. In "ab\n\nc" the column survives both line feeds, so
    // c lands in column 5.
    const Case cases[] = {
        {"plain", whole, "abc", {"abc.......", "..........", "..........", ".........."}, 4, 1, 0},
        {"line feed keeps the column",
         whole,
         "ab\ncd",
         {"ab........", "..cd......", "..........", ".........."},
         5,
         2,
         0},
        {"carriage return",
         whole,
         "abc\rX",
         {"Xbc.......", "..........", "..........", ".........."},
         2,
         1,
         0},
        {"backspace stops at the left edge",
         whole,
         "ab\b\b\bX",
         {"Xb........", "..........", "..........", ".........."},
         2,
         1,
         0},
        {"bell writes nothing",
         whole,
         "a\ab\a",
         {"ab........", "..........", "..........", ".........."},
         3,
         1,
         2},
        {"other controls are glyphs",
         whole,
         std::string("\x01\x1B\t\x7F\0z", 6),
         {std::string("\x01\x1B\t\x7F\0z", 6) + "....", "..........", "..........", ".........."},
         7,
         1,
         0},
        {"wrap to the window's left edge",
         small,
         "abcdef",
         {"..........", "..abcd....", "..ef......", ".........."},
         5,
         3,
         0},
        {"the bottom-right cell scrolls at once",
         small,
         "abcdefgh",
         {"..........", "..efgh....", "..    ....", ".........."},
         3,
         3,
         0},
        {"scrolling keeps writing on the bottom row",
         small,
         "abcdefghij",
         {"..........", "..efgh....", "..ij  ....", ".........."},
         5,
         3,
         0},
        {"line feed below the window scrolls it",
         small,
         "ab\n\nc",
         {"..........", "..........", "..  c ....", ".........."},
         6,
         3,
         0},
        {"carriage return goes to the window's edge",
         small,
         "ab\rc",
         {"..........", "..cb......", "..........", ".........."},
         4,
         2,
         0},
        {"backspace stops at the window's edge",
         small,
         "\b\bx",
         {"..........", "..x.......", "..........", ".........."},
         4,
         2,
         0},
    };
    for (const Case& c : cases) {
        // The bell count is compared as an absolute number, so it has to start from zero in each
        // case; the reset does that after the case that rings twice.
        machine::reset();
        dot_screen();
        window(c.win.left, c.win.top, c.win.right, c.win.bottom);
        const int n = cprintf("%s", c.text.c_str());
        // "%s" stops at a NUL; write the rest byte by byte through "%c".
        int written = n;
        // Only the case with the embedded NUL gets here with work left: n is 4, and the loop
        // writes the NUL and the z, making 6. In the other cases n already equals the text's
        // length.
        for (std::size_t i = static_cast<std::size_t>(n); i < c.text.size(); ++i)
            written += cprintf("%c", c.text[i]);
        SCOPED_TRACE(c.name);
        // The return value counts bytes and not cells, so "a\ab\a" returns 4 although only two
        // glyphs appear.
        EXPECT_EQ(written, static_cast<int>(c.text.size()));
        for (int y = 1; y <= 4; ++y)
            EXPECT_EQ(row_text(y, 1, 10), c.rows[static_cast<std::size_t>(y - 1)]) << "row " << y;
        EXPECT_EQ(machine::state().cursor_x, c.cursor_x);
        EXPECT_EQ(machine::state().cursor_y, c.cursor_y);
        EXPECT_EQ(machine::bell_count(), c.bells);
    }
}

TEST_F(Console, CprintfFormatsAnyLengthAndScrollsInCurrentColours) {
    // 2007 letters and the two digits of 42 make 2009 characters, more than the 80 x 25 = 2000
    // cells of the screen, so one call has to format, wrap and scroll.
    const std::string long_text(2000 + 7, 'x');
    textcolor(14);
    textbackground(1);
    EXPECT_EQ(cprintf("%s%d", long_text.c_str(), 42), 2009);
    // 2009 glyphs on a 2000-cell screen: the last 9 stand on row 25 after one scroll.
    EXPECT_EQ(row_text(25, 1, 12), "xxxxxxx42   ");
    // Row 24 is the former bottom row, moved up by that one scroll.
    EXPECT_EQ(row_text(24), std::string(80, 'x'));
    EXPECT_EQ(attr_at(12, 25), 0x1E);  // blanks of the scrolled-in row take the colours
    EXPECT_EQ(machine::state().cursor_x, 10);
    EXPECT_EQ(machine::state().cursor_y, 25);
}

// A box drawn in a window of exactly its size loses its top row when its bottom-right
// cell is written; one row more below keeps the box standing.
TEST_F(Console, BottomRightCellAndTheTallerWindow) {
    // The box is four columns by three rows. With extra 0 the window is rows 2-4 and the last cell
    // of the box is its bottom-right cell; with extra 1 it ends at row 5.
    for (int extra : {0, 1}) {
        machine::reset();
        dot_screen();
        window(3, 2, 6, 4 + extra);
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 4; ++x) {
                // Every cell is addressed on its own, so the wrap after column 4 does not matter
                // to where the next glyph goes.
                gotoxy(x, y);
                // Each row is drawn with its own digit, so the text read back tells which row of
                // the box ended up where.
                cprintf("%c", '0' + y);
            }
        SCOPED_TRACE(extra ? "one row taller" : "exact window");
        const auto& s = machine::state();
        if (extra) {
            EXPECT_EQ(row_text(2, 1, 8), "..1111..");
            EXPECT_EQ(row_text(4, 1, 8), "..3333..");
            EXPECT_EQ(row_text(5, 1, 8), "........");  // the extra row receives nothing
            // The wrap after the last cell moves the cursor onto the extra row without writing
            // there.
            EXPECT_EQ(s.cursor_y, 5);
        } else {
            // Writing the last 3 scrolled the window: the row of 1s is gone, the 2s and 3s stand
            // one row higher and row 4 is blank.
            EXPECT_EQ(row_text(2, 1, 8), "..2222..");
            EXPECT_EQ(row_text(3, 1, 8), "..3333..");
            EXPECT_EQ(row_text(4, 1, 8), "..    ..");
            EXPECT_EQ(s.cursor_y, 4);
        }
        EXPECT_EQ(s.cursor_x, 3);
    }
}

// While the mode is set, textmode restores the full window and the startup colours but leaves
// screen contents and cursor shape alone. Once the mode is marked lost, the next call also clears
// video memory and brings back the normal cursor.
TEST_F(Console, TextmodeSetsTheModeOnlyAfterItWasLost) {
    dot_screen();
    window(5, 5, 10, 10);
    textcolor(140);
    textbackground(3);
    _setcursortype(_NOCURSOR);
    textmode(C80);
    // A reference to the live state, so the checks further down see what the later textmode calls
    // did.
    const auto& s = machine::state();
    EXPECT_TRUE(window_of(s) == (Rect{1, 1, 80, 25}));
    // The mask removes the blink bit, which textcolor(140) had just set.
    EXPECT_EQ(s.attr, s.startup_attr & 0x7F);
    EXPECT_EQ(s.cursor_type, _NOCURSOR);
    EXPECT_EQ(row_text(1, 1, 3), "...");  // mode already set: memory untouched

    // Row 50 is below the 25 displayed rows but inside video memory, so this cell shows whether
    // the clearing goes past the visible screen.
    machine::put_cell(1, 50, {'z', 0x4E});
    machine::mark_mode_lost();
    textmode(C80);
    EXPECT_EQ(s.cursor_type, _NORMALCURSOR);
    const std::uint8_t* mem = machine::video_memory();
    bool blank = true;
    // Memory holds pairs of character and attribute, hence the step of two. The results are folded
    // into one flag, so a failure is reported once and not for each of the 4000 cells.
    for (std::size_t i = 0; i < machine::kVideoBytes; i += 2)
        blank = blank && mem[i] == ' ' && mem[i + 1] == 0x07;
    EXPECT_TRUE(blank);

    // The screen was just blanked, so it needs dots again before an untouched screen can be told
    // from a cleared one.
    dot_screen();
    _setcursortype(_NOCURSOR);
    textmode(C80);  // set once: the next call leaves the screen alone again
    EXPECT_EQ(row_text(1, 1, 3), "...");
    EXPECT_EQ(s.cursor_type, _NOCURSOR);
}

TEST_F(Console, CursorTypes) {
    struct Case {
        int type, expected;
    };
    const Case cases[] = {{_NOCURSOR, _NOCURSOR},
                          {_SOLIDCURSOR, _SOLIDCURSOR},
                          {_NORMALCURSOR, _NORMALCURSOR},
                          {7, _NORMALCURSOR},
                          {-1, _NORMALCURSOR}};
    for (const Case& c : cases) {
        // Each case starts from the normal shape, and an unknown type such as 7 or -1 has to end
        // with that shape standing.
        _setcursortype(_NORMALCURSOR);
        _setcursortype(c.type);
        EXPECT_EQ(machine::state().cursor_type, c.expected) << c.type;
    }
}

TEST_F(Console, VideoMemoryLayout) {
    std::uint8_t* mem = machine::video_memory();
    // Two bytes per cell, row by row: column 7 of row 3 is cell 2 * 80 + 6 = 166, so its character
    // is at byte 332 and its attribute at 333.
    mem[((3 - 1) * 80 + (7 - 1)) * 2] = 'Q';
    mem[((3 - 1) * 80 + (7 - 1)) * 2 + 1] = 0x1F;
    EXPECT_EQ(machine::cell_at(7, 3), (machine::Cell{'Q', 0x1F}));
    // Column 80 of row 50 is the last cell, so it has to occupy the final two bytes of video
    // memory.
    machine::put_cell(80, 50, {'E', 0x70});
    EXPECT_EQ(mem[machine::kVideoBytes - 2], 'E');
    EXPECT_EQ(mem[machine::kVideoBytes - 1], 0x70);
    machine::put_cell(81, 1, {'!', 0});  // outside video memory: nothing happens
    machine::put_cell(1, 51, {'!', 0});
    machine::put_cell(0, 0, {'!', 0});
    // By the offset formula column 81 of row 1 would be the first cell of row 2. A column check
    // that let it through would have left the '!' here.
    EXPECT_EQ(machine::cell_at(1, 2), (machine::Cell{' ', 0x07}));
}

// A shorter timer period makes the clock tick faster, so a delay takes proportionally less time:
// ms * period / 65536.
TEST_F(Console, DelayScalesWithTheTimerPeriod) {
    struct Case {
        unsigned period, ms;
        std::vector<std::uint32_t> sleeps;
    };
    // 100 ms at 11931 is 18.2 and sleeps 18; 100 ms at 45000 is 68.7 and sleeps 69; 3 ms at 32768
    // is 1.5 and sleeps 2. 8 ms at 1000 is 0.12, which is raised to 1. A delay of 0 makes no sleep
    // call at all, which is why its list is empty.
    const Case cases[] = {
        {65536, 100, {100}}, {65536, 8, {8}},      {0, 150, {150}},       // 0 counts = 65536
        {11931, 100, {18}},  {11931, 2000, {364}}, {11931, 2500, {455}},  // ~100 Hz
        {11813, 8, {1}},     {1000, 8, {1}},       {32768, 3, {2}},       // nearest, at least 1
        {45000, 100, {69}},  {65536, 0, {}},
    };
    for (const Case& c : cases) {
        host.clear_sleeps();
        machine::set_timer_period(c.period);
        delay(c.ms);
        EXPECT_EQ(host.sleeps(), c.sleeps) << "period " << c.period << ", " << c.ms << " ms";
    }
}

// kbhit only looks while the program keeps changing something, and waits for a key once
// the program has looked kLooksBeforeWait times in a row with nothing changed.
TEST_F(Console, KbhitWaitsOnlyAfterLooksWithNothingChanged) {
    struct Step {
        const char* what;
        void (*change)();
        bool changed;
    };
    // The order matters: every step ends in a wait, so the next one starts with all earlier
    // changes already seen. A "quiet" step therefore waits on its first look.
    const Step steps[] = {
        {"nothing since reset", [] {}, true},  // the first look of all only looks
        {"still nothing", [] {}, false},
        {"cprintf", [] { cprintf("x"); }, true},
        {"after the change was seen", [] {}, false},
        {"direct video write", [] { machine::video_memory()[3998] = '#'; }, true},
        {"cursor move only", [] { gotoxy(40, 12); }, true},
        {"cursor shape only", [] { _setcursortype(_NOCURSOR); }, true},
        {"bell only", [] { cprintf("\a"); }, true},
        {"write below the displayed rows",
         [] {
             // put_cell stores this in video memory, but row 26 is not displayed, so it does not
             // count as a change.
             machine::put_cell(1, 26, {'#', 0x07});
         },
         false},
        {"same cell written again", [] { machine::put_cell(80, 25, machine::cell_at(80, 25)); },
         false},
        // The program's own pointer into video memory is not watched byte by byte:
        // taking it counts as a change, so kbhit never waits while the program draws.
        {"direct write of the same byte", [] { machine::video_memory()[3998] = '#'; }, true},
        {"half an escape sequence", [] { machine::dos::write("\x1b[1;3", 6); }, true},
        {"its invisible end", [] { machine::dos::write("3m", 2); }, true},
        {"a key taken", [] { machine::push_key('k'), getch(); }, true},
        {"then quiet", [] {}, false},
    };
    for (const Step& s : steps) {
        s.change();
        // Taken after the change, so only waits made by the kbhit loop below are counted.
        const int waits = host.key_waits();
        int looks = 0;
        try {
            // No key is scripted, so kbhit returns 0 while it only looks and the loop ends when it
            // finally waits and the host throws. looks is then the number of calls that returned
            // without waiting.
            while (kbhit() == 0)
                ++looks;
        } catch (const ScriptExhausted&) {
        }
        EXPECT_EQ(host.key_waits(), waits + 1) << s.what;
        EXPECT_EQ(looks, s.changed ? machine::kLooksBeforeWait : 0) << s.what;
    }
}

// An extended key takes two reads, first 0 and then its scan code.
TEST_F(Console, KeysComeInOrderAndAQueuedKeyNeedsNoPoll) {
    host.keys({'a', 0, testing_host::kUp, 27});
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), testing_host::kUp);
    // Spins until the 27 has reached the queue. Only then is the poll count taken, so the next
    // kbhit must answer from the queue without asking the host.
    while (!kbhit()) {
    }
    const int polls = host.polls();
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(host.polls(), polls);
    EXPECT_EQ(getch(), 27);
    EXPECT_THROW(getch(), ScriptExhausted);
}

TEST(ConsoleWithoutHost, NothingBlocksOrSleeps) {
    // Declared in the test because the fixture would attach a host. With none, delay has to
    // return, kbhit reports no key and getch gives -1 instead of blocking.
    machine::Machine machine;  // no host attached
    machine::set_current(&machine);
    machine.reset();
    delay(2000);
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(getch(), -1);
    machine::push_key('k');
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(getch(), 'k');
    // The machine is about to go out of scope, so it must stop being the current one first.
    machine::set_current(nullptr);
}

// The queue holds 15 keys, as the BIOS buffer did; an extended key (0, scan code) is one
// key, and a key that arrives while 15 wait is dropped whole, its scan code too.
TEST(KeyQueue, HoldsFifteenKeysAndDropsTheRest) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> pushed;
        // Counted in bytes: an extended key needs two pops to be taken completely.
        int pops_between;  // keys taken after the first 15 pushes
        std::vector<int> popped;
    };
    const std::vector<std::uint8_t> plain15 = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',
                                               'i', 'j', 'k', 'l', 'm', 'n', 'o'};
    // Fifteen pairs of 0 and a scan code from 59 to 73: thirty bytes, but fifteen keys.
    std::vector<std::uint8_t> ext15, ext15_popped;
    for (std::uint8_t i = 0; i < 15; ++i)
        ext15.insert(ext15.end(), {0, static_cast<std::uint8_t>(59 + i)});
    const auto with = [](std::vector<std::uint8_t> v, std::initializer_list<std::uint8_t> more) {
        v.insert(v.end(), more);
        return v;
    };
    // pop returns an int, since -1 stands for an empty queue, so the expected bytes are widened to
    // match.
    const auto ints = [](const std::vector<std::uint8_t>& v) {
        return std::vector<int>(v.begin(), v.end());
    };
    // After one pop from fifteen extended keys the first scan code is still waiting, yet its slot
    // is already free: the pair 0, 80 is accepted and the expected list starts with 59. A second
    // pop takes that scan code and frees nothing more, so of p and q only p fits.
    const Case cases[] = {
        {"the 16th plain key", with(plain15, {'p'}), 0, ints(plain15)},
        {"15 extended keys fit, the 16th is dropped with its scan code", with(ext15, {0, 72, 'z'}),
         0, ints(ext15)},
        {"a dropped extended key's scan code is no key of its own", with(plain15, {0, 'q'}), 0,
         ints(plain15)},
        {"a key taken makes room for one", with(plain15, {'p', 'q'}), 1,
         ints(with({plain15.begin() + 1, plain15.end()}, {'p'}))},
        {"an extended key leaves when its 0 is read", with(ext15, {0, 80}), 1,
         ints(with({ext15.begin() + 1, ext15.end()}, {0, 80}))},
        {"a whole extended key taken makes room for exactly one key", with(ext15, {'p', 'q'}), 2,
         ints(with({ext15.begin() + 2, ext15.end()}, {'p'}))},
    };
    for (const Case& c : cases) {
        machine::KeyQueue keys;
        // Wrap the ring first, so pushes and pops cross its end.
        for (int i = 0; i < 20; ++i)
            keys.push('x'), keys.pop();
        std::size_t i = 0;
        // A key is counted as soon as its 0 arrives, so with extended keys this stops after the
        // fifteenth 0, before its scan code. The loop that follows pushes that byte, so the pops
        // start from a full queue of whole keys.
        for (; i < c.pushed.size() && keys.keys() < machine::kKeyQueueKeys; ++i)
            keys.push(c.pushed[i]);
        for (; i < c.pushed.size() && c.pushed[i - 1] == 0; ++i)
            keys.push(c.pushed[i]);  // the last key's scan code
        for (int p = 0; p < c.pops_between; ++p)
            keys.pop();
        for (; i < c.pushed.size(); ++i)
            keys.push(c.pushed[i]);
        std::vector<int> popped;
        while (keys.waiting())
            popped.push_back(keys.pop());
        EXPECT_EQ(popped, c.popped) << c.what;
        EXPECT_EQ(keys.keys(), 0u) << c.what;
    }
}

// A dropped key rings the bell, as the PC's BIOS beeped when its buffer was full: once
// for each burst, which ends when a key is taken. The machine's frame carries it.
TEST(KeyQueue, DroppedKeysRingTheBellOncePerBurst) {
    struct Case {
        const char* what;
        const char* script;  // k: push a plain key, e: an extended one, t: take a byte, c: clear
        unsigned bells;
    };
    // In the scan code case the first k is dropped and rings. One t reads a 0 and frees a slot,
    // which a k fills; the next t reads only a scan code, the one after it frees a slot again, and
    // of the final two k's the second is dropped for ring two.
    const Case cases[] = {
        {"15 keys fit", "kkkkkkkkkkkkkkk", 0},
        {"the 16th is dropped", "kkkkkkkkkkkkkkkk", 1},
        {"a burst rings once", "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", 1},
        {"an extended key dropped rings once", "kkkkkkkkkkkkkkkee", 1},
        {"a key taken ends the burst", "kkkkkkkkkkkkkkkkktkkk", 2},
        {"... but not its scan code", "eeeeeeeeeeeeeeektkttkk", 2},
        {"taking keys without a drop rings nothing", "kkkkkkkkkkkkkkkttkk", 0},
        {"clearing ends the burst", "kkkkkkkkkkkkkkkkckkkkkkkkkkkkkkkk", 2},
    };
    for (const Case& c : cases) {
        machine::Machine machine;
        // The frame's count is compared as a difference from this starting value, and must rise by
        // as much as the queue's own count.
        const unsigned before = machine.frame().bells;
        for (const char* p = c.script; *p != '\0'; ++p) {
            if (*p == 'k') machine.keys.push('k');
            if (*p == 'e') machine.keys.push(0), machine.keys.push(machine::kUp);
            if (*p == 't') machine.keys.pop();
            if (*p == 'c') machine.keys.clear();
        }
        EXPECT_EQ(machine.keys.bells(), c.bells) << c.what;
        EXPECT_EQ(machine.frame().bells - before, c.bells) << c.what;
    }
}

// The lone 0 opens an extended key whose scan code has not come, so clear has to forget that
// half-read key as well as the stored byte.
TEST(KeyQueue, ClearEmptiesIt) {
    machine::KeyQueue keys;
    keys.push(0);
    keys.clear();
    EXPECT_FALSE(keys.waiting());
    EXPECT_EQ(keys.pop(), -1);
    keys.push('a');  // after clear a byte starts a key of its own, not a scan code
    EXPECT_EQ(keys.keys(), 1u);
}

}  // namespace
