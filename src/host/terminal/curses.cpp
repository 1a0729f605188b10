#include "host/terminal/curses.hpp"

#define NCURSES_WIDECHAR 1
#include <ncursesw/ncurses.h>
#include <ncursesw/term.h>

#include <array>
#include <cstdlib>

#include "machine/cp437.hpp"
#include "host/terminal/present.hpp"

namespace console::curses {

namespace {

// tigetstr answers (char*)-1 for a name that is not a string capability.
bool usable(const char* s) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the value terminfo documents
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

const char* cap(const char* name) { return tigetstr(const_cast<char*>(name)); }

// tputs writes through a callback; this one collects into a string.
std::string* capture_target = nullptr;
int capture_char(int c) {
    capture_target->push_back(static_cast<char>(c));
    return c;
}

}  // namespace

std::string check_terminal_type(int fd) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return "TERM is not set";
    const std::string type = std::string("terminal type '") + term + "'";
    int err = 0;
    if (setupterm(term, fd, &err) != OK) {
        if (err == -1) return "no terminfo database found";
        return type + " is not known to terminfo";
    }
    std::string why;
    if (tigetflag(const_cast<char*>("hc")) > 0) why = type + " is a hardcopy terminal";
    else if (!usable(cap("cup"))) why = type + " cannot move the cursor";
    del_curterm(cur_term);
    return why;
}

void Screen::set_colours() {
    if (has_colors()) {
        start_color();
        use_default_colors();  // blank margins and resets stay in the terminal's own colours
    }
    depth_ = present::depth_for(has_colors(), COLORS, COLOR_PAIRS);
    pairs_ = COLOR_PAIRS;
    const auto table = present::pairs_for(depth_);
    for (std::size_t i = 0; i < table.size() && static_cast<int>(i) + 1 < COLOR_PAIRS; ++i)
        init_pair(static_cast<short>(i + 1), static_cast<short>(table[i].fg), static_cast<short>(table[i].bg));
}

bool Screen::start(std::FILE* out, std::FILE* in, bool utf8) {
    unicode_ = utf8;
    screen_ = newterm(nullptr, out, in);
    if (screen_ == nullptr) return false;
    cbreak();  // keeps ISIG: Ctrl-C and Ctrl-Z still work
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // the raw bytes are decoded by us
    typeahead(-1);          // keys waiting must not hold up drawing
    idlok(stdscr, TRUE);    // lets ncurses scroll a region instead of repainting it
    scrollok(stdscr, FALSE);
    set_colours();
    visible_ = -1;
    return true;
}

// CAN first ends any sequence that a signal cut in half.
std::string Screen::restore_string() const {
    std::string out = "\x18";
    capture_target = &out;
    for (const char* name : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) {
        if (const char* s = cap(name); usable(s)) tputs(s, 1, capture_char);
    }
    capture_target = nullptr;
    return out;
}

// ncurses keeps its program mode up to date itself (cbreak, noecho): saving it here
// could capture whatever state a stop or a child left behind.
void Screen::suspend() { endwin(); }

void Screen::end() {
    if (screen_ == nullptr) return;
    if (!isendwin()) endwin();
    delscreen(screen_);
    screen_ = nullptr;
}

int Screen::cols() const { return COLS; }
int Screen::rows() const { return LINES; }
void Screen::resize(int r, int c) { resizeterm(r, c); }

void Screen::clear_all() {
    werase(stdscr);
    clearok(curscr, TRUE);
    visible_ = -1;
}

void Screen::put_cells(int y, int x, const std::uint8_t* cells, int n) {
    std::array<cchar_t, 256> run;
    n = std::min<int>(n, run.size());
    for (int i = 0; i < n; ++i) {
        const std::uint8_t ch = cells[2 * static_cast<std::ptrdiff_t>(i)], attr = cells[2 * static_cast<std::ptrdiff_t>(i) + 1];
        const present::Style st = present::style_for(attr, depth_, pairs_);
        wchar_t wch[2] = {L' ', L'\0'};
        if (!st.blank)
            wch[0] = unicode_ ? static_cast<wchar_t>(cp437_to_unicode(ch)) : static_cast<wchar_t>(present::ascii_fallback(ch));
        attr_t a = A_NORMAL;
        if (st.bold) a |= A_BOLD;
        if (st.blink) a |= A_BLINK;
        if (st.reverse) a |= A_REVERSE;
        setcchar(&run[static_cast<std::size_t>(i)], wch, a, static_cast<short>(st.pair), nullptr);
    }
    // Unlike wadd_wch this never moves the cursor, so the bottom-right cell is safe.
    mvwadd_wchnstr(stdscr, y, x, run.data(), n);
}

void Screen::show_message(const std::vector<std::string>& text) {
    werase(stdscr);
    const int top = (LINES - static_cast<int>(text.size())) / 2;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int left = (COLS - static_cast<int>(text[i].size())) / 2;
        mvwaddnstr(stdscr, top + static_cast<int>(i), std::max(left, 0), text[i].c_str(), COLS);
    }
    cursor(0, 0, 0);
}

void Screen::cursor(int y, int x, int visibility) {
    if (visibility != visible_) {
        curs_set(visibility);
        visible_ = visibility;
    }
    leaveok(stdscr, visibility == 0 ? TRUE : FALSE);  // a hidden cursor need not be moved
    if (visibility != 0) wmove(stdscr, y, x);
}

void Screen::update() {
    wnoutrefresh(stdscr);
    doupdate();
}

void Screen::sound_bell() { beep(); }

}  // namespace console::curses
