// The screen map a page turns taps into keys with: the places it names are where the
// program drew them, and the keys it gives for a place, sent to the running program,
// reach exactly that place.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "front/screen_map.hpp"
#include "machine/conio.hpp"
#include "machine/machine.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "shell/vtx.hpp"
#include "support/program_state.hpp"
#include "support/test_host.hpp"
#include "viewers/article.hpp"

using namespace testing_host;

namespace {

front::ScreenMap Map() { return front::map_screen(machine::current().video.view()); }

std::vector<std::uint8_t> Bytes(const std::vector<std::string>& keys) {
    std::vector<std::uint8_t> out;
    for (const auto& k : keys) {
        if (k == "Y")
            out.push_back('y');
        else if (k == "N")
            out.push_back('n');
        else if (k == "Enter")
            out.push_back(13);
        else if (k == "Esc")
            out.push_back(27);
        else if (k == "Up")
            out.insert(out.end(), {0, kUp});
        else if (k == "Down")
            out.insert(out.end(), {0, kDown});
        else if (k == "Left")
            out.insert(out.end(), {0, kLeft});
        else if (k == "Right")
            out.insert(out.end(), {0, kRight});
        else
            ADD_FAILURE() << "a key the map should not name: " << k;
    }
    return out;
}

// The target covering cell (x, y), or null.
const front::ScreenTarget* At(const front::ScreenMap& m, int x, int y) {
    for (const auto& t : m.targets)
        if (x >= t.x && x < t.x + t.w && y >= t.y && y < t.y + t.h) return &t;
    return nullptr;
}

// A field of the article's buffers without the spaces that end it.
std::string Trimmed(const char* field, std::size_t size) {
    std::string s(field, size);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

using MapTest = ProgramTest;

// Every menu, every highlighted entry: the titles and entries where the tables and the
// box put them, the open title and the highlight as drawn.
TEST_F(MapTest, MenuPlacesAreWhereTheMenuDrewThem) {
    for (int m = 1; m <= 3; ++m)
        for (int sel = 1; sel <= NumSelect[m - 1]; ++sel) {
            machine::reset();
            currentmenu = m;
            currentselect = sel;
            DrawMainMenu();
            const auto map = Map();
            ASSERT_TRUE(map.menu);
            EXPECT_EQ(map.open, m);
            EXPECT_EQ(map.selected, sel);
            ASSERT_EQ(map.titles.size(), 3u);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(map.titles[i].x, TBLOCX[i]);
                EXPECT_EQ(map.titles[i].y, TBLOCY);
                EXPECT_EQ(map.titles[i].text, TBStrings[i]);
                EXPECT_EQ(row_text(TBLOCY, map.titles[i].x, map.titles[i].x + map.titles[i].w - 1),
                          TBStrings[i]);
            }
            ASSERT_EQ(static_cast<int>(map.entries.size()), NumSelect[m - 1]);
            for (int i = 0; i < NumSelect[m - 1]; ++i) {
                const auto& e = map.entries[i];
                EXPECT_EQ(e.text, SELStrings[m - 1][i]);
                EXPECT_EQ(e.y, menu::y1 + 2 * (i + 1));
                EXPECT_EQ(row_text(e.y, e.x, e.x + e.w - 1), e.text);
                EXPECT_EQ(attr_at(e.x, e.y), i + 1 == sel ? 0x7F : 0x70);
            }
            // Three taps can be told apart: the two other titles and every entry.
            EXPECT_EQ(map.targets.size(), 2 + map.entries.size());
        }
}

// What is not the menu at rest names no entry: the box erased while another menu opens,
// the tool bar covered, an empty screen.
TEST_F(MapTest, NoEntriesWhereNoneStands) {
    currentmenu = 2;
    DrawMainMenu();
    EraseMenu();
    auto map = Map();
    EXPECT_TRUE(map.menu);
    EXPECT_TRUE(map.entries.empty());
    EXPECT_EQ(map.selected, 0);
    EXPECT_EQ(map.targets.size(), 2u);  // the other titles still open their menus

    machine::put_cell(TBLOCX[1] + 3, TBLOCY, {'#', 0x07});
    map = Map();
    EXPECT_FALSE(map.menu);
    EXPECT_TRUE(map.titles.empty());
    EXPECT_TRUE(map.targets.empty());

    machine::reset();
    clrscr();
    EXPECT_EQ(front::to_json(Map()), R"({"menu":null,"article":null,"targets":[]})");
}

// The page reads this form.
TEST_F(MapTest, JsonForm) {
    currentmenu = 1;
    currentselect = 2;
    DrawMainMenu();
    EXPECT_EQ(front::to_json(Map()),
              R"({"menu":{"open":1,"selected":2,"titles":[)"
              R"({"x":12,"y":2,"w":18,"text":"··The Front Page··"},)"
              R"({"x":34,"y":2,"w":15,"text":"··Tech Corner··"},)"
              R"({"x":53,"y":2,"w":15,"text":"··Scene Views··"}],)"
              R"("entries":[{"x":33,"y":8,"w":14,"text":"Frostbyte 1994"},)"
              R"({"x":34,"y":10,"w":12,"text":"From the Eds"}]},)"
              R"("article":null,"targets":[{"x":34,"y":2,"w":15,"h":1,"keys":["Right"]},)"
              R"({"x":53,"y":2,"w":15,"h":1,"keys":["Left"]},)"
              R"({"x":33,"y":8,"w":14,"h":1,"keys":["Down","Enter"]},)"
              R"({"x":34,"y":10,"w":12,"h":1,"keys":["Enter"]}]})");
}

// A whole session by taps alone, each tap resolved against the map of the screen the
// program waits on, its keys sent as a tap sends them: the prompt's "N", titles and
// entries in every direction round the rings, the exit screen.
TEST_F(MapTest, TapsAloneCarryAWholeSession) {
    struct Tap {
        int x, y;             // the cell tapped
        int menu, select;     // where the program is after it (0: not in the menu loop)
        std::size_t presses;  // keys the tap sent
        bool reading;         // an article stands on the screen after it
    };
    const int entry_col = CENTERX;  // every entry crosses the centre column
    const Tap taps[] = {
        {10, 7, 1, 1, 1, false},                  // "N · Nope." at the prompt
        {TBLOCX[2] + 2, TBLOCY, 3, 1, 1, false},  // Scene Views: back round, one Left
        {entry_col, 12, 3, 4, 2, true},           // its 4th entry: Up from the 1st, Enter
        {-1, -1, 3, 4, 1, false},                 // Escape back to the menu (a key, not a tap)
        {TBLOCX[1], TBLOCY, 2, 1, 1, false},      // Tech Corner: one Left
        {entry_col, 10, 2, 3, 3, true},           // 3rd entry: Down, Down, Enter
        {-1, -1, 2, 3, 1, false},
        {TBLOCX[0] + 17, TBLOCY, 1, 1, 1, false},  // the Front Page title's last cell
        {entry_col, 8, 1, 1, 1, true},             // the highlighted entry: Enter alone
        {-1, -1, 1, 1, 1, false},
        {-1, -1, 0, 0, 1, false},  // Escape: the exit screen
        {1, 25, 0, 0, 1, false},   // anywhere on it: Escape
    };
    std::filesystem::current_path(VTX_ISSUE_DIR);
    std::size_t step = 0;
    std::function<void()> next = [&] {
        if (step > 0) {
            const Tap& was = taps[step - 1];
            if (was.menu) {
                EXPECT_EQ(currentmenu, was.menu) << "after tap " << step;
                EXPECT_EQ(currentselect, was.select) << "after tap " << step;
            }
            if (was.menu) {
                EXPECT_EQ(Map().menu, !was.reading) << "after tap " << step;
            }
        }
        if (step == std::size(taps)) return;
        const Tap& t = taps[step++];
        std::vector<std::string> keys{"Esc"};
        if (t.x > 0) {
            const auto map = Map();
            const auto* target = At(map, t.x, t.y);
            ASSERT_NE(target, nullptr) << "tap " << step << " hits nothing";
            keys = target->keys;
        }
        EXPECT_EQ(keys.size(), t.presses) << "tap " << step;
        host.keys(Bytes(keys));
        host.on_idle(next);
    };
    host.on_idle(next);
    EXPECT_EQ(vtx_main(), 0);
    EXPECT_EQ(step, std::size(taps));
}

// The article viewer gives the whole article and the line at the top of its window,
// following the scroll keys, and "ESC to leave" as a place that leaves.
TEST_F(MapTest, ArticleWithTheLineAtTheTop) {
    std::filesystem::current_path(VTX_ISSUE_DIR);
    struct Step {
        std::vector<std::uint8_t> keys;  // sent once the program waits
        int top;                         // the article's top line then (0: no article)
    };
    const std::vector<Step> steps = {
        {{'n'}, 0},  // the menu
        {{13}, 1},   // its first entry, the article from its start
        {{0, kDown, 0, kDown}, 3},
        {{0, kPgDn}, 16},
        {{0, kHome}, 1},
        {{27}, 0},  // back in the menu
        {{27}, 0},  // the exit screen
        {{27}, -1},
    };
    std::size_t step = 0;
    std::function<void()> next = [&] {
        if (step > 0 && steps[step - 1].top >= 0) {
            const auto map = Map();
            const int want = steps[step - 1].top;
            EXPECT_EQ(map.reading, want > 0) << "after step " << step;
            if (want > 0 && map.reading) {
                EXPECT_EQ(map.article.top, want) << "after step " << step;
                ASSERT_EQ(static_cast<int>(map.article.lines.size()), lastline);
                for (int n = 0; n < lastline; ++n)
                    EXPECT_EQ(map.article.lines[n], Trimmed(Buffer[n], sizeof Buffer[n]));
                EXPECT_EQ(map.article.title, Trimmed(Title, sizeof Title));
                EXPECT_EQ(map.article.author, Trimmed(Author, sizeof Author));
                EXPECT_FALSE(map.article.title.empty());
                bool leave = false;
                for (const auto& t : map.targets)
                    leave |= t.keys == std::vector<std::string>{"Esc"} && t.w == 12;
                EXPECT_TRUE(leave) << "\"ESC to leave\" is a place";
            }
        }
        if (step == steps.size()) return;
        host.keys(steps[step++].keys);
        host.on_idle(next);
    };
    host.on_idle(next);
    EXPECT_EQ(vtx_main(), 0);
    EXPECT_EQ(step, steps.size());
}

// The prompt's choices are taps only while it waits; its other lines are none.
TEST_F(MapTest, PromptChoicesOnlyWhileItWaits) {
    std::vector<front::ScreenTarget> waiting, answered;
    bool slept = false;
    host.on_idle([&] {
        waiting = Map().targets;
        host.keys({'n'});
    });
    host.on_sleep([&](std::uint32_t) {
        if (!slept) answered = Map().targets;
        slept = true;
    });
    SoundPrompt();
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].keys, std::vector<std::string>{"Y"});
    EXPECT_EQ(waiting[0].y, 6);
    EXPECT_EQ(waiting[0].x, 9);
    EXPECT_EQ(waiting[1].keys, std::vector<std::string>{"N"});
    EXPECT_EQ(waiting[1].y, 7);
    EXPECT_TRUE(slept);
    EXPECT_TRUE(answered.empty());
}

}  // namespace
