// The article viewer: the first view, the scroll keys, what each key redraws, the
// title colours, glyphs, leaving, and the load failure.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "article_file.hpp"
#include "common/datafile.hpp"
#include "machine/conio.hpp"
#include "machine/video.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "menu/screens/images.hpp"
#include "shell/vtx.hpp"
#include "support/program_state.hpp"
#include "support/test_host.hpp"
#include "viewers/article.hpp"
#include "viewers/reader.hpp"

using namespace testing_host;
using article_file::Record;
using article_file::Stream;

namespace {

using Memory = std::array<std::uint8_t, machine::kVideoBytes>;
constexpr machine::Cell kPoison{0x01, 0x4E};
using machine::kEscape;

Memory Snapshot() {
    Memory m;
    std::memcpy(m.data(), machine::video_memory(), m.size());
    return m;
}

void Put(Memory& m, int x, int y, machine::Cell c) {
    const std::size_t at =
        (static_cast<std::size_t>(y - 1) * 80 + static_cast<std::size_t>(x - 1)) * 2;
    m[at] = c.ch;
    m[at + 1] = c.attr;
}

machine::Cell Get(const Memory& m, int x, int y) {
    const std::size_t at =
        (static_cast<std::size_t>(y - 1) * 80 + static_cast<std::size_t>(x - 1)) * 2;
    return {m[at], m[at + 1]};
}

// Text of `count` rows of 81 characters with no line ends: each row wraps by itself,
// so lastline is `count` and each row's 81st character is its own.
std::string Rows81(int count) {
    // The "L001" label takes four characters, the loop adds 76 letters and the last push adds the
    // 81st. The loop starts at a fixed 4, so the label must stay four characters long: from row
    // 1000 on, a row would have 82 and the wrapping would shift.
    std::string text;
    for (int r = 0; r < count; ++r) {
        char head[16];
        std::snprintf(head, sizeof head, "L%03d", r + 1);
        std::string row = head;
        for (int i = 4; i < 80; ++i)
            row.push_back(static_cast<char>('a' + (r + i) % 26));
        row.push_back(static_cast<char>('A' + r % 26));
        text += row;
    }
    return text;
}

// What the view, the percentage and the end marker look like for `line` on top of
// `before`.
Memory ExpectedView(Memory m, int line, int pct) {
    int first = line - 13;
    if (first < 1) first = 1;
    for (int n = first; n <= line; ++n)
        for (int i = 0; i < 81; ++i) {
            // Line `first` starts at cell 400, which is column 1 of row 6. Index 80 runs on to
            // column 1 of the next row, where the following line overwrites it, so lines must be
            // placed from top to bottom. The bottom line of a full view starts on row 19 and its
            // index 80 stays visible on row 20.
            const int cell = (6 + n - first - 1) * 80 + i;
            Put(m, cell % 80 + 1, cell / 80 + 1,
                {static_cast<std::uint8_t>(Buffer[n - 1][i]), 0x09});
        }
    char text[8];
    std::snprintf(text, sizeof text, "%3d", pct);
    for (int i = 0; i < 3; ++i)
        Put(m, 71 + i, 23, {static_cast<std::uint8_t>(text[i]), 0x0F});
    // The two marker cells swap contents at 100 percent: block 219 is on row 1 below that and on
    // row 2 once it is reached.
    Put(m, 80, 1, {static_cast<std::uint8_t>(pct < 100 ? 219 : ' '), 0x00});
    Put(m, 80, 2, {static_cast<std::uint8_t>(pct < 100 ? ' ' : 219), 0x00});
    return m;
}

// The cells the viewer may touch while scrolling.
void ExpectViewCells(const Memory& want, const std::string& label) {
    // Rows 5 and 21 lie just outside the area Poison fills, so a write one row too high or too low
    // is caught as well. A failed ASSERT leaves only this helper; the calling test carries on.
    const Memory got = Snapshot();
    for (int y = 5; y <= 21; ++y)
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(Get(got, x, y), Get(want, x, y))
                << label << ": column " << x << ", row " << y;
    for (int x : {71, 72, 73})
        ASSERT_EQ(Get(got, x, 23), Get(want, x, 23)) << label << ": percentage";
    for (int y : {1, 2})
        ASSERT_EQ(Get(got, 80, y), Get(want, 80, y)) << label << ": end marker";
}

void Poison() {
    machine::fill_cells(1, 6, 80, 20, kPoison);
    machine::fill_cells(71, 23, 73, 23, kPoison);
    machine::fill_cells(80, 1, 80, 2, kPoison);
}

struct ReaderFixture : ProgramTest {

