// Driving the reader in a PtySession; the code page 437 glyph table is our own so that
// the presenter's table is checked against an independent one.
#include "vtx_session.hpp"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "machine/cp437.hpp"

namespace e2e {

namespace {

// Code page 437 as the PC's character generator draws it, control codes included.
constexpr char32_t kCp437[] = {
    0x0020,
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 0x20-0x7E: ASCII
    0x20,
    0x21,
    0x22,
    0x23,
    0x24,
    0x25,
    0x26,
    0x27,
    0x28,
    0x29,
    0x2A,
    0x2B,
    0x2C,
    0x2D,
    0x2E,
    0x2F,
    0x30,
    0x31,
    0x32,
    0x33,
    0x34,
    0x35,
    0x36,
    0x37,
    0x38,
    0x39,
    0x3A,
    0x3B,
    0x3C,
    0x3D,
    0x3E,
    0x3F,
    0x40,
    0x41,
    0x42,
    0x43,
    0x44,
    0x45,
    0x46,
    0x47,
    0x48,
    0x49,
    0x4A,
    0x4B,
    0x4C,
    0x4D,
    0x4E,
    0x4F,
    0x50,
    0x51,
    0x52,
    0x53,
    0x54,
    0x55,
    0x56,
    0x57,
    0x58,
    0x59,
    0x5A,
    0x5B,
    0x5C,
    0x5D,
    0x5E,
    0x5F,
    0x60,
    0x61,
    0x62,
    0x63,
    0x64,
    0x65,
    0x66,
    0x67,
    0x68,
    0x69,
    0x6A,
    0x6B,
    0x6C,
    0x6D,
    0x6E,
    0x6F,
    0x70,
    0x71,
    0x72,
    0x73,
    0x74,
    0x75,
    0x76,
    0x77,
    0x78,
    0x79,
    0x7A,
    0x7B,
    0x7C,
    0x7D,
    0x7E,
    0x2302,
    // 0x80
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    // 0x90
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    // 0xA0
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    // 0xB0
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    // 0xC0
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    // 0xD0
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    // 0xE0
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    // 0xF0
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x0020,
};
// The table is indexed directly by a byte, so it needs an entry for each of the 256 values; a
// dropped or doubled line stops the build here.
static_assert(sizeof kCp437 / sizeof kCp437[0] == 256);
// The count alone would miss one entry lost and another doubled elsewhere, which shifts the glyphs
// in between. These four spots, spread over the table, pin entries to their codes.
static_assert(kCp437[0x41] == U'A' && kCp437[0x7F] == 0x2302 && kCp437[0xDB] == 0x2588 &&
              kCp437[0xFA] == 0x00B7);

std::string utf8(char32_t c) {
    std::string s;
    machine::append_utf8(s, c);
    return s;
}

// These three codes all draw nothing, so a cell holding one of them can't be told from a cell
// holding another.
bool is_blank(std::uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }
// A terminal cell may hold a plain or a no-break space for a blank; both are accepted, but an
// empty string is not.
bool blank_text(const std::string& t) { return t == " " || t == "\u00A0"; }

}  // namespace

Options vtx_options(Options o) {
    // The default folder has to be filled in first, because the choice of program below compares
    // it with the issue folder.
    if (o.cwd.empty()) o.cwd = issue_dir();
    // Replaces whatever program the caller set; the other options pass through untouched.
    o.program = o.cwd == issue_dir() ? vtx_binary() : lone_vtx_binary();
    return o;
}

// An 8-bit argument can't index past the 256 entries. The header's kDot is initialized through
// this function before main, which works because the table is constexpr.
std::string glyph(std::uint8_t cp437) { return utf8(kCp437[cp437]); }

std::string cp437_to_utf8(std::string_view cp437) {
    std::string s;
    // Where char is signed, byte 0xDB arrives as -37; the cast turns it back into 219, the index
    // of the full block.
    for (char ch : cp437)
        s += glyph(static_cast<std::uint8_t>(ch));
    return s;
}

Art load_art(const std::string& name) {
#ifdef VTX_ART_DIR
    const std::string path = std::string(VTX_ART_DIR) + "/" + name;
#else
    const std::string path = name;
#endif
    // Binary mode keeps the bytes as stored. A file that can't be opened yields no data, so the
    // size check below reports it as well as a short one.
    std::ifstream in(path, std::ios::binary);
    std::string data{std::istreambuf_iterator<char>(in), {}};
    // An editor may have appended a SAUCE record; the screen is the first 4000 bytes.
    if (data.size() < 4000) throw std::runtime_error("cannot read screen art " + path);
    Art art;
    for (std::size_t i = 0; i < 4000; ++i)
        art.bytes[i] = static_cast<std::uint8_t>(data[i]);
    return art;
}

// What a person sees in a cell: the glyph, its colour unless the glyph is blank, the
// background unless the glyph is a full block, and blinking.
std::string describe_mismatch(const PtySession& s, const Art& art, int row, int col) {
    // Art rows and columns count from 1, as do terminal cells, hence the -1: with the origin at
    // (3, 5), art cell (1, 1) is terminal cell (3, 5).
    auto [r0, c0] = s.origin();
    const TerminalCell cell = s.cell(r0 + row - 1, c0 + col - 1);
    const std::uint8_t ch = art.ch(row, col), attr = art.attr(row, col);
    // The low four bits are the foreground, the next three the background and the top bit
    // blinking: 0x9F is 15 on 1, blinking.
    const int fg = attr & 15, bg = (attr >> 4) & 7;
    const bool blink = attr & 0x80;
    const bool blank = is_blank(ch), full = ch == 0xDB;
    // Blanks are compared as a class, since codes 0x00, 0x20 and 0xFF may reach the terminal as
    // different characters; other glyphs must match exactly.
    bool same = blank ? blank_text(cell.text) : cell.text == glyph(ch);
    if (!blank && cell.dos_fg() != fg) same = false;
    if (!full && cell.dos_bg() != bg) same = false;
    if (cell.blink != blink) same = false;
    // The empty string means a match; art_mismatches keeps only non-empty results.
    if (same) return {};
    char buf[200];
    std::snprintf(buf, sizeof buf, "row %d col %d: shows '%s' %d on %d%s, art has '%s' %d on %d%s",
                  row, col, cell.text.c_str(), cell.dos_fg(), cell.dos_bg(),
                  cell.blink ? " blinking" : "", glyph(ch).c_str(), fg, bg,
                  blink ? " blinking" : "");
    return buf;
}

// Samples a few cells relative to the origin, so it is cheap enough to poll, but it can turn true
// while other parts of the screen are still being drawn.
bool main_menu_shown(const PtySession& s) {
    auto [r0, c0] = s.origin();
    // Menu 1's title lit on the tool bar, its box's bottom-right corner drawn, and a
    // highlighted (white on light grey) entry on its first entry row.
    const TerminalCell title = s.cell(r0 + 1, c0 + 11);
    if (title.text != kDot || title.dos_fg() != 15) return false;
    if (s.cell(r0 + 11, c0 + 48).text != glyph(0xDF)) return false;
    // One non-blank cell in the highlight colours is enough; blanks are passed over because their
    // foreground can't be seen.
    for (int c = 31; c <= 49; ++c) {
        const TerminalCell e = s.cell(r0 + 7, c0 + c - 1);
        if (!blank_text(e.text) && e.dos_fg() == 15 && e.dos_bg() == 7) return true;
    }
    return false;
}

Scratch::Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vtx-scratch-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs the string's own writable
    // buffer. If this throws, the destructor doesn't run and nothing is removed.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    dir = tmpl;
}

