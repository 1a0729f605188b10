#pragma once
// The host terminal's drawing, spelt through the terminfo library of ncursesw and kept
// in a file of its own: the curses names (getch, timeout, lines, ...) clash with the
// console's. Cells are the emulated screen's character/attribute byte pairs.
//
// The painter keeps its own picture of what the terminal shows (the 80x25 screen only,
// whatever the terminal's size, so memory does not grow with it) and sends the least it
// can: changed cells, a scroll of the terminal where rows moved, and colours, scroll
// region and cursor left as they are between frames.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace terminal::curses {

// Why the terminal named by TERM cannot be driven, or "" when it can. Reads terminfo
// only; nothing is sent to the terminal.
std::string check_terminal_type(int fd);

// One terminal being drawn on.
class Screen {
public:
    Screen();
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Loads the description of the terminal on `fd` for drawing. `utf8`: glyphs may go
    // out as Unicode; `onlcr`: the terminal's output turns a line feed into CR LF. False
    // with the reason in `error` on failure.
    bool start(int fd, bool utf8, bool onlcr, std::string& error);
    // Frees the description.
    void end();

    // What takes the terminal into the program's screen (the alternate screen).
    std::string enter_string() const;
    // What puts the terminal back (attributes off, whole-screen scroll region, normal
    // cursor, keypad off, alternate screen left), spelt for this terminal at its current
    // size; written by signal handlers.
    std::string restore_string() const;

    // The terminal's size.
    void set_size(int rows, int cols);
    int cols() const;
    int rows() const;

    // Forgets what the terminal shows: the next frame clears it and repaints everything.
    void forget();
    // Brings the terminal up to `video` (the 80x25 displayed rows) with the screen's
    // top-left cell at terminal row `top`, column `left` (0-based), and the cursor at
    // screen row `cy`, column `cx` (0-based): 0 hidden, 1 normal, 2 solid.
    void paint(const std::uint8_t* video, int top, int left, int cy, int cx, int visibility);
    // A plain message, lines centred, instead of the screen.
    void show_message(const std::vector<std::string>& lines);
    void sound_bell();
    // Sends what was drawn since the last flush.
    void flush();

private:
    struct Painter;
    std::unique_ptr<Painter> p_;
};

}  // namespace terminal::curses
