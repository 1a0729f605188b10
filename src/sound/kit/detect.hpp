#pragma once
// Card detectors: each reports the host's audio output as one of the original cards.
// 0 when the card was found and the record filled.
#include "sound/kit/records.hpp"

int detectGUS(SOUNDCARD* card);   // "ULTRASND" set: the wavetable card
int detectPAS(SOUNDCARD* card);   // never present on this host
int detectAria(SOUNDCARD* card);  // never present on this host
int detectSB(SOUNDCARD* card);    // the model that "BLASTER"'s T value names (SB16 without it)
