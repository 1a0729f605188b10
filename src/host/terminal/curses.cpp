/*
 * Turns frames of character/attribute pairs into terminal control sequences spelt by terminfo,
 * gathered in one buffer that reaches the terminal only in flush. start loads the capabilities and
 * works out how each of the 256 attribute bytes looks; it must succeed before anything is drawn,
 * and end releases the description. A frame first lets the terminal scroll rows that moved, then
 * resends the cells that still differ, then sets the cursor. The drawing steps share a record of
 * the terminal's cells, pen, cursor and scroll region, so code that adds output must update that
 * record or mark it unknown.
 */
#include "host/terminal/curses.hpp"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "host/posix.hpp"
#include "host/terminal/present.hpp"
#include "machine/cp437.hpp"
#include "machine/video.hpp"

namespace terminal::curses {

using console::append_utf8, console::cp437_to_unicode, console::kColumns, console::kRows;

namespace {

constexpr int W = kColumns, H = kRows;
constexpr std::size_t kCells = std::size_t{kColumns} * kRows;

// The longest terminal type name looked up: a terminfo entry is a file named after it.
constexpr std::size_t kMaxTermName = NAME_MAX;

// A string capability, or nullptr where the terminal lacks it. tigetstr answers
// (char*)-1 for a name that is not a string capability.
const char* cap(const char* name) {
    // Needs an entry loaded by setupterm. The string belongs to that entry, so a caller that keeps
    // it must copy it, as Screen::start does.
    const char* s = tigetstr(const_cast<char*>(name));
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the value terminfo documents
    const bool usable = s != nullptr && s != reinterpret_cast<const char*>(-1);
    return usable ? s : nullptr;
}
// `s` without its padding (`$<5>`, `$<2*/>`): delays for hardware terminals at low
// speeds, which terminals of today do without.
std::string unpadded(const char* s) {
    std::string out;
    for (const char* p = s; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* q = p + 2;
            // Only digits, `.`, `*` and `/` may stand before the closing `>`, and at least one
            // must, so `$<>` or `$<x` stays in the text. In `ab$<5>c`, q stops at `>`, p jumps
            // there and the loop steps past it, leaving `abc`.
            while ((*q >= '0' && *q <= '9') || *q == '.' || *q == '*' || *q == '/')
                ++q;
            if (*q == '>' && q > p + 2) {
                p = q;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// tigetflag answers 0 for an absent flag and -1 for a name that is not a boolean capability; both
// count as false.
bool flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }
// Negative when the capability is absent or not numeric, so callers test for a value above zero.
int number(const char* name) { return tigetnum(const_cast<char*>(name)); }

// TERM as it may appear in a one-line message: control bytes replaced, long names cut.
std::string shown_name(const char* term) {
    std::string out;
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // bytes; they pass unchanged.
    for (const char* p = term; *p != '\0' && out.size() < 40; ++p)
        out += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? '?' : *p;
    if (std::strlen(term) > 40) out += "...";
    return out;
}

struct Caps {
    const char *cup, *vpa, *hpa, *cuf, *cuf1, *cub, *cub1, *cr, *csr, *ind, *indn, *ri, *rin,
        *clear, *el;
    const char *sgr0, *op, *bold, *blink, *rev, *setaf, *setab, *civis, *cnorm, *cvvis, *smcup,
        *rmcup, *rmkx, *bel;
    // bce: erased cells take the current background colour. am: writing in the last column wraps
    // to the next line. xenl: that wrap waits until another character is written.
    bool bce, am, xenl;
};

// How an attribute byte looks on this terminal: colours (-1: the terminal's default),
// video attributes, and whether its glyph shows at all.
struct Look {
    int fg = -1, bg = -1;
    bool bold = false, blink = false, rev = false, blank = false;
    // Leaves out `blank`, which changes the glyph sent and not the state of the terminal's pen.
    bool same_pen(const Look& o) const {
        return fg == o.fg && bg == o.bg && bold == o.bold && blink == o.blink && rev == o.rev;
    }
};

struct Cell {
    std::uint8_t ch = 0, attr = 0;
};

// The pen the terminal draws with: what the last attributes sent left set up.
struct Pen {
    bool known = false;
    int attr = -1;  // the attribute byte it was set for; -1 after a reset
    Look look{};
};

}  // namespace

// The output buffer together with what is known of the terminal's state. An unknown part is marked
// by false or -1, and the step that next depends on it then sends its sequence in full instead of
// relying on a difference.
struct Screen::Painter {
    bool started = false;
    int fd = -1;
    bool unicode = true, onlcr = true;
    Caps c{};
    std::deque<std::string> strings;  // the capabilities `c` points to, padding taken out
    present::Depth depth = present::Depth::Mono;
    std::array<Look, 256> looks{};
    int term_rows = 0, term_cols = 0;

    std::string out;
    bool known = false;  // the screen's area holds what `shown` says (where `valid`)
    std::array<Cell, kCells> shown{};
    std::array<bool, kCells> valid{};
    int cur_r = -1, cur_c = -1;            // terminal position of the cursor, -1 when unknown
    int region_top = -1, region_bot = -1;  // scroll region as last set, -1 when unknown
    int visible = -1;
    Pen pen{};

    void put(const char* s) {
        if (s != nullptr) out += s;
    }
    // Copies the result at once, because tiparm hands back a buffer that a later call may reuse. A
    // missing capability gives an empty string, which move_to passes over as a candidate.
    static std::string param(const char* s, int a) {
        return s != nullptr ? std::string(tiparm(s, a)) : std::string();
    }

    bool blankish(const Cell& x) const {
        return looks[x.attr].blank || x.ch == 0x00 || x.ch == 0x20;
    }
    // Compares the raw attribute bytes, not their looks, so a cell whose attribute changes to one
    // that looks alike is still sent again.
    static bool same(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

    // `shown` and `valid` may keep old contents here: with `known` false the next paint calls
    // wipe, which marks every cell invalid before any is compared.
    void forget() {
        known = false;
        cur_r = cur_c = -1;
        region_top = region_bot = -1;
        visible = -1;
        pen.known = false;
    }

    // Picks the shortest way to the target. The absolute move (cup) is the starting choice and is
    // always there, since start refuses a terminal without it; a relative or one-axis move
    // replaces it only when strictly shorter. Those are tried only from a known position. On an
    // ANSI terminal, going from column 10 to 11 can take the 3 bytes of `ESC [ C` where cup needs
    // 7 for `ESC [ 5 ; 12 H`.
    void move_to(int r, int col) {
        if (cur_r == r && cur_c == col) return;
        std::string best = tiparm(c.cup, r, col);
        const auto consider = [&](const std::string& s) {
            if (!s.empty() && s.size() < best.size()) best = s;
        };
        if (cur_r >= 0 && cur_c >= 0) {
            if (r == cur_r) {
                if (col > cur_c)
                    consider(col == cur_c + 1 && c.cuf1 != nullptr ? std::string(c.cuf1)
                                                                   : param(c.cuf, col - cur_c));
                if (col < cur_c) {
                    if (col == 0 && c.cr != nullptr) consider(c.cr);
                    consider(col == cur_c - 1 && c.cub1 != nullptr ? std::string(c.cub1)
                                                                   : param(c.cub, cur_c - col));
                }
                consider(param(c.hpa, col));
            } else {
                if (col == cur_c) consider(param(c.vpa, r));
                // A carriage return reaches column 0 and vpa then picks the row, so together they
                // can stand in for cup when both coordinates change.
                if (col == 0 && c.cr != nullptr && c.vpa != nullptr)
                    consider(c.cr + param(c.vpa, r));
            }
        }
        out += best;
        cur_r = r;
        cur_c = col;
    }

    void reset_pen() {
        put(c.sgr0);
        pen = Pen{true, -1, Look{}};
    }

    // At Direct depth the value is 0xRRGGBB: 0xAA5500 as a foreground goes out as `38;2;170;85;0`.
    // At other depths it is the index given to setaf or setab. set_pen never passes -1, because
    // going back to a default colour takes a reset instead.
    void colour(int value, bool fg) {
        if (depth == present::Depth::Direct) {
            out += fg ? "\x1b[38;2;" : "\x1b[48;2;";
            out += std::to_string(value >> 16 & 255) + ";" + std::to_string(value >> 8 & 255) +
                   ";" + std::to_string(value & 255) + "m";
        } else {
            out += param(fg ? c.setaf : c.setab, value);
        }
    }

    // Sends only the difference between the current pen and the wanted look. Attributes are only
    // ever switched on one by one; dropping one, or returning to a default colour, needs sgr0,
    // which clears everything.
    void set_pen(std::uint8_t attr) {
        if (pen.known && pen.attr == attr) return;
        const Look& w = looks[attr];
        if (pen.known && pen.look.same_pen(w)) {
            pen.attr = attr;
            return;
        }
        const Look& p = pen.look;
        if (!pen.known || (p.bold && !w.bold) || (p.blink && !w.blink) || (p.rev && !w.rev) ||
            (p.fg >= 0 && w.fg < 0) || (p.bg >= 0 && w.bg < 0))
            reset_pen();
        // pen.look is read afresh here: after a reset it is the default look, so every attribute
        // and colour the new look needs is sent again.
        if (w.bold && !pen.look.bold) put(c.bold);
        if (w.blink && !pen.look.blink) put(c.blink);
        if (w.rev && !pen.look.rev) put(c.rev);
        if (w.fg != pen.look.fg) colour(w.fg, true);
        if (w.bg != pen.look.bg) colour(w.bg, false);
        pen = Pen{true, attr, w};
    }

    // Leaves cur_c alone; paint_row advances it by one column for each glyph.
    void put_glyph(const Cell& x) {
        if (looks[x.attr].blank)
            out += ' ';
        else if (unicode)
            append_utf8(out, cp437_to_unicode(x.ch));
        else
            out += present::ascii_fallback(x.ch);
    }
    // Must follow the same choices as put_glyph, since paint_row uses it to price the resending of
    // unchanged cells. In UTF-8 `A` takes 1 byte, `é` (U+00E9) 2 and `█` (U+2588) 3.
    int glyph_bytes(const Cell& x) const {
        if (!unicode || looks[x.attr].blank) return 1;
        const char32_t u = cp437_to_unicode(x.ch);
        return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }

    // The terminal scrolled rows [ra, rb] of the screen by k (up when positive); what
    // the rows it brought in hold is left unknown.
    void shift_rows(int ra, int rb, int k) {
        const auto row = [&](int y) { return static_cast<std::size_t>(y) * W; };
        if (k > 0) {
            // Goes from the top down, so each source row is read before it is overwritten. With ra
            // 0, rb 24 and k 1, rows 1 to 24 land on 0 to 23 and row 24 becomes unknown.
            for (int y = ra; y <= rb - k; ++y) {
                std::copy_n(shown.begin() + row(y + k), W, shown.begin() + row(y));
                std::copy_n(valid.begin() + row(y + k), W, valid.begin() + row(y));
            }
            for (int y = rb - k + 1; y <= rb; ++y)
                forget_row(y);
        } else {
            const int d = -k;
            // The opposite order, from the bottom up, for the same reason: row y is filled from
            // the row d above it.
            for (int y = rb; y >= ra + d; --y) {
                std::copy_n(shown.begin() + row(y - d), W, shown.begin() + row(y));
                std::copy_n(valid.begin() + row(y - d), W, valid.begin() + row(y));
            }
            for (int y = ra; y < ra + d; ++y)
                forget_row(y);
        }
    }
    void forget_row(int y) {
        std::fill_n(valid.begin() + static_cast<std::size_t>(y) * W, W, false);
    }

    // Where whole rows of the screen moved up or down, lets the terminal move them.
    void scroll_moved_rows(const std::uint8_t* video, int top, int left) {
        // Asks for a settable region and a scroll in both directions; without them paint_row
        // simply resends the moved rows.
        if (c.csr == nullptr || (c.ind == nullptr && c.indn == nullptr) ||
            (c.ri == nullptr && c.rin == nullptr))
            return;
        const auto cell = [&](int y, int x) {
            const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 2;
            return Cell{video[i], video[i + 1]};
        };
        // Whether new row `ny` equals what the terminal now shows in row `oy`. One cell of unknown
        // content is enough to rule a row out.
        const auto same_row = [&](int ny, int oy) {
            for (int x = 0; x < W; ++x) {
                const std::size_t i = static_cast<std::size_t>(oy) * W + x;
                if (!valid[i] || !same(shown[i], cell(ny, x))) return false;
            }
            return true;
        };
        bool in_place[H];
        for (int y = 0; y < H; ++y)
            in_place[y] = same_row(y, y);

        // Searches every distance and both directions for the run of moved rows that saves the
        // most. Rows already right in place may lie inside a run but add nothing to its gain. Ties
        // keep the earlier find, so the smaller distance wins, and up before down.
        int best_gain = 1, best_a = 0, best_b = 0, best_k = 0;  // a scroll must save two rows
        for (int k = 1; k < H; ++k) {
            for (int dir : {1, -1}) {
                int run_start = -1, gain = 0;
                // Runs one step past the last row, where nothing matches, so that a run reaching
                // the bottom is closed and weighed like the others.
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
                        // The region covers both the old and the new places of the run. For a
                        // one-line scroll up, new rows 0 to 23 match old rows 1 to 24, so the
                        // region is 0 to 24; for one down, new rows 1 to 24 match old 0 to 23,
                        // giving the same region.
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
        if (c.bce && term_cols != W && !(pen.known && pen.attr < 0)) reset_pen();

        const int ta = top + best_a, tb = top + best_b;
        if (region_top != ta || region_bot != tb) {
            out += tiparm(c.csr, ta, tb);
            region_top = ta;
            region_bot = tb;
            cur_r = cur_c = -1;  // setting the region homes the cursor on many terminals
        }
        // k line feeds at the region's bottom move it up, k reverse ones at its top down.
        const int n = best_k > 0 ? best_k : -best_k;
        const char* one = best_k > 0 ? c.ind : c.ri;
        const char* many = best_k > 0 ? c.indn : c.rin;
        // The scroll works from any column, so the current one is kept when known, which allows a
        // shorter move.
        move_to(best_k > 0 ? tb : ta, cur_c >= 0 ? cur_c : left);
        if ((n > 1 || one == nullptr) && many != nullptr)
            out += param(many, n);
        else
            for (int i = 0; i < n; ++i)
                put(one);
        if (best_k > 0 && std::strcmp(one, "\n") == 0 && onlcr) cur_c = 0;
        shift_rows(best_a, best_b, best_k);
    }

    void paint_row(const std::uint8_t* video, int y, int top, int left) {
        const int r = top + y;
        const std::size_t base = static_cast<std::size_t>(y) * W;
        const auto cell = [&](int x) {
            const std::size_t i = (base + x) * 2;
            return Cell{video[i], video[i + 1]};
        };
        const auto differs = [&](int x) {
            return !valid[base + x] || !same(shown[base + x], cell(x));
        };
        // An erase to the end of the line fills with the pen's background.
        const bool can_erase =
            c.el != nullptr && c.bce && left + W == term_cols && depth != present::Depth::Mono;
        // On a terminal that wraps at once, filling the bottom right corner would scroll the whole
        // display.
        const bool corner_scrolls = c.am && !c.xenl && r == term_rows - 1;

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
                // Looks across a gap of unchanged cells. It is bridged when its glyphs take at
                // most 4 bytes and need no pen change: four ASCII cells qualify, but two `█` cells
                // take 6 bytes in UTF-8 and end the run.
                int g = end, bytes = 0;
                bool same_pen = true;
                while (g < W && !differs(g) && bytes <= 4) {
                    bytes += glyph_bytes(cell(g));
                    same_pen = same_pen && looks[cell(g).attr].same_pen(looks[cell(end - 1).attr]);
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
                // Tries an erase only with at least four cells left, and only if all of them are
                // blank with the same attribute, because the erase fills them with a single
                // background.
                if (can_erase && W - i > 3 && blankish(now)) {
                    bool rest_blank = true;
                    for (int j = i + 1; j < W && rest_blank; ++j)
                        rest_blank = blankish(cell(j)) && cell(j).attr == now.attr;
                    if (rest_blank) {
                        set_pen(now.attr);
                        put(c.el);
                        // The erase leaves the cursor where it is, so cur_c stays correct, but the
                        // whole rest of the row must be recorded as shown.
                        for (int j = i; j < W; ++j) {
                            shown[base + j] = cell(j);
                            valid[base + j] = true;
                        }
                        end = W;
                        break;
                    }
                }
                // The cell is not recorded as shown, so the record does not claim a glyph that was
                // never sent.
                if (corner_scrolls && left + i == term_cols - 1)
                    break;  // writing there would scroll
                set_pen(now.attr);
                put_glyph(now);
                shown[base + i] = now;
                valid[base + i] = true;
                ++cur_c;
                if (left + i == term_cols - 1)
                    cur_r = cur_c = -1;  // where the cursor goes now varies
            }
            x = end;
        }
    }

    // Resets the pen before clearing, since a clear may fill with the pen's background. Without a
    // clear capability the cursor is left unknown, and marking all cells invalid still makes
    // paint_row send every one.
    void wipe() {
        reset_pen();
        put(c.clear);
        cur_r = cur_c = c.clear != nullptr ? 0 : -1;  // clearing homes the cursor
        valid.fill(false);
        known = true;
    }

    // Level 2 falls back to the normal cursor where the terminal has no cvvis.
    void set_cursor(int vis) {
        if (vis == visible) return;
        put(vis == 0 ? c.civis : vis == 2 && c.cvvis != nullptr ? c.cvvis : c.cnorm);
        visible = vis;
    }

    // The order matters: a scroll changes the record that paint_row compares against, and painting
    // moves the cursor, so its final place is set last. A hidden cursor is not moved.
    void paint(const std::uint8_t* video, int top, int left, int cy, int cx, int vis) {
        if (!known) wipe();
        scroll_moved_rows(video, top, left);
        for (int y = 0; y < H; ++y)
            paint_row(video, y, top, left);
        set_cursor(vis);
        if (vis != 0) move_to(top + cy, left + cx);
    }
};

std::string check_terminal_type(int fd) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return "TERM is not set";
    const std::size_t length = std::strlen(term);
    if (length > kMaxTermName)
        return "TERM is " + std::to_string(length) +
               " characters long, too long for a terminal type's name";
    const std::string type = std::string("terminal type '") + shown_name(term) + "'";
    int err = 0;
    // Given a place for the error code, setupterm returns on failure; without one it would print a
    // message and exit the program.
    if (setupterm(term, fd, &err) != OK) {
        if (err == -1) return "no terminfo database found";
        return type + " is not known to terminfo";
    }
    std::string why;
    if (flag("hc"))
        why = type + " is a hardcopy terminal";
    else if (cap("cup") == nullptr)
        why = type + " cannot move the cursor";
    del_curterm(cur_term);
    return why;
}

Screen::Screen() : p_(std::make_unique<Painter>()) {}
Screen::~Screen() { end(); }

bool Screen::start(int fd, bool utf8, bool onlcr, std::string& error) {
    int err = 0;
    if (setupterm(std::getenv("TERM"), fd, &err) != OK) {
        error = "cannot read the terminal's description";
        return false;
    }
    Painter& p = *p_;
    p = Painter{};
    // Set before the check for cup, so that end still frees the description when start fails
    // there.
    p.started = true;
    p.fd = fd;
    p.unicode = utf8;
    p.onlcr = onlcr;
    Caps& c = p.c;
    // Keeps a padding-free copy of each capability and points `c` at it. A deque never moves its
    // elements when one is added at the end, so the earlier pointers stay valid; a vector could
    // move them.
    const auto cap = [&p](const char* name) -> const char* {
        const char* s = curses::cap(name);
        if (s == nullptr) return nullptr;
        return p.strings.emplace_back(unpadded(s)).c_str();
    };
    c.cup = cap("cup"), c.vpa = cap("vpa"), c.hpa = cap("hpa"), c.cuf = cap("cuf"),
    c.cuf1 = cap("cuf1");
    c.cub = cap("cub"), c.cub1 = cap("cub1"), c.cr = cap("cr"), c.csr = cap("csr"),
    c.ind = cap("ind");
    c.indn = cap("indn"), c.ri = cap("ri"), c.rin = cap("rin"), c.clear = cap("clear"),
    c.el = cap("el");
    c.sgr0 = cap("sgr0"), c.op = cap("op"), c.bold = cap("bold"), c.blink = cap("blink"),
    c.rev = cap("rev");
    c.setaf = cap("setaf"), c.setab = cap("setab"), c.civis = cap("civis"), c.cnorm = cap("cnorm");
    c.cvvis = cap("cvvis"), c.smcup = cap("smcup"), c.rmcup = cap("rmcup"), c.rmkx = cap("rmkx"),
    c.bel = cap("bel");
    c.bce = flag("bce"), c.am = flag("am"), c.xenl = flag("xenl");
    if (c.cup == nullptr) {
        error = "the terminal cannot move the cursor";
        return false;
    }

    const int colors = number("colors"), pairs = number("pairs");
    const bool has_colours = colors > 0 && pairs > 0 && c.setaf != nullptr && c.setab != nullptr;
    const bool direct = present::takes_direct_colour(std::getenv("COLORTERM"), flag("RGB"), colors);
    p.depth = present::depth_for(has_colours, colors, pairs, direct);
    const auto table = present::pairs_for(p.depth);
    for (int a = 0; a < 256; ++a) {
        const present::Style st = present::style_for(static_cast<std::uint8_t>(a), p.depth, pairs);
        Look& l = p.looks[static_cast<std::size_t>(a)];
        l.bold = st.bold;
        l.blink = st.blink;
        l.rev = st.reverse;
        l.blank = st.blank;
        // Pair 0 stands for the default colours and leaves fg and bg at -1. The table starts at
        // pair 1, so pair 3 reads entry 2.
        if (st.pair > 0 && static_cast<std::size_t>(st.pair) <= table.size()) {
            l.fg = table[static_cast<std::size_t>(st.pair) - 1].fg;
            l.bg = table[static_cast<std::size_t>(st.pair) - 1].bg;
        }
    }
    // A size of 24 by 80 stands in where the description gives none; set_size replaces it.
    p.term_rows = number("lines") > 0 ? number("lines") : 24;
    p.term_cols = number("cols") > 0 ? number("cols") : 80;
    return true;
}

// May be called again: `started` makes the second call, such as the destructor's, do nothing.
void Screen::end() {
    if (!p_->started) return;
    p_->started = false;
    del_curterm(cur_term);
}

std::string Screen::enter_string() const { return p_->c.smcup != nullptr ? p_->c.smcup : ""; }

// CAN first ends any sequence that a signal cut in half.
std::string Screen::restore_string() const {
    // Builds a std::string, which allocates, so it has to run before a signal arrives and not
    // inside the handler.
    const Caps& c = p_->c;
    std::string s = "\x18";
    for (const char* x : {c.sgr0, c.op})
        if (x != nullptr) s += x;
    if (c.csr != nullptr) {
        // The ANSI form without rows means the whole screen, whatever size the terminal
        // really has; others are spelt for the size it reports.
        const bool ansi = std::string(tiparm(c.csr, 0, 0)) == "\x1b[1;1r";
        // The capability counts rows from 0 and the ANSI sequence from 1, which is why (0, 0) is
        // spelt `1;1`. In the other form a 24-row terminal gets rows 0 to 23.
        s += ansi ? std::string("\x1b[r")
                  : std::string(tiparm(c.csr, 0, std::max(p_->term_rows, 1) - 1));
    }
    for (const char* x : {c.cnorm, c.rmkx, c.rmcup})
        if (x != nullptr) s += x;
    return s;
}

// An unchanged size returns early, which saves a full clear and repaint.
void Screen::set_size(int rows, int cols) {
    if (rows == p_->term_rows && cols == p_->term_cols) return;
    p_->term_rows = rows;
    p_->term_cols = cols;
    p_->forget();
}
int Screen::cols() const { return p_->term_cols; }
int Screen::rows() const { return p_->term_rows; }

void Screen::forget() { p_->forget(); }

void Screen::paint(const std::uint8_t* video, int top, int left, int cy, int cx, int visibility) {
    p_->paint(video, top, left, cy, cx, visibility);
}

void Screen::show_message(const std::vector<std::string>& text) {
    Painter& p = *p_;
    p.wipe();
    const int top = (p.term_rows - static_cast<int>(text.size())) / 2;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Centres by byte count, which equals the width for ASCII text. On 80 columns a 20-byte
        // line starts at column 30; a line wider than the terminal starts at 0.
        const int left = (p.term_cols - static_cast<int>(text[i].size())) / 2;
        p.move_to(std::max(top, 0) + static_cast<int>(i), std::max(left, 0));
        p.out += text[i];
        // The bytes went straight into the buffer, so the column after them is not tracked and the
        // next move must be absolute.
        p.cur_r = p.cur_c = -1;
    }
    p.set_cursor(0);
    p.known = false;  // the next frame starts from a clear screen
}

void Screen::sound_bell() { p_->out += p_->c.bel != nullptr ? p_->c.bel : "\a"; }

void Screen::flush() {
    posix::write_all(p_->fd, p_->out);
    p_->out.clear();
}

}  // namespace terminal::curses
