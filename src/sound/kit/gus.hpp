#pragma once
// The wavetable card: its own voices and sample memory, no software mixer.
#include "sound/kit/records.hpp"

int gusInit(SOUNDCARD* card);  // 0: card ready (output open, paused)
int gushmInit();               // sample memory ready
void gusInterrupt();           // the card's service routine
int gusStartVoice();           // voices running
void gusClose();
