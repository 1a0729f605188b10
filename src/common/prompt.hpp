#pragma once
// The closing marks with their prompt, under the exit screen and under an ASCII screen.

// The six closing marks and "Press ESC to continue!" at the given row, the cursor hidden,
// then a wait for Escape. A row outside the window leaves every position to the cursor.
void ClosingPrompt(int row);
