// The painter on terminals whose last column wraps at once (`am` without `xenl`, as the
// `ansi` entry and the built-in ANSI description say): its bytes read by a model of
// such a terminal, which scrolls when the last column of its bottom row or of its
// scroll region's is written, show every frame as it is wanted. (libvterm, which reads
// the end-to-end tests' output, always waits to wrap, so it cannot see this.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/charset.hpp"
#include "host/terminal/painter.hpp"
#include "host/terminal/terminfo.hpp"

namespace {

using terminal::Cells, terminal::Cursor, terminal::CursorShape, terminal::Painter;
namespace pr = terminal::present;

constexpr int W = 80, H = 25;

// An 80x25 terminal that wraps at once, reading what the painter sends it: printable
// text, CR, LF (as CR LF), BS, ESC D and ESC M, character set choices, and the CSI
// sequences for moves, erases, insertion, insert and autowrap modes, scroll regions and
// scrolls; attributes and cursor styles are read past.
class WrapsAtOnce {
public:
    WrapsAtOnce() : cells_(std::size_t{W} * H, ' ') {}

    void feed(std::string_view s) {
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char b = static_cast<unsigned char>(s[i]);
            if (b == 0x1b) {
                i = escape(s, i + 1);
            } else if (b == '\r') {
                c_ = 0, ++i;
            } else if (b == '\n') {
                c_ = 0, line_feed(), ++i;
            } else if (b == '\b') {
                c_ = c_ > 0 ? c_ - 1 : 0, ++i;
            } else if (b < 0x20) {
                ++i;
            } else {
                std::size_t n = 1;
                while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
                    ++n;
                std::uint32_t g = 0;  // a glyph's bytes, packed
                for (std::size_t k = 0; k < n; ++k)
                    g = g << 8 | static_cast<unsigned char>(s[i + k]);
                put(g);
                i += n;
            }
        }
    }
    std::uint32_t at(int r, int c) const { return cells_[static_cast<std::size_t>(r) * W + c]; }

private:
    std::uint32_t& cell(int r, int c) { return cells_[static_cast<std::size_t>(r) * W + c]; }

    void put(std::uint32_t g) {
        if (insert_)
            for (int x = W - 1; x > c_; --x)
                cell(r_, x) = cell(r_, x - 1);
        cell(r_, c_) = g;
        if (++c_ == W) {
            if (wrap_)
                c_ = 0, line_feed();
            else
                c_ = W - 1;
        }
    }
    void scroll(int by) {  // the region up by `by`, down when negative
        for (int k = 0; k < (by > 0 ? by : -by); ++k) {
            if (by > 0)
                for (int y = top_; y < bot_; ++y)
                    for (int x = 0; x < W; ++x)
                        cell(y, x) = cell(y + 1, x);
            else
                for (int y = bot_; y > top_; --y)
                    for (int x = 0; x < W; ++x)
                        cell(y, x) = cell(y - 1, x);
            for (int x = 0; x < W; ++x)
                cell(by > 0 ? bot_ : top_, x) = ' ';
        }
    }
    void line_feed() {
        if (r_ == bot_)
            scroll(1);
        else if (r_ < H - 1)
            ++r_;
    }
    std::size_t escape(std::string_view s, std::size_t i) {
        if (i >= s.size()) return i;
        if (s[i] == 'D') return line_feed(), i + 1;
        if (s[i] == 'M') {
            if (r_ == top_)
                scroll(-1);
            else if (r_ > 0)
                --r_;
            return i + 1;
        }
        if (s[i] == '(' || s[i] == ')') return i + 2;
        if (s[i] != '[') return i + 1;
        ++i;
        bool priv = false;
        if (i < s.size() && s[i] == '?') priv = true, ++i;
        std::vector<int> p{0};
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';' || s[i] == ' ')) {
            if (s[i] == ';') p.push_back(0);
            if (s[i] >= '0' && s[i] <= '9') p.back() = p.back() * 10 + (s[i] - '0');
            ++i;
        }
        if (i >= s.size()) return i;
        csi(s[i], priv, p);
        return i + 1;
    }
    void csi(char f, bool priv, const std::vector<int>& p) {
        const int n = p[0] > 0 ? p[0] : 1;
        const int m = p.size() > 1 && p[1] > 0 ? p[1] : 1;
        switch (f) {
        case 'H': r_ = std::min(n, H) - 1, c_ = std::min(m, W) - 1; break;
        case 'C': c_ = std::min(c_ + n, W - 1); break;
        case 'D': c_ = std::max(c_ - n, 0); break;
        case 'G': c_ = std::min(n, W) - 1; break;
        case 'd': r_ = std::min(n, H) - 1; break;
        case 'K':
            for (int x = c_; x < W; ++x)
                cell(r_, x) = ' ';
            break;
        case 'J':
            for (int y = r_; y < H; ++y)
                for (int x = y == r_ ? c_ : 0; x < W; ++x)
                    cell(y, x) = ' ';
            break;
        case '@':
            for (int k = 0; k < n; ++k) {
                for (int x = W - 1; x > c_; --x)
                    cell(r_, x) = cell(r_, x - 1);
                cell(r_, c_) = ' ';
            }
            break;
        case 'h':
        case 'l':
            if (priv && p[0] == 7) wrap_ = f == 'h';
            if (!priv && p[0] == 4) insert_ = f == 'h';
            break;
        case 'r':
            top_ = p[0] > 0 ? p[0] - 1 : 0, bot_ = p.size() > 1 && p[1] > 0 ? p[1] - 1 : H - 1;
            r_ = c_ = 0;
            break;
        case 'S': scroll(n); break;
        case 'T': scroll(-n); break;
        default: break;  // attributes, cursor style
        }
    }

    std::vector<std::uint32_t> cells_;
    int r_ = 0, c_ = 0, top_ = 0, bot_ = H - 1;
    bool wrap_ = true, insert_ = false;
};

