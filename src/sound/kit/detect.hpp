#pragma once
// Card detectors: each reports the host's audio output as one of the original cards.
// 0 when the card was found and the record filled; otherwise -1 and why.
#include <string>

#include "sound/kit/records.hpp"

// "ULTRASND" set: the wavetable card.
int detectGUS(SOUNDCARD* card, std::string* why = nullptr);
int detectPAS(SOUNDCARD* card, std::string* why = nullptr);   // never present on this host
int detectAria(SOUNDCARD* card, std::string* why = nullptr);  // never present on this host
// The model that "BLASTER"'s T value names (SB16 without it).
int detectSB(SOUNDCARD* card, std::string* why = nullptr);
