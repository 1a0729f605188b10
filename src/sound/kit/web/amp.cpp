// The module player in the browser: the module is checked as a ProTracker module here
// (modfile.hpp) and handed to the page's tracker player, which renders it in the audio
// thread; the master volume reaches it through the output's gain.
#include "sound/kit/amp.hpp"

#include <emscripten.h>

#include <vector>

#include "sound/kit/modfile.hpp"
#include "sound/kit/output.hpp"

namespace soundkit {
// The kit's own part of a MODULE in the browser: the module file's bytes.
struct Replay {
    std::vector<unsigned char> bytes;
};
}  // namespace soundkit

namespace {

bool ready = false;
MODULE* current = nullptr;

// The player takes a copy of the bytes; 1 when it accepted the module.
EM_ASYNC_JS(int, js_module_play, (const unsigned char* bytes, int size, int loop), {
    return (await Module["page"].modulePlay(HEAPU8.slice(bytes, bytes + size), loop)) ? 1 : 0;
});
EM_JS(void, js_module_stop, (), { Module["page"].moduleStop(); });
EM_JS(void, js_module_freed, (), { Module["page"].moduleFreed(); });

}  // namespace

int ampInit(int) {
    if (!soundkit::output_open()) return -1;
    ready = true;
    return 0;
}

void ampClose() {
    ampStopModule();
    ready = false;
}

// The player keeps its own time in the audio thread; the tick only marks the timer
// service as running the player.
void ampInterrupt() {}

MODULE* ampLoadMOD(const char* name, int) {
    if (name == nullptr) return nullptr;
    std::vector<unsigned char> bytes;
    int channels = 0;
    if (!soundkit::read_protracker(name, bytes, &channels)) return nullptr;
    return new MODULE{static_cast<std::uint8_t>(channels), new soundkit::Replay{std::move(bytes)}};
}

int ampPlayModule(MODULE* module, int loop) {
    if (!ready || module == nullptr || module->replay == nullptr || !soundkit::output_open())
        return -1;
    current = nullptr;
    const std::vector<unsigned char>& b = module->replay->bytes;
    if (!js_module_play(b.data(), static_cast<int>(b.size()), loop)) return -1;
    current = module;
    return 0;
}

int ampStopModule() {
    if (current == nullptr) return 0;
    js_module_stop();
    current = nullptr;
    return 0;
}

void ampFreeModule(MODULE* module) {
    if (module == nullptr) return;
    if (module == current) ampStopModule();
    delete module->replay;
    delete module;
    js_module_freed();
}

namespace soundkit {

int playing_channels() { return current != nullptr ? current->channelCount : 0; }

}  // namespace soundkit
