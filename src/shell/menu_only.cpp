/*
 * Runs the main menu with the same handler in every action slot, so whichever entry is chosen
 * calls it, then clears the screen.
 */
#include "shell/menu_only.hpp"

#include <cstdio>

#include "machine/conio.hpp"
#include "menu/draw.hpp"
#include "shell/datafile.hpp"
#include "shell/vtx.hpp"

int MenuWithEveryEntry(ActionHandler action) {
    dfp = std::fopen(datafile1, "rb");
    for (auto& row : Action)
        for (auto& slot : row)
            slot = action;
    clrscr();
    DrawMainMenu();
    MainLoop();
    if (dfp) std::fclose(dfp);
    NormalText();
    _setcursortype(_NORMALCURSOR);
    clrscr();
    return 0;
}
