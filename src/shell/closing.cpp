// The exit screen: the end of the music, the exit image, its marks and prompt.
#include "shell/closing.hpp"

#include "common/prompt.hpp"
#include "machine/conio.hpp"
#include "menu/screens/CLOSER.hpp"
#include "shell/vtx.hpp"
#include "sound/MODCODE.hpp"

void Closing() {
    if (SB == 1) EndSong();
    clrscr();
    Closer();
    ClosingPrompt(24);
}
