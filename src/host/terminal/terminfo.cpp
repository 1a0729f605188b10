#include "host/terminal/terminfo.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/terminal/terminfo_db.hpp"

namespace terminal {

namespace {

// The longest terminal type name looked up: a terminfo entry is a file named after it.
constexpr std::size_t kMaxTermName = NAME_MAX;

// `s` without its padding (`$<5>`, `$<2*/>`): delays for hardware terminals at low
// speeds, which terminals of today do without.
std::string unpadded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.substr(i, 2) == "$<") {
            std::size_t j = i + 2;
            while (j < s.size() &&
                   ((s[j] >= '0' && s[j] <= '9') || s[j] == '.' || s[j] == '*' || s[j] == '/'))
                ++j;
            if (j < s.size() && s[j] == '>' && j > i + 2) {
                i = j;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A string capability of the entry, "" where the terminal lacks it.
std::string string_cap(const Entry& e, const char* name) {
    const std::optional<std::string_view> s = e.string(name);
    return s ? unpadded(*s) : std::string();
}

// What the reader draws with, out of the entry.
Capabilities loaded(const Entry& e) {
    Capabilities c;
    struct Named {
        std::string Capabilities::*field;
        const char* name;
    };
    static constexpr Named kStrings[] = {
        {&Capabilities::cup, "cup"},     {&Capabilities::vpa, "vpa"},
        {&Capabilities::hpa, "hpa"},     {&Capabilities::cuf, "cuf"},
        {&Capabilities::cuf1, "cuf1"},   {&Capabilities::cub, "cub"},
        {&Capabilities::cub1, "cub1"},   {&Capabilities::cr, "cr"},
        {&Capabilities::csr, "csr"},     {&Capabilities::ind, "ind"},
        {&Capabilities::indn, "indn"},   {&Capabilities::ri, "ri"},
        {&Capabilities::rin, "rin"},     {&Capabilities::clear, "clear"},
        {&Capabilities::el, "el"},       {&Capabilities::sgr0, "sgr0"},
        {&Capabilities::op, "op"},       {&Capabilities::bold, "bold"},
        {&Capabilities::blink, "blink"}, {&Capabilities::rev, "rev"},
        {&Capabilities::setaf, "setaf"}, {&Capabilities::setab, "setab"},
        {&Capabilities::civis, "civis"}, {&Capabilities::cnorm, "cnorm"},
        {&Capabilities::cvvis, "cvvis"}, {&Capabilities::Ss, "Ss"},
        {&Capabilities::Se, "Se"},       {&Capabilities::initc, "initc"},
        {&Capabilities::oc, "oc"},       {&Capabilities::smcup, "smcup"},
        {&Capabilities::rmcup, "rmcup"}, {&Capabilities::rmkx, "rmkx"},
        {&Capabilities::bel, "bel"},     {&Capabilities::rmir, "rmir"},
        {&Capabilities::rmacs, "rmacs"}, {&Capabilities::smam, "smam"},
        {&Capabilities::rmam, "rmam"},   {&Capabilities::smir, "smir"},
        {&Capabilities::ich1, "ich1"},   {&Capabilities::ich, "ich"},
    };
    for (const Named& n : kStrings)
        c.*n.field = string_cap(e, n.name);
    c.bce = e.flag("bce"), c.am = e.flag("am"), c.xenl = e.flag("xenl"), c.ccc = e.flag("ccc");
    c.rgb = e.flag("RGB");
    c.tc = e.flag("Tc");
    // An entry without a size is 80x24, as curses takes it.
    c.colors = e.number("colors");
    c.lines = e.number("lines") >= 0 ? e.number("lines") : 24;
    c.cols = e.number("cols") >= 0 ? e.number("cols") : 80;
    return c;
}

// What to do about a type that cannot be drawn on.
constexpr const char* kSetTerm = "; set TERM to the terminal's type, such as xterm-256color";

// TERM as it may appear in a one-line message or the log: every byte that is not
// printable ASCII (C0, DEL, C1 and the rest) as '?', long names cut.
std::string shown_name(const char* term) {
    std::string out;
    for (const char* p = term; *p != '\0' && out.size() < 40; ++p)
        out += *p >= 0x20 && *p < 0x7F ? *p : '?';
    if (std::strlen(term) > 40) out += "...";
    return out;
}

bool has_control_bytes(const char* term) {
    for (const char* p = term; *p != '\0'; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F)) return true;
    }
    return false;
}

std::string refused(const std::string& type, bool hardcopy) {
    return type +
           (hardcopy ? " is a hardcopy terminal, which prints on paper"
                     : " is a generic type, too vague to draw on") +
           kSetTerm;
}

}  // namespace