    // Opens article 1 holding `text` and runs the viewer. At each pause `at_pause` gets
    // the pause number, and its return value is typed next; an empty answer leaves.
    void Run(const std::string& title, const std::string& text,
             std::function<std::vector<std::uint8_t>(int)> at_pause) {
        // The text is placed as article 1 only, and currentmenu and currentselect are left alone,
        // so they must already stand on the entry that opens article 1.
        std::string bytes;
        article_file::Place(bytes, 1, Record(title, "An Author", text));
        Stream file(bytes);
        int pause = 0;
        // The callback registers itself again for the next pause unless the answer was empty; then
        // it types Escape and stops, which lets ShowArticle return. It captures locals by
        // reference, which holds because ShowArticle finishes before this frame ends.
        std::function<void()> idle = [&] {
            std::vector<std::uint8_t> next = at_pause(pause++);
            if (next.empty())
                next = {kEscape};
            else
                host.on_idle(idle);
            host.keys(next);
        };
        host.on_idle(idle);
        ShowArticle();
    }
};

// The numbers are the state after `key` has been handled. `line` can exceed the article's length:
// Up in a one-line article gives 14.
struct Step {
    std::vector<std::uint8_t> key;  // empty: the first view
    int line, percent;
    bool redraws;
};

TEST_F(ReaderFixture, ScrollRules) {
    const auto down = ext(kDown), up = ext(kUp), pgdn = ext(kPgDn), pgup = ext(kPgUp);
    const auto home = ext(kHome), end = ext(kEnd);
    struct Case {
        int lastline;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {1,
         {{{}, 1, 100, true},
          {down, 1, 100, false},
          {up, 14, 100, false},
          {down, 1, 100, false},
          {end, 1, 100, false},
          {pgdn, 1, 100, false},
          {home, 1, 100, false},
          {pgup, 1, 100, false}}},
        {10,
         {{{}, 10, 100, true},
          {up, 14, 100, false},
          {down, 10, 100, false},
          {pgup, 10, 100, false},
          {home, 10, 100, false},
          {end, 10, 100, false}}},
        {14,
         {{{}, 14, 100, true},
          {down, 14, 100, false},
          {up, 14, 100, false},
          {end, 14, 100, false},
          {pgdn, 14, 100, false},
          {home, 14, 100, false}}},
        {15,
         {{{}, 14, 0, true},
          {down, 15, 100, true},
          {down, 15, 100, false},
          {up, 14, 0, true},
          {up, 14, 0, false},
          {pgdn, 15, 100, true},
          {pgup, 15, 100, false},
          {home, 14, 0, true}}},
        {40, {{{}, 14, 0, true},     {pgdn, 27, 67, true},    {pgdn, 40, 100, true},
              {end, 40, 100, false}, {pgdn, 40, 100, false},  {down, 40, 100, false},
              {pgup, 27, 67, true},  {pgup, 14, 0, true},     {home, 14, 0, false},
              {pgup, 14, 0, false},  {up, 14, 0, false},      {down, 15, 37, true},
              {pgup, 15, 37, false}, {down, 16, 40, true},    {pgup, 16, 40, false},
              {down, 17, 42, true},  {pgup, 17, 42, false},   {home, 14, 0, true},
              {{'a'}, 14, 0, false}, {ext(59), 14, 0, false}, {{13}, 14, 0, false},
              {end, 40, 100, true},  {up, 39, 97, true}}},
        {200,
         {{{}, 14, 0, true},
          {down, 15, 7, true},
          {end, 200, 100, true},
          {up, 199, 99, true},
          {pgdn, 200, 100, true},
          {pgup, 187, 93, true},
          {home, 14, 0, true}}},
    };
    for (const auto& c : cases) {
        Memory before;
        // The first view is drawn over the reader's background picture, so that is the base for
        // step 0.
        std::memcpy(before.data(), kReaderImage, before.size());
        // Counts the steps that really ran. Without it, a viewer that returned early would skip
        // the remaining checks and still pass.
        std::size_t checked = 0;
        Run("Scroll", Rows81(c.lastline), [&](int pause) -> std::vector<std::uint8_t> {
            const Step& s = c.steps[static_cast<std::size_t>(pause)];
            const std::string label =
                "lastline " + std::to_string(c.lastline) + ", step " + std::to_string(pause);
            EXPECT_EQ(lastline, c.lastline) << label;
            EXPECT_EQ(currentline, s.line) << label;
            EXPECT_EQ(percent, s.percent) << label;
            ExpectViewCells(s.redraws ? ExpectedView(before, s.line, s.percent) : before, label);
            ++checked;
            // Poison comes before the snapshot, so the next step must show either untouched poison
            // or a complete redraw over it. Cells outside the redraw, such as columns 2 to 80 of
            // row 20, must still be poison then.
            Poison();
            before = Snapshot();
            if (static_cast<std::size_t>(pause) + 1 == c.steps.size()) return {};
            return c.steps[static_cast<std::size_t>(pause) + 1].key;
        });
        EXPECT_EQ(checked, c.steps.size()) << "lastline " << c.lastline;
    }
}

// An 81-character line at the bottom of a full view leaves its last character in
// column 1 of row 20; every other line's is covered by the line below.
TEST_F(ReaderFixture, EightyFirstCellSpillsUnderTheView) {
    Run("Spill", Rows81(20), [&](int) -> std::vector<std::uint8_t> {
        EXPECT_EQ(machine::cell_at(1, 20),
                  (machine::Cell{static_cast<std::uint8_t>(Buffer[13][80]), 0x09}));
        for (int y = 7; y <= 19; ++y)
            EXPECT_EQ(machine::cell_at(1, y).ch, static_cast<std::uint8_t>(Buffer[y - 6][0]));
        EXPECT_EQ(machine::cell_at(2, 20), (machine::Cell{kReaderImage[(19 * 80 + 1) * 2],
                                                          kReaderImage[(19 * 80 + 1) * 2 + 1]}));
        return {};
    });
}

TEST_F(ReaderFixture, TitleAndAuthorColours) {
    const std::string title = "Ab9 z\x80\xE1\x9A{";
    Run(title, "x\r\n", [&](int) -> std::vector<std::uint8_t> {
        const std::uint8_t want[] = {15, 7, 15, 15, 7, 15, 15, 15, 15};
        for (std::size_t i = 0; i < title.size(); ++i) {
            const auto cell = machine::cell_at(15 + static_cast<int>(i), 22);
            EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(title[i])) << i;
            EXPECT_EQ(cell.attr, want[i]) << i;
        }
        // Padding spaces are "not lower case": white on black, to column 45.
        EXPECT_EQ(machine::cell_at(45, 22), (machine::Cell{' ', 0x0F}));
        EXPECT_EQ(row_text(23, 15, 23), "An Author");
        EXPECT_EQ(attr_at(16, 23), 0x07);
        EXPECT_EQ(machine::state().cursor_type, _NOCURSOR);
        return {};
    });
}

