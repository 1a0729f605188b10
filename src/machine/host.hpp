#pragma once
// What the machine needs from whatever it runs on. Three hosts implement it: the
// terminal host, the browser host (WebAssembly) and the headless test host.
//
// The machine calls the host only from the program's own thread, and only when the
// program looks for input or waits: in kbhit, getch and delay, and to run a child
// program. The machine decides which of its looks for a key are waits (see
// Machine::look_waits), so no host guesses it from the shape of the program's loops. A
// host shows the screen from the machine's frame (Machine::frame), and asks the machine
// whether it changed since the host last showed one.
#include <cstdint>

namespace machine {

class Host {
public:
    virtual ~Host() = default;

    // The program looks for keys without waiting (kbhit while it is busy). A host may
    // show the screen when it changed (pacing that as it likes), then pushes any keys
    // that have arrived into the key queue (machine::push_key).
    virtual void look_for_keys() = 0;

    // The program waits for a key: getch on an empty queue, or a key loop looking again
    // and again with nothing changed. Shows the screen, then returns once at least one
    // key is queued. Nothing the program does can change the screen meanwhile, so the
    // host needs no timed wake-up for it.
    virtual void wait_for_key() = 0;

    // Waits `ms` milliseconds (for real, or on a virtual clock), showing the screen
    // first. Keys that arrive meanwhile may be queued.
    virtual void sleep_ms(std::uint32_t ms) = 0;

    // Milliseconds on a monotonic clock.
    virtual std::uint64_t now_ms() = 0;

    // Runs the program file `path` (exactly as named) with `argv` (argv[0] its name,
    // nullptr-terminated), handing the display and keyboard to it until it ends, and
    // waits for it. Returns its exit code, or -1 when it cannot be started. A host that
    // cannot run programs may show what the program would have shown instead (the
    // browser shows the picture itself). The screen is redrawn in full afterwards.
    virtual int run_program(const char* /*path*/, const char* const /*argv*/[]) { return -1; }
};

}  // namespace machine
