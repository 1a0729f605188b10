// The three built-in screens: the cells other code draws into or relies on, and the
// display operations that put them on the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/conio.hpp"
#include "machine/video.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "menu/screens/CLOSER.hpp"
#include "menu/screens/MAINMENU.hpp"
#include "menu/screens/READCODE.hpp"
#include "menu/screens/images.hpp"
#include "support/program_state.hpp"
#include "support/test_host.hpp"

using namespace testing_host;
using machine::Cell;

namespace {

// A cell is blank only when both halves match: a space in grey on black. A space with another
// attribute counts as drawn, which matters for coloured padding.
constexpr Cell kBlank{' ', 0x07};
constexpr std::uint8_t kLine = 0xC4;
constexpr std::uint8_t kDarkGrey = 0x08, kGrey = 0x07, kWhite = 0x0F;

// Pairs the raw bytes with a name that is used only in failure messages.
struct Image {
    const char* name;
    const std::uint8_t* data;
};
// The order is relied on below: tests pick index 0 for the reader, 1 for the exit screen and 2 for
// the main menu, so a new image belongs at the end.
const Image kImages[] = {
    {"reader", kReaderImage}, {"exit", kCloserImage}, {"main menu", kMainMenuImage}};

// Coordinates are 1-based with 80 cells to a row, and each cell is a character byte followed by
// its attribute byte. Column 13, row 22 gives (21 * 80 + 12) * 2 = 3384. Nothing is range checked,
// so callers must stay within columns 1 to 80 and the rows the image holds.
Cell at(const std::uint8_t* image, int col, int row) {
    const std::size_t i = ((row - 1) * 80 + (col - 1)) * 2;
    return {image[i], image[i + 1]};
}

// Both end columns are included and attributes are dropped, so a match here says nothing about
// colour; tests that care check the attributes separately.
std::string text(const std::uint8_t* image, int row, int col1, int col2) {
    std::string s;
    for (int c = col1; c <= col2; ++c)
        s += static_cast<char>(at(image, c, row).ch);
    return s;
}

// A rectangle of cells, 1-based and inclusive.
struct Area {
    // Rows come before columns here, the reverse of CellCase and at(). Swapping them in an
    // initializer still compiles.
    int row1, row2, col1, col2;
};

// Every cell of the area that is not a blank, as "col,row" for the failure message.
std::string non_blank(const std::uint8_t* image, Area a) {
    // An empty result means the area is blank. A stray cell at column 5, row 3 would yield "5,3 ".
    std::string bad;
    for (int r = a.row1; r <= a.row2; ++r)
        for (int c = a.col1; c <= a.col2; ++c)
            if (!(at(image, c, r) == kBlank))
                bad += std::to_string(c) + "," + std::to_string(r) + " ";
    return bad;
}

void expect_blank(const Image& img, const std::vector<Area>& areas) {
    for (const Area& a : areas)
        EXPECT_EQ(non_blank(img.data, a), "")
            << img.name << ": rows " << a.row1 << "-" << a.row2 << ", columns " << a.col1 << "-"
            << a.col2 << " must be blank";
}

// Column comes first, then row, in the same order as at() takes them.
struct CellCase {
    int col, row;
    Cell cell;
};

// Character and attribute are compared separately, so a failure tells which half of the cell is
// wrong, and the remaining cases still run.
void expect_cells(const Image& img, const std::vector<CellCase>& cases) {
    for (const auto& c : cases) {
        const Cell got = at(img.data, c.col, c.row);
        EXPECT_EQ(got.ch, c.cell.ch) << img.name << " char at " << c.col << "," << c.row;
        EXPECT_EQ(got.attr, c.cell.attr) << img.name << " attribute at " << c.col << "," << c.row;
    }
}

TEST(Images, LowerHalfIsBlankInAllThree) {
    // Reading down to row 50 needs 50 * 160 = 8000 bytes in each image, although the display tests
    // expect a window of only 25 rows.
    for (const auto& img : kImages)
        expect_blank(img, {{26, 50, 1, 80}});
}

TEST(ReaderImage, AreasTheViewerDrawsIntoAreBlank) {
    // The gaps in row 23 are deliberate: columns 65 to 69 hold the percentage label and its colon,
    // and column 74 the percent sign. The next test checks those cells.
    expect_blank(kImages[0], {
                                 {3, 3, 80, 80},
                                 {5, 20, 1, 80},    // text window
                                 {22, 22, 14, 80},  // title
                                 {23, 23, 14, 64},  // author
                                 {23, 23, 70, 73},  // percentage
                                 {23, 23, 75, 80},
                             });
}

TEST(ReaderImage, LabelsPercentSignAndEndMarkerCells) {
    // Column 80 of row 1 is a space with a white attribute, so it would fail a blank check and is
    // pinned here instead.
    expect_cells(kImages[0], {
                                 {80, 1, {' ', 0x0F}},
                                 {80, 2, {' ', 0x07}},
                                 {13, 22, {':', kWhite}},
                                 {13, 23, {':', kWhite}},
                                 {69, 23, {':', kWhite}},
                                 {74, 23, {'%', kGrey}},
                             });
    const std::uint8_t* img = kReaderImage;
    for (int row : {22, 23})
        EXPECT_NE(text(img, row, 7, 12), std::string(6, ' ')) << "label missing on row " << row;
    for (int c = 65; c <= 68; ++c) {
        EXPECT_NE(at(img, c, 23).ch, ' ') << "percentage label at column " << c;
        EXPECT_EQ(at(img, c, 23).attr, kGrey) << "percentage label at column " << c;
    }
}

TEST(ReaderImage, RuleLinesAreOneLineRepeated) {
    const std::uint8_t* img = kReaderImage;
    const std::string rule = text(img, 4, 1, 80);
    int lines = 0;
    // The cast is needed where char is signed: 0xC4 would then read as -60 and never equal the
    // unsigned 196.
    for (char c : rule)
        lines += static_cast<std::uint8_t>(c) == kLine;
    EXPECT_GT(lines, 60) << "row 4 should be mostly line characters";
    // Row 4 starts at byte 3 * 160 and serves as the reference. Comparing 160 bytes covers colours
    // as well as characters.
    for (int row : {21, 24})
        EXPECT_EQ(std::memcmp(img + (row - 1) * 160, img + 3 * 160, 160), 0) << "row " << row;
}

TEST(ReaderImage, BannerAndStatusLine) {
    const std::uint8_t* img = kReaderImage;
    int blocks = 0;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 79; ++c) {
            const std::uint8_t ch = at(img, c, r).ch;
            // These are the full, lower half and upper half blocks of code page 437. Counting them
            // checks that a banner is there without fixing its exact shape.
            blocks += ch == 0xDB || ch == 0xDC || ch == 0xDF;
        }
    EXPECT_GT(blocks, 60);
    const std::string status = text(img, 25, 17, 66);
    EXPECT_NE(status.find("vantorix"), std::string::npos) << status;
    EXPECT_NE(status.find("ESC"), std::string::npos) << status;
    EXPECT_NE(status.find('\xFE'), std::string::npos) << status;
}

