#pragma once
// Sound start-up, background music, fades and the end of music.

int InitSong();   // 0 playing, 1 no card, 2 no memory, 3 mixer/player failed, 4 no module
int EndSong();    // fade out, stop, free; returns 0
void FadeUP();
void FadeDOWN();
