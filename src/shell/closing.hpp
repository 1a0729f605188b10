#pragma once
// The exit screen.

void Closing();  // the end of the music, the exit image, its marks and the prompt
