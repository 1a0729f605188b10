// Synthesizes an instrument's sample from the parameters in its source line.
#pragma once

#include "modfile.hpp"
#include "song.hpp"

namespace composer {

// Throws SourceError on the instrument's line for unknown waves or parameters.
Sample synthesize(const Instrument& inst, int slot);

// Frequency a note sounds at when a sample is in tune: C-2 is middle C (261.63 Hz).
double note_frequency(int note);

}  // namespace composer
