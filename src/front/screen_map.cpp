/*
 * Works out from the displayed character cells which screen is showing and which keys a tap on
 * each part of it stands for, then writes the result as JSON. map_screen looks for the menu first;
 * only without it are the start-up prompt, the closing prompt and the article viewer tried. The
 * menu and article tests compare the program's global tables and buffers with the cells, so stale
 * globals alone produce nothing. Texts stay code page 437 bytes in the ScreenMap and become UTF-8
 * in to_json.
 */
#include "front/screen_map.hpp"

#include <string_view>

#include "machine/cp437.hpp"
#include "machine/video.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "viewers/article.hpp"
#include "viewers/reader.hpp"

namespace front {

namespace {

// The closing prompt (the exit screen's and the ASCII screens') and the start-up
// prompt's last line, as the program prints them.
constexpr std::string_view kContinue = "Press ESC to continue!";
// The trailing space is part of the match, so that cell must hold a real space, not a zero byte.
constexpr std::string_view kChoice = "Choice: ";
// The article viewer: its window's rows and size, where title and author stand, and what
// leaves it.
constexpr int kViewTop = 6;
// With the top at row 6, the window covers rows 6 to 19.
constexpr int kViewLines = 14;
constexpr int kFieldX = 15;
constexpr int kTitleY = 22;
constexpr int kAuthorY = 23;
constexpr std::string_view kLeave = "ESC to leave";

// A view of the cells, which it does not own: the buffer must outlive it. Columns and rows count
// from 1, and ch and attr check no range, so callers keep x and y on the screen.
struct Screen {
    const std::uint8_t* video;
    std::uint8_t ch(int x, int y) const { return video[offset(x, y)]; }
    std::uint8_t attr(int x, int y) const { return video[offset(x, y) + 1]; }
    // Two bytes a cell, row after row: with 80 columns, x = 3, y = 2 gives (80 + 3 - 1) * 2 = 164
    // for the character, and 165 holds its attribute.
    static std::size_t offset(int x, int y) {
        return static_cast<std::size_t>((y - 1) * machine::kColumns + x - 1) * 2;
    }
    // Whether `text` stands at column x, row y, whole and on the screen.
    bool shows(int x, int y, std::string_view text) const {
        // Tested before any cell is read, so callers may pass positions computed from tables or
        // from the menu's box without checking them first.
        if (y < 1 || y > machine::kRows || x < 1 ||
            x + static_cast<int>(text.size()) - 1 > machine::kColumns)
            return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (ch(x + static_cast<int>(i), y) != static_cast<std::uint8_t>(text[i])) return false;
        return true;
    }
    // Zero and 0xFF count as empty too, since both show as a gap in code page 437.
    static bool blank(std::uint8_t c) { return c == ' ' || c == 0 || c == 0xFF; }
};

// The presses of the key that goes forward (or, when going back round is shorter, of the
// one that goes back) through a ring of `count` places, from `from` to `to`.
void Steps(std::vector<std::string>& keys, int from, int to, int count, const char* forward,
           const char* back) {
    // The second `+ count` and `%` bring a negative remainder into 0 to count - 1. From 3 to 1 of
    // 3: -2 becomes 1, one step forward. From 1 to 3 the way ahead is 2 and the way back 1, so one
    // step back. A tie goes forward, and equal places give no keys. `count` must not be 0.
    const int ahead = ((to - from) % count + count) % count;
    const bool go_back = count - ahead < ahead;
    for (int i = 0; i < (go_back ? count - ahead : ahead); ++i)
        keys.emplace_back(go_back ? back : forward);
}

// The menu screen: the tool bar whole, the title drawn in the highlight colours, and the
// open menu's entries where the box the menu drew puts them.
bool MapMenu(const Screen& s, ScreenMap& map) {
    // All three titles have to be found; one missing title undoes those already noted, and
    // map_screen goes on to the other screens.
    for (int i = 1; i <= 3; ++i) {
        const std::string_view text = TBStrings[i - 1];
        const int x = TBLOCX[i - 1];
        if (!s.shows(x, TBLOCY, text)) {
            map.titles.clear();
            map.open = 0;
            return false;
        }
        map.titles.push_back({x, TBLOCY, static_cast<int>(text.size()), std::string(text)});
        // The attribute byte holds the background in its high four bits and the foreground in the
        // low four. Only the title's first cell is looked at.
        if (s.attr(x, TBLOCY) == ((TBHighB << 4) | TBHighF)) map.open = i;
    }
    map.menu = true;

    // The highlighted title must also be the menu the program holds as current before the box
    // position is used to look for entries.
    if (map.open != 0 && map.open == currentmenu) {
        for (int i = 1; i <= NumSelect[map.open - 1]; ++i) {
            const std::string_view text = SELStrings[map.open - 1][i - 1];
            // Entries are centred on CENTERX and stand on every second row below the box's top: an
            // 11-character text starts 5 columns left of CENTERX, and entry 3 is 6 rows below y1.
            const int x = CENTERX - static_cast<int>(text.size()) / 2;
            const int y = menu::y1 + 2 * i;
            if (text.empty() || !s.shows(x, y, text)) {
                // Entries count all together or not at all. A partly drawn box would otherwise
                // give a wrong `count`, and with it wrong key sequences in Steps.
                map.entries.clear();
                map.selected = 0;
                break;
            }
            map.entries.push_back({x, y, static_cast<int>(text.size()), std::string(text)});
            if (s.attr(x, y) == ((SELHighB << 4) | SELHighF)) map.selected = i;
        }
    }

    if (map.open != 0)
        for (int i = 1; i <= 3; ++i) {
            // The open title gets no target, as no key is needed to reach it. The others index
            // map.titles directly, which holds all three by now.
            if (i == map.open) continue;
            const ScreenPlace& p = map.titles[i - 1];
            ScreenTarget t{p.x, p.y, p.w, 1, {}};
            Steps(t.keys, map.open, i, 3, "Right", "Left");
            map.targets.push_back(std::move(t));
        }
    // Without a highlighted entry there is no place to count the cursor steps from, so no entry
    // becomes a target.
    if (map.selected != 0) {
        const int count = static_cast<int>(map.entries.size());
        for (int i = 1; i <= count; ++i) {
            const ScreenPlace& p = map.entries[i - 1];
            ScreenTarget t{p.x, p.y, p.w, 1, {}};
            Steps(t.keys, map.selected, i, count, "Down", "Up");
            // For the entry already highlighted Steps adds nothing, and Enter is the only key.
            t.keys.emplace_back("Enter");
            map.targets.push_back(std::move(t));
        }
    }
    return true;
}

// The start-up prompt while it waits for its answer: "Choice: " with nothing after it,
// and above it the lines that begin with the letter of a choice.
void MapPrompt(const Screen& s, ScreenMap& map) {
    for (int y = 1; y <= machine::kRows; ++y) {
        if (!s.shows(1, y, kChoice)) continue;
        // Anything typed after "Choice: " means the prompt has its answer, so no targets are
        // offered.
        for (int x = static_cast<int>(kChoice.size()) + 1; x <= machine::kColumns; ++x)
            if (!Screen::blank(s.ch(x, y))) return;
        for (int row = 1; row < y; ++row) {
            int x = 1;
            while (x <= machine::kColumns && Screen::blank(s.ch(x, row)))
                ++x;
            // A choice line is a letter, a space and the byte 0xFA. The column test comes first,
            // so that a blank row, where x has run past the last column, or a letter near the
            // right edge never reads beyond its row.
            if (x + 2 > machine::kColumns || s.ch(x + 1, row) != ' ' || s.ch(x + 2, row) != 0xFA)
                continue;
            const char* key = s.ch(x, row) == 'Y' ? "Y" : s.ch(x, row) == 'N' ? "N" : nullptr;
            if (!key) continue;
            int end = machine::kColumns;
            // Needs no lower bound: the 0xFA found above is not blank and stops it. A letter in
            // column 5 and a last character in column 30 give a width of 26.
            while (Screen::blank(s.ch(end, row)))
                --end;
            map.targets.push_back({x, row, end - x + 1, 1, {key}});
        }
        return;
    }
}

// The closing prompt: a tap anywhere answers it.
void MapClosing(const Screen& s, ScreenMap& map) {
    for (int y = 1; y <= machine::kRows; ++y)
        for (int x = 1; x + static_cast<int>(kContinue.size()) - 1 <= machine::kColumns; ++x)
            if (s.shows(x, y, kContinue)) {
                // One target over the whole screen is enough, so the search ends at the first
                // match.
                map.targets.push_back({1, 1, machine::kColumns, machine::kRows, {"Esc"}});
                return;
            }
}

// Returns a shorter view of the same bytes; the caller copies it where it has to last.
std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

// The article viewer: the loaded article's title and author where it draws them, and its
// window showing the lines up to `currentline`.
void MapArticle(const Screen& s, ScreenMap& map) {
    // The full arrays, padding included, are compared with the screen; TrimEnd shortens them only
    // for the map.
    const std::string_view title(Title, sizeof Title);
    const std::string_view author(Author, sizeof Author);
    if (lastline < 1 || !s.shows(kFieldX, kTitleY, title) || !s.shows(kFieldX, kAuthorY, author))
        return;
    // The line on the window's last row is `currentline`, so the top lies 13 above it but never
    // before 1: 20 gives 7, and 5 gives 1.
    const int top = currentline - (kViewLines - 1) < 1 ? 1 : currentline - (kViewLines - 1);
    const int last = currentline > 200 ? 200 : currentline;
    // Every line in the window must match the screen across its full width, so a window not yet
    // redrawn after a move is not reported. The limit of 200 keeps the index into Buffer at 199 or
    // less.
    for (int n = top; n <= last; ++n)
        if (!s.shows(1, kViewTop + n - top, std::string_view(Buffer[n - 1], machine::kColumns)))
            return;
    map.reading = true;
    map.article.title = TrimEnd(title);
    map.article.author = TrimEnd(author);
    map.article.top = top;
    // Takes the whole article, not just the window, and each row of Buffer at its full size.
    for (int n = 1; n <= lastline && n <= 200; ++n)
        map.article.lines.emplace_back(TrimEnd(std::string_view(Buffer[n - 1], sizeof Buffer[0])));
    for (int y = 1; y <= machine::kRows; ++y)
        for (int x = 1; x + static_cast<int>(kLeave.size()) - 1 <= machine::kColumns; ++x)
            if (s.shows(x, y, kLeave))
                map.targets.push_back({x, y, static_cast<int>(kLeave.size()), 1, {"Esc"}});
}

void AppendString(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : machine::cp437_to_utf8(bytes)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 15];
            out += kHex[c & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Leaves the object open, so the caller can add its own members and must write the closing brace.
void AppendBox(std::string& out, int x, int y, int w) {
    out += "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
           ",\"w\":" + std::to_string(w);
}

void AppendPlaces(std::string& out, const std::vector<ScreenPlace>& places) {
    out += '[';
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i) out += ',';
        AppendBox(out, places[i].x, places[i].y, places[i].w);
        out += ",\"text\":";
        AppendString(out, places[i].text);
        out += '}';
    }
    out += ']';
}

}  // namespace

