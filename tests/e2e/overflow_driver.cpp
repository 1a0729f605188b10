// A test-only program on the real terminal host that overflows its stack once its screen
// is up and a key has come: the terminal must be given back all the same.
#include "host/terminal/terminal.hpp"
#include "machine/conio.hpp"

namespace {

volatile bool bottom = false;  // never set: the recursion has no end the compiler can see

int Deeper(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (bottom) return frame[0];
    return Deeper(depth + 1) + frame[0];
}

int Overflow() {
    clrscr();
    cprintf("overflow ahead");
    getch();
    return Deeper(0);
}

}  // namespace

int main() { return terminal::run_on_terminal("overflow driver", Overflow); }
