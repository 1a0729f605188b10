// The ASCII screen action: streams a text screen stored in the article file to DOS
// standard output, then waits for Escape under a row of marks.
#include "viewers/ascii.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include "common/datafile.hpp"
#include "common/prompt.hpp"
#include "common/text.hpp"
#include "machine/conio.hpp"
#include "machine/dosout.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"

namespace {

constexpr int kEndByte = 0xFF, kOtherEndByte = 0xFA;

// The most bytes a screen is read for: the rest of the file as it stands when the screen
// starts. A record may run to the end of the file, however long, but reading stops there
// even when the file grows meanwhile or reports no end (a device: its size is 0). A
// stream without a descriptor of its own (one in memory) ends where it ends.
long ScreenLimit() {
    const int fd = fileno(dfp);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return LONG_MAX;
    const long at = std::ftell(dfp);
    return S_ISREG(st.st_mode) && at >= 0 && st.st_size > at ? static_cast<long>(st.st_size - at)
                                                             : 0;
}

// The positions name row 50, outside the window: the console ignores them, so the marks
// and the prompt simply follow the cursor where the screen left it.
constexpr int kMarkRow = 50;

int ShowNotFound() {
    DrawMainMenu();
    gotoxy(1, 1);
    ShowError("cannot find ascii!\n");
    return -1;
}

}  // namespace

void ShowAAscii() {
    article = ArticleNumber();
    if (ShowAscii() < 0) return;

    ClosingPrompt(kMarkRow);
    DrawMainMenu();
}

int ShowAscii() {
    textbackground(0);
    clrscr();
    if (!SeekRecord(article)) return ShowNotFound();

    // One byte at a time, so a key stops the screen right after the byte being sent.
    int byte;
    long left = ScreenLimit();
    do {
        byte = left-- > 0 ? std::fgetc(dfp) : EOF;
        if (byte == EOF) byte = kEndByte;  // end of file, a read error or the limit ends it
        if (byte != kEndByte && byte != kOtherEndByte) machine::dos::putc(byte);
    } while (!kbhit() && byte != kEndByte && byte != kOtherEndByte);

    while (kbhit())
        getch();
    NormalText();
    return 1;
}
