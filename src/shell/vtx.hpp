#pragma once
// Entry, start-up prompt and the main menu's key loop.

extern int SB;    // 1 when music was chosen at the prompt
extern int done;  // end flag of the main key loop

int vtx_main();  // the program: prompt, menu loop, shutdown; returns 0
int SoundPrompt();
void InitVars();
void QuitMenu();
void MainLoop();  // the main menu's key loop, until `done`