// Matches by case-sensitive prefix, so "xterm-256color" and "footclient" both count. `term` must
// not be null.
bool of_xterm_family(const char* term) {
    static constexpr std::string_view kFamilies[] = {
        "xterm", "kitty",   "alacritty", "foot",  "wezterm",     "ghostty",
        "st",    "konsole", "gnome",     "vte",   "rxvt",        "contour",
        "iterm", "mintty",  "putty",     "tilix", "terminology", "mlterm",
    };
    const std::string_view name(term);
    for (std::string_view f : kFamilies) {
        if (name.substr(0, f.size()) != f) continue;
        // "st" and the like are whole words: "st-256color" is st, "stv52" is not.
        if (name.size() == f.size() || name[f.size()] == '-' || f.size() > 2) return true;
    }
    return false;
}

bool shows_direct_colour(const char* term, const char* colorterm, const Capabilities& caps) {
    if (caps.rgb || caps.tc || caps.colors >= (1 << 24)) return true;
    const std::string_view said = colorterm != nullptr ? colorterm : "";
    if (said != "truecolor" && said != "24bit") return false;
    // rxvt-unicode shows 24-bit colours as the nearest of its 256.
    const bool by_name =
        term != nullptr && of_xterm_family(term) && std::string_view(term).substr(0, 4) != "rxvt";
    return by_name && caps.colors >= 256;
}

Capabilities builtin_xterm() {
    return {
        .cup = "\x1b[%i%p1%d;%p2%dH",
        .vpa = "\x1b[%i%p1%dd",
        .hpa = "\x1b[%i%p1%dG",
        .cuf = "\x1b[%p1%dC",
        .cuf1 = "\x1b[C",
        .cub = "\x1b[%p1%dD",
        .cub1 = "\b",
        .cr = "\r",
        .csr = "\x1b[%i%p1%d;%p2%dr",
        .ind = "\n",
        .indn = "\x1b[%p1%dS",
        .ri = "\x1bM",
        .rin = "\x1b[%p1%dT",
        .clear = "\x1b[H\x1b[2J",
        .el = "\x1b[K",
        .sgr0 = "\x1b(B\x1b[m",
        .op = "\x1b[39;49m",
        .bold = "\x1b[1m",
        .blink = "\x1b[5m",
        .rev = "\x1b[7m",
        .setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
        .setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m",
        .civis = "\x1b[?25l",
        .cnorm = "\x1b[?12l\x1b[?25h",
        .cvvis = "\x1b[?12;25h",
        .Ss = "\x1b[%p1%d q",
        .Se = "\x1b[2 q",
        .initc = "\x1b]4;%p1%d;rgb:%p2%{255}%*%{1000}%/%2.2X/%p3%{255}%*%{1000}%/%2.2X/"
                 "%p4%{255}%*%{1000}%/%2.2X\x1b\\",
        .oc = "\x1b]104\a",
        .smcup = "\x1b[?1049h",
        .rmcup = "\x1b[?1049l",
        .rmkx = "\x1b[?1l\x1b>",
        .bel = "\a",
        .rmam = "\x1b[?7l",
        .smir = "\x1b[4h",
        .ich = "\x1b[%p1%d@",
        .rmir = "\x1b[4l",
        .rmacs = "\x1b(B",
        .smam = "\x1b[?7h",
        .bce = true,
        .am = true,
        .xenl = true,
        .ccc = true,
        .colors = 256,
        .lines = 24,
        .cols = 80,
    };
}

