// The key decoder: terminal byte sequences in, BIOS key bytes out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/terminal/terminfo.hpp"
#include "host/vt/keydecoder.hpp"

namespace {

using vt::KeyDecoder, vt::KeyTable;
using Bytes = std::vector<int>;

// Feeds `input` to a decoder reading `keys`; '|' in it stands for a pause long enough
// for the timeout.
Bytes decode(std::string_view input, KeyTable keys) {
    Bytes out;
    KeyDecoder dec([&](std::uint8_t b) { out.push_back(b); }, std::move(keys));
    for (char c : input) {
        if (c == '|')
            dec.timeout();
        else
            dec.feed(static_cast<std::uint8_t>(c));
    }
    return out;
}
Bytes decode(std::string_view input, KeyDecoder::FKeys fkeys = KeyDecoder::FKeys::Vt220) {
    return decode(input, KeyTable(fkeys));
}

struct Case {
    std::string_view input;
    Bytes bios;
};

void expect_all(const std::vector<Case>& cases,
                KeyDecoder::FKeys fkeys = KeyDecoder::FKeys::Vt220) {
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.input, fkeys), c.bios)
            << "input: " << testing::PrintToString(std::string(c.input));
    }
}

TEST(KeyDecoder, PlainBytes) {
    expect_all({
        {"aZ9 ~", {'a', 'Z', '9', ' ', '~'}},
        {"\r", {13}},
        {"\n", {13}},   // a terminal that sends LF for Enter
        {"\x7F", {8}},  // Backspace
        {"\x08", {8}},
        {"\t", {9}},
        {"\x03\x01", {3, 1}},                 // Ctrl+C and Ctrl+A reach the program as bytes
        {std::string_view("\0", 1), {0, 3}},  // Ctrl+@: never a lone 0
    });
}

TEST(KeyDecoder, EscapeKey) {
    expect_all({
        {"\x1B", {}},     // still waiting: could be the start of a sequence
        {"\x1B|", {27}},  // the pause makes it the Escape key
        {"\x1B|\x1B|", {27, 27}},
        {"\x1B\x1B|", {27, 27}},  // two quick presses are two Escapes
        {"\x1B\x1B[A", {27, 0, 72}},
        {"|a", {'a'}},  // a timeout with nothing pending does nothing
    });
}

TEST(KeyDecoder, CursorBlock) {
    expect_all({
        {"\x1B[A", {0, 72}},
        {"\x1B[B", {0, 80}},
        {"\x1B[C", {0, 77}},
        {"\x1B[D", {0, 75}},
        {"\x1B[H", {0, 71}},
        {"\x1B[F", {0, 79}},
        {"\x1BOA", {0, 72}},
        {"\x1BOH", {0, 71}},
        {"\x1BOF", {0, 79}},
        {"\x1B[1~", {0, 71}},
        {"\x1B[4~", {0, 79}},
        {"\x1B[7~", {0, 71}},
        {"\x1B[8~", {0, 79}},
        {"\x1B[2~", {0, 82}},
        {"\x1B[3~", {0, 83}},
        {"\x1B[5~", {0, 73}},
        {"\x1B[6~", {0, 81}},
        {"\x1B[E", {0, 76}},
        // Ctrl
        {"\x1B[1;5D", {0, 115}},
        {"\x1B[1;5C", {0, 116}},
        {"\x1B[1;5F", {0, 117}},
        {"\x1B[6;5~", {0, 118}},
        {"\x1B[1;5H", {0, 119}},
        {"\x1B[5;5~", {0, 132}},
        {"\x1B[1;5A", {0, 141}},
        {"\x1B[1;5B", {0, 145}},
        {"\x1B[2;5~", {0, 146}},
        {"\x1B[3;5~", {0, 147}},
        // Alt, and Meta as Alt; Alt wins over Ctrl
        {"\x1B[1;3H", {0, 151}},
        {"\x1B[1;3A", {0, 152}},
        {"\x1B[5;3~", {0, 153}},
        {"\x1B[1;3D", {0, 155}},
        {"\x1B[1;3C", {0, 157}},
        {"\x1B[1;3F", {0, 159}},
        {"\x1B[1;3B", {0, 160}},
        {"\x1B[6;3~", {0, 161}},
        {"\x1B[2;3~", {0, 162}},
        {"\x1B[3;3~", {0, 163}},
        {"\x1B[1;9A", {0, 152}},
        {"\x1B[1;7A", {0, 152}},
        // Shift gives the plain code, Ctrl+Shift the Ctrl code
        {"\x1B[1;2A", {0, 72}},
        {"\x1B[6;2~", {0, 81}},
        {"\x1B[1;6D", {0, 115}},
        // rxvt
        {"\x1BOa", {0, 141}},
        {"\x1BOd", {0, 115}},
        {"\x1B[c", {0, 77}},
        {"\x1B[7^", {0, 119}},
        {"\x1B[8^", {0, 117}},
        {"\x1B[2^", {0, 146}},
        {"\x1B[3$", {0, 83}},
        {"\x1B[Z", {0, 15}},  // Shift+Tab
    });
}

