#include "machine/keyboard.hpp"

#include "machine/machine.hpp"

namespace machine {

int KeyQueue::pop() {
    if (count_ == 0) return -1;
    const std::uint8_t b = queue_[head_];
    head_ = (head_ + 1) % kBytes;
    --count_;
    ++taken_;
    // A key leaves the BIOS buffer whole when its first byte is read; the scan code of
    // an extended key then waits for the next getch, as the run-time library kept it.
    if (scan_out_) {
        scan_out_ = false;
    } else {
        --keys_;
        scan_out_ = b == 0;
        dropping_ = false;
    }
    return b;
}

bool KeyQueue::push(std::uint8_t b) {
    if (scan_in_) {
        scan_in_ = false;
        if (drop_scan_) return drop_scan_ = false;
    } else {
        scan_in_ = b == 0;
        if (keys_ == kKeyQueueKeys) {
            if (!dropping_) ++bells_;
            dropping_ = true;
            drop_scan_ = scan_in_;
            return false;
        }
        ++keys_;
    }
    queue_[(head_ + count_) % kBytes] = b;
    ++count_;
    return true;
}

void KeyQueue::clear() {
    head_ = count_ = keys_ = 0;
    scan_in_ = drop_scan_ = scan_out_ = dropping_ = false;
}

bool key_waiting() { return current().keys.waiting(); }
int pop_key() { return current().keys.pop(); }
bool push_key(std::uint8_t b) { return current().keys.push(b); }
void clear_keys() { current().keys.clear(); }

}  // namespace machine
