#pragma once
// The BIOS key queue: bytes as getch returns them (plain keys, and 0 followed by the
// scan code for extended keys). The host pushes decoded keys; kbhit/getch pop them.
#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

// Room for this many bytes; a host stops reading the terminal while the queue is full,
// so a flood of pasted keys waits in the terminal's own buffer instead of in memory.
constexpr std::size_t kKeyQueueCapacity = 4096;

class KeyQueue {
public:
    bool waiting() const { return count_ > 0; }
    int pop();                  // -1 when empty
    bool push(std::uint8_t b);  // false when full
    std::size_t room() const { return kKeyQueueCapacity - count_; }
    void clear() { head_ = count_ = 0; }
    std::uint64_t taken() const { return taken_; }  // bytes popped so far

private:
    // A ring buffer: `head_` is the next byte to pop, `count_` the bytes held.
    std::array<std::uint8_t, kKeyQueueCapacity> queue_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t taken_ = 0;
};

// The current machine's key queue.
bool key_waiting();
int pop_key();                  // -1 when empty
bool push_key(std::uint8_t b);  // false when full
std::size_t key_room();         // free bytes in the queue
void clear_keys();

}  // namespace console
