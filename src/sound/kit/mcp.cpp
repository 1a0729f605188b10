// The software mixer: the card's output format at the mixing rate, with the master
// volume applied to everything it plays.
#include "sound/kit/mcp.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "sound/kit/failure.hpp"
#include "sound/kit/output.hpp"

namespace {

SOUNDCARD bound{};  // the card as the bound driver drives it
bool driver_bound = false;
std::atomic<bool> mixing{false};
std::atomic<int> master{64};
unsigned dac_divisor = 0;
int applied = 64;           // the volume the last buffer ended at (callback thread)
constexpr int kGlide = 16;  // a fade moves about 7 steps in one buffer

// An 8-bit card without stereo plays 8-bit mono whatever the record says.
int bind_8bit(SOUNDCARD* card, bool stereo) {
    card->sampleSize = 1;
    if (!stereo) card->stereo = 0;
    return 0;
}

int bind_any(SOUNDCARD* card) {
    if (card->sampleSize != 1 && card->sampleSize != 2) card->sampleSize = 2;
    if (card->stereo != 0) card->stereo = 1;
    return 0;
}

}  // namespace

int SDI_SB(SOUNDCARD* card) { return bind_8bit(card, false); }
int SDI_SBPro(SOUNDCARD* card) { return bind_8bit(card, true); }
int SDI_DAC(SOUNDCARD* card) { return bind_8bit(card, false); }
int SDI_SB16(SOUNDCARD* card) { return bind_any(card); }
int SDI_PAS(SOUNDCARD* card) { return bind_any(card); }
int SDI_ARIA(SOUNDCARD* card) { return bind_any(card); }
int SDI_WSS(SOUNDCARD* card) { return bind_any(card); }

int mcpInitSoundDevice(SDI_INIT driver, SOUNDCARD* card) {
    driver_bound = false;
    if (driver == nullptr || card == nullptr) return -1;
    bound = *card;
    driver_bound = driver(&bound) == 0;
    return driver_bound ? 0 : -1;
}

int mcpInit(MCPSTRUCT* setup) {
    if (!driver_bound || setup == nullptr || mixing || soundkit::output_open()) {
        soundkit::note_failure(
            "the mixer cannot start: no driver bound to the card, or already running");
        return -1;
    }
    const int lowest = std::max<int>(bound.minRate, 8000);
    const int highest = std::min<int>(bound.maxRate == 0 ? 48000 : bound.maxRate, 48000);
    if (lowest > highest) {
        soundkit::note_failure(
            "the mixer cannot start: the card takes no rate from 8000 to 48000 Hz");
        return -1;
    }
    const int rate = std::clamp<int>(setup->samplingRate, lowest, highest);
    const soundkit::Format format{rate, bound.sampleSize, bound.stereo + 1};
    if (!soundkit::open_output(format, setup->bufferSize)) return -1;
    setup->samplingRate = static_cast<std::uint16_t>(rate);
    master = 64;
    soundkit::output_volume(64);
    applied = 64;
    mixing = true;
    return 0;
}

int mcpStartVoice() {
    if (!mixing) return -1;
    soundkit::start_output();
    return 0;
}

void mcpSetMasterVolume(int volume) {
    if (!mixing) return;
    const int v = std::clamp(volume, 0, 64);
    master.store(v, std::memory_order_relaxed);
    soundkit::output_volume(v);
}

int mcpGetMasterVolume() { return master.load(std::memory_order_relaxed); }

void mcpClose() {
    if (!mixing) return;
    soundkit::close_output();
    mixing = false;
    driver_bound = false;
    master = 64;
}

int setDACTimer(unsigned divisor) {
    dac_divisor = divisor;
    return 0;
}

namespace soundkit {

void apply_master_volume(std::uint8_t* out, int bytes, const Format& f) {
    if (!mixing.load(std::memory_order_relaxed)) return;
    const int v = master.load(std::memory_order_relaxed);
    // The steps a fade made since the last buffer glide over this one instead of all
    // landing at its start (no zipper noise); a bigger jump is a new setting and holds
    // at once (the fade-in's first step must not glide down from full volume).
    const int from = std::abs(v - applied) <= kGlide ? applied : v;
    applied = v;
    if (v >= 64 && from >= 64) return;
    const int frames = bytes / f.frame_bytes();
    for (int i = 0; i < frames; ++i) {
        const int g = (from * 256 + (v - from) * 256 * i / frames) / 64;  // 0..256
        for (int c = 0; c < f.channels; ++c) {
            const int k = i * f.channels + c;
            if (f.bytes == 1) {
                out[k] = static_cast<std::uint8_t>(((out[k] - 128) * g) / 256 + 128);
            } else {
                auto* s = reinterpret_cast<std::int16_t*>(out);
                s[k] = static_cast<std::int16_t>((s[k] * g) / 256);
            }
        }
    }
}

}  // namespace soundkit
