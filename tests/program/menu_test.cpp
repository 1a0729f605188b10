// The menu tables, the box geometry and animation, the key loop and the dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/conio.hpp"
#include "machine/video.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "shell/vtx.hpp"
#include "support/program_state.hpp"
#include "support/test_host.hpp"

using namespace testing_host;
using menu::x1, menu::x2, menu::y1, menu::y2;

namespace {

struct MenuFixture : ProgramTest {
    // Counts sleeps of exactly this length. Each step of the growing box waits 8 ms, so the count
    // of 8 is the number of fills, unaffected by other delays.
    int count_sleeps(std::uint32_t ms) const {
        int n = 0;
        for (auto s : host.sleeps())
            n += (s == ms);
        return n;
    }
};

TEST(MenuTables, TitleLengthsAndDecoration) {
    const std::size_t toolbar[3] = {18, 15, 15};
    // Unused slots must be empty strings and not null, as strlen below reads all four slots of
    // each menu.
    const std::size_t entries[3][4] = {{14, 12, 0, 0}, {8, 14, 10, 20}, {11, 8, 9, 10}};
    for (int m = 0; m < 3; ++m) {
        const std::string title = TBStrings[m];
        // Fatal on purpose: with a title shorter than two characters the substr calls below would
        // go out of range.
        ASSERT_EQ(title.size(), toolbar[m]) << title;
        EXPECT_EQ(title.substr(0, 2), "\xFA\xFA");
        EXPECT_EQ(title.substr(title.size() - 2), "\xFA\xFA");
        EXPECT_GE(NumSelect[m], 1);
        EXPECT_LE(NumSelect[m], 4);
        for (int e = 0; e < 4; ++e)
            EXPECT_EQ(std::strlen(SELStrings[m][e]), entries[m][e]);
    }
    // 2 + 4 + 4 entries, the same ten that the article numbers run over.
    EXPECT_EQ(NumSelect[0] + NumSelect[1] + NumSelect[2], 10);
}

TEST_F(MenuFixture, ArticleNumbersRunAcrossTheMenus) {
    struct Case {
        int menu, select, article;
    };
    // An article's number is its entry plus the entries of the menus before it: menu 3, entry 4 is
    // 2 + 4 + 4 = 10.
    const Case cases[] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}, {2, 4, 6}, {3, 1, 7}, {3, 4, 10}};
    for (const auto& c : cases) {
        currentmenu = c.menu;
        currentselect = c.select;
        EXPECT_EQ(ArticleNumber(), c.article) << c.menu << "/" << c.select;
    }
}

TEST_F(MenuFixture, BoxGeometryOfTheBuiltInMenus) {
    struct Case {
        int menu, x1, x2, y1, y2;
        std::vector<int> entry_rows;
        int fills;
    };
    const Case cases[] = {
        {1, 31, 49, 6, 12, {8, 10}, 7},
        {2, 28, 52, 4, 14, {6, 8, 10, 12}, 10},
        {3, 33, 47, 4, 14, {6, 8, 10, 12}, 5},
    };
    for (const auto& c : cases) {
        machine::reset();
        host.clear_sleeps();
        currentmenu = c.menu;
        currentselect = 1;
        DrawMenu();
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(x2, c.x2);
        EXPECT_EQ(y1, c.y1);
        EXPECT_EQ(y2, c.y2);
        EXPECT_EQ(count_sleeps(8), c.fills) << "menu " << c.menu;
        for (int i = 0; i < NumSelect[c.menu - 1]; ++i) {
            const std::string title = SELStrings[c.menu - 1][i];
            const int x = CENTERX - static_cast<int>(title.size()) / 2;
            EXPECT_EQ(row_text(c.entry_rows[i], x, x + static_cast<int>(title.size()) - 1), title);
            EXPECT_EQ(attr_at(x, c.entry_rows[i]), i == 0 ? 0x7F : 0x70);
        }
        const auto& st = machine::state();
        EXPECT_EQ(st.win_left, 1);
        EXPECT_EQ(st.win_top, 1);
        EXPECT_EQ(st.win_right, 80);
        EXPECT_EQ(st.win_bottom, 25);
    }
}

