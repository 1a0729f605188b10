#include "host/terminal/painter.hpp"

#include <algorithm>
#include <utility>

namespace terminal {

using machine::Cell, machine::kColumns, machine::kRows;

namespace {

constexpr int W = kColumns, H = kRows;

std::size_t at(int y, int x) { return static_cast<std::size_t>(y) * W + x; }

}  // namespace

Painter::Painter(Capabilities caps, present::Colours colours, Glyphs glyphs, bool onlcr)
    : c_(std::move(caps)), colours_(colours), glyphs_(std::move(glyphs)), onlcr_(onlcr) {
    for (int a = 0; a < 256; ++a)
        looks_[a] = present::rendition_for(static_cast<std::uint8_t>(a), colours_);
    if (c_.lines > 0) term_rows_ = c_.lines;
    if (c_.cols > 0) term_cols_ = c_.cols;
}

void Painter::set_size(int rows, int cols) {
    if (rows == term_rows_ && cols == term_cols_) return;
    term_rows_ = rows;
    term_cols_ = cols;
    forget();
}

void Painter::forget() {
    known_ = false;
    cur_r_ = cur_c_ = -1;
    region_top_ = region_bot_ = -1;
    shape_ = -1;
    pen_.known = false;
}

bool Painter::blankish(Cell x) const {
    return looks_[x.attr].blank || x.ch == 0x00 || x.ch == 0x20;
}

std::size_t Painter::glyph_bytes(Cell x) const {
    return looks_[x.attr].blank ? 1 : glyphs_[x.ch].size();
}

// The shortest way there the terminal has: an absolute move, or from where the cursor
// is a move along the row or the column, a carriage return, a step.
void Painter::move_to(int r, int col) {
    if (cur_r_ == r && cur_c_ == col) return;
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
    out_ += best;
    cur_r_ = r;
    cur_c_ = col;
}

void Painter::reset_pen() {
    out_ += c_.sgr0;
    pen_ = Pen{true, -1, present::Rendition{}};
}

void Painter::colour(int value, bool fg) {
    if (colours_ == present::Colours::Direct) {
        out_ += fg ? "\x1b[38;2;" : "\x1b[48;2;";
        out_ += std::to_string(value >> 16 & 255) + ";" + std::to_string(value >> 8 & 255) + ";" +
                std::to_string(value & 255) + "m";
    } else {
        out_ += expand(fg ? c_.setaf : c_.setab, value);
    }
}

void Painter::set_pen(std::uint8_t attr) {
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

void Painter::put_glyph(Cell x) {
    if (looks_[x.attr].blank)
        out_ += ' ';
    else
        out_ += glyphs_[x.ch];
}

// The terminal scrolled rows [ra, rb] of the screen by k (up when positive); what the
// rows it brought in hold is left unknown.
void Painter::shift_rows(int ra, int rb, int k) {
    if (k > 0) {
        for (int y = ra; y <= rb - k; ++y) {
            std::copy_n(shown_.begin() + at(y + k, 0), W, shown_.begin() + at(y, 0));
            std::copy_n(valid_.begin() + at(y + k, 0), W, valid_.begin() + at(y, 0));
        }
        for (int y = rb - k + 1; y <= rb; ++y)
            forget_row(y);
    } else {
        const int d = -k;
        for (int y = rb; y >= ra + d; --y) {
            std::copy_n(shown_.begin() + at(y - d, 0), W, shown_.begin() + at(y, 0));
            std::copy_n(valid_.begin() + at(y - d, 0), W, valid_.begin() + at(y, 0));
        }
        for (int y = ra; y < ra + d; ++y)
            forget_row(y);
    }
}

void Painter::forget_row(int y) { std::fill_n(valid_.begin() + at(y, 0), W, false); }

// Where whole rows of the screen moved up or down, lets the terminal move them: the
// longest such run that saves at least two rows' worth of sending.
void Painter::scroll_moved_rows(const Cells& wanted, int top, int left) {
    if (c_.csr.empty() || (c_.ind.empty() && c_.indn.empty()) || (c_.ri.empty() && c_.rin.empty()))
        return;
    const auto same_row = [&](int ny, int oy) {
        for (int x = 0; x < W; ++x)
            if (!valid_[at(oy, x)] || shown_[at(oy, x)] != wanted[at(ny, x)]) return false;
        return true;
    };
    bool in_place[H];
    for (int y = 0; y < H; ++y)
        in_place[y] = same_row(y, y);

    int best_gain = 1, best_a = 0, best_b = 0, best_k = 0;
    for (int k = 1; k < H; ++k) {
        for (int dir : {1, -1}) {
            int run_start = -1, gain = 0;
            for (int ny = 0; ny <= H; ++ny) {
                const int oy = ny + dir * k;
                const bool match = ny < H && oy >= 0 && oy < H && same_row(ny, oy);
                if (match) {
                    if (run_start < 0) run_start = ny, gain = 0;
                    if (!in_place[ny]) ++gain;
                    continue;
                }
                if (run_start >= 0 && gain > best_gain) {
                    best_gain = gain;
                    best_k = dir * k;
                    best_a = dir > 0 ? run_start : run_start - k;
                    best_b = dir > 0 ? ny - 1 + k : ny - 1;
                }
                run_start = -1;
            }
        }
    }
    if (best_k == 0) return;

    // Rows scrolled in take the pen's background on most terminals; where margins
    // beside the screen scroll too, they must stay in the terminal's own colours.
    if (c_.bce && term_cols_ != W && !(pen_.known && pen_.attr < 0)) reset_pen();

    const int ta = top + best_a, tb = top + best_b;
    if (region_top_ != ta || region_bot_ != tb) {
        out_ += expand(c_.csr, ta, tb);
        region_top_ = ta;
        region_bot_ = tb;
        cur_r_ = cur_c_ = -1;  // setting the region homes the cursor on many terminals
    }
    // k line feeds at the region's bottom move it up, k reverse ones at its top down.
    const int n = best_k > 0 ? best_k : -best_k;
    const std::string& one = best_k > 0 ? c_.ind : c_.ri;
    const std::string& many = best_k > 0 ? c_.indn : c_.rin;
    move_to(best_k > 0 ? tb : ta, cur_c_ >= 0 ? cur_c_ : left);
    if ((n > 1 || one.empty()) && !many.empty())
        out_ += expand(many, n);
    else
        for (int i = 0; i < n; ++i)
            out_ += one;
    if (best_k > 0 && one == "\n" && onlcr_) cur_c_ = 0;
    shift_rows(best_a, best_b, best_k);
}

void Painter::paint_row(const Cells& wanted, int y, int top, int left) {
    const int r = top + y;
    const auto cell = [&](int x) { return wanted[at(y, x)]; };
    const auto differs = [&](int x) { return !valid_[at(y, x)] || shown_[at(y, x)] != cell(x); };
    // An erase to the end of the line fills with the pen's background where the terminal
    // erases so, and with its own where it does not: either way right for a cell drawn
    // in the terminal's own colours.
    const bool erase_coloured = c_.bce && colours_ != present::Colours::Mono;
    const auto erasable = [&](std::uint8_t attr) {
        const present::Rendition& r = looks_[attr];
        return erase_coloured || (r.fg < 0 && r.bg < 0 && !r.reverse);
    };
    const bool can_erase = !c_.el.empty() && left + W == term_cols_;
    const bool corner_scrolls = c_.am && !c_.xenl && r == term_rows_ - 1;

    int x = 0;
    while (x < W) {
        if (!differs(x)) {
            ++x;
            continue;
        }
        // The run of cells to send: changed cells, and short stretches of unchanged
        // ones between them that cost less to send again than to move past.
        int end = x + 1;
        while (end < W) {
            if (differs(end)) {
                ++end;
                continue;
            }
            int g = end;
            std::size_t bytes = 0;
            bool same_pen = true;
            while (g < W && !differs(g) && bytes <= 4) {
                bytes += glyph_bytes(cell(g));
                same_pen = same_pen && looks_[cell(g).attr].same_pen(looks_[cell(end - 1).attr]);
                ++g;
            }
            if (g < W && differs(g) && bytes <= 4 && same_pen) {
                end = g;
                continue;
            }
            break;
        }
        move_to(r, left + x);
        for (int i = x; i < end; ++i) {
            const Cell now = cell(i);
            if (can_erase && W - i > 3 && blankish(now) && erasable(now.attr)) {
                bool rest_blank = true;
                for (int j = i + 1; j < W && rest_blank; ++j)
                    rest_blank = blankish(cell(j)) && cell(j).attr == now.attr;
                if (rest_blank) {
                    set_pen(now.attr);
                    out_ += c_.el;
                    for (int j = i; j < W; ++j) {
                        shown_[at(y, j)] = cell(j);
                        valid_[at(y, j)] = true;
                    }
                    end = W;
                    break;
                }
            }
            if (corner_scrolls && left + i == term_cols_ - 1) break;  // writing there would scroll
            set_pen(now.attr);
            put_glyph(now);
            shown_[at(y, i)] = now;
            valid_[at(y, i)] = true;
            ++cur_c_;
            if (left + i == term_cols_ - 1) cur_r_ = cur_c_ = -1;  // where it goes now varies
        }
        x = end;
    }
}

void Painter::wipe() {
    reset_pen();
    out_ += c_.clear;
    cur_r_ = cur_c_ = !c_.clear.empty() ? 0 : -1;  // clearing homes the cursor
    valid_.fill(false);
    known_ = true;
}

void Painter::set_cursor(CursorShape shape) {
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

std::string Painter::paint(const Cells& wanted, int top, int left, Cursor cursor) {
    out_.clear();
    if (!known_) wipe();
    scroll_moved_rows(wanted, top, left);
    for (int y = 0; y < H; ++y)
        paint_row(wanted, y, top, left);
    // The VGA draws its cursor in the glyph's colour: where that is the background it
    // cannot be seen, and the terminal's, drawn in a colour of its own, is hidden there.
    const std::size_t under =
        at(std::clamp(cursor.row, 0, H - 1), std::clamp(cursor.col, 0, W - 1));
    if (!present::cursor_seen(wanted[under].attr)) cursor.shape = CursorShape::Hidden;
    set_cursor(cursor.shape);
    if (cursor.shape != CursorShape::Hidden) move_to(top + cursor.row, left + cursor.col);
    return std::exchange(out_, {});
}

std::string Painter::show_message(const std::vector<std::string>& text) {
    out_.clear();
    wipe();
    const int top = (term_rows_ - static_cast<int>(text.size())) / 2;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int left = (term_cols_ - static_cast<int>(text[i].size())) / 2;
        move_to(std::max(top, 0) + static_cast<int>(i), std::max(left, 0));
        out_ += text[i];
        cur_r_ = cur_c_ = -1;
    }
    set_cursor(CursorShape::Hidden);
    known_ = false;  // the next frame starts from a clear screen
    return std::exchange(out_, {});
}

}  // namespace terminal