// Control bytes in the title act as the console makes them act; each next character
// still lands in its own column.
TEST_F(ReaderFixture, ControlBytesInTheTitle) {
    const unsigned bells = machine::bell_count();
    Run("A\aB\bC\nD\rE", "x\r\n", [&](int) -> std::vector<std::uint8_t> {
        const auto image = [](int x, int y) {
            const std::size_t at =
                (static_cast<std::size_t>(y - 1) * 80 + static_cast<std::size_t>(x - 1)) * 2;
            return machine::Cell{kReaderImage[at], kReaderImage[at + 1]};
        };
        const char* placed = "A\0B\0C\0D\0E";
        for (int i = 0; i < 9; ++i) {
            if (placed[i])
                EXPECT_EQ(machine::cell_at(15 + i, 22).ch, static_cast<std::uint8_t>(placed[i]))
                    << i;
            else
                EXPECT_EQ(machine::cell_at(15 + i, 22), image(15 + i, 22)) << i;
        }
        EXPECT_EQ(machine::bell_count(), bells + 1);
        return {};
    });
}

TEST_F(ReaderFixture, EveryByteShowsAsItsGlyph) {
    std::string glyphs;
    for (int b = 0; b < 256; ++b)
        if (b != 9 && b != 10 && b != 13 && b != 0xFA && b != 0xFF)
            glyphs.push_back(static_cast<char>(b));
    // Lines of 80, so no character hides under the next line's first cell.
    std::string text;
    for (std::size_t at = 0; at < glyphs.size(); at += 80)
        text += glyphs.substr(at, 80) + "\r\n";
    Run("Glyphs", text, [&](int) -> std::vector<std::uint8_t> {
        EXPECT_EQ(lastline, 4);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const int x = static_cast<int>(i % 80) + 1, y = 6 + static_cast<int>(i / 80);
            EXPECT_EQ(machine::cell_at(x, y),
                      (machine::Cell{static_cast<std::uint8_t>(glyphs[i]), 0x09}))
                << "byte " << static_cast<int>(static_cast<std::uint8_t>(glyphs[i]));
        }
        return {};
    });
}

