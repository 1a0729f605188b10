#pragma once
// The module player (ProTracker MOD).
#include <string>

#include "sound/kit/records.hpp"

int ampInit(int options, std::string* why = nullptr);  // 0: player ready
void ampClose();
void ampInterrupt();  // the player's tick, run by the timer service
// Loads a ProTracker module; null on any failure (missing, unreadable, not a ProTracker
// module, damaged).
MODULE* ampLoadMOD(const char* name, int options, std::string* why = nullptr);
int ampPlayModule(MODULE* module, int loop);  // loop 1: again after the last pattern
int ampStopModule();                          // notes stopped; nothing when not playing
void ampFreeModule(MODULE* module);           // nothing for null
