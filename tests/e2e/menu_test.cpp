// The main menu in an xterm: tool bar, pull-down box, highlight moves and wrap-arounds,
// checked cell by cell against the tables and the main-menu art.
#include <cstring>

#include <gtest/gtest.h>

#include "menu/menu.hpp"
#include "vtx_session.hpp"

using namespace e2e;

namespace {

constexpr std::uint8_t kLowerHalf = 220, kLeftHalf = 221, kRightHalf = 222, kUpperHalf = 223;

struct Box {
    int x1, y1, x2, y2;
};

// The box of a menu: centred on column 40, row 9, two cells wider than its longest
// title on each side and two rows taller than its entries.
Box box_of(int menu) {
    int longest = 0;
    for (int i = 0; i < NumSelect[menu - 1]; ++i)
        longest = std::max(longest, static_cast<int>(std::strlen(SELStrings[menu - 1][i])));
    const int half = longest / 2, height = NumSelect[menu - 1] - 1;
    return {40 - half - 2, 9 - height - 2, 40 + half + 2, 9 + height + 2};
}

struct Checker {
    const PtySession& s;
    std::vector<std::string> problems;

    void expect(int row, int col, const std::string& text, int fg, int bg, bool check_fg = true) {
        auto [r0, c0] = s.origin();
        const TerminalCell c = s.cell(r0 + row - 1, c0 + col - 1);
        if (c.text == text && (!check_fg || c.dos_fg() == fg) && c.dos_bg() == bg) return;
        if (problems.size() < 20)
            problems.push_back("row " + std::to_string(row) + " col " + std::to_string(col) +
                               ": shows '" + c.text + "' " + std::to_string(c.dos_fg()) + " on " +
                               std::to_string(c.dos_bg()) + ", expected '" + text + "' " +
                               std::to_string(fg) + " on " + std::to_string(bg));
    }
    void expect_text(int row, int col, const char* cp437, int fg, int bg) {
        for (std::size_t i = 0; cp437[i]; ++i)
            expect(row, col + static_cast<int>(i), glyph(static_cast<std::uint8_t>(cp437[i])), fg,
                   bg, cp437[i] != ' ');
    }
};

// Everything the main menu shows with `menu` open and entry `select` highlighted.
std::vector<std::string> menu_problems(const PtySession& s, int menu, int select) {
    Checker k{s, {}};
    for (int i = 1; i <= 3; ++i) {
        const bool lit = i == menu;
        k.expect_text(TBLOCY, TBLOCX[i - 1], TBStrings[i - 1], lit ? TBHighF : TBNormF,
                      lit ? TBHighB : TBNormB);
    }
    const Box b = box_of(menu);
    for (int c = b.x1; c <= b.x2; ++c) {
        k.expect(b.y1, c, glyph(kLowerHalf), 15, 0);
        k.expect(b.y2, c, glyph(kUpperHalf), 8, 0);
    }
    for (int r = b.y1 + 1; r < b.y2; ++r) {
        k.expect(r, b.x1, glyph(kLeftHalf), 15, 7);
        k.expect(r, b.x2, glyph(kRightHalf), 8, 7);
    }
    // The interior is light grey with the entries on every second row.
    for (int r = b.y1 + 1; r < b.y2; ++r) {
        const int entry = (r - b.y1) % 2 == 0 ? (r - b.y1) / 2 : 0;
        const char* title = entry ? SELStrings[menu - 1][entry - 1] : "";
        const int len = static_cast<int>(std::strlen(title));
        const int start = 40 - len / 2;
        for (int c = b.x1 + 1; c < b.x2; ++c) {
            if (entry && c >= start && c < start + len) {
                const bool lit = entry == select;
                const auto ch = static_cast<std::uint8_t>(title[c - start]);
                k.expect(r, c, glyph(ch), lit ? SELHighF : SELNorm, lit ? SELHighB : 7, ch != ' ');
            } else {
                k.expect(r, c, " ", 0, 7, false);
            }
        }
    }
    // Everything else is the art: old boxes are gone, the picture is untouched.
    static const Art art = load_art("mainmenu.bin");
    const auto in_titles = [](int r, int c) {
        if (r != TBLOCY) return false;
        for (int i = 0; i < 3; ++i)
            if (c >= TBLOCX[i] && c < TBLOCX[i] + static_cast<int>(std::strlen(TBStrings[i])))
                return true;
        return false;
    };
    for (auto& m : art_mismatches(s, art, [&](int r, int c) {
             return in_titles(r, c) || (r >= b.y1 && r <= b.y2 && c >= b.x1 && c <= b.x2);
         }))
        if (k.problems.size() < 20) k.problems.push_back("outside the box, " + m);
    return k.problems;
}

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (auto& s : v)
        out += s + "\n";
    return out;
}

// Waits until the menu shows `menu` and `select`; on failure the problems and screen.
::testing::AssertionResult shows_menu(PtySession& s, int menu, int select) {
    if (s.wait_for([&] { return menu_problems(s, menu, select).empty(); })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "menu " << menu << " entry " << select << ":\n"
                                         << joined(menu_problems(s, menu, select)) << s.dump();
}

}  // namespace

TEST(MainMenu, FirstMenuOpenAfterStart) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    EXPECT_TRUE(shows_menu(s, 1, 1));
    EXPECT_TRUE(s.altscreen());
    // The menu leaves the cursor on, in a grey-on-grey cell where the VGA's cannot be
    // seen: the terminal's, drawn in a colour of its own, is hidden there.
    EXPECT_FALSE(s.cursor().visible);
}

