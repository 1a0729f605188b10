#pragma once
// Entry, start-up prompt, key loop and the small routines other modules share.
#include <cstdio>

extern int SB;                  // 1 when music was chosen at the prompt
extern const char* datafile1;   // "VTX2.DAT"
extern std::FILE* dfp;          // the article file, or nullptr
extern int done;                // end flag of the main key loop

int vtx_main();                 // the program: prompt, menu loop, shutdown; returns 0
int SoundPrompt();
void InitVars();
void NormalText();
void QuitMenu();
void MainLoop();                // the main menu's key loop, until `done`
void Closing();                 // the exit screen

// The six closing marks and "Press ESC to continue!" at the given row, the cursor hidden,
// then a wait for Escape. A row outside the window leaves every position to the cursor.
void ClosingPrompt(int row);
