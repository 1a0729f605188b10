/*
 * Assigns start values to the shell, menu and viewer globals, then has reset_sound_state() do the
 * same for the sound module, so a test sees nothing an earlier one left behind.
 */
#include "support/program_state.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/datafile.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "shell/vtx.hpp"
#include "viewers/article.hpp"
#include "viewers/picture.hpp"
#include "viewers/reader.hpp"

namespace testing_host {

void reset_program_state() {
    SB = 0;
    dfp = nullptr;
    done = 0;

    // These three and pic start at 1, not 0.
    currentmenu = 1;
    currentselect = 1;
    article = 1;
    for (auto& row : Action)
        std::fill(std::begin(row), std::end(row), nullptr);
    menu::x1 = menu::y1 = menu::x2 = menu::y2 = 0;

    std::memset(Buffer, 0, sizeof Buffer);
    std::memset(Title, 0, sizeof Title);
    std::memset(Author, 0, sizeof Author);
    lastline = 0;
    currentline = 0;
    percent = 0;
    pic = 1;
    reset_sound_state();
}

}  // namespace testing_host
