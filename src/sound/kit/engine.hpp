#pragma once
// The engine under the module player, which renders a loaded module: libxmp on the
// terminal, rendering in the output's callback (amp_xmp.cpp); the page's tracker player
// in the browser (web/engine.cpp). The player (amp.cpp) checks the file and keeps the
// state; the engine only loads, starts, stops and frees.
#include <string>
#include <vector>

namespace soundkit {

struct Replay;  // the engine's own part of a loaded module

// Takes a checked ProTracker module of `channels` channels; null, and why, when the engine
// refuses it.
Replay* engine_load(std::vector<unsigned char> bytes, int channels, std::string* why);
// Plays `replay` from its first pattern, again after the last when `loop`; false when it
// cannot. Whatever played before has been stopped.
bool engine_start(Replay* replay, bool loop);
void engine_stop(Replay* replay);
void engine_free(Replay* replay);

}  // namespace soundkit
