// A test-only reader whose menu entries are all bound to one action (chosen when the
// driver is built): the main menu on the real terminal host, the article file of the
// current directory opened as the reader opens it, the action run from the menu, and
// the menu back.
#include <cstdio>
#include <string>

#include "host/terminal/terminal.hpp"
#include "machine/conio.hpp"
#include "machine/machine.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "shell/datafile.hpp"
#include "shell/vtx.hpp"
#include "viewers/ascii.hpp"
#include "viewers/picture.hpp"

#ifndef VTX_DRIVER_ACTION
#error "VTX_DRIVER_ACTION names the action handler to bind"
#endif

int main() {
    static console::Machine machine;
    console::set_current(&machine);
    std::string error;
    auto terminal = console::TerminalHost::open(machine, error);
    if (!terminal) {
        std::fprintf(stderr, "action driver: %s\n", error.c_str());
        return 1;
    }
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
    terminal.reset();
    return 0;
}
