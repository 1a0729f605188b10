#include "common/prompt.hpp"

#include "machine/conio.hpp"
#include "machine/keycodes.hpp"

namespace {
void Mark(int column, int row) {
    gotoxy(column, row);
    cprintf("\xFA");
}
}  // namespace

void ClosingPrompt(int row) {
    // The marks fade outward from the prompt: light cyan, cyan, dark grey.
    textcolor(11);
    Mark(25, row);
    Mark(54, row);
    textcolor(3);
    Mark(26, row);
    Mark(53, row);
    textcolor(8);
    Mark(27, row);
    Mark(52, row);

    _setcursortype(_NOCURSOR);
    gotoxy(29, row);
    textcolor(15);
    cprintf("Press ESC to continue!");

    while (getch() != machine::kEscape) {
    }
}
