// Placeholder until the art lands: three empty images.
#include <cstdint>
extern const std::uint8_t kReaderImage[8000];
extern const std::uint8_t kCloserImage[8000];
extern const std::uint8_t kMainMenuImage[8000];
const std::uint8_t kReaderImage[8000] = {};
const std::uint8_t kCloserImage[8000] = {};
const std::uint8_t kMainMenuImage[8000] = {};
