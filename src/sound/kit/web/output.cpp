// The host audio output in the browser: an AudioContext of the page, with a gain that
// carries the master volume and a module player (an AudioWorklet) feeding it. The page
// (web/page/audio.js) owns the Web Audio objects; this side only asks for them.
#include "sound/kit/output.hpp"

#include <emscripten.h>

namespace soundkit {
namespace {

bool held = false;  // detection found an output and holds it for the driver
bool open = false;
Format format;

// Starts the page's audio: the context, the gain and the module player, loaded from the
// page's own folder. 1 when all of it is up; 0 (and nothing left running) otherwise.
EM_ASYNC_JS(int, js_audio_open, (), { return (await Module["page"].audioOpen()) ? 1 : 0; });
EM_JS(void, js_audio_start, (), { Module["page"].audioStart(); });
EM_JS(void, js_audio_close, (), { Module["page"].audioClose(); });
EM_JS(void, js_audio_volume, (int volume), { Module["page"].audioVolume(volume); });

}  // namespace

bool probe_output(const Format& f, unsigned) {
    if (open) return false;
    if (!held) held = js_audio_open() != 0;
    if (held) format = f;
    return held;
}

void release_probe() {
    if (held && !open) js_audio_close();
    held = false;
}

bool open_output(const Format& f, unsigned buffer_bytes) {
    if (open) return false;
    if (!held && !probe_output(f, buffer_bytes)) return false;
    held = false;
    open = true;
    format = f;
    return true;
}

void start_output() {
    if (open) js_audio_start();
}

void close_output() {
    if (open) js_audio_close();
    open = false;
    held = false;
}

bool output_open() { return open; }
const Format& output_format() { return format; }

void output_volume(int volume) {
    if (open) js_audio_volume(volume);
}

// One thread: the player runs in the browser's audio thread and shares nothing with
// this side, so there is nothing to lock.
DeviceLock::DeviceLock() : device_(0) { static_cast<void>(device_); }
DeviceLock::~DeviceLock() = default;

OutputStats output_stats() { return {}; }

}  // namespace soundkit
