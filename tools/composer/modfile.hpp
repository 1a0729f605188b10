// Writes a song with its synthesized samples as a 31-sample ProTracker module ("M.K.").
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "song.hpp"

namespace composer {

// Amiga periods of C-1 to B-3 at finetune 0.
constexpr std::array<std::uint16_t, kNotes> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Paula's clock (PAL) over the period gives the sample rate a note plays at.
constexpr double kPaulaClock = 3546894.6;
inline double playback_rate(int note) { return kPaulaClock / kPeriods[note]; }

constexpr std::size_t kHeaderSize = 1084;
constexpr std::size_t kPatternSize = kRows * kChannels * 4;
constexpr std::size_t kMaxSampleBytes = 65535 * 2;

struct Sample {
    std::vector<std::int8_t> data;  // even length
    std::size_t loop_start = 0;     // bytes, even
    std::size_t loop_length = 0;    // bytes, even; 0 plays once
    int volume = 64;                // 0..64
    int finetune = 0;               // -8..7
};

// Samples are indexed by slot - 1; name-only slots have empty data.
std::vector<std::uint8_t> write_module(const Song& song, const std::array<Sample, kSlots>& samples);

}  // namespace composer
