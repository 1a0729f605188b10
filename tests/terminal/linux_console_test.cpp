// The glyphs sent to a Linux virtual console: its font's Unicode map read through a
// fake console driver, and the nearest glyph the font has for each one it lacks.
#include "host/terminal/linux_console.hpp"

#include <gtest/gtest.h>
#include <linux/kd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "console_font_file.hpp"
#include "machine/cp437.hpp"

namespace {

using terminal::linux_console::Driver;
using terminal::linux_console::glyphs_for;
using terminal::linux_console::glyphs_for_terminal;
using terminal::linux_console::read_font;

// A console as the kernel answers for it: KDGKBTYPE succeeds on a console only;
// GIO_UNIMAP copies as many pairs as there is room for, reports the map's size and
// fails with ENOMEM when the room was short.
class FakeConsole final : public Driver {
public:
    bool console = true;
    int map_error = 0;               // errno of GIO_UNIMAP, 0 for none
    std::vector<char32_t> map;       // one pair per code point, font positions made up
    std::vector<char32_t> grows_to;  // the map after the first GIO_UNIMAP, when set
    int unimap_calls = 0;

    int ioctl(int, unsigned long request, void* arg) override {
        if (request == KDGKBTYPE) {
            if (!console) return errno = ENOTTY, -1;
            *static_cast<char*>(arg) = KB_101;
            return 0;
        }
        if (request != GIO_UNIMAP) return errno = EINVAL, -1;
        if (++unimap_calls == 2 && !grows_to.empty()) map = grows_to;
        if (map_error != 0) return errno = map_error, -1;
        auto* desc = static_cast<unimapdesc*>(arg);
        const std::size_t room = desc->entry_ct;
        for (std::size_t i = 0; i < std::min(room, map.size()); ++i)
            desc->entries[i] =
                unipair{static_cast<unsigned short>(map[i]), static_cast<unsigned short>(i % 256)};
        desc->entry_ct = static_cast<unsigned short>(map.size());
        if (map.size() > room) return errno = ENOMEM, -1;
        return 0;
    }
};

std::vector<char32_t> sorted(std::u32string_view cps) {
    std::vector<char32_t> v(cps.begin(), cps.end());
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Printable ASCII and code page 437 without the glyphs Debian's Lat15 fonts lack.
std::vector<char32_t> lat15_like() {
    const std::u32string_view lacking = U"☺☻♥♣♠◘○◙♂♀♪♫☼►◄↕▬↨∟↔⌂⌐▓▄▌▐▀αΓΣστΦΘΩδφε⌠⌡∙√";
    std::u32string font;
    for (char32_t c = 0x20; c < 0x7F; ++c)
        font += c;
    for (char32_t c : machine::kCp437)
        if (lacking.find(c) == std::u32string_view::npos) font += c;
    return sorted(font);
}

TEST(LinuxConsoleGlyphs, NearestGlyphTheFontHas) {
    const std::vector<char32_t> lat15 = lat15_like();
    // Lat15 without the full block and the medium shade, to see the next choices.
    std::vector<char32_t> bare = lat15;
    std::erase(bare, U'█');
    std::erase(bare, U'▒');
    struct Case {
        const char* font;
        const std::vector<char32_t>* glyphs;
        std::uint8_t byte;
        char32_t sent;
    };
    const Case cases[] = {
        {"lat15", &lat15, 0xDF, U'█'},  // ▀ upper half
        {"lat15", &lat15, 0xDC, U'█'},  // ▄ lower half
        {"lat15", &lat15, 0xDD, U'█'},  // ▌
        {"lat15", &lat15, 0xDE, U'█'},  // ▐
        {"lat15", &lat15, 0xB2, U'▒'},  // ▓ dark shade
        {"lat15", &lat15, 0xF9, U'·'},  // ∙ bullet operator
        {"lat15", &lat15, 0xB0, U'░'},  // present: itself
        {"lat15", &lat15, 0xC9, U'╔'}, {"lat15", &lat15, 0xFA, U'·'}, {"lat15", &lat15, 'A', U'A'},
        {"lat15", &lat15, 0xE0, U'a'},  // α: no look-alike, the ASCII stand-in
        {"lat15", &lat15, 0x10, U'>'},  // ► without ▶ in the font
        {"lat15", &lat15, 0x00, U' '},  // blank stays blank
        {"bare", &bare, 0xDF, U'#'},    // no full block either: the ASCII stand-in
        {"bare", &bare, 0xB2, U'#'},   {"bare", &bare, 0xB1, U'░'},  // ▒ missing: the lighter shade
    };
    for (const Case& c : cases) {
        const auto table = glyphs_for(*c.glyphs);
        EXPECT_EQ(static_cast<std::uint32_t>(table[c.byte]), static_cast<std::uint32_t>(c.sent))
            << c.font << " byte 0x" << std::hex << int{c.byte};
    }
    // Whatever the font, nothing it lacks is sent where it has an ASCII stand-in.
    const std::vector<char32_t>* fonts[] = {&lat15, &bare};
    for (const auto* font : fonts)
        for (int b = 0; b < 256; ++b) {
            const char32_t sent = glyphs_for(*font)[static_cast<std::size_t>(b)];
            EXPECT_TRUE(sent <= 0x20 || std::binary_search(font->begin(), font->end(), sent))
                << "byte 0x" << std::hex << b << " sends U+" << static_cast<std::uint32_t>(sent);
        }
}

TEST(LinuxConsoleFont, ReadsTheUnicodeMap) {
    struct Case {
        const char* what;
        bool console;
        int map_error;
        std::u32string map, grows_to;
        bool expect_console, expect_read;
        std::u32string expect_glyphs;
    };
    const Case cases[] = {
        {"a pseudo-terminal", false, 0, U"AB", U"", false, false, U""},
        {"console, one code point on two positions", true, 0, U"BAA█", U"", true, true, U"AB█"},
        {"the map grows between the calls", true, 0, U"AB", U"ABC▀", true, true, U"ABC▀"},
        {"not allowed to read it", true, EPERM, U"AB", U"", true, false, U""},
        {"a font without a map", true, 0, U"", U"", true, false, U""},
    };
    for (const Case& c : cases) {
        FakeConsole fake;
        fake.console = c.console;
        fake.map_error = c.map_error;
        fake.map.assign(c.map.begin(), c.map.end());
        fake.grows_to.assign(c.grows_to.begin(), c.grows_to.end());
        const auto font = read_font(3, fake);
        EXPECT_EQ(font.console, c.expect_console) << c.what;
        EXPECT_EQ(font.map_read, c.expect_read) << c.what;
        EXPECT_EQ(font.glyphs, sorted(c.expect_glyphs)) << c.what;
        if (c.expect_console && !c.expect_read) {
            EXPECT_NE(font.error, 0) << c.what;
        }
    }
}

TEST(LinuxConsoleFont, TerminalTable) {
    // Not a console: code page 437's glyphs as they are, nothing to log.
    FakeConsole pty;
    pty.console = false;
    const auto plain = glyphs_for_terminal(1, pty);
    EXPECT_TRUE(std::equal(plain.table.begin(), plain.table.end(), machine::kCp437.begin()));
    EXPECT_EQ(plain.note, "");
    EXPECT_EQ(pty.unimap_calls, 0);

    // A console whose map is read: its font decides.
    FakeConsole vt;
    const auto lat15 = lat15_like();
    vt.map.assign(lat15.begin(), lat15.end());
    const auto read = glyphs_for_terminal(1, vt);
    EXPECT_EQ(read.table[0xDF], U'█');
    EXPECT_EQ(read.table[0xF9], U'·');
    EXPECT_NE(read.note.find("lacks 42 of"), std::string::npos) << read.note;

    // A console that will not tell: the glyphs every Debian console font has.
    FakeConsole closed;
    closed.map_error = EPERM;
    const auto assumed = glyphs_for_terminal(1, closed);
    EXPECT_EQ(assumed.table[0xDF], U'█');
    EXPECT_EQ(assumed.table[0xB2], U'▒');
    EXPECT_EQ(assumed.table[0xF9], U'·');
    EXPECT_EQ(assumed.table[0xC9], U'╔');
    EXPECT_NE(assumed.note.find("cannot be read"), std::string::npos) << assumed.note;
}

// The real fonts: every glyph sent is one the font draws, and the glyphs assumed when a
// console's map cannot be read are in every one of them.
TEST(LinuxConsoleFont, DebianFonts) {
    int seen = 0;
    const auto assumed = terminal::linux_console::assumed_font();
    for (const std::string& name : console_fonts::kDebianFonts) {
        const auto file = console_fonts::font_file(name);
        if (file.empty()) continue;
        const auto map = console_fonts::unicode_map(file);
        ASSERT_TRUE(map.has_value()) << file;
        ++seen;
        const auto table = glyphs_for(*map);
        for (int b = 0; b < 256; ++b) {
            const char32_t sent = table[static_cast<std::size_t>(b)];
            EXPECT_TRUE(sent <= 0x20 || std::binary_search(map->begin(), map->end(), sent))
                << name << ": byte 0x" << std::hex << b;
        }
        for (const char32_t cp : assumed)
            EXPECT_TRUE(std::binary_search(map->begin(), map->end(), cp))
                << name << " lacks assumed U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
    if (seen == 0) GTEST_SKIP() << "no console fonts in " << console_fonts::kFontDir;
}

}  // namespace
