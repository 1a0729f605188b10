/*
 * Sets text colours for later output; both functions leave the background black.
 */
#include "common/text.hpp"

#include <cstdarg>

#include "machine/conio.hpp"
#include "machine/dosout.hpp"

void NormalText() {
    machine::dos::printf("\033[0;m");
    textcolor(7);
    textbackground(0);
}

void ShowError(const char* format, ...) {
    // 140 is 128 + 12, the blink bit plus light red.
    textcolor(140);
    textbackground(0);
    cprintf("ERROR: ");
    textcolor(12);
    va_list args;
    va_start(args, format);
    vcprintf(format, args);
    va_end(args);
    textcolor(15);
}
