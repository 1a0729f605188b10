#pragma once
// What the machine needs from whatever it runs on. Three hosts implement it: the
// terminal host (ncursesw), the browser host (WebAssembly) and the headless test host.
//
// The machine calls the host only from the program's own thread, and only when the
// program waits or looks for input: in kbhit, getch and delay, and to run a child
// program. A host shows the screen by reading the machine's video memory and console
// state (console::current()) when it is about to wait; the video memory's change
// counter tells it whether anything may have changed since it last showed it.
#include <cstdint>

namespace console {

class Host {
public:
    virtual ~Host() = default;

    // The program looks for input or waits for a key. Shows the screen first when it
    // changed, then pushes any keys that arrived into the key queue
    // (console::push_key). timeout_ms < 0 waits until at least one key is queued; 0
    // only looks; > 0 waits at most that long, ending early when a key comes.
    virtual void poll(int timeout_ms) = 0;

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

}  // namespace console
