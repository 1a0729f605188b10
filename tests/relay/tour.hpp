#pragma once
// The reader's tour (prompt, menu, a pulled-down menu, an article, the exit screen and
// the end) taken through whatever relays its screen to a user: tmux, GNU screen, ssh.
// Each step's screen is read as DOS cells (glyph, foreground, background) and compared
// with the same step of the reader run straight in the e2e pseudo-terminal.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty_session.hpp"

namespace relay {

using namespace std::chrono_literals;

// One cell as the user sees it, in DOS colours.
struct DosCell {
    std::string text;  // UTF-8, " " for an empty cell
    int fg = 7, bg = 0;
};

// A screen of rows x cols cells.
struct Screen {
    int rows = 0, cols = 0;
    std::vector<DosCell> cells;
    const DosCell& at(int row, int col) const {  // 1-based
        return cells[static_cast<std::size_t>((row - 1) * cols + col - 1)];
    }
    std::string row_text(int row) const;
    bool contains(std::string_view text) const;
    std::string dump() const;  // rows with numbers, for messages
    friend bool operator==(const Screen&, const Screen&);
};

// The screen of a PtySession.
Screen screen_of(const e2e::PtySession& s);
// The screen a terminal of rows x cols shows after `bytes` (a capture with SGR colours,
// lines ending in "\n"), read through libvterm.
Screen render(std::string_view bytes, int rows, int cols);

// Cells of `got` that differ from `want` in glyph, or in a colour that shows (the
// foreground under a visible glyph, the background everywhere), as one line each (at
// most `limit`).
std::vector<std::string> differences(const Screen& want, const Screen& got, std::size_t limit = 12);

// What the tour does at each step, and how it knows the step's screen is up.
struct Step {
    std::string name;
    std::string keys;   // bytes typed before the step's screen ("" for the first)
    std::string shows;  // text that is on the step's screen
};
const std::vector<Step>& tour_steps();

// A place the reader runs in: types bytes, reads the screen.
class Seat {
public:
    virtual ~Seat() = default;
    virtual void type(std::string_view bytes) = 0;
    virtual Screen screen() = 0;
    // Lets the relay work for `d` (a PtySession pumps its output).
    virtual void pause(e2e::Millis d) = 0;
};

// Waits until the screen shows `text` and then holds still for `still`; the screen, or
// nothing when the deadline passed first.
std::optional<Screen> settled(Seat& seat, std::string_view text, e2e::Millis still = 700ms,
                              e2e::Millis deadline = 20s);

// The reader run straight in the e2e terminal, each step's screen: the reference.
std::vector<Screen> reference_tour();

}  // namespace relay
