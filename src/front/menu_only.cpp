#include "front/menu_only.hpp"

#include <cstdio>

#include "common/datafile.hpp"
#include "common/text.hpp"
#include "machine/conio.hpp"
#include "menu/draw.hpp"
#include "posix/posix.hpp"
#include "shell/vtx.hpp"

int MenuWithEveryEntry(ActionHandler action) {
    // Opened as the reader opens it: only a regular file, never waited on.
    dfp = posix::open_data_file(datafile1);
    for (auto& row : Action)
        for (auto& slot : row)
            slot = action;
    clrscr();
    DrawMainMenu();
    MainLoop();
    if (dfp) std::fclose(dfp);
    NormalText();
    _setcursortype(_NORMALCURSOR);
    clrscr();
    return 0;
}
