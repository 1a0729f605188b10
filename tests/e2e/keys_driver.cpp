// A test-only program on the real terminal host whose clock is virtual: time moves only
// by the time-outs the host waits out, so it tells in the host's own time how long each
// key took. It shows every byte getch gives as "byte+ms" (the milliseconds its getch
// waited), and ends at 'q'.
#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/terminal/terminal.hpp"
#include "machine/conio.hpp"
#include "machine/machine.hpp"

int main() {
    static machine::Machine machine;
    machine::set_current(&machine);
    std::uint64_t now = 1000;
    terminal::Clock clock{.now_ms = [&] { return now; },
                          .poll =
                              [&](pollfd* fds, nfds_t n, int ms) {
                                  const int ready = ::poll(fds, n, ms);
                                  if (ready == 0 && ms > 0) now += static_cast<std::uint64_t>(ms);
                                  return ready;
                              }};
    std::string error;
    auto host = terminal::TerminalHost::open(machine, error, {}, clock);
    if (!host) {
        std::fprintf(stderr, "keys driver: %s\n", error.c_str());
        return 1;
    }
    cprintf("keys:");
    for (;;) {
        const std::uint64_t asked = now;
        const int key = getch();
        cprintf(" %d+%llu", key, static_cast<unsigned long long>(now - asked));
        if (key == 'q') break;
    }
    return 0;
}
