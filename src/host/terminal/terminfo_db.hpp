#pragma once
// The terminfo database read directly: an entry found where ncurses looks for it and
// read in the compiled format tic writes (term(5)), its standard capabilities and the
// extended ones (Ss, Tc, RGB, ...) by name. No curses library is loaded for it, so the
// reader starts without one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

class Entry {
public:
    // The entry in `bytes` (a compiled terminfo file), or nothing when they are not one.
    static std::optional<Entry> parse(std::string_view bytes);

    // A capability by its short name, standard or extended: a flag is false, a number
    // -1 and a string absent where the entry lacks or cancels it.
    bool flag(std::string_view name) const;
    int number(std::string_view name) const;
    std::optional<std::string_view> string(std::string_view name) const;

    const std::string& names() const { return names_; }  // "xterm-256color|xterm with ..."

private:
    // Where a string starts in `bytes_` (it ends with a NUL there); -1: none.
    std::string_view view(int at) const;

    struct Extended {
        int name_at;  // where its name starts in bytes_
        enum class Kind : std::uint8_t { Flag, Number, String } kind;
        int number;  // a flag's 1 or 0, a number's value, where a string's value starts (-1)
    };
    const Extended* extended(std::string_view name) const;

    std::string bytes_;  // the compiled entry, which the strings are read from
    std::string names_;
    std::vector<bool> flags_;
    std::vector<int> numbers_;  // -1: absent or cancelled
    std::vector<int> strings_;  // where each standard string starts in bytes_; -1: none
    std::vector<Extended> extended_;
};

// The entry for terminal type `term`, looked for where ncurses looks: $TERMINFO,
// ~/.terminfo, each folder of $TERMINFO_DIRS (an empty one: the system's), then
// /etc/terminfo, /lib/terminfo and /usr/share/terminfo; in each under the name's first
// letter, or its code in hex. A name that could lead anywhere else ("..", a '/') is not
// looked for.
struct Lookup {
    std::optional<Entry> entry;
    bool database = false;  // some folder of the database is there
    bool damaged = false;   // a file of that name is there but is no compiled entry
};
Lookup look_up_entry(std::string_view term);

}  // namespace terminal
