/*
 * Collects the code points a console font can draw, from the Unicode table that follows its glyph
 * bitmaps. The whole file is loaded first, through gzip when its name ends in .gz, and the leading
 * magic bytes then choose between the PSF 1 and PSF 2 layouts. Both branches skip the bitmaps,
 * walk the table to its end and add to one list, which is sorted and freed of repeats last. A path
 * from font_file can be passed straight on to unicode_map.
 */
#include "console_font_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "machine/cp437.hpp"

namespace console_fonts {

namespace {

std::optional<std::string> file_bytes(const std::filesystem::path& file) {
    if (file.extension() != ".gz") {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::string command = "gzip -dc '" + file.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    // gzip's failure shows only in its exit status, so output already read is dropped here.
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

// Little-endian: bytes 72 B5 4A 86 give 0x864AB572. The caller makes sure four bytes exist at
// `at`.
std::uint32_t le32(const std::string& d, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(d[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

std::optional<std::vector<char32_t>> unicode_map(const std::filesystem::path& file) {
    const auto bytes = file_bytes(file);
    if (!bytes) return std::nullopt;
    const std::string& d = *bytes;
    std::vector<char32_t> map;
    if (d.size() >= 4 && d[0] == '\x36' && d[1] == '\x04') {
        // PSF 1: 256 or 512 glyphs, then per glyph 16-bit code points up to 0xFFFF,
        // 0xFFFE starting a sequence (which draws no single code point).
        const auto mode = static_cast<std::uint8_t>(d[2]);
        const std::size_t glyphs = mode & 1 ? 512 : 256, height = static_cast<std::uint8_t>(d[3]);
        if ((mode & 2) == 0) return std::nullopt;
        // Rows are one byte wide, so 256 glyphs of height 16 put the table at 4 + 4096 = 4100.
        std::size_t at = 4 + glyphs * height;
        for (std::size_t g = 0; g < glyphs && at + 2 <= d.size(); ++g) {
            bool in_sequence = false;
            while (at + 2 <= d.size()) {
                const unsigned u = static_cast<std::uint8_t>(d[at]) |
                                   static_cast<unsigned>(static_cast<std::uint8_t>(d[at + 1])) << 8;
                at += 2;
                if (u == 0xFFFF) break;
                // Holds until the glyph's 0xFFFF: 0041 FFFE 0041 0301 FFFF adds only 0041.
                if (u == 0xFFFE) in_sequence = true;
                if (!in_sequence) map.push_back(u);
            }
        }
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
        // PSF 2: UTF-8 code points per glyph, 0xFF ending it, 0xFE starting sequences.
        if ((le32(d, 12) & 1) == 0) return std::nullopt;
        // Header size plus glyph count times bytes per glyph, widened before multiplying.
        std::size_t at = le32(d, 8) + std::size_t{le32(d, 16)} * le32(d, 20);
        bool in_sequence = false;
        machine::Utf8Decoder dec;
        for (; at < d.size(); ++at) {
            const auto b = static_cast<std::uint8_t>(d[at]);
            // Neither byte occurs in UTF-8, so they can be tested before decoding.
            if (b == 0xFF || b == 0xFE) {
                in_sequence = b == 0xFE;
                dec.reset();
                continue;
            }
            if (dec.feed(b) == machine::Utf8Decoder::Result::Done && !in_sequence)
                map.push_back(dec.code_point());
        }
    } else {
        return std::nullopt;
    }
    // unique drops only neighbouring repeats, hence the sort first.
    std::sort(map.begin(), map.end());
    map.erase(std::unique(map.begin(), map.end()), map.end());
    return map;
}

std::filesystem::path font_file(const std::string& name) {
    for (const char* ext : {".psf.gz", ".psf"}) {
        const auto p = kFontDir / (name + ext);
        if (std::filesystem::exists(p)) return p;
    }
    return {};
}

}  // namespace console_fonts
