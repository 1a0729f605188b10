// The same tour on every kind of terminal people use: what the terminal shows after each
// screen, read back as DOS cells (colours mapped to the VGA's), against an
// xterm-256color's; and the same end without an alternate screen as with one.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "vtx_session.hpp"

using namespace e2e;

namespace {

// One cell as seen: glyph, colours, blink.
struct Seen {
    std::string glyph;
    int fg = 7, bg = 0;
    bool blink = false, reverse = false;
};

struct Shot {
    std::string stop;
    std::vector<Seen> cells;  // 80x25 at the screen's origin
    Cursor cursor;
};

Shot shoot(const PtySession& s, const std::string& stop) {
    Shot shot{stop, {}, s.cursor()};
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            const TerminalCell cell = s.cell(r, c);
            shot.cells.push_back(
                {cell.text, cell.dos_fg(), cell.dos_bg(), cell.blink, cell.reverse});
        }
    return shot;
}

bool blank(const std::string& g) { return g == " " || g == "\xC2\xA0" || g.empty(); }

// The reader from its prompt through the menu, a pull-down, an article and the exit
// screen to the shell's next prompt, a picture of the terminal at each of them.
std::vector<Shot> tour(const std::string& term) {
    std::vector<Shot> shots;
    PtySession s({.program = "/bin/sh",
                  .args = {"-c", "\"$0\"; printf 'shell$ '; exec sleep 10", vtx_binary()},
                  .cwd = issue_dir(),
                  .term = term});
    const auto settle = [&](Millis quiet) { s.wait_quiet(quiet); };
    if (!s.wait_for_text("Choice: ")) return shots;
    settle(200ms);
    shots.push_back(shoot(s, "prompt"));
    s.send("n");
    if (!s.wait_for_text("Frostbyte 1994", kDeadline + 2s)) return shots;  // menu 1's first entry
    settle(300ms);
    shots.push_back(shoot(s, "menu"));
    s.press(Key::Right);
    settle(500ms);
    shots.push_back(shoot(s, "pull-down"));
    s.press(Key::Enter);
    settle(500ms);
    shots.push_back(shoot(s, "article"));
    s.press(Key::Escape);  // back to the menu
    settle(500ms);
    s.press(Key::Escape);
    if (!s.wait_for_row(24, "Press ESC to continue!")) return shots;
    settle(200ms);
    shots.push_back(shoot(s, "exit screen"));
    s.press(Key::Escape);
    if (!s.wait_for_text("shell$ ")) return shots;
    settle(200ms);
    shots.push_back(shoot(s, "end"));
    return shots;
}

struct Term {
    const char* name;
    bool colours = true;       // false: monochrome, compared by what reverse video can show
    bool hides_cursor = true;  // the description can hide the cursor
};
void PrintTo(const Term& t, std::ostream* os) { *os << t.name; }

// Where a cell of the reference run and of another terminal differ, in words.
std::string differs(const Seen& want, const Seen& got, bool colours) {
    if (colours) {
        if (want.glyph != got.glyph) return "glyph " + got.glyph + " for " + want.glyph;
        if (!blank(want.glyph) && want.fg != got.fg)
            return "fg " + std::to_string(got.fg) + " for " + std::to_string(want.fg);
        if (want.bg != got.bg)
            return "bg " + std::to_string(got.bg) + " for " + std::to_string(want.bg);
        if (want.blink != got.blink) return "blink";
        return {};
    }
    // Without colours a cell is lit (reverse video) where its background is not black,
    // and a glyph in its background's colour is not drawn.
    const bool hidden = (want.fg & 7) == want.bg && want.fg < 8;
    const std::string glyph = hidden ? " " : want.glyph;
    if (blank(glyph) != blank(got.glyph) || (!blank(glyph) && glyph != got.glyph))
        return "glyph " + got.glyph + " for " + glyph;
    if (got.reverse != (want.bg != 0)) return "lit";
    return {};
}

}  // namespace

// On an xterm-256color the cursor is the VGA's: hidden where it would stand in a cell
// whose glyph colour is its background (the menu's and the pull-down's grey on grey),
// at the prompt a blinking underline; and the end leaves the closing line at the top,
// the shell's prompt below it.
TEST(Terminals, Xterm256ShowsTheVgaCursor) {
    REQUIRE_VTX();
    const std::vector<Shot> ref = tour("xterm-256color");
    ASSERT_EQ(ref.size(), 6u);
    const bool seen[] = {true, false, false, false, false, true};
    for (std::size_t i = 0; i < ref.size(); ++i)
        EXPECT_EQ(ref[i].cursor.visible, seen[i]) << ref[i].stop;
    EXPECT_TRUE(ref[0].cursor.underline && ref[0].cursor.blinking) << "the prompt's cursor";
    EXPECT_FALSE(ref[5].cursor.underline) << "the terminal's own cursor style back";
    EXPECT_EQ(ref[5].cursor.row, 2);
}

class TerminalTypes : public testing::TestWithParam<Term> {};

