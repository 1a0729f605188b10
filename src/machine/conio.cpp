// The run-time library's console over the current machine's video memory.
#include "machine/conio.hpp"

#include <algorithm>
#include <cstdarg>
#include <string>

#include "machine/format.hpp"
#include "machine/machine.hpp"

namespace machine {

namespace {

constexpr unsigned char kDefaultAttr = 0x07;
constexpr ConsoleState kStartState{
    1, 1, kColumns, kRows, 1, 1, kDefaultAttr, _NORMALCURSOR, kDefaultAttr};

// Moves the cursor down a row; below the window's bottom the window scrolls instead.
void next_row(Machine& m) {
    ConsoleState& st = m.console;
    ++st.cursor_y;
    if (st.cursor_y > st.win_bottom) {
        m.video.scroll_up(st.win_left, st.win_top, st.win_right, st.win_bottom, st.attr);
        st.cursor_y = st.win_bottom;
    }
}

// One byte of cprintf output: four control bytes act, every other byte is a glyph.
// The cursor advances past the window's right edge into the next row at once, so
// writing the bottom-right cell scrolls the window straight away.
void console_byte(Machine& m, std::uint8_t b) {
    ConsoleState& st = m.console;
    switch (b) {
    case '\a': ++m.bells; return;
    case '\b':
        if (st.cursor_x > st.win_left) --st.cursor_x;
        return;
    case '\n': next_row(m); return;
    case '\r': st.cursor_x = st.win_left; return;
    default:
        m.video.put_cell(st.cursor_x, st.cursor_y, {b, st.attr});
        if (++st.cursor_x > st.win_right) {
            st.cursor_x = st.win_left;
            next_row(m);
        }
    }
}

Machine*& current_slot() {
    static Machine* slot = nullptr;
    return slot;
}

}  // namespace

Machine::Machine() : console(kStartState), dos(*this) {}

Machine::~Machine() {
    if (current_slot() == this) current_slot() = nullptr;
}

void Machine::reset() {
    console = kStartState;
    bells = 0;
    mode_lost = false;
    timer_period = kStandardTimerPeriod;
    video.clear();
    still_looks_ = 0;
}

void Machine::set_cursor(int x, int y) {
    console.cursor_x = x < 1 ? 1 : x > kColumns ? kColumns : x;
    console.cursor_y = y < 1 ? 1 : y > kRows ? kRows : y;
}

Frame Machine::frame() const {
    return {video.view(),        console.cursor_x, console.cursor_y,
            console.cursor_type, video.changes(),  bells + keys.bells()};
}

bool Machine::look_waits() {
    const Frame now = frame();
    const bool still = still_looks_ > 0 && now.same_as(looked_) && outputs == looked_outputs_ &&
                       keys.taken() == looked_taken_;
    still_looks_ = still ? std::min(still_looks_ + 1, kLooksBeforeWait + 1) : 1;
    looked_ = now;
    looked_outputs_ = outputs;
    looked_taken_ = keys.taken();
    return still_looks_ > kLooksBeforeWait;
}

Machine& current() {
    // The machine a process starts with, for programs that never make their own.
    static Machine first;
    Machine* m = current_slot();
    return m != nullptr ? *m : first;
}

void set_current(Machine* machine) { current_slot() = machine; }

const ConsoleState& state() { return current().console; }
void reset() { current().reset(); }
void set_cursor(int x, int y) { current().set_cursor(x, y); }

void set_timer_period(unsigned counts) {
    current().timer_period = counts == 0 ? kStandardTimerPeriod : counts;
}
unsigned timer_period() { return current().timer_period; }

unsigned bell_count() { return current().bells; }

void mark_mode_lost() { current().mode_lost = true; }

int run_program(const char* path, const char* const argv[]) {
    Machine& m = current();
    if (m.host == nullptr) return -1;
    const int code = m.host->run_program(path, argv);
    if (code != -1) m.mode_lost = true;  // the program may have left the display in any mode
    return code;
}

}  // namespace machine

using machine::current;

