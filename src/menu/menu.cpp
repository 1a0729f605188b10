// The built-in menu tables: issue ten's table of contents, its positions and colours,
// the action table and the current menu position.
#include "menu/menu.hpp"

int TBLOCY = 2;
int TBLOCX[3] = {12, 34, 53};
int TBNormF = 7;
int TBNormB = 0;
int TBHighF = 15;
int TBHighB = 0;
int SELNorm = 0;
int SELHighF = 15;
int SELHighB = 7;
int CENTERX = 40;
int CENTERY = 9;

const char* TBStrings[3] = {
    "\xFA\xFA"
    "The Front Page"
    "\xFA\xFA",
    "\xFA\xFA"
    "Tech Corner"
    "\xFA\xFA",
    "\xFA\xFA"
    "Scene Views"
    "\xFA\xFA",
};

int NumSelect[3] = {2, 4, 4};

const char* SELStrings[3][4] = {
    {"Frostbyte 1994", "From the Eds", "", ""},
    {"Newsbits", "Coding: Plasma", "Music Tips", "The Art of the Pixel"},
    {"Meet Vexion", "Reviews!", "The Chart", "Your Mail!"},
};

ActionHandler Action[3][4] = {};

int currentmenu = 1;
int currentselect = 1;
int article = 1;

// Entries are numbered one after another across the menus, from 1.
int ArticleNumber() {
    int n = 0;
    for (int m = 1; m < currentmenu; ++m)
        n += NumSelect[m - 1];
    return n + currentselect;
}