Scratch::~Scratch() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

bool start_to_menu(PtySession& s) {
    if (!s.wait_for_text("Choice: ")) return false;
    s.send("n");
    // The prompt waits two seconds before the menu comes up.
    if (!s.wait_for([&] { return main_menu_shown(s); }, kDeadline + 2s)) return false;
    // Lets the rest of the menu arrive, so that a snapshot or comparison made next doesn't catch
    // it half drawn.
    s.wait_quiet(100ms);
    return true;
}

std::string screen_cells(const PtySession& s) {
    std::string out;
    for (int r = 1; r <= s.rows(); ++r) {
        for (int c = 1; c <= s.cols(); ++c) {
            const TerminalCell cell = s.cell(r, c);
            out += cell.text;
            // Each colour becomes one letter, 0 as 'a' up to 15 as 'p': a blinking A, white on
            // blue (15 on 1), is written "Apb*".
            out += static_cast<char>('a' + cell.dos_fg());
            out += static_cast<char>('a' + cell.dos_bg());
            if (cell.blink) out += '*';
        }
        out += '\n';
    }
    return out;
}

// Drops CSI, OSC, DCS and other escape sequences, and the bytes of the alternate screen.
std::string text_outside_altscreen(const std::string& raw) {
    std::string out;
    bool alt = false;
    // No step in the loop header: each branch moves i past what it consumed, by one byte or a
    // whole sequence.
    for (std::size_t i = 0; i < raw.size();) {
        const unsigned char b = static_cast<unsigned char>(raw[i]);
        if (b == 0x1b && i + 1 < raw.size()) {
            const char k = raw[i + 1];
            std::size_t j = i + 2;
            if (k == '[') {
                // A CSI sequence runs to its first byte from 0x40 to 0x7E: in "ESC [31mHi" that is
                // the m, and "Hi" is kept. If it is cut off, i ends past the input and the loop
                // stops.
                while (j < raw.size() && (raw[j] < 0x40 || raw[j] > 0x7e))
                    ++j;
                const std::string seq = raw.substr(i, j + 1 - i);
                if (seq == "\x1b[?1049h" || seq == "\x1b[?47h" || seq == "\x1b[?1047h") alt = true;
                if (seq == "\x1b[?1049l" || seq == "\x1b[?47l" || seq == "\x1b[?1047l") alt = false;
                i = j + 1;
            } else if (k == ']' || k == 'P' || k == '_' || k == '^') {
                while (j < raw.size() && raw[j] != '\x07' &&
                       !(raw[j] == '\x1b' && j + 1 < raw.size() && raw[j + 1] == '\\'))
                    ++j;
                i = (j < raw.size() && raw[j] == '\x07') ? j + 1 : j + 2;
            } else if (k == '(' || k == ')' || k == '#' || k == '*' || k == '+') {
                i += 3;  // charset designation: ESC ( B and the like
            } else {
                i += 2;  // ESC = , ESC > , ESC 7 ...
            }
            continue;
        }
        // b is unsigned, so UTF-8 bytes from 0x80 up pass the test; carriage returns and other
        // controls, a lone final ESC included, are dropped.
        if (!alt && (b >= 0x20 || b == '\n' || b == '\t')) out += raw[i];
        ++i;
    }
    return out;
}

