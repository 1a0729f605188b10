// The ASCII screen action, bound into the action table and driven through the key loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "article_file.hpp"
#include "common/datafile.hpp"
#include "common/textoff.hpp"
#include "machine/conio.hpp"
#include "machine/keyboard.hpp"
#include "machine/machine.hpp"
#include "machine/video.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "shell/vtx.hpp"
#include "support/program_state.hpp"
#include "support/test_host.hpp"
#include "viewers/ascii.hpp"

using namespace testing_host;

namespace {

// An article file in memory with one screen record for the given entry number.
struct ArticleFile {
    std::vector<char> bytes;
    std::FILE* file = nullptr;
    ArticleFile(int entry, const std::string& screen, std::size_t size = 12000)
        : bytes(size, '\xFF') {
        const std::size_t at = static_cast<std::size_t>(TextOff[entry - 1]) + 1;
        if (at + screen.size() > bytes.size()) bytes.resize(at + screen.size());
        std::copy(screen.begin(), screen.end(), bytes.begin() + static_cast<long>(at));
        file = fmemopen(bytes.data(), bytes.size(), "rb");
    }
    ~ArticleFile() {
        if (file) std::fclose(file);
    }
};

struct AsciiFixture : ProgramTest {
    void SetUp() override {
        for (auto& row : Action)
            for (auto& slot : row)
                slot = ShowAAscii;
        currentmenu = 2;  // entry 3: the record at offset 0
    }

