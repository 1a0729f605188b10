#pragma once
// Sound start-up, background music, fades, the end of music and sound-effect samples.
#include <cstdint>
#include <string>

#include "sound/kit/records.hpp"

// A row of the card-name table.
struct SC_TYPE {
    const char* name;
    int ID;
};

// A sound effect: a raw sample file and its loop points (both 0: no loop).
struct SEFFECT {
    const char* name;
    std::int32_t loopStart;
    std::int32_t loopEnd;
};

extern int emsON;              // 1 asks for 256 kB of EMS for samples
extern int emsOK;              // 1 once the EMS is held
extern SOUNDCARD scard;        // the detected card
extern SDI_INIT sdi;           // the mixer driver chosen for the card
extern std::uint32_t rate;     // requested mixing rate
extern std::uint16_t bufsize;  // output buffer, bytes
extern void* temp;             // the mixing block
extern std::uint32_t tempSeg;  // paragraph where the mixer's part of the block begins
extern int vdsOK;              // 1 when virtual DMA services are present
extern DDS dds;                // lock request for the output buffer
extern MCPSTRUCT mcpstrc;      // the mixer set-up
extern MODULE* module;         // the music
extern std::uint16_t volTable[32];
extern SC_TYPE soundcards[14];

extern SEFFECT effects[6];
extern SAMPLEINFO sample[16];

// Puts a routine on the list run at program exit (std::atexit; tests record instead).
extern int (*registerExit)(void (*routine)());

// 0 card found, -1 none (and why, the last detector's reason).
int getSoundHardware(SOUNDCARD* card, std::string* why = nullptr);
int InitSong();  // 0 playing, 1 no card, 2 no memory, 3 mixer/player failed, 4 no module
int EndSong();   // fade out, stop, free; returns 0
void FadeUP();
void FadeDOWN();
int loadSample(SEFFECT* sef, SAMPLEINFO* sinfo);  // 0 loaded and handed over, -1 failed
