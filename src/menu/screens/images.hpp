#pragma once
// The three built-in screen images: 50 rows of 80 cells, character then attribute,
// as video memory holds them. Generated at build time from the art in issue/art.
#include <cstdint>

extern const std::uint8_t kReaderImage[8000];
extern const std::uint8_t kCloserImage[8000];
extern const std::uint8_t kMainMenuImage[8000];
