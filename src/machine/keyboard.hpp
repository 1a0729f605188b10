#pragma once
// The BIOS key queue: bytes as getch returns them (plain keys, and 0 followed by the
// scan code for extended keys). The host pushes decoded keys; kbhit/getch pop them.
#include <array>
#include <cstddef>
#include <cstdint>

namespace machine {

// Keys that may wait, as in the PC's BIOS keyboard buffer (16 words, one always kept
// free). A key that arrives while this many wait is dropped, as the BIOS dropped it,
// and the bell rings, once for each burst of dropped keys: a held key's repeats then
// never pile up behind a screen slower than the repeat, and the queue never grows with
// what the terminal sends. Hosts read their input at once and let the queue drop;
// holding it back in the terminal would only move the pile.
constexpr std::size_t kKeyQueueKeys = 15;

class KeyQueue {
public:
    bool waiting() const { return count_ > 0; }
    int pop();  // -1 when empty
    // Queues one byte: a plain key, or 0 and then the scan code of an extended key,
    // which together are one key. False when the byte's key was dropped because
    // kKeyQueueKeys keys wait already.
    bool push(std::uint8_t b);
    std::size_t keys() const { return keys_; }  // keys waiting whose first byte is not taken
    void clear();
    std::uint64_t taken() const { return taken_; }  // bytes popped so far
    // Bells rung for dropped keys so far: one for each burst, which ends when a key is
    // taken and there is room again.
    unsigned bells() const { return bells_; }

private:
    // Every waiting key may be extended, and one more scan code may wait whose key was
    // taken already.
    static constexpr std::size_t kBytes = 2 * kKeyQueueKeys + 1;

    // A ring buffer: `head_` is the next byte to pop, `count_` the bytes held.
    std::array<std::uint8_t, kBytes> queue_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::size_t keys_ = 0;
    bool scan_in_ = false;    // the next byte pushed is the scan code of an extended key
    bool drop_scan_ = false;  // ... of one that was dropped
    bool scan_out_ = false;   // the next byte popped is a scan code
    bool dropping_ = false;   // a key was dropped since the last key was taken
    std::uint64_t taken_ = 0;
    unsigned bells_ = 0;
};

// The current machine's key queue.
bool key_waiting();
int pop_key();                  // -1 when empty
bool push_key(std::uint8_t b);  // false when dropped
void clear_keys();

}  // namespace machine
