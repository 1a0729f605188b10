// The article viewer: the reader image with title, author, a 14-line window onto the
// article and the read percentage, scrolled from the keyboard until Escape.
#include "viewers/reader.hpp"

#include "common/text.hpp"
#include "machine/conio.hpp"
#include "machine/keycodes.hpp"
#include "machine/video.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "menu/screens/READCODE.hpp"
#include "viewers/article.hpp"

int currentline = 0;
std::int32_t percent = 0;

namespace {

constexpr int kViewLines = 14;
constexpr int kPageStep = 13;  // one line of the old view stays in sight
constexpr int kTopRow = 6;     // screen row of the view's first line
constexpr int kLineCells = 81;
constexpr std::uint8_t kTextAttr = 0x09;

using machine::kDown, machine::kEnd, machine::kEscape, machine::kHome, machine::kPgDn,
    machine::kPgUp, machine::kUp;

// 0 on the first view of an article longer than the window, else the share read so far.
void SetPercent() {
    if (lastline > kViewLines && currentline == kViewLines)
        percent = 0;
    else
        percent = static_cast<std::int32_t>(100) * currentline / lastline;
}

void Redraw() {
    SetPercent();
    DrawPercent();
    DrawText();
}

// Title or author on one row: lower-case letters grey, everything else white, each
// character placed by its own cursor move so a control byte cannot push the next one.
void DrawField(const char (&field)[31], int row) {
    for (int i = 0; i < 31; ++i) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        textcolor(c >= 'a' && c <= 'z' ? 7 : 15);
        gotoxy(15 + i, row);
        cprintf("%c", c);
    }
}

void ScrollKey(int scan) {
    switch (scan) {
    case kUp:
        if (--currentline < kViewLines)
            currentline = kViewLines;
        else
            Redraw();
        break;
    case kDown:
        if (++currentline > lastline)
            currentline = lastline;
        else
            Redraw();
        break;
    case kPgUp:
        if (currentline >= kViewLines + 4) {
            currentline -= kPageStep;
            if (currentline < kViewLines) currentline = kViewLines;
            Redraw();
        }
        break;
    case kPgDn:
        if (currentline < lastline) {
            currentline += kPageStep;
            if (currentline > lastline) currentline = lastline;
            Redraw();
        }
        break;
    case kHome:
        if (currentline > kViewLines) {
            currentline = kViewLines;
            Redraw();
        }
        break;
    case kEnd:
        if (currentline < lastline) {
            currentline = lastline;
            Redraw();
        }
        break;
    default: break;
    }
}

}  // namespace

void ShowArticle() {
    textmode(C80);
    clrscr();
    NormalText();
    ShowReader();

    article = ArticleNumber();
    if (ReadInArticle() < 0) return;  // the loader has put the menu back with its error

    currentline = lastline < kViewLines ? lastline : kViewLines;
    SetPercent();

    textbackground(0);
    DrawField(Title, 22);
    DrawField(Author, 23);
    DrawPercent();
    DrawText();

    bool leave = false;
    do {
        if (!kbhit()) continue;
        const int ch = getch();
        if (ch == kEscape)
            leave = true;
        else if (ch == 0)
            ScrollKey(getch());
    } while (!leave);

    clrscr();
    DrawMainMenu();
}

void DrawText() {
    textcolor(9);
    textbackground(0);
    int first = currentline - (kViewLines - 1);
    if (first < 1) first = 1;
    const int last = currentline > 200 ? 200 : currentline;

    // Each line is 81 cells written on from column 1, so its 81st cell spills into
    // column 1 of the next row, where the next line's first character covers it; only
    // the bottom line's spill stays visible.
    std::uint8_t* mem = machine::video_memory();
    for (int n = first; n <= last; ++n) {
        std::uint8_t* cell =
            mem + static_cast<std::ptrdiff_t>(kTopRow - 1 + (n - first)) * machine::kColumns * 2;
        for (int i = 0; i < kLineCells; ++i) {
            *cell++ = static_cast<std::uint8_t>(Buffer[n - 1][i]);
            *cell++ = kTextAttr;
        }
    }
}

void DrawPercent() {
    _setcursortype(_NOCURSOR);
    textcolor(0);
    textbackground(0);
    // A black-on-black block in column 80, row 1 while reading, row 2 at the end.
    const int marker_row = percent / 100 + 1;
    for (int row = 1; row <= 2; ++row) {
        gotoxy(80, row);
        cprintf("%c", row == marker_row ? 219 : 32);
    }
    textcolor(15);
    textbackground(0);
    gotoxy(71, 23);
    cprintf("%3d", static_cast<int>(percent));
}
