#pragma once
// The one table of key sequences: the bytes a terminal sends for each key, built in for
// xterm, VT220, rxvt and the linux console and laid under the terminal's own strings
// from terminfo, and the code the PC's keyboard BIOS gave for each key. The decoder
// (keydecoder.hpp) reads bytes against it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// How F13-F20 (ESC[25~ to ESC[34~) read: rxvt and VT220 send them for Shift+F3 to
// Shift+F10, the linux console for Shift+F1 to Shift+F8.
enum class FKeys { Vt220, Linux };

// Modifier bits.
enum Mod : std::uint8_t { kShift = 1, kAlt = 2, kCtrl = 4 };

// What a key sequence stands for: a key with the modifiers its sequence spells by
// itself (rxvt's Shift+Up is ESC [ a), or a character (the keypad's in application
// mode, whose modifiers count for nothing).
struct Key {
    // Tab with Shift is back-tab; Char is the character `ch`.
    enum Name : std::uint8_t {
        Up,
        Down,
        Right,
        Left,
        Home,
        End,
        PgUp,
        PgDn,
        Insert,
        Delete,
        Begin,
        F1,
        F2,
        F3,
        F4,
        F5,
        F6,
        F7,
        F8,
        F9,
        F10,
        F11,
        F12,
        Tab,
        Char
    };
    Name name;
    std::uint8_t mods = 0;
    std::uint8_t ch = 0;
    bool operator==(const Key&) const = default;
};

// A terminfo capability the decoder reads and the key it names.
struct TerminfoKey {
    const char* name;
    Key key;
};

class KeyTable {
public:
    // The longest sequence the table holds; a terminal's longer strings are not taken.
    static constexpr std::size_t kMaxLength = 15;

    // The built-in sequences.
    explicit KeyTable(FKeys fkeys = FKeys::Vt220);

    // The capabilities add() takes: the cursor keys, Home, End, PgUp, PgDn, Insert,
    // Delete, the keypad's centre, back-tab and F1-F12.
    static std::span<const TerminfoKey> terminfo_keys();

    // Lays the terminal's own string for terminfo capability `capability` over the
    // table: the same bytes built in for another key now read as this one. False, and
    // nothing added, for a capability not read, or a string that does not start with
    // ESC (a control byte such as ^H stays Backspace) or is longer than kMaxLength.
    bool add(std::string_view capability, std::string_view bytes);

    // What the table holds for `bytes`: the key they are, if any, and whether a longer
    // sequence starts with them.
    struct Match {
        const Key* exact = nullptr;
        bool longer = false;
    };
    Match match(std::string_view bytes) const;
    const Key* find(std::string_view bytes) const { return match(bytes).exact; }

private:
    struct Entry {
        std::string bytes;
        Key key;
    };
    void put(std::string_view bytes, Key key);

    std::vector<Entry> entries_;  // sorted by bytes, each bytes once
};

// The code getch gave for `key` with `mods` held as well as those of the key itself: a
// plain key's byte (0-255), an extended key's scan code plus 256, or -1 where the PC
// had no code (Alt with the keypad's centre).
int bios_code(const Key& key, int mods);

// The scan code of Alt with a key of the main block typing `ch` (a letter of either
// case, a digit or a punctuation key, shifted or not), or 0 for none.
int alt_scan(std::uint8_t ch);

}  // namespace vt
