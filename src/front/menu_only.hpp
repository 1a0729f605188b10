#pragma once
// The main menu with every entry bound to one action, for the actions no entry of the
// issue's menus reaches: the article file opened as the reader opens it, no start-up
// prompt, the action run from the menu and the menu back, until Escape. Used by the
// test drivers of the terminal edition and by the web edition's picture round trip.
#include "menu/menu.hpp"

int MenuWithEveryEntry(ActionHandler action);  // returns 0
