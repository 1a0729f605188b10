#pragma once
// What stands where on the screen, for a page that turns taps and clicks into the keys
// the program reads, and tells assistive technology what the menu offers.
//
// The tool bar's titles and the open pull-down's entries come from the menu tables and
// the box the menu drew (TBLOCX/TBLOCY/TBStrings, CENTERX, menu::y1, SELStrings), each
// counted only where the screen shows it; the start-up prompt's choices and the closing
// prompt from their text on the screen. Each place a tap means something is a target with
// the keys that do it from the screen as it stands: the cursor keys that reach a title or
// an entry (the shorter way round, as the menus wrap) and Enter for an entry.
//
// The article viewer, once the loaded article's title, author and window of lines stand
// on the screen, gives the whole article: its lines (trailing spaces dropped), and the
// number (from 1) of the line at the top of the window, so that a page can show it as
// text and bring the window to where its reader was.
//
// As JSON: {"menu": null | {"open": m, "selected": e, "titles": [{"x","y","w","text"}],
//   "entries": [{"x","y","w","text"}]}, "article": null | {"title", "author", "top": n,
//   "lines": [...]}, "targets": [{"x","y","w","h","keys": [...]}]}
// with columns and rows from 1, texts in UTF-8, keys named Y, N, Up, Down, Left, Right,
// Enter, Esc. `open` is 0 and `entries` empty while no pull-down stands drawn; `selected`
// is 0 while no entry shows the highlight.
#include <cstdint>
#include <string>
#include <vector>

namespace front {

struct ScreenPlace {
    int x, y, w;       // first column and row (from 1), width in cells
    std::string text;  // as code page 437 bytes
};

struct ScreenTarget {
    int x, y, w, h;
    std::vector<std::string> keys;
};

struct ScreenArticle {
    std::string title, author;       // as code page 437 bytes, trailing spaces dropped
    int top = 1;                     // the line at the top of the window, from 1
    std::vector<std::string> lines;  // every line of the article
};

struct ScreenMap {
    bool menu = false;  // the tool bar stands whole on the screen
    int open = 0, selected = 0;
    std::vector<ScreenPlace> titles, entries;
    bool reading = false;  // the article viewer shows `article`
    ScreenArticle article;
    std::vector<ScreenTarget> targets;
};

// The map of the displayed rows `video` (80x25 cells, character then attribute).
ScreenMap map_screen(const std::uint8_t* video);
std::string to_json(const ScreenMap& map);

}  // namespace front