Capabilities builtin_ansi() {
    return {
        .cup = "\x1b[%i%p1%d;%p2%dH",
        .cuf = "\x1b[%p1%dC",
        .cuf1 = "\x1b[C",
        .cub1 = "\b",
        .cr = "\r",
        .csr = "\x1b[%i%p1%d;%p2%dr",
        .ind = "\n",
        .ri = "\x1bM",
        .clear = "\x1b[H\x1b[J",
        .el = "\x1b[K",
        .sgr0 = "\x1b[m",
        .op = "\x1b[39;49m",
        .bold = "\x1b[1m",
        .blink = "\x1b[5m",
        .rev = "\x1b[7m",
        .setaf = "\x1b[3%p1%dm",
        .setab = "\x1b[4%p1%dm",
        .civis = "\x1b[?25l",
        .cnorm = "\x1b[?25h",
        .rmkx = "\x1b[?1l\x1b>",
        .bel = "\a",
        // Whether the last column wraps at once is not known: it is taken to, and the
        // corner cell inserted (ignored by a VT100, which leaves the corner as it was).
        .smir = "\x1b[4h",
        .ich = "\x1b[%p1%d@",
        .rmir = "\x1b[4l",
        .rmacs = "\x1b(B",
        .smam = "\x1b[?7h",
        .am = true,
        .colors = 8,
        .lines = 24,
        .cols = 80,
    };
}

namespace {

// The decoder's F13-F20 are the linux console's on a linux type.
vt::FKeys fkeys_of(const char* term) {
    return term != nullptr && std::strncmp(term, "linux", 5) == 0 ? vt::FKeys::Linux
                                                                  : vt::FKeys::Vt220;
}

// The key strings of the entry setupterm loaded, laid over the built-in ones.
void add_loaded_keys(const Entry& e, vt::KeyTable& keys) {
    for (const vt::TerminfoKey& k : vt::KeyTable::terminfo_keys())
        keys.add(k.name, string_cap(e, k.name));
}

}  // namespace

Description describe_terminal(const char* term) {
    Description d{.keys = vt::KeyTable(fkeys_of(term))};
    if (term == nullptr || *term == '\0')
        return d.error = "TERM is not set: set it to the terminal's type, such as xterm-256color",
               d;
    const std::size_t length = std::strlen(term);
    if (length > kMaxTermName)
        return d.error = "TERM is " + std::to_string(length) +
                         " characters long, too long for a terminal type's name",
               d;
    const std::string type = std::string("terminal type '") + shown_name(term) + "'";
    if (has_control_bytes(term)) return d.error = type + " is not a terminal type's name", d;

    // Also where there is no database to say so.
    if (std::string_view(term) == "dumb")
        return d.error = type + " cannot move the cursor" + kSetTerm, d;

    const Lookup found = look_up_entry(term);
    if (found.entry) {
        const Entry& e = *found.entry;
        if (e.flag("hc") || e.flag("gn")) return d.error = refused(type, e.flag("hc")), d;
        d.caps = loaded(e);
        add_loaded_keys(e, d.keys);
        if (d.caps.cup.empty()) d.error = type + " cannot move the cursor" + kSetTerm;
        return d;
    }
    const bool xterm = of_xterm_family(term);
    d.caps = xterm ? builtin_xterm() : builtin_ansi();
    d.note = (!found.database ? std::string("no terminfo database found for ")
              : found.damaged ? "terminfo's description cannot be read for "
                              : "terminfo has no description of ") +
             type + "; drawing " +
             (xterm ? "as xterm-256color does" : "with plain ANSI/VT100 codes") +
             " (installing the package ncurses-term may bring its own)";
    return d;
}

vt::KeyTable key_table(const char* term) { return describe_terminal(term).keys; }

}  // namespace terminal