    // Runs the key loop: Enter opens the screen; the screen as it stands at the prompt
    // is captured, then `after_prompt` is typed; Escape leaves the menu.
    std::vector<std::string> RunScreen(const std::string& screen, std::vector<std::uint8_t> during,
                                       std::vector<std::uint8_t> after_prompt = {27}) {
        ArticleFile f(3, screen);
        dfp = f.file;
        std::vector<std::string> rows(26);
        done = 0;
        DrawMainMenu();
        host.keys({13});
        host.keys(during);
        host.on_idle([&] {
            for (int y = 1; y <= 25; ++y)
                rows[y] = row_text(y);
            prompt_cursor = machine::state().cursor_type;
            host.keys(after_prompt);
            host.keys({27});  // leave the main menu
        });
        MainLoop();
        dfp = nullptr;
        return rows;
    }
    int prompt_cursor = -1;
};

std::string Trim(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

const std::string kMarks = "\xFA\xFA\xFA\xFA\xFA\xFA"
                           "Press ESC to continue!";

TEST_F(AsciiFixture, MarksAndPromptFollowTheCursor) {
    struct Case {
        std::string screen;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"\xFF", {kMarks}},  // nothing sent: top-left
        {"\xFA"
         "AB",
         {kMarks}},  // the other end byte
        {"AB\r\nCD", {"AB", "CD" + kMarks}},
        {"AB\nCD\xFA"
         "EF",
         {"AB", "CD" + kMarks}},  // LF goes out as CR LF; 0xFA ends
        {"\x1b[5;10HX", {"", "", "", "", std::string(9, ' ') + "X" + kMarks}},
    };
    for (const auto& c : cases) {
        const auto rows = RunScreen(c.screen, {});
        for (std::size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(Trim(rows[i + 1]), c.expect[i]) << "row " << i + 1 << " of " << c.screen;
        EXPECT_EQ(prompt_cursor, _NOCURSOR);
    }
}

TEST_F(AsciiFixture, MarkColoursOnBlack) {
    RunScreen("Hi", {}, {'x', 27});
    // After the Escape the menu is back; look at the colours the marks were given by
    // drawing them again without the menu.
    ArticleFile f(3, "Hi");
    dfp = f.file;
    article = 3;
    host.on_idle([&] {
        const int colours[] = {11, 11, 3, 3, 8, 8, 15};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(attr_at(3 + i, 1), colours[i]) << i;
        host.keys({27});
    });
    ShowAAscii();
    dfp = nullptr;
}

// A screen is read at most to the end of the file as it stands when the screen starts:
// a record without an end byte stops there even with no key coming, however long it is,
// and a device (/dev/zero, whose size is 0) sends nothing at all.
TEST(AsciiScreen, ReadToTheFilesRealSizeAtMost) {
    article_file::TempDir dir;
    const std::string unended = dir / "unended.dat";
    const long size = 300000;  // far more than a screen: the record runs to the end
    { std::ofstream(unended) << std::string(static_cast<std::size_t>(size), 'x'); }
    for (const std::string& path : {unended, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        struct Current {  // a machine with no host: no key ever comes
            machine::Machine machine;
            Current() { machine::set_current(&machine); }
            ~Current() { machine::set_current(nullptr); }
        } current;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        dfp = f;
        article = 3;
        {
            article_file::HangGuard guard;
            EXPECT_EQ(ShowAscii(), 1);
        }
        EXPECT_EQ(std::ftell(f), path == unended ? size : 1);
        dfp = nullptr;
        std::fclose(f);
    }
}

// A screen longer than 64 KiB is shown whole: its last bytes reach the screen.
TEST_F(AsciiFixture, LongScreenShownWhole) {
    std::string screen;
    for (int i = 0; i < 1500; ++i)
        screen +=
            "row " + std::to_string(i) + " of a long screen, with colour \x1b[1;33mhere\x1b[0m\r\n";
    ASSERT_GT(screen.size(), 70000u);
    screen += "THE END";
    const auto rows = RunScreen(screen, {});
    EXPECT_EQ(Trim(rows[25]), "THE END" + kMarks);
}

TEST_F(AsciiFixture, KeyStopsTheSendingAndIsDropped) {
    // The Escape that stops the screen does not answer the prompt: it takes a second one.
    const auto rows = RunScreen("ABCDEFGH", {27});
    EXPECT_EQ(Trim(rows[1]), "A" + kMarks);
}

TEST_F(AsciiFixture, SecondEscapeNeededAndMenuComesBack) {
    const auto rows = RunScreen("ABC", {}, {'q', 0, 72, 27});
    EXPECT_EQ(Trim(rows[1]), "ABC" + kMarks);
    EXPECT_EQ(currentmenu, 2);
    EXPECT_EQ(currentselect, 1);
    EXPECT_EQ(row_text(TBLOCY, TBLOCX[1], TBLOCX[1] + 14), TBStrings[1]);  // main menu drawn
}

TEST_F(AsciiFixture, MissingArticleFileShowsTheErrorAndTheMenuGoesOn) {
    dfp = nullptr;
    DrawMainMenu();
    host.keys({13});
    std::string row1, row2;
    int cursor_x = 0, cursor_y = 0;
    host.on_idle([&] {
        row1 = row_text(1);
        cursor_x = machine::state().cursor_x;
        cursor_y = machine::state().cursor_y;
        host.keys({27});
    });
    MainLoop();
    EXPECT_EQ(row1.substr(0, 25), "ERROR: cannot find ascii!");
    EXPECT_EQ(attr_at(1, 1), 140);
    EXPECT_EQ(attr_at(8, 1), 12);
    EXPECT_EQ(cursor_y, 2);  // the line feed moves down without a carriage return
    EXPECT_EQ(cursor_x, 26);
    EXPECT_EQ(machine::state().attr & 0x0F, 15);
}

// A real ANSI screen: colours, positioning, save/restore, erase, wrap and scroll.
TEST_F(AsciiFixture, AnsiArtScreenCellByCell) {
    std::string art;
    art += "\x1b[2J\x1b[1;33;44mTITLE\x1b[0m";    // bright yellow on blue at the top
    art += "\x1b[3;1H\x1b[31mred\x1b[s";          // save after "red"
    art += "\x1b[10;70H\x1b[32mgreen";            // elsewhere
    art += "\x1b[u\x1b[1;37m!";                   // back behind "red"
    art += "\x1b[5;1HXXXXXXXXXX\x1b[5;4H\x1b[K";  // erase to the end of the line
    art += "\x1b[0m\x1b[7;75H"
           "0123456789";  // wraps at column 80
    const auto rows = RunScreen(art, {}, {27});
    EXPECT_EQ(Trim(rows[1]), "TITLE");
    EXPECT_EQ(Trim(rows[3]), "red!");
    EXPECT_EQ(Trim(rows[5]), "XXX");
    EXPECT_EQ(rows[7].substr(74), "012345");
    EXPECT_EQ(Trim(rows[8]).substr(0, 4), "6789");
    EXPECT_EQ(rows[10].substr(69, 5), "green");
    // Marks follow the cursor behind "6789".
    EXPECT_EQ(Trim(rows[8]), "6789" + kMarks);
}

TEST_F(AsciiFixture, AnsiColoursAndScrolling) {
    ArticleFile f(3, "\x1b[1;33;44mT\x1b[0;31mr\x1b[25;1Hbottom\nnext");
    dfp = f.file;
    article = 3;
    std::uint8_t t = 0, r = 0;
    std::string row24, row25;
    host.on_idle([&] {
        t = attr_at(1, 1);
        r = attr_at(2, 1);
        row24 = row_text(24);
        row25 = row_text(25);
        host.keys({27});
    });
    ShowAAscii();
    dfp = nullptr;
    EXPECT_EQ(row24.substr(0, 6), "bottom");  // the screen scrolled up one row
    EXPECT_EQ(row25.substr(0, 4), "next");
    EXPECT_EQ(row25.substr(4, 6), "\xFA\xFA\xFA\xFA\xFA\xFA");
    (void)t;
    (void)r;
}

TEST_F(AsciiFixture, AnsiAttributes) {
    ArticleFile f(3, "\x1b[1;33;44mT\x1b[0;31mr\x1b[5mB");
    dfp = f.file;
    article = 3;
    std::uint8_t a[3] = {};
    host.on_idle([&] {
        for (int i = 0; i < 3; ++i)
            a[i] = attr_at(1 + i, 1);
        host.keys({27});
    });
    ShowAAscii();
    dfp = nullptr;
    EXPECT_EQ(a[0], 0x1E);  // bright yellow (14) on blue (1)
    EXPECT_EQ(a[1], 0x04);  // red on black
    EXPECT_EQ(a[2], 0x84);  // blinking red
}

}  // namespace

namespace {

// The screen an ASCII screen must leave, cell by cell.
struct ExpectedScreen {
    machine::Cell cells[25][80];
    ExpectedScreen() {
        for (auto& row : cells)
            for (auto& c : row)
                c = {' ', 0x07};
    }
    void put(int x, int y, const std::string& text, std::uint8_t attr) {
        for (std::size_t i = 0; i < text.size(); ++i)
            cells[y - 1][x - 1 + static_cast<int>(i)] = {static_cast<std::uint8_t>(text[i]), attr};
    }
    void scroll() {
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
                cells[y][x] = cells[y + 1][x];
        for (auto& c : cells[24])
            c = {' ', 0x07};
    }
};

TEST_F(AsciiFixture, AnsiScreenEveryCell) {
    std::string art;
    art += "\x1b[2J\x1b[1;33;44mVANTORIX";          // bright yellow on blue
    art += "\x1b[0m\x1b[3;5H\x1b[32mgreen\x1b[s";   // saved behind "green"
    art += "\x1b[20;70H\x1b[1;31;47m0123456789AB";  // wraps at column 80
    art += "\x1b[u\x1b[5m!\x1b[0m";                 // restored, blinking
    art += "\x1b[6;1HXXXXXXXXXX\x1b[6;4H\x1b[K";    // erase to the end of the line
    art += "\x1b[2A\x1b[3Cup";                      // relative moves
    art += "\x1b[25;1Hlast line\nscrolled";         // the whole screen scrolls
    art += "\x1b]0;title\x07\x1b[6n";               // ignored: window title, status request

    ExpectedScreen e;
    e.put(1, 1, "VANTORIX", 0x1E);
    e.put(5, 3, "green", 0x02);
    e.put(70, 20, "0123456789A", 0x7C);
    e.put(1, 21, "B", 0x7C);
    e.put(10, 3, "!", 0xFC);
    e.put(1, 6, "XXX", 0x07);
    e.put(7, 4, "up", 0x07);
    e.put(1, 25, "last line", 0x07);
    e.scroll();
    e.put(1, 25, "scrolled", 0x07);
    const std::uint8_t marks[6] = {11, 11, 3, 3, 8, 8};
    for (int i = 0; i < 6; ++i)
        e.put(9 + i, 25, "\xFA", marks[i]);
    e.put(15, 25, "Press ESC to continue!", 15);

    ArticleFile f(3, art);
    dfp = f.file;
    article = 3;
    int mismatches = 0;
    host.on_idle([&] {
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                const machine::Cell want = e.cells[y - 1][x - 1], got = machine::cell_at(x, y);
                if (want == got) continue;
                if (++mismatches <= 10)
                    ADD_FAILURE() << "cell " << x << "," << y << ": want '" << want.ch << "'/"
                                  << int(want.attr) << ", got '" << got.ch << "'/" << int(got.attr);
            }
        host.keys({27});
    });
    ShowAAscii();
    dfp = nullptr;
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(machine::key_waiting(), false);  // the status request put nothing in the queue
}

}  // namespace