TEST_F(ReaderFixture, EveryMenuEntryOpensItsArticle) {
    std::string bytes;
    for (int n = 1; n <= 10; ++n)
        article_file::Place(bytes, n, Record("Article " + std::to_string(n), "Writer", "text\r\n"));
    Stream file(bytes);
    int expected = 0;
    for (int m = 1; m <= 3; ++m)
        for (int e = 1; e <= NumSelect[m - 1]; ++e) {
            // Articles are numbered through the menus in order. The first menu has two entries, so
            // entry 3 of menu 2 opens article 5.
            ++expected;
            currentmenu = m;
            currentselect = e;
            std::string shown;
            host.on_idle([&] {
                // The title has to be read while the viewer waits, because Escape draws the menu
                // over it.
                shown = row_text(22, 15, 45);
                host.keys({kEscape});
            });
            ShowArticle();
            EXPECT_EQ(article, expected);
            EXPECT_EQ(shown, article_file::Padded("Article " + std::to_string(expected), 31));
            EXPECT_EQ(currentmenu, m);
            EXPECT_EQ(currentselect, e);
        }
}

// Escape brings the main menu back as the menu code draws it, same entry highlighted.
TEST_F(ReaderFixture, EscapeReturnsToTheMainMenu) {
    currentmenu = 2;
    currentselect = 3;
    std::string bytes;
    article_file::Place(bytes, 5, Record("Five", "Writer", Rows81(30)));
    Stream file(bytes);
    host.keys(ext(kPgDn));
    host.keys({kEscape});
    ShowArticle();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(currentmenu, 2);
    EXPECT_EQ(currentselect, 3);
    const Memory after = Snapshot();
    DrawMainMenu();
    const Memory menu = Snapshot();
    EXPECT_TRUE(std::memcmp(after.data(), menu.data(), machine::kDisplayBytes) == 0);
}

TEST_F(ReaderFixture, LoadFailureReturnsAtOnce) {
    // With no data file the load fails, and the message must still be on the screen after the
    // return.
    dfp = nullptr;
    ShowArticle();  // no key is read: the script is empty and nothing throws
    EXPECT_EQ(row_text(1, 1, 27), "ERROR: cannot find article!");
    EXPECT_EQ(lastline, 0);
}

}  // namespace
