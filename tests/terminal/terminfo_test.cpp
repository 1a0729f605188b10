// Which description the reader draws with for a terminal type, and how glyphs are spelt
// for a locale's codeset.
#include "host/terminal/terminfo.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "host/terminal/charset.hpp"
#include "support/temp_dir.hpp"

namespace {

using terminal::describe_terminal;

TEST(Terminfo, TypesRefused) {
    const std::string set_term = "; set TERM to the terminal's type, such as xterm-256color";
    struct Case {
        const char* term;
        std::string error;
    };
    const Case cases[] = {
        {nullptr, "TERM is not set: set it to the terminal's type, such as xterm-256color"},
        {"", "TERM is not set: set it to the terminal's type, such as xterm-256color"},
        {"dumb", "terminal type 'dumb' cannot move the cursor" + set_term},
        // Hardcopy and generic types, which setupterm refuses before we can look at them.
        {"tty33", "terminal type 'tty33' is a hardcopy terminal, which prints on paper" + set_term},
        {"lpr", "terminal type 'lpr' is a hardcopy terminal, which prints on paper" + set_term},
        {"unknown", "terminal type 'unknown' is a generic type, too vague to draw on" + set_term},
        // Every byte that is not printable ASCII is shown as '?'.
        {"vt\x1b[31m", "terminal type 'vt?[31m' is not a terminal type's name"},
        {"xterm\x9b"
         "2J",
         "terminal type 'xterm?2J' is not a terminal type's name"},
        {"xterm\x7f", "terminal type 'xterm?' is not a terminal type's name"},
    };
    for (const Case& c : cases) {
        const auto d = describe_terminal(c.term);
        EXPECT_EQ(d.error, c.error) << (c.term ? c.term : "(unset)");
    }
    EXPECT_NE(describe_terminal(std::string(300, 'x').c_str()).error.find("too long"),
              std::string::npos);
    // A name with other bytes beyond ASCII runs, and the log shows them as '?' too.
    const auto latin = describe_terminal("xterm-\xe9t");
    EXPECT_EQ(latin.error, "");
    EXPECT_NE(latin.note.find("'xterm-?t'"), std::string::npos) << latin.note;
}

// Direct colour where the description says so, or where COLORTERM says so on a type
// whose terminals show it; COLORTERM inherited into GNU screen, tmux, the Linux
// console, VTs, ANSI or a type of 8 or 16 colours changes nothing.
TEST(Terminfo, DirectColourByTypeAndColorterm) {
    struct Case {
        const char* term;
        const char* colorterm;
        bool direct;
    };
    const Case cases[] = {
        {"xterm-256color", "truecolor", true},
        {"xterm-256color", "24bit", true},
        {"xterm-256color", nullptr, false},
        {"xterm-256color", "256color", false},
        {"xterm-256color", "TRUECOLOR", false},
        {"xterm-direct", nullptr, true},
        {"kitty", "truecolor", true},
        {"alacritty", "truecolor", true},
        {"foot", "truecolor", true},     // built in where terminfo lacks it
        {"wezterm", "truecolor", true},  // likewise
        {"xterm", "truecolor", false},
        {"xterm-16color", "truecolor", false},
        {"screen", "truecolor", false},
        {"screen-256color", "truecolor", false},
        {"screen.xterm-256color", "truecolor", false},
        {"tmux-256color", "truecolor", false},
        {"linux", "truecolor", false},
        {"vt220", "truecolor", false},
        {"vt100", "24bit", false},
        {"ansi", "truecolor", false},
        {"rxvt-unicode-256color", "truecolor", false},
        {"nosuchterminal", "truecolor", false},  // the ANSI baseline, 8 colours
    };
    for (const Case& c : cases) {
        const auto d = describe_terminal(c.term);
        ASSERT_EQ(d.error, "") << c.term;
        EXPECT_EQ(terminal::shows_direct_colour(c.term, c.colorterm, d.caps), c.direct)
            << c.term << " COLORTERM=" << (c.colorterm ? c.colorterm : "(unset)");
    }
    // The description's own word, whatever the name.
    terminal::Capabilities caps = terminal::builtin_ansi();
    EXPECT_FALSE(terminal::shows_direct_colour("screen", nullptr, caps));
    caps.tc = true;
    EXPECT_TRUE(terminal::shows_direct_colour("screen", nullptr, caps));
    caps = terminal::builtin_ansi();
    caps.colors = 1 << 24;
    EXPECT_TRUE(terminal::shows_direct_colour("screen", nullptr, caps));
}

// A type terminfo has is read from it; one it lacks gets xterm-256color's description
// when its name is of the xterm family or of a terminal emulator of today, an ANSI
// baseline otherwise, and a note for the log naming ncurses-term.
TEST(Terminfo, BuiltInDescriptionsForTypesTheDatabaseLacks) {
    struct Case {
        const char* term;
        bool note;
        int colors;
        bool alternate_screen;
    };
    const Case cases[] = {
        {"xterm-256color", false, 256, true}, {"vt220", false, -1, false},
        {"xterm-vtxtest", true, 256, true},   {"xterm-ghostty-vtxtest", true, 256, true},
        {"wezterm-vtxtest", true, 256, true}, {"st-vtxtest", true, 256, true},
        {"kitty-vtxtest", true, 256, true},   {"no-such-terminal", true, 8, false},
        {"stvtxtest", true, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const auto d = describe_terminal(c.term);
        EXPECT_EQ(d.error, "");
        EXPECT_EQ(!d.note.empty(), c.note);
        if (c.note) {
            EXPECT_NE(d.note.find(std::string("'") + c.term + "'"), std::string::npos) << d.note;
            EXPECT_NE(d.note.find("ncurses-term"), std::string::npos) << d.note;
        }
        EXPECT_EQ(d.caps.colors, c.colors);
        EXPECT_EQ(!d.caps.smcup.empty(), c.alternate_screen);
        EXPECT_FALSE(d.caps.cup.empty());
    }
}

// A file in the database's place that is no compiled entry (cut short, another format)
// is passed over: the built-in description stands in, and the log's note says why.
TEST(Terminfo, DamagedEntryGetsTheBuiltInDescription) {
    const testing_host::TempDir dir("vtx-terminfo-damaged");
    std::filesystem::create_directories(dir.path / "x");
    std::ofstream(dir.path / "x" / "xterm-vtxdamaged") << "xterm-vtxdamaged|not compiled,\n";
    setenv("TERMINFO", dir.path.c_str(), 1);
    const auto d = describe_terminal("xterm-vtxdamaged");
    unsetenv("TERMINFO");
    EXPECT_EQ(d.error, "");
    EXPECT_NE(d.note.find("terminfo's description cannot be read for terminal type "
                          "'xterm-vtxdamaged'; drawing as xterm-256color does"),
              std::string::npos)
        << d.note;
    EXPECT_EQ(d.caps.cup, terminal::builtin_xterm().cup);
}

// The built-in xterm description is the database's where the painter looks.
TEST(Terminfo, BuiltInXtermMatchesTheDatabase) {
    const auto db = describe_terminal("xterm-256color").caps;
    const auto ours = terminal::builtin_xterm();
    EXPECT_EQ(ours.cup, db.cup);
    EXPECT_EQ(ours.csr, db.csr);
    EXPECT_EQ(ours.setaf, db.setaf);
    EXPECT_EQ(ours.setab, db.setab);
    EXPECT_EQ(ours.el, db.el);
    EXPECT_EQ(ours.Ss, db.Ss);
    EXPECT_EQ(ours.initc, db.initc);
    EXPECT_EQ(std::make_tuple(ours.bce, ours.am, ours.xenl, ours.colors),
              std::make_tuple(db.bce, db.am, db.xenl, db.colors));
    EXPECT_EQ(terminal::expand(ours.cup, 4, 9), "\x1b[5;10H");
}

TEST(Charset, GlyphsInOtherCodesets) {
    struct Case {
        const char* codeset;
        std::uint8_t ch;
        std::string bytes;
    };
    const Case cases[] = {
        {"ISO-8859-1", 0xFA, "\xB7"},                             // the closing line's dot
        {"ISO-8859-1", 0x82, "\xE9"},                             // é
        {"ISO-8859-1", 'A', "A"},     {"ISO-8859-1", 0xC9, "+"},  // box drawing: the ASCII stand-in
        {"ISO-8859-1", 0xDB, "#"},    {"ISO-8859-1", 0x9F, "f"},  // ƒ is not in Latin-1
        {"CP1252", 0x9F, "f"},     // it is in CP1252, at 0x83: a C1 byte elsewhere
        {"KOI8-R", 0xC4, "-"},     // KOI8-R's ─ is 0x80
        {"KOI8-R", 0xCD, "\xA0"},  // ═ where KOI8-R has it
        {"UTF-8", 0xFA, "\xC2\xB7"},  {"NO-SUCH-CODESET", 0x82, "e"},
    };
    for (const Case& c : cases) {
        const auto g = terminal::glyphs_for_codeset(c.codeset);
        EXPECT_EQ(g[c.ch], c.bytes) << c.codeset << " " << int(c.ch);
    }
    for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "ISO-8859-5", "KOI8-R", "CP1252"}) {
        const auto g = terminal::glyphs_for_codeset(codeset);
        for (int ch = 0; ch < 256; ++ch) {
            ASSERT_FALSE(g[ch].empty()) << codeset << " " << ch;
            for (char b : g[ch]) {
                const auto u = static_cast<unsigned char>(b);
                EXPECT_FALSE(u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F))
                    << codeset << " glyph " << ch << " byte " << int(u);
            }
        }
    }
}

}  // namespace
