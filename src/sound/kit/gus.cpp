// The wavetable card: the module's voices render straight to a 16-bit stereo output,
// with no software mixer (and so no master volume) in between.
#include "sound/kit/gus.hpp"

#include "sound/kit/output.hpp"

namespace {
constexpr int kVoiceRate = 21000;
constexpr unsigned kOutputBytes = 10690;  // about 127 ms of 16-bit stereo
}  // namespace

int gusInit(SOUNDCARD* card) {
    soundkit::Wavetable& w = soundkit::card().wavetable;
    if (w.ready || card == nullptr || soundkit::output_open()) return -1;
    w.ready = soundkit::open_output({kVoiceRate, 2, 2}, kOutputBytes);
    return w.ready ? 0 : -1;
}

int gushmInit() { return soundkit::card().wavetable.ready ? 0 : -1; }

// The voices run on the card itself; the service routine, run by the timer service from
// the audio thread, has nothing left to do but be counted.
void gusInterrupt() { soundkit::card().wavetable.services.fetch_add(1, std::memory_order_relaxed); }

int gusStartVoice() {
    if (!soundkit::card().wavetable.ready) return -1;
    soundkit::start_output();
    return 0;
}

void gusClose() {
    soundkit::Wavetable& w = soundkit::card().wavetable;
    if (!w.ready) return;
    soundkit::close_output();
    w.ready = false;
}
