#pragma once
// A terminal's description as the painter uses it: its control strings in terminfo's
// notation, and the flags and numbers that decide how to draw. Read from the terminfo
// database (terminfo_db.hpp, without a curses library), or built in for terminal types the
// database lacks.
#include <string>

#include "host/vt/keytable.hpp"

namespace terminal {

struct Capabilities {
    // Control strings, "" where the terminal lacks one, padding taken out. Parameters
    // are in terminfo's %-notation; expand() fills them in.
    std::string cup{}, vpa{}, hpa{}, cuf{}, cuf1{}, cub{}, cub1{}, cr{}, csr{}, ind{}, indn{}, ri{},
        rin{}, clear{}, el{};
    std::string sgr0{}, op{}, bold{}, blink{}, rev{}, setaf{}, setab{};
    std::string civis{}, cnorm{}, cvvis{};
    std::string Ss{}, Se{};     // cursor style (DECSCUSR) and back to the terminal's own
    std::string initc{}, oc{};  // set one palette colour; the palette back to the terminal's own
    std::string smcup{}, rmcup{}, rmkx{}, bel{};
    // Ways to write a last column that wraps at once without scrolling: autowrap off,
    // insert mode on, insert one character, insert n characters.
    std::string rmam{}, smir{}, ich1{}, ich{};
    std::string rmir{}, rmacs{}, smam{};  // insert mode off, line drawing off, autowrap on
    bool bce = false;                     // erases fill with the current background
    bool am = false;                      // writing the last column wraps
    bool xenl = false;                    // ... only at the next character
    bool ccc = false;                     // the palette can be changed
    bool rgb = false;                     // colours are given as 0xRRGGBB
    bool tc = false;                      // tmux's Tc: takes direct colour as SGR 38;2
    int colors = -1, lines = -1, cols = -1;
};

// A parameterised control string with its parameters filled in.
std::string expand(const std::string& cap, int p1, int p2 = 0, int p3 = 0, int p4 = 0);

// The description the reader draws with on terminal type `term` (the value of TERM,
// may be null).
struct Description {
    Capabilities caps{};
    std::string error{};  // why the terminal cannot be driven; "" when it can
    std::string note{};   // a line for the log when a built-in description stands in, or ""
    // The key sequences the decoder reads: the terminal's own strings from terminfo
    // (kcuu1, khome, kf1, ...) over the built-in ones, whose F13-F20 are the linux
    // console's on a linux type. The built-in ones alone where the database has no
    // entry for the type. Read in the same look-up as the rest: the entry is loaded once.
    vt::KeyTable keys{};
};
Description describe_terminal(const char* term);

// The key sequences of describe_terminal(term).
vt::KeyTable key_table(const char* term);

// The built-in descriptions used where the database has no entry: xterm-256color's for
// names of the xterm family and of today's terminal emulators, and an ANSI baseline (a
// VT100's moves and scroll region, 8 colours, no alternate screen) for any other.
bool of_xterm_family(const char* term);

// Whether to paint in direct (24-bit) colour on terminal type `term` (may be null):
// where its description says the terminal takes it (RGB, Tc, 2^24 colours), or where
// COLORTERM (may be null) says "truecolor" or "24bit" and the type is one whose
// terminals show it, of the xterm family or today's emulators with 256 colours or more.
// COLORTERM passes into programs run inside GNU screen, tmux or on the Linux console,
// which do not show it: other types, and types of 8 or 16 colours, keep their palette.
bool shows_direct_colour(const char* term, const char* colorterm, const Capabilities& caps);
Capabilities builtin_xterm();
Capabilities builtin_ansi();

}  // namespace terminal
