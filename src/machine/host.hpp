#pragma once
// What the console needs from the machine it runs on: a way to show the screen, a
// source of keys, and a clock. The terminal host presents through ncursesw; tests use
// a headless host with a scripted key queue and a virtual clock.
#include <cstdint>

namespace console {

class Host {
public:
    virtual ~Host() = default;

    // Called by kbhit/getch/delay whenever the program looks for input or waits.
    // Pushes any decoded keys into the key queue. timeout_ms < 0 blocks until at least
    // one key is queued; 0 only looks; > 0 waits at most that long (woken by a key).
    // The host presents the screen first when it changed.
    virtual void poll(int timeout_ms) = 0;

    // Sleeps for real (or on the virtual clock), presenting first.
    virtual void sleep_ms(std::uint32_t ms) = 0;

    // Monotonic milliseconds.
    virtual std::uint64_t now_ms() = 0;

    // Hands the terminal over to a child program in its normal state, and takes it back
    // afterwards with the whole screen redrawn.
    virtual void release_terminal() {}
    virtual void reclaim_terminal() {}
};

// The host in use; nullptr means none (the console then never blocks and never sleeps).
void set_host(Host* host);
Host* host();

}  // namespace console
