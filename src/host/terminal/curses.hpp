#pragma once
// The host terminal's drawing through ncursesw, kept in a file of its own: the curses
// names (getch, timeout, lines, ...) clash with the console's. Cells are the emulated
// screen's character/attribute byte pairs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/terminal/present.hpp"

struct screen;  // ncurses' SCREEN

namespace console::curses {

// Why the terminal named by TERM cannot be driven, or "" when it can. Reads terminfo
// only; nothing is sent to the terminal.
std::string check_terminal_type(int fd);

// One ncurses screen on the host terminal.
class Screen {
public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen() { end(); }

    // Starts ncurses on the terminal: no echo, no line buffering (signals kept), no keypad
    // translation, colours. `utf8`: glyphs may go out as Unicode. False on failure.
    bool start(std::FILE* out, std::FILE* in, bool utf8);
    // What puts the terminal back (attributes off, normal cursor, keypad off, alternate
    // screen left), spelt for this terminal; written by signal handlers.
    std::string restore_string() const;

    // Leaves the program's mode for the terminal's normal one (the next update returns).
    void suspend();
    // Ends ncurses for good.
    void end();

    int cols() const;
    int rows() const;
    void resize(int rows, int cols);

    // Forgets what the terminal shows: the next update repaints everything.
    void clear_all();
    // Draws `n` cells (byte pairs) from terminal column x, row y.
    void put_cells(int y, int x, const std::uint8_t* cells, int n);
    // A plain message, lines centred, instead of the screen.
    void show_message(const std::vector<std::string>& lines);
    // Cursor position and visibility: 0 hidden, 1 normal, 2 solid.
    void cursor(int y, int x, int visibility);
    void update();
    void sound_bell();

private:
    void set_colours();

    ::screen* screen_ = nullptr;
    bool unicode_ = true;
    present::Depth depth_ = present::Depth::Mono;
    int pairs_ = 0;
    int visible_ = -1;
};

}  // namespace console::curses
