// A test-only reader whose menu entries are all bound to the picture action: the main
// menu on the real terminal host, the viewer started from it, and the menu back.
#include <cstdio>
#include <string>

#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "shell/console/conio.hpp"
#include "shell/console/host.hpp"
#include "shell/console/terminal.hpp"
#include "shell/vtx.hpp"
#include "viewers/picture.hpp"

int main() {
    std::string error;
    auto terminal = console::TerminalHost::open(error);
    if (!terminal) {
        std::fprintf(stderr, "picture_driver: %s\n", error.c_str());
        return 1;
    }
    console::set_host(terminal.get());
    for (auto& row : Action)
        for (auto& slot : row)
            slot = ShowAPic;
    clrscr();
    DrawMainMenu();
    MainLoop();
    NormalText();
    _setcursortype(_NORMALCURSOR);
    clrscr();
    console::set_host(nullptr);
    terminal.reset();
    return 0;
}
