#pragma once
// Helpers for driving the reader itself in a PtySession: starting it, getting past the
// prompt, the code page 437 glyphs as a terminal shows them, and the screen art to
// compare what is shown with.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pty_session.hpp"

namespace e2e {

// In a test body: skips the test while the reader has not been built.
#define REQUIRE_VTX()                                                                              \
    if (::e2e::vtx_binary().empty()) GTEST_SKIP() << "the reader is not built yet"

// Options that start the reader; `cwd` empty means the issue folder, "~" the temp home
// (a folder without any of the files). In any folder but the built issue the
// reader is started as its lone copy, so it reads the files of that folder.
Options vtx_options(Options o = {});

// The Unicode character a code page 437 byte shows as, in UTF-8 (0x00 and 0xFF: blank).
std::string glyph(std::uint8_t cp437);
std::string cp437_to_utf8(std::string_view cp437);
inline const std::string kDot = glyph(0xFA);  // "·"

// A 25-row .BIN screen of the art: character and attribute per cell.
struct Art {
    std::array<std::uint8_t, 4000> bytes{};
    std::uint8_t ch(int row, int col) const { return bytes[((row - 1) * 80 + col - 1) * 2]; }
    std::uint8_t attr(int row, int col) const { return bytes[((row - 1) * 80 + col - 1) * 2 + 1]; }
};
Art load_art(const std::string& name);  // "mainmenu.bin", "closer.bin", "reader.bin"

// Compares the 80x25 screen at the session's origin with `art`, cell by cell: glyph,
// foreground and background colour. Cells where `skip(row, col)` holds are left out.
// Returns one line per differing cell (at most `limit`), empty when all match.
template <class Skip>
std::vector<std::string> art_mismatches(const PtySession& s, const Art& art, Skip skip,
                                        std::size_t limit = 20);

// Waits for the prompt, answers "n" and waits until the main menu is drawn (menu 1 open,
// its first entry highlighted, output settled). False with the screen as it stood when
// the deadline passed.
bool start_to_menu(PtySession& s);
// True when the tool bar and menu 1's box are on the screen.
bool main_menu_shown(const PtySession& s);

// Snapshot of every cell (glyph and DOS colours) for "nothing changed" checks.
std::string screen_cells(const PtySession& s);

// A fresh folder under the temporary directory for a test's files, removed with
// everything in it when the test is done with it, however it ends.
struct Scratch {
    std::filesystem::path dir;
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return dir / name; }
};

// What the child wrote outside the alternate screen, with control sequences taken
// out and "\r" dropped: text that a shell's scroll-back would keep.
std::string text_outside_altscreen(const std::string& raw);

// What is not as the shell left it (the normal screen, a visible cursor, canonical input
// with echo, keyboard signals, CR to NL on input and NL to CR NL on output), one item
// after another; empty when the terminal was given back whole.
std::string not_given_back(const PtySession& s);

// A terminfo database of its own in `dir`, holding the entries of `source` (in tic's
// source form) compiled with tic: the value for TERMINFO, or "" when tic failed.
std::string compile_terminfo(const Scratch& dir, const std::string& source);
// An xterm-256color whose keys send strings found in no other terminal.
inline constexpr const char* kOwnKeysEntry =
    "vtx-own-keys|xterm-256color with keys of its own,\n"
    "\tkcuu1=\\E[x1~, kcud1=\\E[x2~, kcuf1=\\E[x3~, kcub1=\\E[x4~,\n"
    "\tkhome=\\E[x5~, kend=\\E[x6~, kpp=\\E[x7~, knp=\\E[x8~,\n"
    "\tkich1=\\E[x9~, kdch1=\\E[y1~, kf1=\\E[y2~, kf12=\\E[y3~,\n"
    "\tuse=xterm-256color,\n";

// How often the bell rang in what a child wrote: BEL bytes, leaving out those that end
// a control string (OSC and the like).
int bells_rung(std::string_view raw);

// --- implementation of the template

std::string describe_mismatch(const PtySession& s, const Art& art, int row, int col);

template <class Skip>
std::vector<std::string> art_mismatches(const PtySession& s, const Art& art, Skip skip,
                                        std::size_t limit) {
    std::vector<std::string> out;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            if (skip(r, c)) continue;
            std::string d = describe_mismatch(s, art, r, c);
            if (!d.empty() && out.size() < limit) out.push_back(std::move(d));
        }
    return out;
}

}  // namespace e2e
