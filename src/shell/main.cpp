// The program on a real terminal: a machine, the terminal host attached to it, the
// sound kit's timer wired to its waits; then the reader, and the terminal given back.
#include <cstdio>
#include <string>

#include "host/terminal/terminal.hpp"
#include "machine/machine.hpp"
#include "shell/vtx.hpp"
#include "sound/kit/timer.hpp"

int main() {
    static console::Machine machine;
    console::set_current(&machine);
    std::string error;
    auto terminal = console::TerminalHost::open(machine, error);
    if (!terminal) {
        std::fprintf(stderr, "vtx: %s\n", error.c_str());
        return 1;
    }
    tsOnPeriodChange(console::set_timer_period);
    const int rc = vtx_main();
    // The terminal is restored here; the exit routines the sound kit registered run
    // after main returns, once the screen is back to normal.
    terminal.reset();
    return rc;
}
