// DOS standard output: a text stream into the console driver, which draws at the shared
// cursor on the whole 25-row screen with its own colours and interprets ANSI sequences.
#include "machine/dosout.hpp"

#include <algorithm>
#include <cstdarg>
#include <string>

#include "machine/ansi.hpp"
#include "machine/conio.hpp"
#include "machine/format.hpp"
#include "machine/machine.hpp"
#include "machine/video.hpp"

namespace {

using machine::kColumns;
using machine::kRows;

constexpr int kTabWidth = 8;

// The ANSI colour order (black red green yellow blue magenta cyan white) in the
// adapter's bit order (blue green red).
constexpr std::uint8_t kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Character attributes as select graphic rendition leaves them.
struct Rendition {
    std::uint8_t fg = 7, bg = 0;
    bool bold = false, blink = false, reverse = false, concealed = false;

    std::uint8_t attr() const {
        std::uint8_t f = fg, b = bg;
        if (reverse) std::swap(f, b);
        if (bold) f |= 0x08;
        if (concealed) f = b;  // hidden: the foreground takes the background's colour
        return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (b << 4) | f);
    }
};

// The console driver's screen effects.
class DosConsole final : public machine::ansi::Actions {
public:
    explicit DosConsole(machine::Machine& machine) : m_(machine) {}

    void reset() {
        rendition_ = {};
        saved_x_ = saved_y_ = 1;
        wrap_ = true;
    }

    void print(std::uint8_t glyph) override {
        const machine::ConsoleState& s = m_.console;
        m_.video.put_cell(s.cursor_x, s.cursor_y, {glyph, rendition_.attr()});
        advance();
    }

    void execute(std::uint8_t control) override {
        const machine::ConsoleState& s = m_.console;
        switch (control) {
        case '\a': ++m_.bells; break;
        case '\b': move_to(s.cursor_x - 1, s.cursor_y); break;
        case '\t': tab(); break;
        case '\n': line_feed(); break;
        case '\r': move_to(1, s.cursor_y); break;
        }
    }

    void csi(const machine::ansi::Sequence& seq) override {
        if (seq.final == 'h' || seq.final == 'l') return set_mode(seq, seq.final == 'h');
        if (seq.marker != 0) return;  // no other private sequence meant anything to DOS
        switch (seq.final) {
        case 'A': move_by(0, -count(seq)); break;
        case 'B': move_by(0, count(seq)); break;
        case 'C': move_by(count(seq), 0); break;
        case 'D': move_by(-count(seq), 0); break;
        case 'H':
        case 'f': move_to(std::max(seq.param(1, 1), 1), std::max(seq.param(0, 1), 1)); break;
        case 's': save_cursor(); break;
        case 'u': move_to(saved_x_, saved_y_); break;
        case 'J': erase_display(seq.param(0, 0)); break;
        case 'K': erase_line(seq.param(0, 0)); break;
        case 'm': select_rendition(seq); break;
        default: break;  // device status reports and the rest: nothing may answer
        }
    }

private:
    static int count(const machine::ansi::Sequence& seq) { return std::max(seq.param(0, 1), 1); }

    // Moves the cursor, stopping at the screen's edges.
    void move_to(int x, int y) { m_.set_cursor(x, y); }
    void move_by(int dx, int dy) {
        const machine::ConsoleState& s = m_.console;
        move_to(s.cursor_x + dx, s.cursor_y + dy);
    }

    void save_cursor() {
        saved_x_ = m_.console.cursor_x;
        saved_y_ = m_.console.cursor_y;
    }

    // Past the last column the cursor goes on in the next row at once, as the BIOS
    // teletype output does; with wrapping off it stays on the last column.
    void advance() {
        const machine::ConsoleState& s = m_.console;
        if (s.cursor_x < kColumns) return move_to(s.cursor_x + 1, s.cursor_y);
        if (!wrap_) return;
        move_to(1, s.cursor_y);
        line_feed();
    }

    void line_feed() {
        const machine::ConsoleState& s = m_.console;
        if (s.cursor_y < kRows) return move_to(s.cursor_x, s.cursor_y + 1);
        m_.video.scroll_up(1, 1, kColumns, kRows, rendition_.attr());
    }