TEST(MainMenuImage, EveryCellAMenuBoxOrTheToolBarCanCoverIsBlank) {
    // Columns 64 to 66 of rows 12 to 14 and the outer edges of rows 13 and 14 are left out, so the
    // image may hold something there.
    expect_blank(kImages[2], {
                                 {2, 2, 3, 78},  // tool bar
                                 {3, 3, 2, 79},
                                 {4, 11, 1, 80},
                                 {12, 12, 1, 63},
                                 {12, 12, 67, 80},
                                 {13, 13, 2, 63},
                                 {13, 13, 67, 80},
                                 {14, 14, 3, 63},
                                 {14, 14, 67, 78},
                             });
}

TEST(MainMenuImage, FrameTopAndNameRow) {
    const std::uint8_t* img = kMainMenuImage;
    expect_cells(kImages[2], {{1, 1, {0xDB, kDarkGrey}}, {80, 1, {0xDB, kDarkGrey}}});
    for (int c = 2; c <= 79; ++c)
        EXPECT_EQ(at(img, c, 1), (Cell{0xDF, kDarkGrey})) << c;

    // The name spread from column 1 to column 80, everything between blank.
    const int columns[] = {1, 12, 24, 35, 46, 57, 69, 80};
    std::string row24(80, ' ');
    // The columns are 1-based and the string is 0-based: the last letter, for column 80, goes to
    // index 79.
    for (int i = 0; i < 8; ++i)
        row24[columns[i] - 1] = "vantorix"[i];
    EXPECT_EQ(text(img, 24, 1, 80), row24);
    for (int c : columns)
        EXPECT_EQ(at(img, c, 24).attr, kDarkGrey) << c;
    // The text comparison above ignores attributes, so the gaps are checked again as whole cells;
    // they must be grey blanks, not dark grey like the letters.
    for (int c = 1; c <= 80; ++c) {
        if (row24[c - 1] == ' ') {
            EXPECT_EQ(at(img, c, 24), kBlank) << c;
        }
    }
}

TEST(ExitImage, BlankRowsRulesAndAddresses) {
    const Image& img = kImages[1];
    expect_blank(img, {{10, 10, 1, 80}, {12, 12, 1, 80}, {24, 25, 1, 80}});
    for (int c = 1; c <= 80; ++c)
        EXPECT_EQ(at(img.data, c, 13), (Cell{kLine, kDarkGrey})) << c;
    // This rule is one column shorter than the one in row 13. Its last cell is a space that keeps
    // the dark grey attribute, so it does not equal kBlank.
    for (int c = 1; c <= 79; ++c)
        EXPECT_EQ(at(img.data, c, 23), (Cell{kLine, kDarkGrey})) << c;
    EXPECT_EQ(at(img.data, 80, 23), (Cell{' ', kDarkGrey}));

    EXPECT_EQ(text(img.data, 22, 48, 67), "vtx@vantorix.example");
    EXPECT_EQ(text(img.data, 19, 18, 25), "vantorix");
    for (int c = 48; c <= 67; ++c)
        EXPECT_EQ(at(img.data, c, 22).attr, kWhite) << c;
    for (int c = 18; c <= 25; ++c)
        EXPECT_EQ(at(img.data, c, 19).attr, kWhite) << c;
    EXPECT_EQ(text(img.data, 11, 13, 34), "v  a  n  t  o  r  i  x");
}