// Tab with each modifier as xterm and the meta-sends-escape convention send it, to the
// BIOS codes: Shift+Tab 15, Ctrl+Tab 148, Alt+Tab 165 (Alt wins over Ctrl).
TEST(KeyDecoder, TabWithModifiers) {
    expect_all({
        {"\t", {9}},
        {"\x1B\t", {0, 165}},     // Alt+Tab: ESC before the key
        {"\x1B[Z", {0, 15}},      // Shift+Tab
        {"\x1B[1;2Z", {0, 15}},   // Shift+Tab with its modifier spelled out
        {"\x1B[1;5Z", {0, 148}},  // Ctrl+Tab
        {"\x1B[1;6Z", {0, 148}},  // Ctrl+Shift+Tab reads as Ctrl+Tab
        {"\x1B[1;3Z", {0, 165}},  // Alt+Tab as a sequence
        {"\x1B[1;7Z", {0, 165}},  // Ctrl+Alt+Tab
        {"\x1B\x1B[Z", {27, 0, 15}},
    });
}

// A lone ESC becomes the Escape key once no byte has followed it for the decoder's pause,
// well inside 50 ms of the key press; bytes of one key's sequence that a read splits a few
// milliseconds apart still make one key. Times are those the host hands the decoder, and
// the host looks (expire) at every byte's arrival and at each deadline it waited for.
TEST(KeyDecoder, LoneEscapeActsWithinFiftyMilliseconds) {
    struct Byte {
        std::uint64_t at;
        char b;
    };
    struct TimedCase {
        const char* what;
        std::vector<Byte> bytes;
        std::uint64_t looked_at;  // a last look for a pending sequence
        Bytes bios;
    };
    const TimedCase cases[] = {
        {"Escape by 50 ms", {{1000, '\x1B'}}, 1050, {27}},
        {"not taken while a sequence may follow", {{1000, '\x1B'}}, 1008, {}},
        {"a sequence split over reads", {{1000, '\x1B'}, {1008, '['}, {1016, 'A'}}, 1100, {0, 72}},
        {"two Escapes", {{1000, '\x1B'}, {1060, '\x1B'}}, 1110, {27, 27}},
        {"Alt+x typed as ESC x", {{1000, '\x1B'}, {1005, 'x'}}, 1100, {0, 45}},
    };
    for (const TimedCase& c : cases) {
        Bytes out;
        KeyDecoder dec([&](std::uint8_t b) { out.push_back(b); });
        for (const Byte& b : c.bytes) {
            dec.expire(b.at);
            dec.feed(static_cast<std::uint8_t>(b.b), b.at);
            if (dec.pending()) {
                EXPECT_LE(dec.deadline(), b.at + 50) << c.what;
                EXPECT_GT(dec.deadline(), b.at + 8) << c.what;
            }
        }
        dec.expire(c.looked_at);
        EXPECT_EQ(out, c.bios) << c.what;
    }
    KeyDecoder idle([](std::uint8_t) {});
    EXPECT_EQ(idle.deadline(), UINT64_MAX);  // nothing pending: no wake-up wanted
}