    // DOS expands a tab into blanks up to the next stop.
    void tab() {
        for (int i = 0; i < kTabWidth; ++i) {
            const int before = m_.console.cursor_x;
            print(' ');
            const int x = m_.console.cursor_x;
            if (x == before || (x - 1) % kTabWidth == 0) break;
        }
    }

    void blank(int left, int top, int right, int bottom) {
        m_.video.fill(left, top, right, bottom, {' ', rendition_.attr()});
    }

    // 0: cursor to end of screen, 1: start of screen to cursor, 2: whole screen and home.
    void erase_display(int mode) {
        const machine::ConsoleState& s = m_.console;
        switch (mode) {
        case 0:
            erase_line(0);
            blank(1, s.cursor_y + 1, kColumns, kRows);
            break;
        case 1:
            blank(1, 1, kColumns, s.cursor_y - 1);
            erase_line(1);
            break;
        case 2:
            blank(1, 1, kColumns, kRows);
            move_to(1, 1);
            break;
        }
    }

    // 0: cursor to end of line, 1: start of line to cursor, 2: whole line.
    void erase_line(int mode) {
        const machine::ConsoleState& s = m_.console;
        switch (mode) {
        case 0: blank(s.cursor_x, s.cursor_y, kColumns, s.cursor_y); break;
        case 1: blank(1, s.cursor_y, s.cursor_x, s.cursor_y); break;
        case 2: blank(1, s.cursor_y, kColumns, s.cursor_y); break;
        }
    }

    void select_rendition(const machine::ansi::Sequence& seq) {
        const int n = std::max(seq.count, 1);
        for (int i = 0; i < n; ++i) {
            const int p = seq.param(i, 0);
            switch (p) {
            case 0: rendition_ = {}; break;
            case 1: rendition_.bold = true; break;
            case 5: rendition_.blink = true; break;
            case 7: rendition_.reverse = true; break;
            case 8: rendition_.concealed = true; break;
            default:
                if (p >= 30 && p <= 37) rendition_.fg = kAnsiToDos[p - 30];
                if (p >= 40 && p <= 47) rendition_.bg = kAnsiToDos[p - 40];
            }
        }
    }

    // Mode 7 is line wrap; the video modes (0-6, 13-19) are accepted and left alone.
    void set_mode(const machine::ansi::Sequence& seq, bool on) {
        for (int i = 0; i < seq.count; ++i)
            if (seq.param(i, -1) == 7) wrap_ = on;
    }

    machine::Machine& m_;
    Rendition rendition_;
    int saved_x_ = 1, saved_y_ = 1;
    bool wrap_ = true;
};

}  // namespace

namespace machine::dos {

struct Output::Driver {
    explicit Driver(machine::Machine& m) : machine(m), screen(m), parser(screen) {}
    machine::Machine& machine;
    DosConsole screen;
    machine::ansi::Parser parser;
};

Output::Output(machine::Machine& machine) : driver_(std::make_unique<Driver>(machine)) {}
Output::~Output() = default;

// A text stream: every line feed goes out as carriage return and line feed.
void Output::put(std::uint8_t b) {
    ++driver_->machine.outputs;
    if (b == '\n') driver_->parser.feed('\r');
    driver_->parser.feed(b);
}

void Output::reset() {
    driver_->parser.reset();
    driver_->screen.reset();
}

namespace {
void stream_byte(std::uint8_t b) { machine::current().dos.put(b); }
}  // namespace

int printf(const char* format, ...) {
    std::string& text = machine::current().format_buffer;
    va_list args;
    va_start(args, format);
    const int n = machine::vformat(text, format, args);
    va_end(args);
    write(text.data(), text.size());
    return n;
}

int puts(const char* text) {
    for (const char* p = text; *p != '\0'; ++p)
        stream_byte(static_cast<std::uint8_t>(*p));
    stream_byte('\n');
    return 1;
}

int putc(int byte) {
    stream_byte(static_cast<std::uint8_t>(byte));
    return static_cast<std::uint8_t>(byte);
}

void write(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        stream_byte(static_cast<std::uint8_t>(bytes[i]));
}

void reset() { machine::current().dos.reset(); }

}  // namespace machine::dos
