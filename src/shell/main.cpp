// The program on a real terminal: take the terminal over, run the reader, give it back.
#include <cstdio>
#include <string>

#include "machine/host.hpp"
#include "host/terminal/terminal.hpp"
#include "shell/vtx.hpp"

int main() {
    std::string error;
    auto terminal = console::TerminalHost::open(error);
    if (!terminal) {
        std::fprintf(stderr, "vtx: %s\n", error.c_str());
        return 1;
    }
    console::set_host(terminal.get());
    const int rc = vtx_main();
    // The terminal is restored here; the exit routines the sound kit registered run
    // after main returns, once the screen is back to normal.
    console::set_host(nullptr);
    terminal.reset();
    return rc;
}
