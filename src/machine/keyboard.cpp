#include "machine/keyboard.hpp"

#include <array>

namespace console {

namespace {

// A ring buffer: `head` is the next byte to pop, `count` the bytes held.
std::array<std::uint8_t, kKeyQueueCapacity> queue{};
std::size_t head = 0;
std::size_t count = 0;

}  // namespace

bool key_waiting() { return count > 0; }

int pop_key() {
    if (count == 0) return -1;
    const std::uint8_t b = queue[head];
    head = (head + 1) % kKeyQueueCapacity;
    --count;
    return b;
}

bool push_key(std::uint8_t b) {
    if (count == kKeyQueueCapacity) return false;
    queue[(head + count) % kKeyQueueCapacity] = b;
    ++count;
    return true;
}

std::size_t key_room() { return kKeyQueueCapacity - count; }

void clear_keys() {
    head = 0;
    count = 0;
}

}  // namespace console
