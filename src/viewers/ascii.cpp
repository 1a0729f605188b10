// The ASCII screen action: streams a text screen stored in the article file to DOS
// standard output, then waits for Escape under a row of marks.
#include "viewers/ascii.hpp"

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

// The most bytes a screen is read for: a whole 80x25 screen with a cursor position and a
// full colour sequence before every cell takes under 50,000. Reading stops there as at
// the end of the file, so no content (a record that never meets an end byte, a sparse
// file of zeros) keeps the screen running until a key.
constexpr long kScreenLimit = 65536;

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
    long left = kScreenLimit;
    do {
        byte = left-- > 0 ? std::fgetc(dfp) : EOF;
        if (byte == EOF) byte = kEndByte;  // end of file, a read error or the limit ends it
        if (byte != kEndByte && byte != kOtherEndByte) dos::putc(byte);
    } while (!kbhit() && byte != kEndByte && byte != kOtherEndByte);

    while (kbhit())
        getch();
    NormalText();
    return 1;
}
