// Source text in, module bytes out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "modfile.hpp"
#include "song.hpp"
#include "source.hpp"
#include "synth.hpp"

namespace composer {

// Parses, synthesizes every instrument and writes the module; throws SourceError.
std::vector<std::uint8_t> compose(std::string_view source);

}  // namespace composer
