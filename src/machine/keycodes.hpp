#pragma once
// The key codes getch gives: plain keys as their byte, extended keys as 0 followed by the
// BIOS scan code. The program's key loops, the key decoder and the tests all read them
// from here.
#include <cstdint>

namespace machine {

// Plain keys.
enum Key : std::uint8_t {
    kEnter = 13,
    kEscape = 27,
    kSpace = 32,
};

// Scan codes of the extended keys, after a 0.
enum Scan : std::uint8_t {
    kAltEsc = 1,
    kAltBackspace = 14,
    kShiftTab = 15,
    kAltEnter = 28,
    kHome = 71,
    kUp = 72,
    kPgUp = 73,
    kLeft = 75,
    kBegin = 76,
    kRight = 77,
    kEnd = 79,
    kDown = 80,
    kPgDn = 81,
    kInsert = 82,
    kDelete = 83,
    kCtrlTab = 148,
    kAltTab = 165,
};

}  // namespace machine
