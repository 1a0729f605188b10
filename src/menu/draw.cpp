// Drawing of the main menu: the image, the tool bar, and the pull-down box with its
// growing animation and its entries.
#include "menu/draw.hpp"

#include <cstring>

#include "common/text.hpp"
#include "machine/conio.hpp"
#include "menu/menu.hpp"
#include "menu/screens/MAINMENU.hpp"

namespace menu {
int x1, y1, x2, y2;
}
using namespace menu;

namespace {
constexpr int kLowerHalf = 220, kLeftHalf = 221, kRightHalf = 222, kUpperHalf = 223;
}

void DrawMainMenu() {
    clrscr();
    MainMenu();
    DrawToolBar();
    DrawMenu();
}

void DrawToolBar() {
    for (int i = 1; i <= 3; ++i) {
        gotoxy(TBLOCX[i - 1], TBLOCY);
        if (i == currentmenu) {
            textcolor(TBHighF);
            textbackground(TBHighB);
        } else {
            textcolor(TBNormF);
            textbackground(TBNormB);
        }
        cprintf("%s", TBStrings[i - 1]);
    }
    NormalText();
}

void DrawMenu() {
    const int count = NumSelect[currentmenu - 1];
    int length = 0;
    for (int i = 0; i < count; ++i) {
        const int l = static_cast<int>(std::strlen(SELStrings[currentmenu - 1][i]));
        if (l > length) length = l;
    }
    const int half = length / 2;
    const int height = count - 1;
    x1 = CENTERX - half - 2;
    x2 = CENTERX + half + 2;
    y1 = CENTERY - height - 2;
    y2 = CENTERY + height + 2;

    PopUp();

    window(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    textbackground(7);
    clrscr();

    // One row taller than the box: writing the box's bottom-right cell then moves the
    // cursor into that spare row instead of scrolling the box up.
    window(x1, y1, x2, y2 + 1);
    for (int r = 2; r <= y2 - y1; ++r) {
        textcolor(15);
        gotoxy(1, r);
        cprintf("%c", kLeftHalf);
        textcolor(8);
        gotoxy(x2 - x1 + 1, r);
        cprintf("%c", kRightHalf);
    }
    textbackground(0);
    for (int c = 1; c <= x2 - x1 + 1; ++c) {
        textcolor(15);
        gotoxy(c, 1);
        cprintf("%c", kLowerHalf);
        textcolor(8);
        gotoxy(c, y2 - y1 + 1);
        cprintf("%c", kUpperHalf);
    }
    window(1, 1, 80, 25);

    DrawMenuSelects();
}

// Grows a light-grey rectangle from the centre towards the box's interior, 8 ms a step.
void PopUp() {
    int a1 = CENTERX - 1, a2 = CENTERX + 1;
    int b1 = CENTERY - 1, b2 = CENTERY + 1;
    textbackground(7);
    do {
        window(a1 + 1, b1 + 1, a2 - 1, b2 - 1);
        clrscr();
        if (a1 > x1 + 1) --a1;
        if (b1 > y1 + 1) --b1;
        if (a2 < x2 - 1) ++a2;
        if (b2 < y2 - 1) ++b2;
        delay(8);
    } while (a1 > x1 + 1 || b1 > y1 + 1 || a2 < x2 - 1 || b2 < y2 - 1);
    window(1, 1, 80, 25);
}

void DrawMenuSelects() {
    for (int i = 1; i <= NumSelect[currentmenu - 1]; ++i) {
        const char* title = SELStrings[currentmenu - 1][i - 1];
        const int half = static_cast<int>(std::strlen(title)) / 2;
        if (i == currentselect) {
            textcolor(SELHighF);
            textbackground(SELHighB);
        } else {
            textcolor(SELNorm);
            textbackground(7);
        }
        gotoxy(CENTERX - half, y1 + 2 * i);
        cprintf("%s", title);
    }
}

// Blanks the box still on screen; the image holds blanks wherever a box can stand.
void EraseMenu() {
    NormalText();
    window(x1, y1, x2, y2);
    clrscr();
    window(1, 1, 80, 25);
    delay(150);
}
