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
// As JSON: {"menu": null | {"open": m, "selected": e, "titles": [{"x","y","w","text"}],
//   "entries": [{"x","y","w","text"}]}, "targets": [{"x","y","w","h","keys": [...]}]}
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

struct ScreenMap {
    bool menu = false;  // the tool bar stands whole on the screen
    int open = 0, selected = 0;
    std::vector<ScreenPlace> titles, entries;
    std::vector<ScreenTarget> targets;
};

// The map of the displayed rows `video` (80x25 cells, character then attribute).
ScreenMap map_screen(const std::uint8_t* video);
std::string to_json(const ScreenMap& map);

}  // namespace front
