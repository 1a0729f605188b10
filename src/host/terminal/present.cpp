/*
 * Decides how a VGA text screen appears on a terminal: the rendition of each attribute, where the
 * screen sits, the message when it does not fit, when a changed frame is due, and the plain text
 * of the rows down to the cursor. `colours_for` reduces the terminal's abilities to one colour
 * mode, and `rendition_for` maps an attribute byte under that mode, using the colour lookups here.
 * Results are returned as values and nothing is written to a terminal; only the pacer carries
 * state between calls.
 */
#include "host/terminal/present.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "machine/cp437.hpp"
#include "machine/video.hpp"

namespace terminal::present {

using machine::kColumns, machine::kRows;

namespace {

// The colour of xterm-256 index i (16-255): a 6x6x6 cube, then 24 greys.
constexpr Rgb xterm_colour(int i) {
    if (i >= 232) {
        const int v = 8 + 10 * (i - 232);
        return {v, v, v};
    }
    constexpr int level[6] = {0, 95, 135, 175, 215, 255};
    // The offset is a three-digit base-6 number, red first: index 110 gives 94, digits 2, 3, 4, so
    // {135, 175, 215}.
    const int c = i - 16;
    return {level[c / 36], level[c / 6 % 6], level[c % 6]};
}

constexpr int distance(Rgb a, Rgb b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// Appends `text` to `lines`, wrapped at spaces to `width` (long words are cut).
void wrap(std::string_view text, int width, std::vector<std::string>& lines) {
    const auto w = static_cast<std::size_t>(width);
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), w);
        if (n < text.size()) {
            // Looking one character past the width lets a word that exactly fills the line stay
            // whole: "hello world" at width 5 finds the space at 5 and yields "hello". A space at
            // 0 is ignored, since breaking there would add an empty line.
            const std::size_t space = text.substr(0, n + 1).rfind(' ');
            if (space != std::string_view::npos && space > 0) n = space;
        }
        lines.emplace_back(text.substr(0, n));
        text.remove_prefix(n);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    }
}

}  // namespace

Colours colours_for(bool has_colours, int colors, bool direct) {
    if (!has_colours) return Colours::Mono;
    if (direct) return Colours::Direct;
    if (colors >= 256) return Colours::Full;
    if (colors >= 16) return Colours::Sixteen;
    if (colors >= 8) return Colours::Eight;
    return Colours::Mono;
}

// The nearest of the 256-colour cube and grey ramp to each of the sixteen colours,
// found at compile time: every cell of every screen asks.
constexpr std::array<int, 16> kXterm256 = [] {
    std::array<int, 16> out{};
    for (std::size_t c = 0; c < out.size(); ++c) {
        // The search starts at 16 because users can redefine the first sixteen palette entries; on
        // a tie the lower index stays.
        int best = 16;
        for (int i = 17; i < 256; ++i) {
            if (distance(xterm_colour(i), kVga[c]) < distance(xterm_colour(best), kVga[c]))
                best = i;
        }
        out[c] = best;
    }
    return out;
}();

int xterm256_for(int n) { return kXterm256[static_cast<std::size_t>(n & 15)]; }

int ansi_for(int n) {
    // The PC numbers blue, green, red as bits 0, 1, 2; ANSI numbers red, green, blue.
    static constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    return kAnsi[n & 15];
}

int rgb_for(int n) {
    const Rgb c = kVga[n & 15];
    return c.r << 16 | c.g << 8 | c.b;
}

Rendition rendition_for(std::uint8_t attr, Colours colours) {
    const int fg = attr & 15, bg = (attr >> 4) & 7;
    Rendition r;
    r.blink = (attr & 0x80) != 0;
    switch (colours) {
    case Colours::Direct: r.fg = rgb_for(fg), r.bg = rgb_for(bg); break;
    case Colours::Full: r.fg = xterm256_for(fg), r.bg = xterm256_for(bg); break;
    case Colours::Sixteen: r.fg = ansi_for(fg), r.bg = ansi_for(bg); break;
    case Colours::Eight:
        // Terminals of 8 colours show bold text in the bright form of its colour.
        r.fg = ansi_for(fg & 7), r.bg = ansi_for(bg);
        // Attribute 0x1E has foreground 14: its low three bits give ANSI 3, bold supplies the
        // brightness, and background 1 becomes ANSI 4.
        r.bold = fg >= 8;
        break;
    case Colours::Mono:
        r.bold = fg >= 8;
        r.reverse = bg != 0;
        // Without colours, equal foreground and background (0x00 or 0x11) would otherwise become
        // readable text; 0x08 differs by its intensity bit and stays visible as bold.
        r.blank = (fg & 7) == bg && !r.bold;
        break;
    }
    return r;
}

