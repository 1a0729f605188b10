// The player's engine in the browser: the module file handed to the page's tracker
// player, which renders it in the browser's audio thread; the master volume reaches it
// through the output's gain.
#include "sound/kit/engine.hpp"

#include <emscripten.h>

#include <vector>

namespace soundkit {

// The engine's own part of a MODULE: the module file's bytes.
struct Replay {
    std::vector<unsigned char> bytes;
};

namespace {

// The player takes a copy of the bytes; 1 when it accepted the module.
EM_ASYNC_JS(int, js_module_play, (const unsigned char* bytes, int size, int loop), {
    return (await Module["page"].modulePlay(HEAPU8.slice(bytes, bytes + size), loop)) ? 1 : 0;
});
EM_JS(void, js_module_stop, (), { Module["page"].moduleStop(); });
EM_JS(void, js_module_freed, (), { Module["page"].moduleFreed(); });

}  // namespace

Replay* engine_load(std::vector<unsigned char> bytes, int, std::string*) {
    return new Replay{std::move(bytes)};
}

bool engine_start(Replay* replay, bool loop) {
    return js_module_play(replay->bytes.data(), static_cast<int>(replay->bytes.size()),
                          loop ? 1 : 0) != 0;
}

void engine_stop(Replay*) { js_module_stop(); }

void engine_free(Replay* replay) {
    delete replay;
    js_module_freed();
}

}  // namespace soundkit
