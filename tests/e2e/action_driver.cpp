// A test-only reader whose menu entries are all bound to one action (chosen when the
// driver is built): the main menu on the real terminal host, the article file of the
// current directory opened as the reader opens it, the action run from the menu, and
// the menu back.
#include "front/menu_only.hpp"
#include "host/terminal/terminal.hpp"
#include "viewers/ascii.hpp"
#include "viewers/picture.hpp"

#ifndef VTX_DRIVER_ACTION
#error "VTX_DRIVER_ACTION names the action handler to bind"
#endif

int main() {
    return terminal::run_on_terminal("action driver",
                                     [] { return MenuWithEveryEntry(VTX_DRIVER_ACTION); });
}