// Up and Down move the highlight within the open menu, Left and Right open the
// neighbouring menu at its first entry; both wrap around.
TEST(MainMenu, MovesAndWrapsAround) {
    REQUIRE_VTX();
    struct Step {
        Key key;
        int menu, select;
    };
    const Step steps[] = {
        {Key::Down, 1, 2}, {Key::Down, 1, 1},  {Key::Up, 1, 2},    {Key::Right, 2, 1},
        {Key::Up, 2, 4},   {Key::Up, 2, 3},    {Key::Down, 2, 4},  {Key::Down, 2, 1},
        {Key::Down, 2, 2}, {Key::Right, 3, 1}, {Key::Right, 1, 1}, {Key::Left, 3, 1},
        {Key::Down, 3, 2}, {Key::Left, 2, 1},  {Key::Left, 1, 1},
    };
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    for (const auto& st : steps) {
        s.press(st.key);
        ASSERT_TRUE(shows_menu(s, st.menu, st.select));
    }
}

// On a terminal whose keys send strings of its own, read from its terminfo entry, the
// menu moves with them.
TEST(MainMenu, MovesWithTheTerminalsOwnKeys) {
    REQUIRE_VTX();
    Scratch dir;
    const std::string terminfo = compile_terminfo(dir, kOwnKeysEntry);
    ASSERT_FALSE(terminfo.empty()) << "tic could not compile the entry";
    struct Step {
        const char* bytes;
        int menu, select;
    };
    const Step steps[] = {
        {"\x1b[x2~", 1, 2}, {"\x1b[x3~", 2, 1}, {"\x1b[x1~", 2, 4}, {"\x1b[x4~", 1, 1}};
    PtySession s(vtx_options({.term = "vtx-own-keys", .env = {{"TERMINFO", terminfo}}}));
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    for (const auto& st : steps) {
        s.send(st.bytes);
        ASSERT_TRUE(shows_menu(s, st.menu, st.select)) << testing::PrintToString(st.bytes);
    }
}

// Keys the menu does not know change nothing on the screen.
TEST(MainMenu, OtherKeysDoNothing) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    s.press(Key::Down);
    ASSERT_TRUE(shows_menu(s, 1, 2));
    s.wait_quiet(200ms);
    const std::string before = screen_cells(s);
    for (Key k : {Key::Home, Key::End, Key::PageUp, Key::PageDown, Key::Insert, Key::Delete,
                  Key::Tab, Key::Backspace, Key::F1, Key::F5, Key::F10, Key::F12}) {
        s.press(k);
    }
    s.press(Key::Up, kCtrl);
    s.press(Key::F3, kShift);
    s.send("*xq1");
    s.type_char('x', kAlt);
    s.wait_quiet(300ms);
    EXPECT_EQ(screen_cells(s), before) << s.dump();
    EXPECT_FALSE(s.exited());
    // And the menu still answers.
    s.press(Key::Down);
    EXPECT_TRUE(shows_menu(s, 1, 1));
}

// Without the article file (a working directory without VTX2.DAT) the menu comes up the
// same and works; nothing of the missing file's message reaches the terminal.
TEST(MainMenu, WorksWithoutTheArticleFile) {
    REQUIRE_VTX();
    PtySession s(vtx_options({.cwd = "~"}));
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    EXPECT_TRUE(shows_menu(s, 1, 1));
    s.press(Key::Right);
    EXPECT_TRUE(shows_menu(s, 2, 1));
    s.press(Key::Up);
    EXPECT_TRUE(shows_menu(s, 2, 4));
    EXPECT_EQ(s.raw().find("can't read"), std::string::npos);
}

// A flood of keys faster than the menu draws, however the terminal's reads split their
// sequences, never reads as Escape (the keys beyond the 15 that may wait are dropped
// whole); keys typed once it is over are all taken, in order.
TEST(MainMenu, KeyFloodNeverReadsAsEscape) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    std::string flood;
    for (int i = 0; i < 1001; ++i)
        flood += keys::Down;
    // The screen passes through the final state on the way, so wait for the end first.
    s.send(flood);
    s.wait_quiet(500ms);
    EXPECT_TRUE(shows_menu(s, 1, 1) || shows_menu(s, 1, 2)) << s.dump();
    flood.clear();
    for (int i = 0; i < 4; ++i)
        flood += keys::Right;
    flood += std::string(keys::Down) + std::string(keys::Down) + std::string(keys::Up);
    s.send(flood);
    s.wait_quiet(500ms);
    EXPECT_TRUE(shows_menu(s, 2, 2));
    EXPECT_FALSE(s.exited());
}

// A held key's repeats beyond the 15 keys the PC's keyboard buffer held are dropped, so an
// Escape after a burst of 200 acts once at most 15 menu moves (about 3 s) are done, not
// after all 200 (over 40 s). An Escape that finds the buffer still full is dropped too,
// as on the PC, so it is pressed again every half second, as a user would.
TEST(KeyBuffer, RepeatsBeyondFifteenWaitingKeysAreDropped) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    std::string burst;
    for (int i = 0; i < 200; ++i)
        burst += keys::Right;
    s.send(burst);
    const auto first = Clock::now();
    auto last = first - 1s;
    const bool ended = s.wait_for(
        [&] {
            if (s.exited() || s.screen_text().find("Press ESC to continue!") != std::string::npos)
                return true;
            if (Clock::now() - last >= 500ms) {
                s.send(keys::Escape);
                last = Clock::now();
            }
            return false;
        },
        20s);
    ASSERT_TRUE(ended) << s.dump();
    RecordProperty("seconds_from_escape_to_exit_screen",
                   std::to_string(std::chrono::duration<double>(Clock::now() - first).count()));
}
