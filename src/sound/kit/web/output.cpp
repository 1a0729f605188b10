// The host audio output in the browser: an AudioContext of the page, with a gain that
// carries the master volume and a module player (an AudioWorklet) feeding it. The page
// (web/page/audio.js) owns the Web Audio objects; this side only asks for them.
#include "sound/kit/output.hpp"

#include <emscripten.h>

#include <string>

#include "sound/kit/failure.hpp"

namespace soundkit {
namespace {

// Starts the page's audio: the context, the gain and the module player, loaded from the
// page's own folder. 1 when all of it is up; 0 (and nothing left running) otherwise.
EM_ASYNC_JS(int, js_audio_open, (), { return (await Module["page"].audioOpen()) ? 1 : 0; });
// Why the page could not start its audio, in words (the network that did not bring the
// player, a browser without Web Audio), for the log line; empty when it does not say.
EM_JS(void, js_audio_failure, (char* out, int room), {
    stringToUTF8(String(Module["page"].audioFailure ? Module["page"].audioFailure() : ""), out,
                 room);
});
EM_JS(void, js_audio_start, (), { Module["page"].audioStart(); });
EM_JS(void, js_audio_close, (), { Module["page"].audioClose(); });
EM_JS(void, js_audio_volume, (int volume), { Module["page"].audioVolume(volume); });

}  // namespace

// The page's audio is one output: `held` and `device` are 1 while detection holds it and
// while it is open.
bool probe_output(const Format& f, unsigned, std::string* why) {
    Output& out = card().output;
    if (out.device != 0) {
        fail(why, "no audio output: the output is open already");
        return false;
    }
    if (out.held == 0) out.held = js_audio_open() != 0 ? 1 : 0;
    if (out.held == 0) {
        char reason[200] = "";
        js_audio_failure(reason, sizeof reason);
        fail(why, std::string("no audio output: ") +
                      (reason[0] != '\0' ? reason : "the page could not start its audio"));
        return false;
    }
    out.format = f;
    return true;
}

void release_probe() {
    Output& out = card().output;
    if (out.held != 0 && out.device == 0) js_audio_close();
    out.held = 0;
}

bool open_output(const Format& f, unsigned buffer_bytes, std::string* why) {
    Output& out = card().output;
    if (out.device != 0) {
        fail(why, "no audio output: the output is open already");
        return false;
    }
    if (out.held == 0 && !probe_output(f, buffer_bytes, why)) return false;
    out.held = 0;
    out.device = 1;
    out.format = f;
    return true;
}

void start_output() {
    if (card().output.device != 0) js_audio_start();
}

void close_output() {
    Output& out = card().output;
    if (out.device != 0) js_audio_close();
    out.device = 0;
    out.held = 0;
}

bool output_open() { return card().output.device != 0; }
const Format& output_format() { return card().output.format; }

void output_volume(int volume) {
    if (card().output.device != 0) js_audio_volume(volume);
}

// One thread: the player runs in the browser's audio thread and shares nothing with
// this side, so there is nothing to lock.
DeviceLock::DeviceLock() : device_(0) { static_cast<void>(device_); }
DeviceLock::~DeviceLock() = default;

OutputStats output_stats() { return {}; }

}  // namespace soundkit
