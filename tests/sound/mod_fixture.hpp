#pragma once
// Small ProTracker modules made by the tests: one looping square-wave instrument, one
// pattern (about 7.7 s at the default speed), notes on every channel.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace mod_fixture {

struct Options {
    const char* signature = "M.K.";
    int channels = 4;            // channels the pattern data is written for
    bool notes = true;           // false: the pattern is empty (plays silence)
    int sampleWords = 32;        // length of the instrument, in words
    int claimedSampleWords = 0;  // what the header claims, when not sampleWords
};

inline std::vector<std::uint8_t> build(const Options& o = {}) {
    std::vector<std::uint8_t> m(1084, 0);
    std::memcpy(m.data(), "vtx test tune", 13);
    const int claimed = o.claimedSampleWords ? o.claimedSampleWords : o.sampleWords;
    std::uint8_t* s = m.data() + 20;  // sample 1
    std::memcpy(s, "square", 6);
    s[22] = static_cast<std::uint8_t>(claimed >> 8);
    s[23] = static_cast<std::uint8_t>(claimed);
    s[25] = 64;            // volume
    s[26] = 0, s[27] = 0;  // loop from the start
    s[28] = static_cast<std::uint8_t>(o.sampleWords >> 8);
    s[29] = static_cast<std::uint8_t>(o.sampleWords);
    for (int i = 1; i < 31; ++i)
        m[20 + i * 30 + 29] = 1;  // empty samples: no loop
    m[950] = 1;                   // song length
    m[951] = 127;
    m[952] = 0;  // order 0: pattern 0
    std::memcpy(m.data() + 1080, o.signature, 4);
    const int periods[] = {428, 339, 285, 214};  // C-2, E-2, G-2, C-3
    for (int row = 0; row < 64; ++row)
        for (int ch = 0; ch < o.channels; ++ch) {
            std::uint8_t cell[4] = {0, 0, 0, 0};
            if (o.notes && row % 8 == 0) {
                const int p = periods[(ch + row / 8) % 4];
                cell[0] = static_cast<std::uint8_t>(p >> 8);
                cell[1] = static_cast<std::uint8_t>(p);
                cell[2] = 0x10;  // sample 1
            }
            m.insert(m.end(), cell, cell + 4);
        }
    for (int i = 0; i < o.sampleWords * 2; ++i)
        m.push_back(
            static_cast<std::uint8_t>(i < o.sampleWords ? 0x60 : 0xA0));  // signed square wave
    return m;
}

inline void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mod_fixture
