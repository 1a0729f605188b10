#pragma once
// Code page 437, the PC's character set: the glyph each byte shows on the text screen
// as a Unicode code point, and the way back for text written in UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

// The glyph of every byte. Control codes show as the graphic glyphs the adapter drew
// for them; 0x00 is blank and 0xFF a no-break space.
extern const std::array<char32_t, 256> kCp437;

inline char32_t cp437_to_unicode(std::uint8_t b) { return kCp437[b]; }

// The byte showing code point `cp`, or -1 when code page 437 has none. ASCII maps to
// itself (control codes included); the graphic glyphs of the control codes map to their
// byte as well, and a few look-alikes (Greek beta, micro sign, ohm sign) to the glyph
// the PC used for them.
int unicode_to_cp437(char32_t cp);

// Appends `cp` as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// The bytes as their glyphs in UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

// Decodes UTF-8 text into code page 437 bytes. Returns nothing when the text is not
// valid UTF-8 or holds a character without a glyph; `error_at` then receives the byte
// offset of the offending character.
std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::size_t* error_at = nullptr);

// Incremental UTF-8 decoding, one byte at a time.
class Utf8Decoder {
public:
    enum class Result { NeedMore, Done, Invalid, Interrupted };

    // Feeds one byte. Done: code_point() holds the character. Invalid: the byte, or the
    // sequence it ends, is not UTF-8. Interrupted: the sequence before `b` was cut short
    // and is dropped; `b` itself is not consumed yet, feed it again.
    Result feed(std::uint8_t b);
    char32_t code_point() const { return cp_; }
    bool pending() const { return need_ > 0; }
    void reset() { need_ = 0; }

private:
    char32_t cp_ = 0;
    char32_t min_ = 0;  // smallest code point the sequence's length may encode
    int need_ = 0;      // continuation bytes still expected
};

}  // namespace machine