ScreenMap map_screen(const std::uint8_t* video) {
    const Screen s{video};
    ScreenMap map;
    // A menu on the screen rules out the rest. The other three each test for themselves and add to
    // the same target list.
    if (!MapMenu(s, map)) {
        MapPrompt(s, map);
        MapClosing(s, map);
        MapArticle(s, map);
    }
    return map;
}

// The menu and article are written as null unless their flags are set, while "targets" is always
// an array, empty when nothing can be tapped.
std::string to_json(const ScreenMap& map) {
    std::string out = "{\"menu\":";
    if (map.menu) {
        out += "{\"open\":" + std::to_string(map.open) +
               ",\"selected\":" + std::to_string(map.selected) + ",\"titles\":";
        AppendPlaces(out, map.titles);
        out += ",\"entries\":";
        AppendPlaces(out, map.entries);
        out += '}';
    } else {
        out += "null";
    }
    out += ",\"article\":";
    if (map.reading) {
        out += "{\"title\":";
        AppendString(out, map.article.title);
        out += ",\"author\":";
        AppendString(out, map.article.author);
        out += ",\"top\":" + std::to_string(map.article.top) + ",\"lines\":[";
        for (std::size_t i = 0; i < map.article.lines.size(); ++i) {
            if (i) out += ',';
            AppendString(out, map.article.lines[i]);
        }
        out += "]}";
    } else {
        out += "null";
    }
    out += ",\"targets\":[";
    for (std::size_t i = 0; i < map.targets.size(); ++i) {
        const ScreenTarget& t = map.targets[i];
        if (i) out += ',';
        AppendBox(out, t.x, t.y, t.w);
        out += ",\"h\":" + std::to_string(t.h) + ",\"keys\":[";
        for (std::size_t k = 0; k < t.keys.size(); ++k) {
            if (k) out += ',';
            AppendString(out, t.keys[k]);
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

}  // namespace front
