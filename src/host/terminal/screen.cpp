#include "host/terminal/screen.hpp"

#include <algorithm>
#include <cstdlib>

#include "posix/posix.hpp"

namespace terminal {

void Screen::start(int fd, const Capabilities& caps, const Glyphs& glyphs, bool onlcr) {
    fd_ = fd;
    caps_ = caps;
    const bool has_colours = caps.colors > 0 && !caps.setaf.empty() && !caps.setab.empty();
    const bool direct = shows_direct_colour(std::getenv("TERM"), std::getenv("COLORTERM"), caps);
    colours_ = present::colours_for(has_colours, caps.colors, direct);
    painter_.emplace(caps, colours_, glyphs, onlcr);
}

// A terminal of 16 colours shows its own palette for them unless it is set: where it
// can be set and given back, it is set to the VGA's for the session.
bool Screen::sets_palette() const {
    return colours_ == present::Colours::Sixteen && caps_.ccc && !caps_.initc.empty() &&
           !caps_.oc.empty();
}

std::string Screen::enter_string() const {
    std::string s = caps_.smcup;
    if (sets_palette()) {
        // initc takes 0-1000; rounded up, so that the terminal's 0-255 is the VGA's again.
        const auto level = [](int v) { return (v * 1000 + 254) / 255; };
        for (int n = 0; n < 16; ++n) {
            const present::Rgb c = present::kVga[n];
            s += expand(caps_.initc, present::ansi_for(n), level(c.r), level(c.g), level(c.b));
        }
    }
    return s;
}

std::string Screen::restore_string() const { return leave(false); }
std::string Screen::ending_string() const { return leave(true); }

// CAN first ends any sequence that a signal cut in half.
std::string Screen::leave(bool ending) const {
    const Capabilities& c = caps_;
    const bool alternate = !c.smcup.empty();
    std::string s = "\x18";
    s += c.sgr0;
    s += c.op;
    // Where the alternate screen is not what it says (GNU screen without altscreen),
    // the end still looks like the DOS end; on a real one nobody sees this.
    if (ending && alternate) s += c.clear;
    if (!c.csr.empty()) {
        // The ANSI form without rows means the whole screen, whatever size the terminal
        // really has; others are spelt for the size it reports.
        const bool ansi = expand(c.csr, 0, 0) == "\x1b[1;1r";
        s += ansi ? std::string("\x1b[r") : expand(c.csr, 0, std::max(rows(), 1) - 1);
    }
    if (sets_palette()) s += palette_back();
    s += c.rmkx;
    s += c.rmcup;
    // The cursor after leaving the alternate screen: some terminals give back with it
    // the cursor state saved on entering it, hidden when that happened in the menu.
    s += c.cnorm;
    s += cursor_back();
    if (!alternate) {
        if (ending)
            s += c.clear;
        else
            s += expand(c.cup, std::max(rows(), 1) - 1, 0) + "\r\n";
    }
    return s;
}

std::string Screen::questions() const {
    const bool osc4 = sets_palette() && caps_.initc.starts_with("\x1b]4;");
    return terminal::questions(!caps_.Ss.empty(), osc4);
}

// The colours the terminal answered, each as it spelt it; the terminal's own palette
// first where it did not answer them all.
std::string Screen::palette_back() const {
    std::string s;
    int answered = 0;
    for (int n = 0; n < 16; ++n)
        if (!given_.palette[static_cast<std::size_t>(n)].empty()) {
            s += palette_entry(n, given_.palette[static_cast<std::size_t>(n)]);
            ++answered;
        }
    return answered == 16 ? s : caps_.oc + s;
}

// The cursor style the terminal answered, or its own (Se).
std::string Screen::cursor_back() const {
    if (caps_.Ss.empty()) return {};
    return given_.cursor_style >= 0 ? expand(caps_.Ss, given_.cursor_style) : caps_.Se;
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
