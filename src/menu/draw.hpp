#pragma once
// Drawing of the main menu: image, tool bar, the pull-down box and its entries.

// Corners of the open menu's box, frame included. In a namespace of their own: the C
// library declares a y1 of its own (a Bessel function) at file scope.
namespace menu {
extern int x1, y1, x2, y2;
}

void DrawMainMenu();
void DrawToolBar();
void DrawMenu();
void PopUp();
void DrawMenuSelects();
void EraseMenu();
