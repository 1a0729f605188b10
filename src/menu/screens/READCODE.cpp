// The reader image and its display operation.
#include "menu/screens/READCODE.hpp"

#include <cstring>

#include "machine/conio.hpp"
#include "machine/video.hpp"
#include "menu/screens/images.hpp"

namespace {
const std::uint8_t (&PicBuf)[8000] = kReaderImage;
}

// All 50 rows go in: the lower 25 land in memory that is not displayed.
void ShowReader() {
    textmode(C80);
    clrscr();
    std::memcpy(machine::video_memory(), PicBuf, sizeof PicBuf);
}