std::uint32_t next(std::uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// Frames that change where a terminal that wraps at once goes wrong: the bottom-right
// cell, the last column of rows that scroll, rows moving up and down, blank tails.
std::vector<Cells> frames() {
    std::vector<Cells> out;
    Cells f;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            f[static_cast<std::size_t>(y) * W + x] = {static_cast<std::uint8_t>('A' + (y + x) % 26),
                                                      0x07};
    out.push_back(f);
    std::uint32_t seed = 7;
    for (int step = 0; step < 60; ++step) {
        switch (next(seed) % 4) {
        case 0:  // the last column, the corner among them
            for (int y = 0; y < H; ++y)
                if (next(seed) % 3 == 0)
                    f[static_cast<std::size_t>(y) * W + W - 1].ch =
                        static_cast<std::uint8_t>('a' + next(seed) % 26);
            f[std::size_t{W} * H - 1].ch = static_cast<std::uint8_t>('0' + step % 10);
            break;
        case 1: {  // rows moved up or down, those brought in new
            const int top = static_cast<int>(next(seed) % 10),
                      bot = 14 + static_cast<int>(next(seed) % 11);
            const bool up = next(seed) % 2 == 0;
            const Cells was = f;
            for (int y = top; y <= bot; ++y) {
                const int from = up ? y + 1 : y - 1;
                for (int x = 0; x < W; ++x)
                    f[static_cast<std::size_t>(y) * W + x] =
                        from >= top && from <= bot
                            ? was[static_cast<std::size_t>(from) * W + x]
                            : machine::Cell{static_cast<std::uint8_t>('a' + step % 26), 0x07};
            }
            break;
        }
        case 2: {  // a blank tail on a row
            const int y = static_cast<int>(next(seed) % H), x = static_cast<int>(next(seed) % W);
            for (int i = x; i < W; ++i)
                f[static_cast<std::size_t>(y) * W + i] = {' ', 0x07};
            break;
        }
        default: {  // a few cells anywhere
            for (int k = 0; k < 5; ++k)
                f[next(seed) % f.size()].ch = static_cast<std::uint8_t>('a' + next(seed) % 26);
            break;
        }
        }
        out.push_back(f);
    }
    return out;
}

TEST(WrapsAtOnce, EveryFrameShownAsWanted) {
    struct Case {
        const char* name;
        terminal::Capabilities caps;
    };
    terminal::Capabilities nowrap = terminal::builtin_ansi();
    nowrap.rmam = "\x1b[?7l", nowrap.smir = nowrap.rmir = nowrap.ich = "";
    terminal::Capabilities insert_mode = terminal::builtin_ansi();
    insert_mode.ich = "";
    const Case cases[] = {
        {"ansi", terminal::describe_terminal("ansi").caps},
        {"built-in ANSI", terminal::builtin_ansi()},
        {"ANSI with autowrap off only", nowrap},
        {"ANSI with insert mode only", insert_mode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.caps.am && !c.caps.xenl);
        Painter painter(c.caps, pr::Colours::Eight, terminal::utf8_glyphs(), true);
        painter.set_size(H, W);
        WrapsAtOnce term;
        int step = 0;
        for (const Cells& f : frames()) {
            term.feed(painter.paint(f, 0, 0, {24, 79, CursorShape::Normal}));
            int wrong = 0;
            std::string first;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const std::uint32_t want = f[static_cast<std::size_t>(y) * W + x].ch;
                    if (term.at(y, x) == want) continue;
                    if (wrong++ == 0)
                        first = std::to_string(y) + "," + std::to_string(x) + ": " +
                                static_cast<char>(term.at(y, x)) + " for " +
                                static_cast<char>(want);
                }
            ASSERT_EQ(wrong, 0) << "frame " << step << ", first at " << first;
            ++step;
        }
    }
}

}  // namespace
