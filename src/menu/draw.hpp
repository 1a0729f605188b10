#pragma once
// Drawing of the main menu: image, tool bar, the pull-down box and its entries.

extern int x1, y1, x2, y2;  // corners of the open menu's box, frame included

void DrawMainMenu();
void DrawToolBar();
void DrawMenu();
void PopUp();
void DrawMenuSelects();
void EraseMenu();
