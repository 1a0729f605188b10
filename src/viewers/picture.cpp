// The picture action: runs the viewer program on the picture of the menu position and
// brings the main menu back afterwards.
#include "viewers/picture.hpp"

#include "common/text.hpp"
#include "machine/conio.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "viewers/spawn.hpp"

int pic = 1;

namespace {

struct Picture {
    const char* mode;
    const char* file;
};

constexpr Picture kPictures[8] = {
    {"640x480x256", "VTX5.DAT"},  {"640x480x256", "VTX6.DAT"},  {"640x480x256", "VTX7.DAT"},
    {"320x200x256", "VTX8.DAT"},  {"320x200x256", "VTX9.DAT"},  {"320x200x256", "VTX10.DAT"},
    {"320x200x256", "VTX11.DAT"}, {"640x480x256", "VTX12.DAT"},
};

constexpr const char* kViewer = "VTX0.DAT";

// The menu that holds the pictures; the built-in tables have no such menu.
constexpr int kPictureMenu = 6;

void ShowStartError() {
    gotoxy(1, 1);
    ShowError("VTX0.DAT does not exist, or not enough memory!\r\n"
              "Free Memory: %lu bytes free\r\n"
              "Free Near Memory: %lu bytes free\r\n"
              "press any key to continue\r\n",
              free_memory(), free_memory());
    getch();
}

}  // namespace

void ShowAPic() {
    for (int k = 1; k <= 8; ++k)
        if (currentmenu == kPictureMenu && currentselect == k) pic = k;
    ShowVGA();
    NormalText();
    DrawMainMenu();
}

void ShowVGA() {
    if (pic >= 1 && pic <= 8) {
        const Picture& p = kPictures[pic - 1];
        const char* const argv[] = {kViewer, "-SUPPRESS", "-Q", "-M", p.mode, p.file, nullptr};
        if (spawn_wait(kViewer, argv) == -1) ShowStartError();
    }
    _setcursortype(_NOCURSOR);
}
