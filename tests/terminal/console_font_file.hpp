#pragma once
// Reads the Unicode map of a PC Screen Font file (PSF 1 or 2, gzip-compressed or not),
// the format of the Linux console fonts in /usr/share/consolefonts: what a console with
// that font loaded reports through its Unicode map.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace console_fonts {

inline const std::filesystem::path kFontDir = "/usr/share/consolefonts";

// Debian's usual console fonts: the default (Lat15-Fixed16) and its neighbours.
inline const std::vector<std::string> kDebianFonts = {
    "Lat15-Fixed16", "Lat15-VGA16", "Lat15-Terminus16", "Uni1-VGA16",
    "Uni2-Fixed16",  "Uni2-VGA16",  "Uni3-Fixed16",     "Lat2-Fixed16",
};

// The code points the font maps, sorted, no repeats; nothing when the file cannot be
// read or has no Unicode map.
std::optional<std::vector<char32_t>> unicode_map(const std::filesystem::path& file);

// `name`'s file in kFontDir (NAME.psf.gz or NAME.psf), or "" when there is none.
std::filesystem::path font_file(const std::string& name);

}  // namespace console_fonts