// Only colour 80x25 exists; setting the mode again (after a child program changed it)
// blanks video memory and brings back the default cursor.
void textmode(int /*mode*/) {
    machine::Machine& m = current();
    machine::ConsoleState& st = m.console;
    if (m.mode_lost) {
        m.video.fill(1, 1, machine::kColumns, machine::kMemoryRows, {' ', machine::kDefaultAttr});
        st.cursor_type = _NORMALCURSOR;
        st.cursor_x = 1;
        st.cursor_y = 1;
        m.mode_lost = false;
    }
    st.win_left = 1;
    st.win_top = 1;
    st.win_right = machine::kColumns;
    st.win_bottom = machine::kRows;
    st.attr = st.startup_attr & 0x7F;
}

// Sets the window and homes the cursor in it; a window off the screen or inverted is ignored.
void window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > machine::kColumns || bottom > machine::kRows ||
        left > right || top > bottom)
        return;
    machine::ConsoleState& st = current().console;
    st.win_left = left;
    st.win_top = top;
    st.win_right = right;
    st.win_bottom = bottom;
    st.cursor_x = left;
    st.cursor_y = top;
}

void clrscr() {
    machine::Machine& m = current();
    machine::ConsoleState& st = m.console;
    m.video.fill(st.win_left, st.win_top, st.win_right, st.win_bottom, {' ', st.attr});
    st.cursor_x = st.win_left;
    st.cursor_y = st.win_top;
}

// Moves the cursor inside the current window; positions outside it are ignored.
void gotoxy(int x, int y) {
    machine::ConsoleState& st = current().console;
    if (x < 1 || y < 1 || x > st.win_right - st.win_left + 1 || y > st.win_bottom - st.win_top + 1)
        return;
    st.cursor_x = st.win_left + x - 1;
    st.cursor_y = st.win_top + y - 1;
}

int wherex() { return current().console.cursor_x - current().console.win_left + 1; }
int wherey() { return current().console.cursor_y - current().console.win_top + 1; }

void textcolor(int color) {
    machine::ConsoleState& st = current().console;
    st.attr = static_cast<unsigned char>((st.attr & 0x70) | (color & 0x8F));
}

void textbackground(int color) {
    machine::ConsoleState& st = current().console;
    st.attr = static_cast<unsigned char>((st.attr & 0x8F) | ((color & 0x07) << 4));
}

int cprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vcprintf(format, args);
    va_end(args);
    return n;
}

int vcprintf(const char* format, va_list args) {
    machine::Machine& m = current();
    const int n = machine::vformat(m.format_buffer, format, args);
    for (char c : m.format_buffer)
        machine::console_byte(m, static_cast<std::uint8_t>(c));
    ++m.outputs;
    return n;
}

void _setcursortype(int type) {
    if (type == _NOCURSOR || type == _SOLIDCURSOR || type == _NORMALCURSOR)
        current().console.cursor_type = type;
}

// Waits while the PC timer runs faster than standard last that fraction of their
// nominal time, as the original busy wait counted timer ticks.
void delay(unsigned milliseconds) {
    machine::Machine& m = current();
    if (milliseconds == 0 || m.host == nullptr) return;
    const std::uint64_t scaled =
        (static_cast<std::uint64_t>(milliseconds) * m.timer_period + 32768) / 65536;
    m.host->sleep_ms(static_cast<std::uint32_t>(scaled == 0 ? 1 : scaled));
}

// A key loop polls kbhit without pause; while the program is busy the host only looks,
// and once the program keeps looking on a still screen kbhit waits for the next key.
int kbhit() {
    machine::Machine& m = current();
    if (m.keys.waiting()) return 1;
    if (m.host == nullptr) return 0;
    if (m.look_waits())
        m.host->wait_for_key();
    else
        m.host->look_for_keys();
    return m.keys.waiting() ? 1 : 0;
}

// Returns the next key byte, waiting for one; -1 when there is no host to wait on.
int getch() {
    machine::Machine& m = current();
    while (!m.keys.waiting()) {
        if (m.host == nullptr) return -1;
        m.host->wait_for_key();
    }
    return m.keys.pop();
}
