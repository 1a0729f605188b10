// The module player: modules are checked as ProTracker modules (modfile.hpp) before the
// engine under it (engine.hpp) sees them.
#include "sound/kit/amp.hpp"

#include <atomic>
#include <string>
#include <vector>

#include "sound/kit/engine.hpp"
#include "sound/kit/failure.hpp"
#include "sound/kit/modfile.hpp"
#include "sound/kit/output.hpp"

namespace {

bool ready = false;
MODULE* current = nullptr;
std::atomic<std::uint64_t> ticks{0};

}  // namespace

int ampInit(int) {
    if (!soundkit::output_open()) {
        // The output's own failure, when it had one, says more.
        if (soundkit::last_failure().empty())
            soundkit::note_failure("the player cannot start: no audio output is open");
        return -1;
    }
    ready = true;
    return 0;
}

void ampClose() {
    ampStopModule();
    ready = false;
}

void ampInterrupt() { ticks.fetch_add(1, std::memory_order_relaxed); }

MODULE* ampLoadMOD(const char* name, int) {
    if (name == nullptr) return nullptr;
    std::vector<unsigned char> bytes;
    int channels = 0;
    if (!soundkit::read_protracker(name, bytes, &channels)) return nullptr;
    soundkit::Replay* replay = soundkit::engine_load(std::move(bytes), channels);
    if (replay == nullptr) {
        // The engine says why; the file it came from is named here.
        soundkit::note_failure(std::string(name) + ": " + soundkit::last_failure());
        return nullptr;
    }
    return new MODULE{static_cast<std::uint8_t>(channels), replay};
}

int ampPlayModule(MODULE* module, int loop) {
    if (!ready || module == nullptr || module->replay == nullptr || !soundkit::output_open())
        return -1;
    soundkit::DeviceLock lock;
    if (current != nullptr) soundkit::engine_stop(current->replay);
    current = nullptr;
    if (!soundkit::engine_start(module->replay, loop != 0)) return -1;
    current = module;
    return 0;
}

int ampStopModule() {
    if (current == nullptr) return 0;
    soundkit::DeviceLock lock;
    soundkit::engine_stop(current->replay);
    current = nullptr;
    return 0;
}

void ampFreeModule(MODULE* module) {
    if (module == nullptr) return;
    if (module == current) ampStopModule();
    if (module->replay != nullptr) soundkit::engine_free(module->replay);
    delete module;
}

namespace soundkit {

int playing_channels() { return current != nullptr ? current->channelCount : 0; }

}  // namespace soundkit
