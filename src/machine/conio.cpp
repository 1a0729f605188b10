// The run-time library's console over our video memory.
#include "machine/conio.hpp"

#include <cstdarg>
#include <cstring>
#include <string>

#include "machine/format.hpp"
#include "machine/host.hpp"
#include "machine/keyboard.hpp"
#include "machine/video.hpp"

namespace console {

namespace {

constexpr unsigned char kDefaultAttr = 0x07;
constexpr unsigned kStandardTimerPeriod = 65536;
// How long kbhit lets the host wait when nothing on screen changed since it last
// looked. The host wakes at once for a key, a resize or a pending Escape, so this only
// bounds how often an idle key loop spins: a few times a second costs no CPU to speak of.
constexpr int kIdlePollMs = 250;

State st{1, 1, kColumns, kRows, 1, 1, kDefaultAttr, _NORMALCURSOR, kDefaultAttr};
unsigned bells = 0;
bool mode_lost = false;
unsigned period = kStandardTimerPeriod;

// What kbhit saw last time: the displayed cells, the cursor and its shape.
struct Seen {
    std::uint8_t cells[kDisplayBytes];
    int x, y, type;
    std::uint64_t outputs;
};
Seen seen{};
std::uint64_t output_count = 0;  // bytes of console or DOS output so far

void blank_memory() { fill_cells(1, 1, kColumns, kMemoryRows, {' ', kDefaultAttr}); }

// True when the displayed screen differs from what kbhit saw last; remembers it.
bool screen_changed() {
    const std::uint8_t* mem = video_memory();
    // Output that left no visible trace (an escape sequence on its way) still means the
    // program is busy producing output, which must never wait.
    bool changed = std::memcmp(seen.cells, mem, kDisplayBytes) != 0 || seen.x != st.cursor_x ||
                   seen.y != st.cursor_y || seen.type != st.cursor_type ||
                   seen.outputs != output_count;
    if (changed) {
        std::memcpy(seen.cells, mem, kDisplayBytes);
        seen.x = st.cursor_x;
        seen.y = st.cursor_y;
        seen.type = st.cursor_type;
        seen.outputs = output_count;
    }
    return changed;
}

// Moves the cursor down a row; below the window's bottom the window scrolls instead.
void next_row() {
    ++st.cursor_y;
    if (st.cursor_y > st.win_bottom) {
        scroll_up(st.win_left, st.win_top, st.win_right, st.win_bottom, st.attr);
        st.cursor_y = st.win_bottom;
    }
}

// One byte of cprintf output: four control bytes act, every other byte is a glyph.
// The cursor advances past the window's right edge into the next row at once, so
// writing the bottom-right cell scrolls the window straight away.
void console_byte(std::uint8_t b) {
    switch (b) {
    case '\a': ring_bell(); return;
    case '\b':
        if (st.cursor_x > st.win_left) --st.cursor_x;
        return;
    case '\n': next_row(); return;
    case '\r': st.cursor_x = st.win_left; return;
    default:
        put_cell(st.cursor_x, st.cursor_y, {b, st.attr});
        if (++st.cursor_x > st.win_right) {
            st.cursor_x = st.win_left;
            next_row();
        }
    }
}

}  // namespace

const State& state() { return st; }

void reset() {
    st = State{1, 1, kColumns, kRows, 1, 1, kDefaultAttr, _NORMALCURSOR, kDefaultAttr};
    bells = 0;
    mode_lost = false;
    period = kStandardTimerPeriod;
    blank_memory();
    std::memcpy(seen.cells, video_memory(), kDisplayBytes);
    seen.x = st.cursor_x;
    seen.y = st.cursor_y;
    seen.type = st.cursor_type;
    seen.outputs = output_count;
}

void note_output() { ++output_count; }

void set_cursor(int x, int y) {
    if (x < 1) x = 1;
    if (x > kColumns) x = kColumns;
    if (y < 1) y = 1;
    if (y > kRows) y = kRows;
    st.cursor_x = x;
    st.cursor_y = y;
}

void set_timer_period(unsigned counts) { period = counts == 0 ? kStandardTimerPeriod : counts; }
unsigned timer_period() { return period; }

unsigned bell_count() { return bells; }
void ring_bell() { ++bells; }

void mark_mode_lost() { mode_lost = true; }

}  // namespace console

