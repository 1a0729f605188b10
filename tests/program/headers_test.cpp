// The program's headers beside the standard library's mathematics: the C library declares
// y1 (and j0, jn, ...) at file scope, so the menu box's corners must not be file-scope
// names. This file compiling is the test; the case checks the names are the menu's.
#include <cmath>
#include <complex>
#include <random>

#include <gtest/gtest.h>

#include "common/datafile.hpp"
#include "common/prompt.hpp"
#include "common/text.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"
#include "shell/closing.hpp"
#include "shell/vtx.hpp"
#include "viewers/article.hpp"
#include "viewers/ascii.hpp"
#include "viewers/picture.hpp"
#include "viewers/reader.hpp"

TEST(ProgramHeaders, MenuCornersBesideTheMathLibrary) {
    menu::y1 = 7;
    EXPECT_EQ(menu::y1, 7);
    EXPECT_NEAR(y1(1.0), -0.7812128213, 1e-9);  // the library's Bessel function, untouched
    menu::y1 = 0;
}
