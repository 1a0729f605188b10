/*
 * Chains parsing, synthesis and module writing; a slot with no wave keeps a default Sample, whose
 * data is empty.
 */
#include "compose.hpp"

namespace composer {

std::vector<std::uint8_t> compose(std::string_view source) {
    Song song = parse_source(source);
    std::array<Sample, kSlots> samples{};
    for (int s = 0; s < kSlots; ++s)
        if (song.slots[s] && !song.slots[s]->wave.empty())
            samples[s] = synthesize(*song.slots[s], s + 1);
    return write_module(song, samples);
}

}  // namespace composer
