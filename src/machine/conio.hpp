#pragma once
// The run-time library's text console, under its DOS names: a window, a cursor, a
// text attribute and a cursor shape over video memory, plus timing and the keyboard.
// Positions are 1-based, column first.
#include <cstdarg>

enum { _NOCURSOR = 0, _SOLIDCURSOR = 1, _NORMALCURSOR = 2 };
enum { C80 = 3 };

void textmode(int mode);
void window(int left, int top, int right, int bottom);
void clrscr();
void gotoxy(int x, int y);
int wherex();  // cursor column inside the window
int wherey();  // cursor row inside the window
void textcolor(int color);
void textbackground(int color);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vcprintf(const char* format, va_list args);
void _setcursortype(int type);
void delay(unsigned milliseconds);
int kbhit();
int getch();

namespace machine {

// The console's state as the presenter and tests need it.
struct ConsoleState {
    int win_left, win_top, win_right, win_bottom;  // 1-based, inclusive, screen coordinates
    int cursor_x, cursor_y;                        // 1-based screen coordinates
    unsigned char attr;                            // current text attribute
    int cursor_type;                               // _NOCURSOR, _SOLIDCURSOR or _NORMALCURSOR
    unsigned char startup_attr;                    // colours found under the cursor at start
};

// The rest acts on the current machine (machine.hpp).
const ConsoleState& state();

// Puts the console back to its state at program start (Machine::reset). Used by tests.
void reset();

// Sets the cursor directly in screen coordinates (used by DOS standard output).
void set_cursor(int x, int y);

// The PC timer period in counts of its 1 193 182 Hz clock (65536 as standard). While the
// sound kit's timer service runs the timer faster, `delay` waits that fraction of its
// nominal time, as the original busy wait did.
void set_timer_period(unsigned counts);
unsigned timer_period();

// Bells rung by console output so far; the presenter sounds the terminal's bell when it grows.
unsigned bell_count();

// A child program (the picture viewer) may leave the display in another video mode; the
// next textmode(3) then sets the mode again: video memory blank, default cursor shape.
void mark_mode_lost();

// Runs a program through the host (Host::run_program), which hands it the display and
// keyboard meanwhile; afterwards the display counts as being in another mode. Returns
// the program's exit code, or -1 when it cannot be started or there is no host.
int run_program(const char* path, const char* const argv[]);

}  // namespace machine