TEST(KeyDecoder, FunctionKeys) {
    expect_all({
        {"\x1BOP", {0, 59}},
        {"\x1BOS", {0, 62}},
        {"\x1B[15~", {0, 63}},
        {"\x1B[17~", {0, 64}},
        {"\x1B[21~", {0, 68}},
        {"\x1B[23~", {0, 133}},
        {"\x1B[24~", {0, 134}},
        {"\x1B[11~", {0, 59}},
        {"\x1B[14~", {0, 62}},
        {"\x1B[[A", {0, 59}},
        {"\x1B[[E", {0, 63}},  // linux console
        {"\x1B[1;2P", {0, 84}},
        {"\x1B[15;2~", {0, 88}},
        {"\x1B[17;2~", {0, 89}},
        {"\x1B[21;2~", {0, 93}},
        {"\x1B[23;2~", {0, 135}},
        {"\x1B[24;2~", {0, 136}},
        {"\x1B[1;5P", {0, 94}},
        {"\x1B[21;5~", {0, 103}},
        {"\x1B[23;5~", {0, 137}},
        {"\x1B[24;5~", {0, 138}},
        {"\x1B[1;3P", {0, 104}},
        {"\x1B[18;3~", {0, 110}},
        {"\x1B[21;3~", {0, 113}},
        {"\x1B[23;3~", {0, 139}},
        {"\x1B[24;3~", {0, 140}},
        {"\x1BO2P", {0, 84}},  // older xterms put the modifier after SS3
        // rxvt: Shift+F3.. as F13.., and its own finals for Ctrl and Shift
        {"\x1B[25~", {0, 86}},
        {"\x1B[32~", {0, 91}},
        {"\x1B[34~", {0, 93}},
        {"\x1B[11^", {0, 94}},
        {"\x1B[23$", {0, 135}},
        {"\x1B[24^", {0, 138}},
    });
    // The linux console's F13 is Shift+F1.
    expect_all({{"\x1B[25~", {0, 84}}, {"\x1B[32~", {0, 89}}, {"\x1B[34~", {0, 91}}},
               KeyDecoder::FKeys::Linux);
}

// A cursor position report (CSI row ; column R) is never a key, though on row 1 it
// spells xterm's F3 with modifiers; F3 with modifiers still comes in its other spellings.
TEST(KeyDecoder, CursorPositionReportIsNoKey) {
    expect_all({
        {"\x1B[1;5Rx", {'x'}},  // row 1, column 5: xterm's Ctrl+F3
        {"\x1B[1;1Rx", {'x'}},
        {"\x1B[1;2Rx", {'x'}},
        {"\x1B[1Rx", {'x'}},
        {"\x1B[12;5Rx", {'x'}},
        {"\x1B[24;80Rx", {'x'}},
        {"\x1BOR", {0, 61}},      // F3
        {"\x1B[R", {0, 61}},      // F3 as older xterms send it
        {"\x1BO5R", {0, 96}},     // Ctrl+F3 with the modifier after SS3
        {"\x1B[13;5~", {0, 96}},  // ... numbered as on the VT220
        {"\x1B[13^", {0, 96}},    // ... as rxvt sends it
        {"\x1B[1;5Q", {0, 95}},   // Ctrl+F2 keeps xterm's form
    });
}

// The terminal's own strings (terminfo's) are read besides the built-in ones and win
// where both have the same bytes; strings that are no escape sequence, too long, or for
// a capability the decoder does not read are left out.
TEST(KeyDecoder, TerminalsOwnKeys) {
    KeyTable keys;
    const std::pair<const char*, const char*> own[] = {
        {"kcuu1", "\x1B[x1~"}, {"kcud1", "\x1B[x2~"},  // found nowhere else
        {"kf5", "\x1B[Q"},                             // the built-in F2's bytes
        {"khome", "\x1BOw"},                           // ... the keypad's 7
        {"kend", "\x1B[x"},                            // what a longer string starts with
        {"kpp", "\x1B[y\x1B"},                         // ending in ESC
    };
    for (const auto& [cap, bytes] : own)
        EXPECT_TRUE(keys.add(cap, bytes)) << cap;
    const std::pair<const char*, const char*> left_out[] = {
        {"kcub1", "\x08"},                 // ^H stays Backspace
        {"kcuf1", "\x1B[1234567890123~"},  // longer than any key's
        {"kf13", "\x1B[x3~"},              // not read
        {"knp", ""},
    };
    for (const auto& [cap, bytes] : left_out)
        EXPECT_FALSE(keys.add(cap, bytes)) << cap;
    const Case cases[] = {
        {"\x1B[x1~", {0, 72}},
        {"\x1B[x2~", {0, 80}},
        {"\x1B[x2~\x1B[x1~", {0, 80, 0, 72}},
        {"\x1B\x1B[x1~", {27, 0, 72}},  // Escape, then the key
        {"\x1B[Q", {0, 63}},
        {"\x1BOw", {0, 71}},
        {"\x1B[x|", {0, 79}},  // nothing followed: the shorter string's key
        {"\x1B[y\x1B", {0, 73}},
        {"\x1B[y|", {}},
        {"\x1B[x3~", {0, 79, '3', '~'}},  // the longest string read, then the rest
        {"\x1B[x1|", {0, 79, '1'}},
        {"\x1B[y2", {'2'}},  // no string of the table: read as a CSI sequence
        {"\x1B[A\x1BOA\x1B[1;5A", {0, 72, 0, 72, 0, 141}},  // the built-in ones stay
        {"\x1B[P", {0, 59}},
        {"\x08", {8}},
        {"\x1B[3;5Q", {}},  // not F5 with Ctrl: modifiers go with the built-in forms only
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.input, keys), c.bios)
            << "input: " << testing::PrintToString(std::string(c.input));
}

