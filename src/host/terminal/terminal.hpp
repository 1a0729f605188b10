#pragma once
// The host terminal: presents the emulated 80x25 screen through the terminal's terminfo
// description (read without curses), decodes the terminal's key sequences into BIOS key bytes, and
// restores the terminal on every way out. While it is open nothing else may write to the
// terminal: standard output and standard error go to the log (see host/terminal/log.hpp).
#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/host.hpp"
#include "machine/machine.hpp"

namespace terminal {

// Where the host's time comes from: its clock and its waits for input, which take the
// clock's time. Tests put in a virtual clock that moves only by the time-outs the host
// waits out, to read in the host's own time when a key was taken.
struct Clock {
    std::function<std::uint64_t()> now_ms;                   // monotonic milliseconds
    std::function<int(pollfd*, nfds_t, int)> poll = ::poll;  // as poll(2)
};
Clock monotonic_clock();

// What the user chose about the terminal on the command line.
struct Settings {
    // A terminal smaller than the screen is asked to grow, and to shrink back at the end.
    bool ask_to_grow = true;
};

class TerminalHost : public machine::Host {
public:
    // Takes over the terminal on standard input/output and attaches itself to
    // `machine`, whose screen it presents and whose key queue it fills. Returns nullptr
    // with a one-line reason in `error` when standard input or output is not a terminal,
    // or the terminal type cannot be driven; the terminal is then left untouched.
    static std::unique_ptr<TerminalHost> open(machine::Machine& machine, std::string& error,
                                              const Settings& settings = {},
                                              Clock clock = monotonic_clock());

    // Leaves the alternate screen, restores the terminal, puts standard output and
    // standard error back, and writes the rows the program last printed above the
    // cursor (the closing line) to the real terminal, and detaches from the machine.
    ~TerminalHost() override = default;
};

// Runs `program` on the process's machine presented on this terminal, and gives the
// terminal back when it returns; returns its result. When the terminal cannot be taken
// over, says why on standard error after `name` and returns 1.
int run_on_terminal(const char* name, int (*program)(), const Settings& settings = {});

}  // namespace terminal
