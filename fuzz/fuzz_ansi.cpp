// Content screens go through DOS standard output byte for byte: whatever they hold, the
// cursor stays on the screen and the console's window and colours stay as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "machine/conio.hpp"
#include "machine/dosout.hpp"
#include "machine/keyboard.hpp"
#include "machine/machine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    machine::Machine machine;  // a fresh one for each input, with no host
    machine::set_current(&machine);
    machine.reset();
    textcolor(14);
    textbackground(1);
    const unsigned char attr = machine::state().attr;

    // Feed in a few pieces so sequences split across writes are exercised too.
    std::size_t at = 0;
    std::size_t piece = 1;
    while (at < size) {
        const std::size_t n = piece < size - at ? piece : size - at;
        machine::dos::write(reinterpret_cast<const char*>(data + at), n);
        at += n;
        piece = piece * 3 + 1;
    }

    const auto& s = machine::state();
    if (s.cursor_x < 1 || s.cursor_x > 80 || s.cursor_y < 1 || s.cursor_y > 25) std::abort();
    if (s.win_left != 1 || s.win_top != 1 || s.win_right != 80 || s.win_bottom != 25) std::abort();
    if (s.attr != attr) std::abort();
    if (machine::key_waiting()) std::abort();  // nothing may answer into the key queue
    return 0;
}
