/*
 * Converts text between code page 437 bytes and Unicode, in both directions. A forward table gives
 * each byte's code point; the reverse table is built from it and sorted, so it has to be defined
 * after the forward one. UTF-8 input runs through the incremental decoder, and each finished code
 * point is looked up by binary search. Output takes each byte through the forward table and the
 * UTF-8 encoder.
 */
#include "machine/cp437.hpp"

#include <algorithm>
#include <utility>

namespace machine {

const std::array<char32_t, 256> kCp437 = [] {
    constexpr char32_t low[32] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
    };
    constexpr char32_t high[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
        0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
        0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
        0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
        0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
    };
    std::array<char32_t, 256> t{};
    for (int i = 0; i < 32; ++i)
        t[i] = low[i];
    for (int i = 32; i < 127; ++i)
        t[i] = static_cast<char32_t>(i);
    // ASCII has a control code at 127 but the PC drew a glyph there, so the loop above stops at
    // 126.
    t[127] = 0x2302;
    for (int i = 0; i < 128; ++i)
        t[128 + i] = high[i];
    return t;
}();

namespace {

using Entry = std::pair<char32_t, std::uint8_t>;

// Every non-ASCII glyph and look-alike with its byte, sorted by code point.
const auto kReverse = [] {
    constexpr Entry aliases[] = {
        {0x03B2, 0xE1},  // Greek beta, drawn as the sharp s
        {0x03BC, 0xE6},  // Greek mu
        {0x2126, 0xEA},  // ohm sign
        {0x2205, 0xED},  // empty set
        {0x03D5, 0xED},  // phi symbol
        {0x2208, 0xEE},  // element of
        {0x2211, 0xE4},  // n-ary summation
    };
    // Bytes 1-31 and 127-255 make 31 + 129 = 160 entries; with the aliases they fill the array
    // exactly.
    std::array<Entry, 160 + std::size(aliases)> r{};
    std::size_t n = 0;
    // Byte 0 is left out: its glyph is the blank U+0020, which as ASCII is never looked up here.
    for (int b = 1; b < 32; ++b)
        r[n++] = {kCp437[b], static_cast<std::uint8_t>(b)};
    for (int b = 127; b < 256; ++b)
        r[n++] = {kCp437[b], static_cast<std::uint8_t>(b)};
    for (const Entry& e : aliases)
        r[n++] = e;
    // Pairs compare by code point first, the order the binary search relies on.
    std::sort(r.begin(), r.begin() + n);
    return std::pair{r, n};
}();

}  // namespace

int unicode_to_cp437(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    const auto& [table, n] = kReverse;
    const auto end = table.begin() + n;
    // Byte 0 as second key sorts before every real entry of the same code point, so the search
    // lands on the first match. U+03BC stops at {0x03BC, 0xE6} and gives 0xE6, as U+00B5 does.
    const auto it = std::lower_bound(table.begin(), end, Entry{cp, 0});
    return it != end && it->first == cp ? it->second : -1;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+2588 becomes E2 96 88: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        append_utf8(out, kCp437[static_cast<std::uint8_t>(c)]);
    return out;
}

std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::size_t* error_at) {
    std::string out;
    out.reserve(utf8.size());
    Utf8Decoder dec;
    std::size_t start = 0;
    const auto fail = [&] {
        if (error_at) *error_at = start;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Moves only between characters, so an error inside a sequence reports its lead byte. For
        // 41 E2 96 with the end missing, the offset is 1.
        if (!dec.pending()) start = i;
        const auto r = dec.feed(static_cast<std::uint8_t>(utf8[i]));
        if (r == Utf8Decoder::Result::NeedMore) continue;
        // An interrupted sequence ends the whole conversion, so the byte that cut it short need
        // not be fed again.
        if (r != Utf8Decoder::Result::Done) return fail();
        const int b = unicode_to_cp437(dec.code_point());
        if (b < 0) return fail();
        out += static_cast<char>(b);
    }
    // The text ended in the middle of a sequence.
    if (dec.pending()) return fail();
    return out;
}

Utf8Decoder::Result Utf8Decoder::feed(std::uint8_t b) {
    if (need_ > 0) {
        if ((b & 0xC0) != 0x80) {
            // Clearing the count lets the caller feed the same byte again as the start of a
            // character.
            need_ = 0;
            return Result::Interrupted;
        }
        cp_ = (cp_ << 6) | (b & 0x3F);
        // The range checks wait for the last byte. The count is 0 by then, so a refused sequence
        // leaves the decoder ready for the next character.
        if (--need_ > 0) return Result::NeedMore;
        // Overlong forms, surrogates and values past Unicode are not characters.
        if (cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF))
            return Result::Invalid;
        return Result::Done;
    }
    if (b < 0x80) {
        cp_ = b;
        return Result::Done;
    }
    // C0 and C1 can only start overlong forms, F5 to F7 only values past Unicode: they
    // are read with their continuation bytes and refused as one bad character.
    if (b >= 0xC0 && b <= 0xDF) {
        // C1 BF would give 0x7F, below the minimum of 0x80, and is refused as overlong.
        cp_ = b & 0x1F, need_ = 1, min_ = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        cp_ = b & 0x0F, need_ = 2, min_ = 0x800;
    } else if (b >= 0xF0 && b <= 0xF7) {
        cp_ = b & 0x07, need_ = 3, min_ = 0x10000;
    } else {
        // A continuation byte with no lead, or F8 to FF; nothing becomes pending.
        return Result::Invalid;
    }
    return Result::NeedMore;
}

}  // namespace machine
