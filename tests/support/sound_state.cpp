/*
 * Puts the sound module's globals back to zero, empty or null; the pointers are cleared without
 * freeing what they point to.
 */
#include <algorithm>
#include <iterator>

#include "sound/MODCODE.hpp"
#include "support/program_state.hpp"

namespace testing_host {

void reset_sound_state() {
    emsON = 0;
    emsOK = 0;
    scard = {};
    sdi = nullptr;
    rate = 0;
    bufsize = 0;
    temp = nullptr;
    tempSeg = 0;
    vdsOK = 0;
    dds = {};
    mcpstrc = {};
    module = nullptr;
    std::fill(std::begin(volTable), std::end(volTable), 0);
    std::fill(std::begin(sample), std::end(sample), SAMPLEINFO{});
}

}  // namespace testing_host
