#pragma once
// Where each article's record starts in the article file, by article number minus 1.
// The reader seeks with it and the packer places the records with it, so the two can
// never disagree. Entries 11 and 12 belong to no menu entry.
#include <cstdint>

inline constexpr std::int32_t TextOff[12] = {
    10076, 8751, 0, 656, 1797, 2496, 3303, 5312, 6855, 7944, 0, 0,
};