std::string not_given_back(const PtySession& s) {
    std::string wrong;
    const auto check = [&](bool ok, const char* what) {
        if (!ok) wrong += std::string(wrong.empty() ? "" : ", ") + what;
    };
    const termios t = s.tty_modes();
    check(!s.altscreen(), "the alternate screen");
    check(s.cursor().visible, "the cursor hidden");
    check(t.c_lflag & ICANON, "no canonical input");
    check(t.c_lflag & ECHO, "no echo");
    check(t.c_lflag & ISIG, "no keyboard signals");
    check(t.c_iflag & ICRNL, "no ICRNL");
    // ONLCR has an effect only while OPOST is on, so both are required.
    check((t.c_oflag & OPOST) && (t.c_oflag & ONLCR), "no ONLCR");
    return wrong;
}

std::string compile_terminfo(const Scratch& dir, const std::string& source) {
    const std::filesystem::path src = dir / "entries.src", db = dir / "terminfo";
    std::filesystem::create_directories(db);
    // The temporary stream is closed at the end of this statement, so the source is fully on disk
    // before tic reads it.
    std::ofstream(src) << source;
    // The single quotes keep spaces in the paths intact; a path must not itself contain a single
    // quote.
    const std::string tic = "tic -x -o '" + db.string() + "' '" + src.string() + "' 2>/dev/null";
    return std::system(tic.c_str()) == 0 ? db.string() : std::string();
}

int bells_rung(std::string_view raw) {
    int bells = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // ESC ] (OSC), P (DCS), _ (APC), ^ (PM) start strings that BEL or ESC \ ends.
        if (raw[i] == '\x1b' && i + 1 < raw.size() &&
            std::string_view("]P_^").find(raw[i + 1]) != std::string_view::npos) {
            i += 2;
            while (i < raw.size() && raw[i] != '\a' &&
                   !(raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '\\'))
                ++i;
            continue;
        }
        if (raw[i] == '\a') ++bells;
    }
    return bells;
}

}  // namespace e2e
