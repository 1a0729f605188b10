#include "host/terminal/screen.hpp"

#include <algorithm>
#include <cstdlib>

#include "host/posix.hpp"

namespace terminal {

void Screen::start(int fd, const Capabilities& caps, const Glyphs& glyphs, bool onlcr) {
    fd_ = fd;
    caps_ = caps;
    const bool has_colours = caps.colors > 0 && !caps.setaf.empty() && !caps.setab.empty();
    const bool direct =
        present::takes_direct_colour(std::getenv("COLORTERM"), caps.rgb, caps.colors);
    painter_.emplace(caps, present::colours_for(has_colours, caps.colors, direct), glyphs, onlcr);
}

std::string Screen::enter_string() const { return caps_.smcup; }

// CAN first ends any sequence that a signal cut in half.
std::string Screen::restore_string() const {
    const Capabilities& c = caps_;
    std::string s = "\x18";
    s += c.sgr0;
    s += c.op;
    if (!c.csr.empty()) {
        // The ANSI form without rows means the whole screen, whatever size the terminal
        // really has; others are spelt for the size it reports.
        const bool ansi = expand(c.csr, 0, 0) == "\x1b[1;1r";
        s += ansi ? std::string("\x1b[r") : expand(c.csr, 0, std::max(rows(), 1) - 1);
    }
    s += c.cnorm;
    s += c.rmkx;
    s += c.rmcup;
    return s;
}

std::string Screen::reset_string() const {
    const Capabilities& c = caps_;
    std::string s = c.rmir + c.rmacs;
    s += '\x0f';  // SI: the first character set in use again
    if (c.am) s += c.smam;
    // Origin mode and reverse video have no capability of their own; a terminal of the
    // ANSI family (its scroll region spelt the ANSI way) takes the DEC private modes.
    if (!c.csr.empty() && expand(c.csr, 0, 0) == "\x1b[1;1r") s += "\x1b[?6l\x1b[?5l";
    return s;
}

void Screen::set_size(int rows, int cols) { painter_->set_size(rows, cols); }

void Screen::paint(const std::uint8_t* video, int top, int left, Cursor cursor) {
    Cells frame;
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = {video[2 * i], video[2 * i + 1]};
    out_ += painter_->paint(frame, top, left, cursor);
}

void Screen::show_message(const std::vector<std::string>& lines) {
    out_ += painter_->show_message(lines);
}

void Screen::sound_bell() { out_ += !caps_.bel.empty() ? caps_.bel : "\a"; }

void Screen::flush() {
    posix::write_all(fd_, out_);
    out_.clear();
}

}  // namespace terminal
