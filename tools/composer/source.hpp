// Reads the composer's text source: title, instruments, patterns as a tracker shows
// them, and the order list.
#pragma once

#include <string_view>

#include "song.hpp"

namespace composer {

// Parses a whole source; throws SourceError naming the offending line.
Song parse_source(std::string_view text);

// "C-1" -> 0 ... "B-3" -> 35; -1 for anything else.
int parse_note(std::string_view name);

}  // namespace composer
