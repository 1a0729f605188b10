// A test-only reader whose menu entries are all bound to one action (chosen when the
// driver is built): the main menu on the real terminal host, the article file of the
// current directory opened as the reader opens it, the action run from the menu, and
// the menu back.
#include <cstdio>

#include "host/terminal/terminal.hpp"
#include "machine/conio.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "shell/datafile.hpp"
#include "shell/vtx.hpp"
#include "viewers/ascii.hpp"
#include "viewers/picture.hpp"

#ifndef VTX_DRIVER_ACTION
#error "VTX_DRIVER_ACTION names the action handler to bind"
#endif

namespace {

int RunMenu() {
    dfp = std::fopen(datafile1, "rb");
    for (auto& row : Action)
        for (auto& slot : row) slot = VTX_DRIVER_ACTION;
    clrscr();
    DrawMainMenu();
    MainLoop();
    if (dfp) std::fclose(dfp);
    NormalText();
    _setcursortype(_NORMALCURSOR);
    clrscr();
    return 0;
}

}  // namespace

int main() { return console::run_on_terminal("action driver", RunMenu); }