TEST_F(MenuFixture, FinishedBoxCells) {
    currentmenu = 2;
    DrawMenu();
    for (int y = y1; y <= y2 + 1; ++y) {
        for (int x = x1 - 1; x <= x2 + 1; ++x) {
            const machine::Cell cell = machine::cell_at(x, y);
            const bool inside_x = x >= x1 && x <= x2;
            if (!inside_x || y == y2 + 1) {
                EXPECT_EQ(cell, (machine::Cell{0x20, 0x07})) << x << "," << y;  // untouched
            } else if (y == y1) {
                EXPECT_EQ(cell, (machine::Cell{220, 0x0F})) << x << "," << y;
            } else if (y == y2) {
                EXPECT_EQ(cell, (machine::Cell{223, 0x08})) << x << "," << y;
            } else if (x == x1) {
                EXPECT_EQ(cell, (machine::Cell{221, 0x7F})) << x << "," << y;
            } else if (x == x2) {
                EXPECT_EQ(cell, (machine::Cell{222, 0x78})) << x << "," << y;
            } else {
                EXPECT_EQ(cell.attr >> 4, 7) << x << "," << y;  // light grey interior
            }
        }
    }
}

// Runs only the growing animation over a blank screen and reports the filled area.
struct Extent {
    // Starts inside out, so the first filled cell sets all four sides. If nothing is filled, left
    // stays 99 and right 0, which matches no expected area.
    int left = 99, top = 99, right = 0, bottom = 0;
};
Extent FilledByPopUp() {
    machine::reset();
    PopUp();
    Extent e;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            if ((machine::cell_at(x, y).attr & 0x70) == 0x70) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

TEST_F(MenuFixture, LargestFillOfTheAnimation) {
    struct Case {
        int menu, left, right, top, bottom;
    };
    // The animation stops short of the finished box by three columns on each side and two rows at
    // top and bottom: menu 2 fills 31 to 49 of 28 to 52, and rows 6 to 12 of 4 to 14.
    const Case cases[] = {{2, 31, 49, 6, 12}, {1, 34, 46, 8, 10}};
    for (const auto& c : cases) {
        currentmenu = c.menu;
        DrawMenu();  // sets the corners the animation grows towards
        const Extent e = FilledByPopUp();
        EXPECT_EQ(e.left, c.left);
        EXPECT_EQ(e.right, c.right);
        EXPECT_EQ(e.top, c.top);
        EXPECT_EQ(e.bottom, c.bottom);
    }
}

TEST_F(MenuFixture, OneEntryMenus) {
    const char* saved = SELStrings[0][0];
    const int saved_count = NumSelect[0];
    struct Case {
        const char* title;
        int fills;
    };
    const Case cases[] = {{"Solo entry", 5}, {"x", 1}, {"", 1}};
    for (const auto& c : cases) {
        machine::reset();
        host.clear_sleeps();
        SELStrings[0][0] = c.title;
        NumSelect[0] = 1;
        DrawMenu();
        EXPECT_EQ(y1, CENTERY - 2);
        EXPECT_EQ(y2, CENTERY + 2);
        EXPECT_EQ(count_sleeps(8), c.fills) << c.title;
        if (*c.title) {
            const int x = CENTERX - static_cast<int>(std::strlen(c.title)) / 2;
            EXPECT_EQ(row_text(CENTERY, x, x + static_cast<int>(std::strlen(c.title)) - 1),
                      c.title);
        }
    }
    SELStrings[0][0] = saved;
    NumSelect[0] = saved_count;
}

TEST_F(MenuFixture, EraseLeavesBlanksAndWaits) {
    currentmenu = 2;
    DrawMenu();
    host.clear_sleeps();
    EraseMenu();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(machine::cell_at(x, y), (machine::Cell{0x20, 0x07})) << x << "," << y;
    EXPECT_EQ(host.sleeps(), std::vector<std::uint32_t>{150});
}

TEST_F(MenuFixture, ToolBarHighlightsTheOpenMenu) {
    for (int m = 1; m <= 3; ++m) {
        currentmenu = m;
        DrawToolBar();
        for (int i = 1; i <= 3; ++i) {
            const std::string title = TBStrings[i - 1];
            const int x = TBLOCX[i - 1];
            EXPECT_EQ(row_text(TBLOCY, x, x + static_cast<int>(title.size()) - 1), title);
            EXPECT_EQ(attr_at(x, TBLOCY), i == m ? 0x0F : 0x07);
        }
        EXPECT_EQ(machine::state().attr, 0x07);  // NormalText at the end
    }
}

// The key loop over a scripted key sequence, ended by Escape.
TEST_F(MenuFixture, KeyLoopMovesThePosition) {
    struct Case {
        std::vector<std::uint8_t> keys;
        int menu, select;
    };
    auto k = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> v;
        for (const auto& p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const Case cases[] = {
        {k({ext(kLeft)}), 3, 1},
        {k({ext(kRight), ext(kRight), ext(kRight)}), 1, 1},
        {k({ext(kRight), ext(kUp)}), 2, 4},
        {k({ext(kRight), ext(kUp), ext(kDown)}), 2, 1},
        {k({ext(kDown), ext(kDown)}), 1, 1},
        {k({ext(kDown), ext(kRight)}), 2, 1},
        {k({ext(kRight),
            ext(kDown),
            ext(kDown),
            ext(kHome),
            ext(kEnd),
            ext(kPgUp),
            ext(kPgDn),
            {'*'},
            ext(59),
            {'x'}}),
         2, 3},
    };
    for (const auto& c : cases) {
        reset_program_state();
        machine::reset();
        DrawMenu();
        host.keys(c.keys);
        host.keys({27});
        MainLoop();
        EXPECT_EQ(done, 1);
        EXPECT_EQ(currentmenu, c.menu);
        EXPECT_EQ(currentselect, c.select);
        // The open menu's box and highlight are on screen.
        const std::string title = SELStrings[c.menu - 1][c.select - 1];
        const int x = CENTERX - static_cast<int>(title.size()) / 2;
        EXPECT_EQ(attr_at(x, y1 + 2 * c.select), 0x7F);
    }
}

// At namespace scope because the action table takes plain functions, which can't capture a local
// counter.
int calls = 0;
void CountingHandler() { ++calls; }

TEST_F(MenuFixture, EnterAndSpaceDispatchNullSlotsDoNothing) {
    for (auto& row : Action)
        for (auto& slot : row)
            slot = nullptr;
    // The table counts from 0, so this is menu 2, entry 3.
    Action[1][2] = CountingHandler;
    DrawMenu();
    calls = 0;
    host.keys({13, 32});  // menu 1 entry 1: null slot
    host.keys(ext(kRight));
    host.keys(ext(kDown));
    host.keys(ext(kDown));  // menu 2 entry 3: bound
    host.keys({13, 32, 27});
    MainLoop();
    // One call for Enter and one for Space on the bound entry. The same two keys on the null slot
    // added nothing.
    EXPECT_EQ(calls, 2);
}

TEST_F(MenuFixture, QuitMenuEndsTheLoop) {
    for (auto& row : Action)
        for (auto& slot : row)
            slot = nullptr;
    Action[0][0] = QuitMenu;
    DrawMenu();
    // No Escape follows, so the loop has to end through the handler setting done.
    host.keys({13});
    MainLoop();
    EXPECT_EQ(done, 1);
}

}  // namespace
