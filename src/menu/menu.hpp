#pragma once
// The built-in menu tables, the menu position and the action table.

extern int TBLOCY;
extern int TBLOCX[3];
extern int TBNormF, TBNormB, TBHighF, TBHighB;
extern int SELNorm, SELHighF, SELHighB;
extern int CENTERX, CENTERY;

extern const char* TBStrings[3];
extern int NumSelect[3];
extern const char* SELStrings[3][4];

using ActionHandler = void (*)();
extern ActionHandler Action[3][4];

extern int currentmenu;
extern int currentselect;
extern int article;

// The article number of the current menu position: entries counted across the menus.
int ArticleNumber();
