// The program on a real terminal: the sound kit's timer wired to the machine's waits,
// then the reader on the terminal host. The terminal is restored before main returns;
// the exit routines the sound kit registered run after that, once each.
#include "host/terminal/terminal.hpp"
#include "machine/conio.hpp"
#include "shell/vtx.hpp"
#include "sound/kit/timer.hpp"

int main() {
    tsOnPeriodChange(console::set_timer_period);
    return console::run_on_terminal("vtx", vtx_main);
}
