// An ASCII screen full of sequences aimed at the host terminal reaches it only as glyphs
// and colours: no title, no clipboard, no mode change, no key injected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pty_session.hpp"

namespace fs = std::filesystem;

namespace {

#ifdef VTX_ASCII_DRIVER
// The first menu entry is article 1, whose record starts at offset 10076; its screen
// runs from the byte after that to an end byte.
fs::path WriteArticleFile(const std::string& screen) {
    const fs::path dir = fs::temp_directory_path() / ("vtx-ascii-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream out(dir / "VTX2.DAT", std::ios::binary);
    out << std::string(10076 + 1, '\xFF') << screen << '\xFF';
    return dir;
}

TEST(AsciiScreen, HostileSequencesStayInsideTheEmulatedScreen) {
    std::string screen;
    screen += "\x1b]0;PWNED-TITLE\x07";           // window title
    screen += "\x1b]52;c;cm0gLXJmIH4=\x07";       // clipboard
    screen += "\x1b[?1049l\x1b[?25l\x1b[?1000h";  // leave the alternate screen, hide cursor, mouse
    screen += "\x1bP+q544e\x1b\\";                // a terminfo query
    screen += "\x1b[6n\x1b[c";                    // status and attribute requests
    screen += "\x1b[1;33;44mhello\x1b[0m";        // and something to see
    const fs::path dir = WriteArticleFile(screen);
    {
        e2e::PtySession s({.program = VTX_ASCII_DRIVER, .cwd = dir.string()});
        ASSERT_TRUE(s.wait_for_text("\xC2\xB7\xC2\xB7")) << s.dump();  // the main menu's title dots
        ASSERT_TRUE(s.wait_quiet());
        const std::size_t before = s.raw().size();
        s.send(e2e::keys::Enter);
        ASSERT_TRUE(s.wait_for_text("Press ESC to continue!")) << s.dump();
        ASSERT_TRUE(s.wait_quiet());
        const std::string sent = s.raw().substr(before);
        EXPECT_EQ(sent.find("PWNED"), std::string::npos);
        EXPECT_EQ(sent.find("\x1b]"), std::string::npos);  // no OSC at all
        EXPECT_EQ(sent.find("\x1bP"), std::string::npos);  // no DCS
        EXPECT_EQ(sent.find("\x1b[?1000h"), std::string::npos);
        EXPECT_TRUE(s.altscreen());
        EXPECT_EQ(s.text(1, 1, 5), "hello") << s.dump();
        EXPECT_EQ(s.cell(1, 1).dos_fg(), 14);
        EXPECT_EQ(s.cell(1, 1).dos_bg(), 1);
        // Nothing answered the requests: the next key is still needed for the prompt.
        s.send(e2e::keys::Escape);
        ASSERT_TRUE(s.wait_for_text("\xC2\xB7\xC2\xB7")) << s.dump();
        s.send(e2e::keys::Escape);
        const auto status = s.wait_exit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
    fs::remove_all(dir);
}

// The prompt follows the screen's text at once, so an Escape pressed as soon as the text
// shows answers it: nothing drains it after the sending has ended.
TEST(AsciiScreen, EscapeRightAfterTheTextAnswersThePrompt) {
    std::string screen;
    for (int i = 1; i <= 20; ++i)
        screen += "line " + std::to_string(i) + "\r\n";
    screen += "the last line";
    const fs::path dir = WriteArticleFile(screen);
    {
        e2e::PtySession s({.program = VTX_ASCII_DRIVER, .cwd = dir.string()});
        ASSERT_TRUE(s.wait_for_text("\xC2\xB7\xC2\xB7")) << s.dump();
        ASSERT_TRUE(s.wait_quiet());
        for (int round = 0; round < 3; ++round) {
            s.send(e2e::keys::Enter);
            ASSERT_TRUE(s.wait_for_text("the last line")) << s.dump();
            s.send(e2e::keys::Escape);
            ASSERT_TRUE(s.wait_for([&] {
                return s.screen_text().find("the last line") == std::string::npos;
            })) << "round "
                << round << "\n"
                << s.dump();
            ASSERT_TRUE(s.wait_for_text("\xC2\xB7\xC2\xB7")) << s.dump();
        }
        s.send(e2e::keys::Escape);
        EXPECT_TRUE(s.wait_exit().has_value());
    }
    fs::remove_all(dir);
}
#endif

}  // namespace