bool cursor_seen(std::uint8_t attr) { return (attr & 15) != ((attr >> 4) & 7); }

Layout layout_for(int cols, int rows) {
    if (cols < kColumns || rows < kRows) return {false, 0, 0};
    return {true, (cols - kColumns) / 2, (rows - kRows) / 2};
}

std::vector<std::string> too_small_message(int cols, int rows) {
    std::vector<std::string> lines;
    // `wrap` needs a width of at least 1 to consume any text, so this return has to come before
    // the calls below.
    if (cols < 1 || rows < 1) return lines;
    const std::string found = std::to_string(cols) + "x" + std::to_string(rows);
    wrap("vtx needs a terminal of at least 80x25.", cols, lines);
    wrap("This one is " + found + ".", cols, lines);
    wrap("Please enlarge it.", cols, lines);
    wrap("Ctrl-C quits.", cols, lines);
    if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
    return lines;
}

char ascii_fallback(std::uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
    static constexpr char kLatin[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?"
                                     "?!<>";  // 0x80-0xAF
    if (ch >= 0x80 && ch <= 0xAF) return kLatin[ch - 0x80];
    switch (ch) {
    case 0x00:
    case 0xFF: return ' ';
    case 0xB3:
    case 0xBA: return '|';
    case 0xC4:
    case 0xCD: return '-';
    case 0x07:
    case 0xF9:
    case 0xFA: return '.';
    case 0x10:
    case 0x1A: return '>';
    case 0x11:
    case 0x1B: return '<';
    case 0x18:
    case 0x1E: return '^';
    case 0x19:
    case 0x1F: return 'v';
    default: break;
    }
    if (ch >= 0xB4 && ch <= 0xDA) return '+';
    if ((ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF) || ch == 0xFE) return '#';
    return '?';
}

bool Pacer::due(bool changed, bool waiting, std::uint64_t now_ms) {
    const bool was_busy = busy_;
    busy_ = changed;
    if (!changed) return false;
    // The first change after a quiet call goes out at once; changes on consecutive calls are held
    // until the gap since `last_` has passed. A held change still leaves `busy_` set, so the next
    // changed call is held to the gap too.
    if (waiting || !was_busy || !presented_once_) return true;
    return now_ms - last_ >= kMinGapMs;
}

std::string closing_text(const std::uint8_t* video, int cursor_x, int cursor_y,
                         const std::array<std::string, 256>& glyphs) {
    cursor_y = std::clamp(cursor_y, 1, kRows);
    // Positions are 1-based, and column 81 is allowed so that a completely filled cursor row keeps
    // its 80th character.
    cursor_x = std::clamp(cursor_x, 1, kColumns + 1);
    std::string out;
    const auto row = [&](int y, int width) {
        // Trailing spaces and zero bytes are trimmed; each cell takes two bytes with the character
        // first, hence the doubled index.
        while (width > 0) {
            const std::uint8_t ch =
                video[static_cast<std::size_t>((y - 1) * kColumns + width - 1) * 2];
            if (ch != ' ' && ch != 0) break;
            --width;
        }
        std::string text;
        for (int x = 0; x < width; ++x)
            text += glyphs[video[static_cast<std::size_t>((y - 1) * kColumns + x) * 2]];
        return text;
    };
    for (int y = 1; y < cursor_y; ++y)
        out += row(y, kColumns) + "\n";
    // The cursor's row counts only up to the cell before the cursor, and adds no line when that
    // part is blank, whereas blank rows above it keep their newline.
    const std::string last = row(cursor_y, cursor_x - 1);
    if (!last.empty()) out += last + "\n";
    return out;
}

}  // namespace terminal::present