// The same read from the terminfo database: an entry compiled for the test, whose keys
// exist nowhere else, in a database of its own.
TEST(KeyDecoder, KeysFromTerminfo) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vtx-keys-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir / "entry.src")
            << "vtx-keys|keys of its own,\n"
               "\tkcuu1=\\E[x1~, kcud1=\\E[x2~, kcuf1=\\E[x3~, kcub1=\\E[x4~,\n"
               "\tkhome=\\E[x5~, kend=\\E[x6~, kpp=\\E[x7~, knp=\\E[x8~,\n"
               "\tkich1=\\E[x9~, kdch1=\\E[y1~, kf1=\\E[y2~, kf12=\\E[y3~, kf5=\\E[Q,\n"
               "\tkbs=^H, use=xterm-256color,\n";
    }
    const std::string tic =
        "tic -x -o '" + dir.string() + "' '" + (dir / "entry.src").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(tic.c_str()), 0) << "tic could not compile the entry";
    setenv("TERMINFO", dir.c_str(), 1);
    const KeyTable keys = terminal::key_table("vtx-keys");
    unsetenv("TERMINFO");
    std::filesystem::remove_all(dir);
    const Case cases[] = {
        {"\x1B[x1~", {0, 72}}, {"\x1B[x2~", {0, 80}}, {"\x1B[x3~", {0, 77}}, {"\x1B[x4~", {0, 75}},
        {"\x1B[x5~", {0, 71}}, {"\x1B[x6~", {0, 79}}, {"\x1B[x7~", {0, 73}}, {"\x1B[x8~", {0, 81}},
        {"\x1B[x9~", {0, 82}}, {"\x1B[y1~", {0, 83}}, {"\x1B[y2~", {0, 59}}, {"\x1B[y3~", {0, 134}},
        {"\x1B[Q", {0, 63}},   {"\x1BOA", {0, 72}},   {"\x1B[A", {0, 72}},   {"\x08", {8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.input, keys), c.bios)
            << "input: " << testing::PrintToString(std::string(c.input));
    // A type the database lacks: the built-in ones alone; the linux console's F13.
    EXPECT_EQ(decode("\x1B[A\x1B[x1~", terminal::key_table("vtx-no-such-type")),
              (Bytes{0, 72, '1', '~'}));
    EXPECT_EQ(decode("\x1B[25~", terminal::key_table("linux")), (Bytes{0, 84}));
}

