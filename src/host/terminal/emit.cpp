#include "host/terminal/emit.hpp"

#include <cstdint>
#include <utility>

namespace terminal {

using machine::Cell, machine::kColumns;

namespace {

constexpr int W = kColumns;

std::size_t at(int y, int x) { return static_cast<std::size_t>(y) * W + x; }

}  // namespace

Emitter::Emitter(Capabilities caps, present::Colours colours, Glyphs glyphs, bool onlcr)
    : c_(std::move(caps)), colours_(colours), glyphs_(std::move(glyphs)), onlcr_(onlcr) {
    for (int a = 0; a < 256; ++a)
        looks_[a] = present::rendition_for(static_cast<std::uint8_t>(a), colours_);
    if (c_.lines > 0) rows_ = c_.lines;
    if (c_.cols > 0) cols_ = c_.cols;

    // A last column that wraps at once is written, as curses does, with autowrap off
    // for it, or by writing its glyph one column to the left and inserting that
    // column's glyph before it (insert mode, or insert-character): the cheapest there is.
    std::size_t cost = SIZE_MAX;
    const auto consider = [&](Corner how, const std::string& before, std::size_t bytes) {
        if (before.empty() || bytes >= cost) return;
        corner_ = how, insert_ = before, cost = bytes;
    };
    if (!c_.smam.empty()) consider(Corner::NoWrap, c_.rmam, c_.rmam.size() + c_.smam.size());
    // The insertion costs a step back and the glyph put again beside its own bytes.
    if (!c_.rmir.empty()) consider(Corner::Insert, c_.smir, c_.smir.size() + c_.rmir.size() + 2);
    consider(Corner::InsertChar, c_.ich1, c_.ich1.size() + 2);
    const std::string ich = expand(c_.ich, 1);
    consider(Corner::InsertChar, ich, ich.size() + 2);
}

void Emitter::forget() {
    cur_r_ = cur_c_ = -1;
    region_top_ = region_bot_ = -1;
    shape_ = -1;
    pen_.known = false;
}

PlanOptions Emitter::plan_options() const {
    PlanOptions o;
    o.scroll = !c_.csr.empty() && (!c_.ind.empty() || !c_.indn.empty()) &&
               (!c_.ri.empty() || !c_.rin.empty());
    for (int a = 0; a < 256; ++a)
        o.unseen[a] = looks_[a].blank;
    return o;
}

// Writing (r, col) wraps at once and, at the bottom of the screen or of the scroll
// region, scrolls.
bool Emitter::wraps_at_once(int r, int col) const {
    if (!c_.am || c_.xenl || col != cols_ - 1) return false;
    return r == rows_ - 1 || (region_bot_ >= 0 && r == region_bot_);
}

std::size_t Emitter::glyph_bytes(Cell x) const {
    return looks_[x.attr].blank ? 1 : glyphs_[x.ch].size();
}

void Emitter::glyph(Cell x) {
    if (looks_[x.attr].blank)
        out_ += ' ';
    else
        out_ += glyphs_[x.ch];
}

// The shortest way there the terminal has: an absolute move, or from where the cursor
// is a move along the row or the column, a carriage return, a step.
std::string Emitter::move_string(int r, int col) const {
    if (cur_r_ == r && cur_c_ == col) return {};
    std::string best = expand(c_.cup, r, col);
    const auto consider = [&](const std::string& s) {
        if (!s.empty() && s.size() < best.size()) best = s;
    };
    if (cur_r_ >= 0 && cur_c_ >= 0) {
        if (r == cur_r_) {
            if (col > cur_c_)
                consider(col == cur_c_ + 1 && !c_.cuf1.empty() ? c_.cuf1
                                                               : expand(c_.cuf, col - cur_c_));
            if (col < cur_c_) {
                if (col == 0) consider(c_.cr);
                consider(col == cur_c_ - 1 && !c_.cub1.empty() ? c_.cub1
                                                               : expand(c_.cub, cur_c_ - col));
            }
            consider(expand(c_.hpa, col));
        } else {
            if (col == cur_c_) consider(expand(c_.vpa, r));
            if (col == 0 && !c_.cr.empty() && !c_.vpa.empty()) consider(c_.cr + expand(c_.vpa, r));
        }
    }
    return best;
}

void Emitter::move_to(int r, int col) {
    out_ += move_string(r, col);
    cur_r_ = r;
    cur_c_ = col;
}

void Emitter::reset_pen() {
    out_ += c_.sgr0;
    pen_ = Pen{true, -1, present::Rendition{}};
}

void Emitter::colour(int value, bool fg) {
    if (colours_ == present::Colours::Direct) {
        out_ += fg ? "\x1b[38;2;" : "\x1b[48;2;";
        out_ += std::to_string(value >> 16 & 255) + ";" + std::to_string(value >> 8 & 255) + ";" +
                std::to_string(value & 255) + "m";
    } else {
        out_ += expand(fg ? c_.setaf : c_.setab, value);
    }
}

void Emitter::set_pen(std::uint8_t attr) {
    if (pen_.known && pen_.attr == attr) return;
    const present::Rendition& w = looks_[attr];
    if (pen_.known && pen_.look.same_pen(w)) {
        pen_.attr = attr;
        return;
    }
    const present::Rendition& p = pen_.look;
    // Video attributes are only ever turned off all together.
    if (!pen_.known || (p.bold && !w.bold) || (p.blink && !w.blink) || (p.reverse && !w.reverse) ||
        (p.fg >= 0 && w.fg < 0) || (p.bg >= 0 && w.bg < 0))
        reset_pen();
    if (w.bold && !pen_.look.bold) out_ += c_.bold;
    if (w.blink && !pen_.look.blink) out_ += c_.blink;
    if (w.reverse && !pen_.look.reverse) out_ += c_.rev;
    if (w.fg != pen_.look.fg) colour(w.fg, true);
    if (w.bg != pen_.look.bg) colour(w.bg, false);
    pen_ = Pen{true, attr, w};
}

// To column x of the screen's row at terminal row r: where the cursor is on that row a
// little to the left, and the cells between are drawn in the pen as it is, sending
// them again where that is no longer than the move.
void Emitter::bridge_to(const Cells& wanted, int r, int top, int left, int x) {
    const int col = left + x;
    if (cur_r_ == r && pen_.known && cur_c_ >= left && cur_c_ < col) {
        const int y = r - top;
        std::size_t bytes = 0;
        bool same = true;
        for (int g = cur_c_ - left; g < x && same; ++g) {
            bytes += glyph_bytes(wanted[at(y, g)]);
            same = looks_[wanted[at(y, g)].attr].same_pen(pen_.look);
        }
        if (same && bytes <= move_string(r, col).size()) {
            for (int g = cur_c_ - left; g < x; ++g)
                glyph(wanted[at(y, g)]);
            cur_c_ = col;
            return;
        }
    }
    move_to(r, col);
}

void Emitter::put(const Cells& wanted, const Put& p, int top, int left) {
    const int r = top + p.row;
    for (int x = p.col; x < p.col + p.count; ++x) {
        const int col = left + x;
        if (wraps_at_once(r, col)) {
            put_corner(wanted, p.row, top, left);
            continue;
        }
        const Cell now = wanted[at(p.row, x)];
        if (x == p.col) bridge_to(wanted, r, top, left, x);
        set_pen(now.attr);
        glyph(now);
        ++cur_c_;
        // Past the last column the cursor waits to wrap, or wrapped, or stays: unknown.
        if (col == cols_ - 1) cur_r_ = cur_c_ = -1;
    }
}

// The screen's last cell of row y where writing the terminal's last column would
// scroll.
void Emitter::put_corner(const Cells& wanted, int y, int top, int left) {
    const int r = top + y, col = left + W - 1;
    const Cell last = wanted[at(y, W - 1)], before = wanted[at(y, W - 2)];
    switch (corner_) {
    case Corner::Scrolls: skipped_.push_back({y, W - 1}); return;
    case Corner::NoWrap:
        move_to(r, col);
        out_ += c_.rmam;
        set_pen(last.attr);
        glyph(last);
        out_ += c_.smam;
        cur_r_ = cur_c_ = -1;
        return;
    case Corner::Insert:
    case Corner::InsertChar:
        // The last glyph goes one column to the left, and the glyph of that column is
        // inserted before it, pushing it into the last.
        move_to(r, col - 1);
        set_pen(last.attr);
        glyph(last);
        ++cur_c_;
        move_to(r, col - 1);
        set_pen(before.attr);
        out_ += insert_;
        glyph(before);
        if (corner_ == Corner::Insert) out_ += c_.rmir;
        cur_c_ = col;
        return;
    }
}

// An erase to the end of the row, where the terminal erases in the colours the blanks
// need and that is shorter than sending them: where it erases in the pen's background,
// any blank; elsewhere only blanks in the terminal's own colours.
void Emitter::erase(const Cells& wanted, const Erase& e, int top, int left) {
    const int r = top + e.row;
    const std::uint8_t attr = wanted[at(e.row, e.col)].attr;
    const present::Rendition& look = looks_[attr];
    const bool in_colour = c_.bce && colours_ != present::Colours::Mono;
    const bool usable = !c_.el.empty() && left + W == cols_ &&
                        (in_colour || (look.fg < 0 && look.bg < 0 && !look.reverse));
    std::size_t bytes = 0;
    for (int x = e.col; x < e.col + e.count; ++x)
        bytes += glyph_bytes(wanted[at(e.row, x)]);
    const bool reaches_corner = e.col + e.count == W && wraps_at_once(r, left + W - 1);
    if (!usable || (c_.el.size() >= bytes && !reaches_corner)) {
        put(wanted, Put{e.row, e.col, e.count}, top, left);
        return;
    }
    bridge_to(wanted, r, top, left, e.col);
    set_pen(attr);
    out_ += c_.el;
}

// Lets the terminal move rows: a scroll region, then line feeds at its bottom to move
// them up, reverse ones at its top to move them down.
void Emitter::scroll(const Scroll& m, int top, int left) {
    // Rows scrolled in take the pen's background on most terminals; where margins
    // beside the screen scroll too, they must stay in the terminal's own colours.
    if (c_.bce && cols_ != W && !(pen_.known && pen_.attr < 0)) reset_pen();

    const int ta = top + m.top, tb = top + m.bottom;
    if (region_top_ != ta || region_bot_ != tb) {
        out_ += expand(c_.csr, ta, tb);
        region_top_ = ta;
        region_bot_ = tb;
        cur_r_ = cur_c_ = -1;  // setting the region homes the cursor on many terminals
    }
    const int n = m.by > 0 ? m.by : -m.by;
    const std::string& one = m.by > 0 ? c_.ind : c_.ri;
    const std::string& many = m.by > 0 ? c_.indn : c_.rin;
    move_to(m.by > 0 ? tb : ta, cur_c_ >= 0 ? cur_c_ : left);
    if ((n > 1 || one.empty()) && !many.empty())
        out_ += expand(many, n);
    else
        for (int i = 0; i < n; ++i)
            out_ += one;
    if (m.by > 0 && one == "\n" && onlcr_) cur_c_ = 0;
}

void Emitter::emit(const Plan& plan, const Cells& wanted, int top, int left) {
    skipped_.clear();
    for (const Op& op : plan) {
        if (const auto* m = std::get_if<Scroll>(&op)) scroll(*m, top, left);
        if (const auto* p = std::get_if<Put>(&op)) put(wanted, *p, top, left);
        if (const auto* e = std::get_if<Erase>(&op)) erase(wanted, *e, top, left);
        if (const auto* c = std::get_if<Place>(&op)) {
            set_cursor(c->shape);
            if (c->shape != CursorShape::Hidden) move_to(top + c->row, left + c->col);
        }
    }
}

void Emitter::clear() {
    reset_pen();
    out_ += c_.clear;
    cur_r_ = cur_c_ = !c_.clear.empty() ? 0 : -1;  // clearing homes the cursor
}

void Emitter::text(int row, int col, const std::string& text) {
    move_to(row, col);
    out_ += text;
    cur_r_ = cur_c_ = -1;
}

void Emitter::set_cursor(CursorShape shape) {
    if (static_cast<int>(shape) == shape_) return;
    switch (shape) {
    case CursorShape::Hidden: out_ += c_.civis; break;
    case CursorShape::Normal:
        // The VGA's cursor is a blinking underline (DECSCUSR 3), its solid one a blinking
        // block (1), where the terminal can set its cursor's style.
        out_ += c_.cnorm;
        out_ += expand(c_.Ss, 3);
        break;
    case CursorShape::Solid:
        out_ += !c_.cvvis.empty() ? c_.cvvis : c_.cnorm;
        out_ += expand(c_.Ss, 1);
        break;
    }
    shape_ = static_cast<int>(shape);
}

std::string Emitter::take() { return std::exchange(out_, {}); }

}  // namespace terminal
