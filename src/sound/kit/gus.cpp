// The wavetable card: the module's voices render straight to a 16-bit stereo output,
// with no software mixer (and so no master volume) in between.
#include "sound/kit/gus.hpp"

#include <atomic>

#include "sound/kit/output.hpp"

namespace {
constexpr int kVoiceRate = 21000;
constexpr unsigned kOutputBytes = 10690;  // about 127 ms of 16-bit stereo
bool ready = false;
std::atomic<std::uint64_t> services{0};
}  // namespace

int gusInit(SOUNDCARD* card) {
    if (ready || card == nullptr || soundkit::output_open()) return -1;
    ready = soundkit::open_output({kVoiceRate, 2, 2}, kOutputBytes);
    return ready ? 0 : -1;
}

int gushmInit() { return ready ? 0 : -1; }

// The voices run on the card itself; the service routine has nothing left to do but be
// counted.
void gusInterrupt() { services.fetch_add(1, std::memory_order_relaxed); }

int gusStartVoice() {
    if (!ready) return -1;
    soundkit::start_output();
    return 0;
}

void gusClose() {
    if (!ready) return;
    soundkit::close_output();
    ready = false;
}
