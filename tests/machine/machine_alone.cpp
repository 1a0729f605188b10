// The machine library linked with nothing else: the console operations, DOS standard
// output and the key queue run with no host, no terminal library and no test framework.
#include <cstdio>

#include "machine/conio.hpp"
#include "machine/dosout.hpp"
#include "machine/keyboard.hpp"
#include "machine/machine.hpp"
#include "machine/video.hpp"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "machine_alone: %s\n", what);
    ++failures;
}

}  // namespace

int main() {
    machine::Machine machine;
    machine::set_current(&machine);
    machine.reset();
    textmode(C80);
    window(10, 5, 20, 8);
    textcolor(14);
    textbackground(1);
    clrscr();
    cprintf("Hi");
    check(machine::cell_at(10, 5) == machine::Cell{'H', 0x1E},
          "cprintf writes at the window's corner");
    check(machine::cell_at(11, 5) == machine::Cell{'i', 0x1E}, "cprintf advances the cursor");
    check(machine::cell_at(9, 5).ch == ' ', "clrscr stays inside the window");

    window(1, 1, 80, 25);
    machine::dos::printf("\033[2J\033[31mX");
    check(machine::cell_at(1, 1) == machine::Cell{'X', 0x04}, "the ANSI driver colours DOS output");

    check(machine::push_key(0) && machine::push_key(72), "the key queue takes keys");
    check(kbhit() != 0 && getch() == 0 && getch() == 72, "getch gives the queued keys in order");
    check(kbhit() == 0 && getch() == -1, "with no host and no key nothing blocks");
    return failures == 0 ? 0 : 1;
}
