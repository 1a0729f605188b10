// What takes the terminal into the program's screen and gives it back, for the kinds of
// terminal that differ in it.
#include "host/terminal/screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/terminal/terminfo.hpp"

namespace {

using terminal::Capabilities, terminal::Screen;

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Screen screen_for(const Capabilities& caps) {
    Screen s;
    s.start(-1, caps, terminal::utf8_glyphs(), true);
    s.set_size(30, 100);
    return s;
}

// With an alternate screen, leaving it is the last thing but the terminal's own cursor
// (a terminal may give back the hidden cursor it saved on entering); without one, the
// normal end clears the terminal for the closing text, and a signal leaves the cursor
// below the screen's last row.
TEST(Screen, EndsWithOrWithoutAnAlternateScreen) {
    const Screen xterm = screen_for(terminal::builtin_xterm());
    const std::string left = "\x1b[?1049l\x1b[?12l\x1b[?25h\x1b[2 q";
    EXPECT_TRUE(ends_with(xterm.restore_string(), left)) << xterm.restore_string();
    EXPECT_TRUE(ends_with(xterm.ending_string(), left)) << xterm.ending_string();
    EXPECT_EQ(xterm.enter_string(), "\x1b[?1049h");  // 256 colours: the palette is left alone

    const Screen ansi = screen_for(terminal::builtin_ansi());
    EXPECT_TRUE(ends_with(ansi.restore_string(), "\x1b[30;1H\r\n")) << ansi.restore_string();
    EXPECT_TRUE(ends_with(ansi.ending_string(), "\x1b[H\x1b[J")) << ansi.ending_string();
    EXPECT_EQ(ansi.enter_string(), "");
}

// The cursor's style and a palette the program set are given back on every way out.
TEST(Screen, GivesBackCursorStyleAndPalette) {
    Capabilities sixteen = terminal::builtin_xterm();
    sixteen.colors = 16;
    const Screen s = screen_for(sixteen);
    const std::string enter = s.enter_string();
    EXPECT_NE(enter.find("\x1b]4;0;rgb:00/00/00\x1b\\"), std::string::npos) << enter;
    EXPECT_NE(enter.find("\x1b]4;12;rgb:55/55/FF\x1b\\"), std::string::npos)
        << enter;                                                                      // light blue
    EXPECT_NE(enter.find("\x1b]4;3;rgb:AA/55/00\x1b\\"), std::string::npos) << enter;  // brown
    for (const std::string& out : {s.restore_string(), s.ending_string()}) {
        EXPECT_NE(out.find("\x1b]104\a"), std::string::npos);
        EXPECT_NE(out.find("\x1b[2 q"), std::string::npos);
    }
    // Where the palette cannot be set, or given back, it is not touched.
    Capabilities fixed = sixteen;
    fixed.oc.clear();
    EXPECT_EQ(screen_for(fixed).enter_string(), "\x1b[?1049h");
}

}  // namespace
