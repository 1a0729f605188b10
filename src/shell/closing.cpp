// The exit screen: the end of the music, the exit image, its marks and prompt.
#include "menu/screens/CLOSER.hpp"
#include "shell/console/conio.hpp"
#include "shell/vtx.hpp"
#include "sound/MODCODE.hpp"

namespace {
constexpr int kEscape = 27;
constexpr int kPromptRow = 24;

void Mark(int column) {
    gotoxy(column, kPromptRow);
    cprintf("\xFA");
}
}  // namespace

void Closing() {
    if (SB == 1) EndSong();
    clrscr();
    Closer();

    // The marks fade outward from the prompt: light cyan, cyan, dark grey.
    textcolor(11);
    Mark(25);
    Mark(54);
    textcolor(3);
    Mark(26);
    Mark(53);
    textcolor(8);
    Mark(27);
    Mark(52);

    _setcursortype(_NOCURSOR);
    gotoxy(29, kPromptRow);
    textcolor(15);
    cprintf("Press ESC to continue!");

    while (getch() != kEscape) {
    }
}
