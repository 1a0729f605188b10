#pragma once
// How the code page 437 glyphs are spelt for the terminal: in UTF-8, or in the codeset
// of the user's locale (ISO-8859-x, KOI8-R, ...) where it has them, with plain ASCII
// stand-ins for the rest.
#include <array>
#include <string>

#include "machine/cp437.hpp"

namespace terminal {

// The bytes that show each code page 437 byte's glyph.
using Glyphs = std::array<std::string, 256>;
// The character to show for each code page 437 byte: its own glyph (machine::kCp437), or
// a stand-in where the terminal's font lacks it.
using CodePoints = std::array<char32_t, 256>;

// Every glyph in UTF-8.
Glyphs utf8_glyphs(const CodePoints& chars = machine::kCp437);
// Every glyph in `codeset` (a name iconv knows) where it has the character, the ASCII
// stand-in where it does not. No glyph holds a control byte (a C1 byte 0x80-0x9F would
// act as a control on such terminals). A codeset iconv cannot convert to gives the
// stand-ins throughout. In the codeset of a multibyte locale in use (EUC-JP, Big5, ...),
// a glyph the locale does not measure one column wide gets its stand-in as well.
Glyphs glyphs_for_codeset(const char* codeset, const CodePoints& chars = machine::kCp437);

// Sets the locale from the environment and answers the glyphs for its codeset. The C
// and POSIX locales keep UTF-8 (terminals nowadays take it even where the locale was
// left at "C"; LC_CTYPE becomes C.UTF-8 so the libraries agree); any other codeset that
// is not UTF-8 gets glyphs_for_codeset. `codeset` receives the one chosen.
Glyphs glyphs_for_locale(std::string& codeset, const CodePoints& chars = machine::kCp437);

}  // namespace terminal
