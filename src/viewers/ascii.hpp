#pragma once
// The ASCII screen action: a ready-made text screen from the article file, sent through
// DOS standard output and its ANSI driver.

void ShowAAscii();  // action handler
int ShowAscii();    // 1 sent, -1 the file cannot be positioned at the screen