// The display operations, each from a screen that something else left behind.
struct ImagesDisplay : ProgramTest {
    // A copy of the pattern as scribble() last wrote it, used to prove that bytes past an image's
    // end were left alone.
    std::vector<std::uint8_t> before;

    void SetUp() override { scribble(); }

    // Fills video memory with a pattern and leaves the console far from its start state.
    void scribble() {
        std::uint8_t* mem = machine::video_memory();
        // The value wraps at 256: byte 36 is 255 and byte 37 is 6. As 7 is odd, 256 bytes pass
        // before the pattern repeats, so leftovers are unlikely to pass for an image.
        for (std::size_t i = 0; i < machine::kVideoBytes; ++i)
            mem[i] = static_cast<std::uint8_t>(i * 7 + 3);
        before.assign(mem, mem + machine::kVideoBytes);
        window(10, 5, 30, 12);
        // Positions are relative to the window just set, so this lands on screen column 13, row 7.
        // Window, cursor and colours must all be reset by the operation under test for its checks
        // to pass.
        gotoxy(4, 3);
        textcolor(14);
        textbackground(1);
        _setcursortype(_SOLIDCURSOR);
    }
};

TEST_F(ImagesDisplay, WritesItsImageAndLeavesTheRestOfVideoMemory) {
    struct Case {
        const char* name;
        void (*show)();
        const std::uint8_t* image;
        // The number of bytes the operation must replace, counted from the start of video memory.
        // For ShowReader it is the whole memory, which leaves a tail of zero bytes to compare.
        std::size_t written;
    };
    const Case cases[] = {
        {"ShowReader", ShowReader, kReaderImage, machine::kVideoBytes},
        {"Closer", Closer, kCloserImage, machine::kDisplayBytes},
        {"MainMenu", MainMenu, kMainMenuImage, machine::kDisplayBytes},
    };
    for (const auto& c : cases) {
        // The previous case left its own image and a reset console, so the pattern has to be laid
        // down again or the checks could pass on old state.
        scribble();
        c.show();
        const std::uint8_t* mem = machine::video_memory();
        EXPECT_EQ(std::memcmp(mem, c.image, c.written), 0) << c.name;
        EXPECT_EQ(std::memcmp(mem + c.written, before.data() + c.written,
                              machine::kVideoBytes - c.written),
                  0)
            << c.name << " wrote past its rows";

        const auto& st = machine::state();
        EXPECT_EQ(st.cursor_x, 1) << c.name;
        EXPECT_EQ(st.cursor_y, 1) << c.name;
        EXPECT_EQ(st.win_left, 1) << c.name;
        EXPECT_EQ(st.win_top, 1) << c.name;
        EXPECT_EQ(st.win_right, 80) << c.name;
        EXPECT_EQ(st.win_bottom, 25) << c.name;
        // Bit 7, the blink bit, is masked off the startup attribute: 0x87 would be expected as
        // 0x07.
        EXPECT_EQ(st.attr, st.startup_attr & 0x7F) << c.name;
        EXPECT_EQ(st.cursor_type, _SOLIDCURSOR) << c.name << " must not touch the cursor shape";
    }
}

// A box opened and erased on the main menu leaves the image exactly as it was.
TEST_F(ImagesDisplay, MenuBoxesEraseBackToTheImage) {
    for (int menu = 1; menu <= 3; ++menu) {
        // Redrawing the image on each pass keeps remains of one menu's box from being blamed on
        // the next.
        MainMenu();
        currentmenu = menu;
        currentselect = 1;
        DrawMenu();
        EraseMenu();
        EXPECT_EQ(std::memcmp(machine::video_memory(), kMainMenuImage, machine::kDisplayBytes), 0)
            << "menu " << menu;
    }
}

// The percentage the viewer writes stands right before the image's "%".
TEST_F(ImagesDisplay, PercentageReadsAsOneField) {
    // This has to come first: it restores the full window, so that the position below counts from
    // the screen's corner and not from the small window scribble() set.
    ShowReader();
    textcolor(15);
    gotoxy(71, 23);
    cprintf("%3d", 67);
    // The number is padded to " 67" in columns 71 to 73, and the image supplies the percent sign
    // in column 74. The blanks at 70 and 75 show that nothing spills over on either side.
    EXPECT_EQ(row_text(23, 70, 75), "  67% ");
}

}  // namespace