using console::st;

// Only colour 80x25 exists; setting the mode again (after a child program changed it)
// blanks video memory and brings back the default cursor.
void textmode(int /*mode*/) {
    if (console::mode_lost) {
        console::blank_memory();
        st.cursor_type = _NORMALCURSOR;
        st.cursor_x = 1;
        st.cursor_y = 1;
        console::mode_lost = false;
    }
    st.win_left = 1;
    st.win_top = 1;
    st.win_right = console::kColumns;
    st.win_bottom = console::kRows;
    st.attr = st.startup_attr & 0x7F;
}

// Sets the window and homes the cursor in it; a window off the screen or inverted is ignored.
void window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > console::kColumns || bottom > console::kRows ||
        left > right || top > bottom)
        return;
    st.win_left = left;
    st.win_top = top;
    st.win_right = right;
    st.win_bottom = bottom;
    st.cursor_x = left;
    st.cursor_y = top;
}

void clrscr() {
    console::fill_cells(st.win_left, st.win_top, st.win_right, st.win_bottom, {' ', st.attr});
    st.cursor_x = st.win_left;
    st.cursor_y = st.win_top;
}

// Moves the cursor inside the current window; positions outside it are ignored.
void gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > st.win_right - st.win_left + 1 || y > st.win_bottom - st.win_top + 1)
        return;
    st.cursor_x = st.win_left + x - 1;
    st.cursor_y = st.win_top + y - 1;
}

int wherex() { return st.cursor_x - st.win_left + 1; }
int wherey() { return st.cursor_y - st.win_top + 1; }

void textcolor(int color) {
    st.attr = static_cast<unsigned char>((st.attr & 0x70) | (color & 0x8F));
}

void textbackground(int color) {
    st.attr = static_cast<unsigned char>((st.attr & 0x8F) | ((color & 0x07) << 4));
}

int cprintf(const char* format, ...) {
    static std::string text;
    va_list args;
    va_start(args, format);
    const int n = console::vformat(text, format, args);
    va_end(args);
    for (char c : text)
        console::console_byte(static_cast<std::uint8_t>(c));
    console::note_output();
    return n;
}

void _setcursortype(int type) {
    if (type == _NOCURSOR || type == _SOLIDCURSOR || type == _NORMALCURSOR) st.cursor_type = type;
}

// Waits while the PC timer runs faster than standard last that fraction of their
// nominal time, as the original busy wait counted timer ticks.
void delay(unsigned milliseconds) {
    console::Host* h = console::host();
    if (milliseconds == 0 || h == nullptr) return;
    const std::uint64_t scaled =
        (static_cast<std::uint64_t>(milliseconds) * console::period + 32768) / 65536;
    h->sleep_ms(static_cast<std::uint32_t>(scaled == 0 ? 1 : scaled));
}

// A key loop polls kbhit without pause; while the program is busy drawing the host only
// looks, and once the screen stands still it waits briefly (a key ends the wait).
int kbhit() {
    if (console::key_waiting()) return 1;
    if (console::Host* h = console::host())
        h->poll(console::screen_changed() ? 0 : console::kIdlePollMs);
    return console::key_waiting() ? 1 : 0;
}

// Returns the next key byte, waiting for one; -1 when there is no host to wait on.
int getch() {
    while (!console::key_waiting()) {
        console::Host* h = console::host();
        if (h == nullptr) return -1;
        h->poll(-1);
    }
    return console::pop_key();
}
