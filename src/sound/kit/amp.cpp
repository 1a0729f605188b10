// The module player: modules are checked as ProTracker modules (modfile.hpp) before the
// engine under it (engine.hpp) sees them.
#include "sound/kit/amp.hpp"

#include <string>
#include <vector>

#include "sound/kit/engine.hpp"
#include "sound/kit/failure.hpp"
#include "sound/kit/modfile.hpp"
#include "sound/kit/output.hpp"

using soundkit::Player;

// Loads, starts, stops and frees modules for the current card, whose player holds the ready flag,
// the current module and the tick count. A file passes the ProTracker check and then the engine,
// and comes back as a MODULE that owns its replay. ampPlayModule refuses until ampInit has found
// an open output and set the flag. Starting and stopping take the device lock, because the audio
// thread renders from the same player.
int ampInit(int, std::string* why) {
    if (!soundkit::output_open()) {
        soundkit::fail(why, "the player cannot start: no audio output is open");
        return -1;
    }
    soundkit::card().player.ready = true;
    return 0;
}

void ampClose() {
    ampStopModule();
    soundkit::card().player.ready = false;
}

// Run by the timer service from the audio thread.
void ampInterrupt() { soundkit::card().player.ticks.fetch_add(1, std::memory_order_relaxed); }

MODULE* ampLoadMOD(const char* name, int, std::string* why) {
    if (name == nullptr) return nullptr;
    std::vector<unsigned char> bytes;
    int channels = 0;
    if (!soundkit::read_protracker(name, bytes, &channels, why)) return nullptr;
    std::string refused;
    soundkit::Replay* replay = soundkit::engine_load(std::move(bytes), channels, &refused);
    if (replay == nullptr) {
        soundkit::fail(why, std::string(name) + ": " + refused);  // the engine's reason
        return nullptr;
    }
    return new MODULE{static_cast<std::uint8_t>(channels), replay};
}

int ampPlayModule(MODULE* module, int loop) {
    Player& p = soundkit::card().player;
    if (!p.ready || module == nullptr || module->replay == nullptr || !soundkit::output_open())
        return -1;
    soundkit::DeviceLock lock;
    // The old replay ends before the new one starts, which also lets the same module be restarted;
    // if the new start fails, current stays null.
    if (p.current != nullptr) soundkit::engine_stop(p.current->replay);
    p.current = nullptr;
    if (!soundkit::engine_start(module->replay, loop != 0)) return -1;
    p.current = module;
    return 0;
}

int ampStopModule() {
    Player& p = soundkit::card().player;
    if (p.current == nullptr) return 0;
    soundkit::DeviceLock lock;
    soundkit::engine_stop(p.current->replay);
    p.current = nullptr;
    return 0;
}

void ampFreeModule(MODULE* module) {
    if (module == nullptr) return;
    // Stopping first makes the audio thread let go of the replay before it is freed.
    if (module == soundkit::card().player.current) ampStopModule();
    if (module->replay != nullptr) soundkit::engine_free(module->replay);
    delete module;
}
