#pragma once
// The exit screen and the closing marks with their prompt.

void Closing();  // the end of the music, the exit image, its marks and the prompt

// The six closing marks and "Press ESC to continue!" at the given row, the cursor hidden,
// then a wait for Escape. A row outside the window leaves every position to the cursor.
void ClosingPrompt(int row);
