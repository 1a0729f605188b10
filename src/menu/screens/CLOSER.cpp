// The exit image and its display operation.
#include "menu/screens/CLOSER.hpp"

#include <cstring>

#include "machine/conio.hpp"
#include "machine/video.hpp"
#include "menu/screens/images.hpp"

namespace {
const std::uint8_t (&PicBuf)[8000] = kCloserImage;
}

// Only the displayed rows are written; video memory below them is left alone.
void Closer() {
    textmode(C80);
    clrscr();
    std::memcpy(machine::video_memory(), PicBuf, machine::kDisplayBytes);
}
