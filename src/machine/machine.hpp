#pragma once
// The machine: everything that was the PC under the program, owned by one object. A
// host creates a Machine, makes it current and attaches itself; the console's free
// functions under the program's names (textmode, cprintf, getch, machine::dos::printf,
// machine::video_memory, ...) act on the current machine, so the program's own code
// needs no handle to it. Tests make a fresh machine for each test.
#include <cstdint>
#include <string>

#include "machine/conio.hpp"
#include "machine/dosout.hpp"
#include "machine/host.hpp"
#include "machine/keyboard.hpp"
#include "machine/video.hpp"

namespace machine {

// The PC timer's standard period in counts of its 1 193 182 Hz clock.
constexpr unsigned kStandardTimerPeriod = 65536;

// How many looks in a row kbhit makes with nothing changed before it waits for a key.
// A program that only looks for keys between pieces of work (a drain loop after output)
// must never be made to wait: the ASCII screen's end looks three times on a still
// screen (after its last byte, at the end byte, and draining the keyboard) before it
// draws its prompt. A key loop looks without end, so waiting a few looks later costs
// it nothing.
constexpr int kLooksBeforeWait = 8;

// The display as a host shows it: the displayed rows of video memory, the cursor, and
// the counters that grow with every change. Frames with equal counters and cursor show
// the same picture.
struct Frame {
    const std::uint8_t* cells = nullptr;  // the 25 displayed rows, kDisplayBytes bytes
    int cursor_x = 0, cursor_y = 0;       // 1-based screen coordinates
    int cursor_type = -1;                 // _NOCURSOR, _SOLIDCURSOR or _NORMALCURSOR
    std::uint64_t changes = 0;            // the video memory's change count
    unsigned bells = 0;                   // BEL written and bursts of keys dropped so far

    // Whether this frame shows what `o` shows, and rings no further bell.
    bool same_as(const Frame& o) const {
        return changes == o.changes && cursor_x == o.cursor_x && cursor_y == o.cursor_y &&
               cursor_type == o.cursor_type && bells == o.bells;
    }
};

class Machine {
public:
    Machine();
    ~Machine();  // no longer current afterwards
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Puts the console back to its state at program start: whole-screen window, cursor
    // top-left, startup attribute 0x07, normal cursor, video memory blank, standard
    // timer. The key queue and the DOS driver keep their state.
    void reset();

    // Sets the cursor in screen coordinates, clamped to the 80x25 screen.
    void set_cursor(int x, int y);

    // The display as it stands.
    Frame frame() const;
    // The frame the host showed last; before the first, one that matches no display.
    const Frame& shown_frame() const { return shown_; }
    // Whether the display differs from the frame the host showed last.
    bool frame_changed() const { return !frame().same_as(shown_); }
    // The host has shown `frame` (taken from frame()).
    void mark_shown(const Frame& frame) { shown_ = frame; }

    // kbhit found no key: whether this look is a key wait. It is once the program has
    // looked kLooksBeforeWait times in a row with nothing changed in between: no
    // change on the display, no output (an escape sequence on its way leaves no visible
    // trace, yet the program is busy) and no key taken.
    bool look_waits();

    Video video;
    KeyQueue keys;
    ConsoleState console{};    // window, cursor, colours, cursor shape
    machine::dos::Output dos;  // standard output's console driver and ANSI state
    Host* host = nullptr;

    unsigned timer_period = kStandardTimerPeriod;  // see set_timer_period
    unsigned bells = 0;                            // BEL written so far
    bool mode_lost = false;                        // see mark_mode_lost
    std::uint64_t outputs = 0;                     // pieces of console or DOS output so far
    std::string
        format_buffer;  // cprintf's and machine::dos::printf's text, its room kept between calls

private:
    Frame shown_{};
    // What kbhit saw at its last empty look, and how many empty looks in a row saw it.
    Frame looked_{};
    std::uint64_t looked_outputs_ = 0, looked_taken_ = 0;
    int still_looks_ = 0;
};

// The machine the free functions act on. The process starts with one of its own;
// set_current(nullptr) goes back to it.
Machine& current();
void set_current(Machine* machine);

}  // namespace machine