TEST(KeyDecoder, AltWithMainKeys) {
    expect_all({
        {"\x1Bq", {0, 16}},
        {"\x1Bp", {0, 25}},
        {"\x1B"
         "a",
         {0, 30}},
        {"\x1Bl", {0, 38}},
        {"\x1Bz", {0, 44}},
        {"\x1Bm", {0, 50}},
        {"\x1BQ", {0, 16}},  // Shift changes nothing
        {"\x1B"
         "1",
         {0, 120}},
        {"\x1B"
         "2",
         {0, 121}},
        {"\x1B"
         "9",
         {0, 128}},
        {"\x1B"
         "0",
         {0, 129}},
        {"\x1B-", {0, 130}},
        {"\x1B=", {0, 131}},
        {"\x1B!", {0, 120}},
        {"\x1B_", {0, 130}},
        {"\x1B"
         "+",
         {0, 131}},
        {"\x1B[|", {0, 26}},  // Alt+[ is ESC [ and a pause
        {"\x1BO|", {0, 24}},  // Alt+Shift+O likewise
        {"\x1B/", {0, 53}},
        {"\x1B;", {0, 39}},
        {"\x1B\x7F", {0, 14}},
        {"\x1B\x08", {0, 14}},  // Alt+Backspace where Backspace sends BS: not Alt+H
        {"\x1B\r", {0, 28}},
        {"\x1B ", {' '}},
    });
}

// The keys the start-up prompt and menus depend on.
TEST(KeyDecoder, PromptKeys) {
    expect_all({
        {"\x1B[17;2~", {0, 89}},  // Shift+F6
        {"\x1B"
         "2",
         {0, 121}},                // Alt+2
        {"\x1B[18;3~", {0, 110}},  // Alt+F7
    });
}

TEST(KeyDecoder, Utf8Input) {
    expect_all({
        {"\xC3\xA9", {0x82}},  // é
        {"\xC3\xA9x", {0x82, 'x'}},
        {"\xE2\x96\x91", {0xB0}},      // light shade
        {"\xC2\xA0", {0xFF}},          // no-break space
        {"\xE2\x82\xAC", {}},          // euro sign: no glyph, dropped
        {"\xE2\x86\x90", {}},          // left arrow glyph would read as Escape: dropped
        {"\xF0\x9F\x98\x80z", {'z'}},  // emoji dropped, next key kept
        {"\xC3"
         "a",
         {'a'}},  // cut short: the byte after it still counts
        {"\xC3|a", {'a'}},
        {"\xFF\xC0\x80"
         "b",
         {'b'}},                   // invalid and overlong bytes dropped
        {"\x1B\xC3\xA9", {0x82}},  // Alt on a non-ASCII key keeps the key
    });
}

// Every case is fed a byte at a time, so a sequence split across reads is covered above;
// a pause inside a sequence ends it, and what follows is typed text.
TEST(KeyDecoder, PauseInsideSequence) {
    expect_all({
        {"\x1B[1;|5D", {'5', 'D'}},
        {"\x1B[|A", {0, 26, 'A'}},
        {"\x1B|[A", {27, '[', 'A'}},
        {"\x1B[[|A", {'A'}},
    });
}

TEST(KeyDecoder, UnknownSequencesAreSwallowed) {
    expect_all({
        {"\x1B[200~abc\x1B[201~", {'a', 'b', 'c'}},  // bracketed paste markers
        {"\x1B[?1;2cx", {'x'}},                      // device attributes reply
        {"\x1B[12;40Rx", {'x'}},                     // cursor position report
        {"\x1B[1;5:3Ax", {'x'}},                     // sub-parameters
        {"\x1B[99~x", {'x'}},
        {"\x1B[Ix\x1B[O", {'x'}},  // focus in and out
        {"\x1B[1 qx", {'x'}},      // intermediate byte
        {"\x1BO5~x", {'x'}},
        {"\x1B[[Zx", {'x'}},
        {"\x1B[1;2;3;4;5;6;7;8;9Ax", {0, 72, 'x'}},
        {"\x1B[99999999999999999999Ax", {'x'}},
        {"\x1B[1;99999999999999999999Ax", {'x'}},
    });
}

TEST(KeyDecoder, ControlByteCutsSequence) {
    expect_all({
        {"\x1B[1;5\r", {13}},       // Enter typed after a broken sequence is not lost
        {"\x1B[1\x1B[A", {0, 72}},  // ESC restarts
        {"\x1B[1\x18x", {'x'}},     // CAN cancels
        {"\x1B[\xC3\xA9", {0x82}},
        {"\x1BO\x03", {3}},
        {"\x1B[[\r", {13}},
        {"\x1B[1;\x7F"
         "5A",
         {0, 141}},  // DEL inside a sequence is ignored
        {"\x1B[[\x7F"
         "A",
         {0, 59}},
    });
}

}  // namespace
