#pragma once
// The machine: everything that was the PC under the program, owned by one object. A
// host creates a Machine, makes it current and attaches itself; the console's free
// functions under the program's names (textmode, cprintf, getch, dos::printf,
// console::video_memory, ...) act on the current machine, so the program's own code
// needs no handle to it. Tests make a fresh machine for each test.
#include <cstdint>
#include <string>

#include "machine/conio.hpp"
#include "machine/dosout.hpp"
#include "machine/host.hpp"
#include "machine/keyboard.hpp"
#include "machine/video.hpp"

namespace console {

// The PC timer's standard period in counts of its 1 193 182 Hz clock.
constexpr unsigned kStandardTimerPeriod = 65536;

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

    // True when the screen, the cursor or the output count differ from what this call
    // saw last time; remembers them. kbhit lets the host wait only when nothing did.
    bool changed_since_last_look();

    Video video;
    KeyQueue keys;
    State console{};  // window, cursor, colours, cursor shape
    dos::Output dos;  // standard output's console driver and ANSI state
    Host* host = nullptr;

    unsigned timer_period = kStandardTimerPeriod;  // see set_timer_period
    unsigned bells = 0;                            // BEL written so far
    bool mode_lost = false;                        // see mark_mode_lost
    std::uint64_t outputs = 0;                     // pieces of console or DOS output so far
    std::string format_buffer;  // cprintf's and dos::printf's text, its room kept between calls

private:
    struct Look {
        std::uint64_t changes, outputs;
        int x, y, type;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look look() const;
    Look last_look_{};
};

// The machine the free functions act on. The process starts with one of its own;
// set_current(nullptr) goes back to it.
Machine& current();
void set_current(Machine* machine);

}  // namespace console