// After each screen every terminal shows the DOS cells the xterm-256color run shows,
// and hides or shows the cursor where it does. The end is the DOS end on them all, with
// or without an alternate screen: the closing line at the top of a clear screen, the
// shell's prompt below it.
TEST_P(TerminalTypes, ShowWhatXterm256Shows) {
    REQUIRE_VTX();
    const Term& t = GetParam();
    const std::vector<Shot> ref = tour("xterm-256color");
    ASSERT_EQ(ref.size(), 6u);
    const std::vector<Shot> shots = tour(t.name);
    // One line for the log: per screen "ok", or the number of cells that differ and "c"
    // when the cursor's visibility does; "-" where the tour did not get.
    std::string line = t.name + std::string(18 - std::string(t.name).size(), ' ');
    for (std::size_t i = 0; i < ref.size(); ++i) {
        SCOPED_TRACE(ref[i].stop);
        std::string verdict = "-";
        if (i < shots.size()) {
            std::vector<std::string> bad;
            for (std::size_t k = 0; k < ref[i].cells.size(); ++k) {
                const std::string d = differs(ref[i].cells[k], shots[i].cells[k], t.colours);
                if (!d.empty())
                    bad.push_back(std::to_string(k / 80 + 1) + "," + std::to_string(k % 80 + 1) +
                                  ": " + d);
            }
            const bool cursor = !t.hides_cursor || shots[i].cursor.visible == ref[i].cursor.visible;
            verdict =
                bad.empty() && cursor ? "ok" : std::to_string(bad.size()) + (cursor ? "" : " c");
            std::string first;
            for (std::size_t j = 0; j < bad.size() && j < 8; ++j)
                first += bad[j] + "\n";
            EXPECT_TRUE(bad.empty()) << bad.size() << " cells differ, first:\n" << first;
            EXPECT_TRUE(cursor) << "cursor visible " << shots[i].cursor.visible;
        }
        line += verdict + std::string(13 - std::min<std::size_t>(verdict.size(), 12), ' ');
    }
    std::printf("matrix: %s\n", line.c_str());
    ASSERT_EQ(shots.size(), ref.size()) << "the tour stopped after " << shots.size();
    EXPECT_EQ(shots[5].cursor.row, 2);
    EXPECT_TRUE(shots[5].cursor.visible);
}

const Term kTerms[] = {
    {"xterm-direct"},      {"xterm-16color"},    {"xterm"},         {"screen"},
    {"screen-256color"},   {"tmux-256color"},    {"linux"},         {"vt220", false},
    {"ansi", true, false}, {"no-such-terminal"}, {"xterm-vtxtest"},
};
INSTANTIATE_TEST_SUITE_P(Tour, TerminalTypes, testing::ValuesIn(kTerms),
                         [](const testing::TestParamInfo<Term>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The glyphs follow the locale's character set: in a Latin-1 terminal every byte the
// reader sends is a Latin-1 character or a control sequence (no UTF-8, no C1 control),
// the closing line's dot Latin-1's; the C and POSIX locales keep UTF-8, which the
// terminals they run in take.
TEST(Terminals, GlyphsInTheLocalesCharacterSet) {
    REQUIRE_VTX();
    Scratch locales;
    const std::string def = "localedef -i en_US -f ISO-8859-1 '" +
                            (locales / "en_US.ISO-8859-1").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(def.c_str()), 0) << "localedef (Debian package locales) is needed";
    struct Case {
        const char* lang;
        bool latin1;
    };
    for (const Case& c : {Case{"en_US.ISO-8859-1", true}, Case{"C", false}, Case{"POSIX", false}}) {
        SCOPED_TRACE(c.lang);
        PtySession s({.program = vtx_binary(),
                      .cwd = issue_dir(),
                      .env = {{"LOCPATH", locales.dir.string()}, {"LANG", c.lang}}});
        ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
        s.send("n");
        ASSERT_TRUE(s.wait_for_text("Frostbyte 1994", kDeadline + 2s)) << s.dump();
        s.wait_quiet(200ms);
        for (Key k : {Key::Right, Key::Enter, Key::Escape, Key::Escape}) {
            s.press(k);
            s.wait_quiet(300ms);
        }
        s.press(Key::Escape);
        const auto st = s.wait_exit();
        ASSERT_TRUE(st) << s.dump();
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0);
        const std::string& raw = s.raw();
        std::size_t c1 = 0;
        for (char ch : raw) {
            const auto b = static_cast<unsigned char>(ch);
            c1 += b >= 0x80 && b <= 0x9F;
        }
        // UTF-8 spells the box and block glyphs with continuation bytes in that range.
        EXPECT_EQ(c1 == 0, c.latin1) << c1 << " bytes 0x80-0x9F";
        // The closing line, last thing written: "vantorix · ... · issue ten".
        const std::string dot = c.latin1 ? "\xB7" : "\xC2\xB7";
        const std::size_t at = raw.rfind("vantorix ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(raw.substr(at, 9 + dot.size()), "vantorix " + dot);
        EXPECT_NE(raw.find(" " + dot + " issue ten", at), std::string::npos);
    }
}

// A terminal of 16 colours whose palette can be set shows the VGA's own colours, and
// has its palette back however the reader ends.
TEST(Terminals, SixteenColourPaletteIsTheVgaAndGivenBack) {
    REQUIRE_VTX();
    for (bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "SIGTERM" : "Escape");
        PtySession s(vtx_options({.term = "xterm-16color"}));
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
        // The highlight, white on light grey, in the VGA's values.
        const TerminalCell c = s.cell(8, 33);
        EXPECT_EQ(c.fg.index, -1) << "a palette entry the program set";
        EXPECT_EQ(std::make_tuple(c.fg.r, c.fg.g, c.fg.b), std::make_tuple(255, 255, 255));
        EXPECT_EQ(std::make_tuple(c.bg.r, c.bg.g, c.bg.b), std::make_tuple(170, 170, 170));
        if (by_signal) {
            kill(s.pid(), SIGTERM);
        } else {
            s.press(Key::Escape);
            ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
            s.press(Key::Escape);
        }
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        const std::string& raw = s.raw();
        const std::size_t set = raw.rfind("\x1b]4;"), reset = raw.rfind("\x1b]104");
        ASSERT_NE(set, std::string::npos);
        ASSERT_NE(reset, std::string::npos);
        EXPECT_GT(reset, set);
    }
}
