// The software mixer: the card's output format at the mixing rate, with the master
// volume applied to everything it plays.
#include "sound/kit/mcp.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "sound/kit/failure.hpp"
#include "sound/kit/output.hpp"

namespace {

using soundkit::Mixer;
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
    Mixer& m = soundkit::card().mixer;
    m.driver_bound = false;
    if (driver == nullptr || card == nullptr) return -1;
    m.bound = *card;
    m.driver_bound = driver(&m.bound) == 0;
    return m.driver_bound ? 0 : -1;
}

int mcpInit(MCPSTRUCT* setup, std::string* why) {
    Mixer& m = soundkit::card().mixer;
    if (!m.driver_bound || setup == nullptr || m.mixing || soundkit::output_open()) {
        soundkit::fail(why,
                       "the mixer cannot start: no driver bound to the card, or already running");
        return -1;
    }
    const int lowest = std::max<int>(m.bound.minRate, 8000);
    const int highest = std::min<int>(m.bound.maxRate == 0 ? 48000 : m.bound.maxRate, 48000);
    if (lowest > highest) {
        soundkit::fail(why, "the mixer cannot start: the card takes no rate from 8000 to 48000 Hz");
        return -1;
    }
    const int rate = std::clamp<int>(setup->samplingRate, lowest, highest);
    const soundkit::Format format{rate, m.bound.sampleSize, m.bound.stereo + 1};
    if (!soundkit::open_output(format, setup->bufferSize, why)) return -1;
    setup->samplingRate = static_cast<std::uint16_t>(rate);
    m.master = 64;
    soundkit::output_volume(64);
    m.applied = 64;
    m.mixing = true;
    return 0;
}

int mcpStartVoice() {
    if (!soundkit::card().mixer.mixing) return -1;
    soundkit::start_output();
    return 0;
}

void mcpSetMasterVolume(int volume) {
    Mixer& m = soundkit::card().mixer;
    if (!m.mixing) return;
    const int v = std::clamp(volume, 0, 64);
    m.master.store(v, std::memory_order_relaxed);
    soundkit::output_volume(v);
}

int mcpGetMasterVolume() { return soundkit::card().mixer.master.load(std::memory_order_relaxed); }

void mcpClose() {
    Mixer& m = soundkit::card().mixer;
    if (!m.mixing) return;
    soundkit::close_output();
    m.mixing = false;
    m.driver_bound = false;
    m.master = 64;
}

int setDACTimer(unsigned divisor) {
    soundkit::card().mixer.dac_divisor = divisor;
    return 0;
}

namespace soundkit {

void apply_master_volume(Card& c, std::uint8_t* out, int bytes, const Format& f) {
    Mixer& m = c.mixer;
    if (!m.mixing.load(std::memory_order_relaxed)) return;
    const int v = m.master.load(std::memory_order_relaxed);
    // The steps a fade made since the last buffer glide over this one instead of all
    // landing at its start (no zipper noise); a bigger jump is a new setting and holds
    // at once (the fade-in's first step must not glide down from full volume).
    const int from = std::abs(v - m.applied) <= kGlide ? m.applied : v;
    m.applied = v;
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
