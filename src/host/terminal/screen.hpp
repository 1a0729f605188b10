#pragma once
// The terminal the reader draws on: its description, the painter that works out what
// to send, the strings that take the terminal into the program's screen and back, and
// the writing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/answers.hpp"
#include "host/terminal/charset.hpp"
#include "host/terminal/painter.hpp"
#include "host/terminal/terminfo.hpp"

namespace terminal {

class Screen {
public:
    // Draws on `fd` as `caps` describes the terminal, glyphs spelt as `glyphs` says;
    // `onlcr`: the terminal's output turns a line feed into CR LF.
    void start(int fd, const Capabilities& caps, const Glyphs& glyphs, bool onlcr);

    // What takes the terminal into the program's screen: the alternate screen, and on a
    // terminal of 16 colours whose palette can be set, the VGA's colours.
    std::string enter_string() const;
    // What puts the terminal back (attributes off, whole-screen scroll region, its own
    // cursor style and palette, normal cursor, keypad off, alternate screen left),
    // spelt for this terminal at its current size; written by signal handlers. Without
    // an alternate screen the cursor goes below the screen's last row, so that what the
    // shell writes next does not land on the program's screen.
    std::string restore_string() const;
    // What sets back the modes a child program may have left on (insert mode, origin
    // mode, line drawing, autowrap off, reverse video), before the program's screen is
    // entered again.
    std::string reset_string() const;
    // The same at the program's normal end, after which the closing text is written:
    // without an alternate screen the terminal is cleared in its own colours first, as
    // the DOS end cleared the screen, and the closing text starts at its top.
    std::string ending_string() const;

    // What to ask the terminal at start: its cursor style where the program sets one,
    // its palette where the program sets it (in xterm's notation); "" for nothing.
    std::string questions() const;
    // The terminal's answers: the restore sets back exactly those.
    void take_answers(const Given& given) { given_ = given; }

    // Whether the screen is drawn in direct (24-bit) colour.
    bool direct_colour() const { return colours_ == present::Colours::Direct; }

    // The terminal's size.
    void set_size(int rows, int cols);
    int cols() const { return painter_->cols(); }
    int rows() const { return painter_->rows(); }

    // Forgets what the terminal shows: the next frame clears it and repaints everything.
    void forget() { painter_->forget(); }
    // Brings the terminal up to `video` (the 80x25 displayed rows) with the screen's
    // top-left cell at terminal row `top`, column `left` (0-based), and the cursor as
    // `cursor` says.
    void paint(const std::uint8_t* video, int top, int left, Cursor cursor);
    // A plain message, lines centred, instead of the screen.
    void show_message(const std::vector<std::string>& lines);
    void sound_bell();
    // Bytes to go out ahead of what is drawn next.
    void queue(const std::string& bytes) { out_ += bytes; }
    // Sends what was drawn since the last flush.
    void flush();

private:
    std::string leave(bool ending) const;
    bool sets_palette() const;
    std::string palette_back() const;
    std::string cursor_back() const;

    int fd_ = -1;
    Capabilities caps_;
    present::Colours colours_ = present::Colours::Mono;
    std::optional<Painter> painter_;
    Given given_;
    std::string out_;
};

}  // namespace terminal
