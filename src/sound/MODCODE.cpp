// Placeholder until the sound kit lands: no card is ever found.
#include "sound/MODCODE.hpp"

int InitSong() { return 1; }
int EndSong() { return 0; }
void FadeUP() {}
void FadeDOWN() {}
