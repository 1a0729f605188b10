// The song as the composer holds it between the text source and the module file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace composer {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kSlots = 31;        // sample slots of a 31-sample module
constexpr int kMaxPatterns = 64;  // what an "M.K." module may hold
constexpr int kMaxOrders = 128;
constexpr int kNotes = 36;  // C-1 to B-3

// A fault in the source, with the line it was found on (1-based).
struct SourceError : std::runtime_error {
    int line;
    SourceError(int line, const std::string& what) : std::runtime_error(what), line(line) {}
};

// One channel of one row, an event as libxmp names it: note index 0..35 (C-1..B-3) or
// -1, sample 0..31, effect.
struct Event {
    int note = -1;
    int sample = 0;
    int effect = 0;  // command 0x0..0xF
    int param = 0;   // 0x00..0xFF
    bool operator==(const Event&) const = default;
};

using Row = std::array<Event, kChannels>;

struct Pattern {
    std::array<Row, kRows> rows{};
    int line = 0;                        // where "pattern" stood, for messages
    std::array<int, kRows> row_lines{};  // where each row stood
};

// A sample slot: either a synthesized instrument or only a name (trackers' message lines).
struct Instrument {
    std::string name;
    std::string wave;  // empty for a name-only slot
    std::map<std::string, std::string> params;
    int line = 0;
};

struct Song {
    std::string title;
    std::array<std::optional<Instrument>, kSlots> slots;
    std::map<int, Pattern> patterns;
    std::vector<int> order;
};

}  // namespace composer
