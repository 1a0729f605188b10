// Entry of the reader: the start-up prompt, the main menu's key loop and the shutdown.
#include "shell/vtx.hpp"

#include "shell/closing.hpp"

#include <string>

#include "common/datafile.hpp"
#include "common/text.hpp"
#include "machine/conio.hpp"
#include "machine/diag.hpp"
#include "machine/dosout.hpp"
#include "machine/keycodes.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "posix/posix.hpp"
#include "sound/MODCODE.hpp"
#include "viewers/article.hpp"
#include "viewers/reader.hpp"

int SB = 0;
int done = 0;

namespace {

// Printed in the closing line and shown on the exit screen.
constexpr const char* kContactEmail = "vtx@vantorix.example";

using machine::kDown, machine::kEnter, machine::kEscape, machine::kLeft, machine::kRight,
    machine::kSpace, machine::kUp;

// What the key loop reads when no key is waiting: a code no key gives.
constexpr int kNoKey = 42;

// Opens the article file for reading as bytes. Anything but a regular file of that name
// (a directory, a FIFO, a device) counts as a file that cannot be read. The error shown
// for it is cleared with the screen at once, so the reason goes to the log as well.
std::FILE* OpenArticleFile(const char* name) {
    std::string why;
    std::FILE* f = posix::open_data_file(name, &why);
    if (!f) machine::diag::failure("%s: cannot read the articles: %s", name, why.c_str());
    return f;
}

void ChangeMenu(int step) {
    currentmenu += step;
    if (currentmenu < 1) currentmenu = 3;
    if (currentmenu > 3) currentmenu = 1;
    currentselect = 1;
    EraseMenu();
    DrawToolBar();
    DrawMenu();
}

void MoveSelect(int step) {
    currentselect += step;
    if (currentselect < 1) currentselect = NumSelect[currentmenu - 1];
    if (currentselect > NumSelect[currentmenu - 1]) currentselect = 1;
    DrawMenuSelects();
}

void ExtendedKey(int scan) {
    switch (scan) {
    case kLeft: ChangeMenu(-1); break;
    case kRight: ChangeMenu(+1); break;
    case kUp: MoveSelect(-1); break;
    case kDown: MoveSelect(+1); break;
    default: break;
    }
}

}  // namespace

int SoundPrompt() {
    clrscr();
    textcolor(15);
    textbackground(0);
    machine::dos::printf("\n\xFA vantorix \xFA issue ten \xFA tessaloom");
    machine::dos::printf("\n\n\xFA bust out wit' duh soundcard?\n");
    machine::dos::printf("\n\tY \xFA Yeah, i'm all 'dat  ");
    machine::dos::printf("\n\tN \xFA Nope. suck'n shit! ");
    machine::dos::printf("\n\nChoice: ");

    int ch;
    do {
        ch = getch();
    } while (ch != 'y' && ch != 'Y' && ch != 'n' && ch != 'N');

    if (ch == 'n' || ch == 'N') {
        machine::dos::printf("N");
        SB = 0;
        machine::dos::printf("\n\nSilence is golden!");
        machine::dos::printf("\nQUIETLY starting vtx...\n");
        delay(2000);
    } else {
        machine::dos::printf("Y");
        SB = 1;
        machine::dos::printf("\n\nkick'n it...");
        machine::dos::printf("\nbustin' open vtx...\n");
        delay(2500);
        InitSong();
    }
    clrscr();
    return 0;
}

void InitVars() {
    for (auto& row : Action)
        for (auto& slot : row)
            slot = nullptr;
    ClearBuffer();
    for (auto& row : Action)
        for (auto& slot : row)
            slot = ShowArticle;
}

void QuitMenu() { done = 1; }

void MainLoop() {
    do {
        const int ch = kbhit() ? getch() : kNoKey;
        switch (ch) {
        case kEscape: done = 1; break;
        case kEnter:
        case kSpace:
            if (ActionHandler handler = Action[currentmenu - 1][currentselect - 1]) handler();
            break;
        case 0: ExtendedKey(getch()); break;
        default: break;
        }
    } while (!done);
}

int vtx_main() {
    SoundPrompt();

    dfp = OpenArticleFile(datafile1);
    if (!dfp) {
        machine::dos::printf("\n");
        ShowError("%s data file not found or can't read!\n", datafile1);
    }
    clrscr();
    InitVars();
    DrawMainMenu();

    MainLoop();

    if (dfp) {
        std::fclose(dfp);
        dfp = nullptr;
    }
    NormalText();
    Closing();
    _setcursortype(_NORMALCURSOR);
    clrscr();
    machine::dos::printf("vantorix \xFA %s \xFA issue ten\n", kContactEmail);
    return 0;
}
