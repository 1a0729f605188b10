#include "machine/keyboard.hpp"

#include "machine/machine.hpp"

namespace console {

int KeyQueue::pop() {
    if (count_ == 0) return -1;
    const std::uint8_t b = queue_[head_];
    head_ = (head_ + 1) % kKeyQueueCapacity;
    --count_;
    ++taken_;
    return b;
}

bool KeyQueue::push(std::uint8_t b) {
    if (count_ == kKeyQueueCapacity) return false;
    queue_[(head_ + count_) % kKeyQueueCapacity] = b;
    ++count_;
    return true;
}

bool key_waiting() { return current().keys.waiting(); }
int pop_key() { return current().keys.pop(); }
bool push_key(std::uint8_t b) { return current().keys.push(b); }
std::size_t key_room() { return current().keys.room(); }
void clear_keys() { current().keys.clear(); }

}  // namespace console
