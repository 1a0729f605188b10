#pragma once
// The software mixer and its card drivers.
#include <string>

#include "sound/kit/records.hpp"

// Mixer driver entries, one per card family.
int SDI_SB(SOUNDCARD* card);
int SDI_SBPro(SOUNDCARD* card);
int SDI_SB16(SOUNDCARD* card);
int SDI_PAS(SOUNDCARD* card);
int SDI_ARIA(SOUNDCARD* card);
int SDI_WSS(SOUNDCARD* card);
int SDI_DAC(SOUNDCARD* card);

int mcpInitSoundDevice(SDI_INIT driver, SOUNDCARD* card);  // binds the driver
// 0: output open (paused), rate clamped, master volume 64.
int mcpInit(MCPSTRUCT* setup, std::string* why = nullptr);
int mcpStartVoice();                  // output running
void mcpSetMasterVolume(int volume);  // 1 to 64; no effect unless the mixer runs
void mcpClose();
int setDACTimer(unsigned divisor);  // paces a DAC card's output by the timer

// The master volume the mixer applies (for tests and diagnostics).
int mcpGetMasterVolume();
