// The channel distributor, the samples downloaded to the device, and the spare channels
// beside the module that play them.
#include "sound/kit/cdi.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "sound/kit/output.hpp"

CDIDEVICE CDI_MCP{"software mixer", false};
CDIDEVICE CDI_GUS{"wavetable card", true};

namespace soundkit {
int playing_channels();  // amp.cpp
}

namespace {

constexpr std::size_t kCardMemory = std::size_t{1024} * 1024;  // the wavetable card's sample memory
constexpr int kMaxSpare = 8;

struct Stored {
    void* tag;
    const std::uint8_t* data;        // in the program's memory (mixer)
    std::vector<std::uint8_t> copy;  // or copied to the card (wavetable)
    std::uint32_t length;
};

struct Voice {
    const std::uint8_t* data = nullptr;
    std::uint32_t end = 0;  // one past the last point played
    std::uint32_t loop_start = 0;
    bool looped = false;
    std::uint64_t pos = 0;  // 16.16 fixed point
    std::uint64_t step = 0;
    int gain = 0;  // 0 to 256
};

bool distributor_up = false;
CDIDEVICE* device = nullptr;
int channels_in_use = 0;
std::array<std::uint16_t, 32> levels{};
std::vector<Stored> stored;
std::size_t card_used = 0;
std::array<Voice, kMaxSpare> voices{};

void default_levels() {
    for (int k = 0; k < 32; ++k)
        levels[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>((k + 1) * 8);
}

Stored* find(void* tag) {
    for (auto& s : stored)
        if (s.tag == tag) return &s;
    return nullptr;
}

int spare_index(int channel) {
    const int first = soundkit::playing_channels();
    const int spare = std::min(channels_in_use - first, kMaxSpare);
    if (first == 0 || channel < first || channel >= first + spare) return -1;
    return channel - first;
}

int gain_for(int volume) {
    if (volume <= 0) return 0;
    const int level = (std::min(volume, 64) - 1) / 2;
    const int top = levels[31];
    return top == 0 ? 0 : levels[static_cast<std::size_t>(level)] * 256 / top;
}

}  // namespace

int cdiInit() {
    soundkit::DeviceLock lock;
    distributor_up = true;
    device = nullptr;
    channels_in_use = 0;
    default_levels();
    voices = {};
    return 0;
}

int cdiRegister(CDIDEVICE* dev, int firstChannel, int lastChannel) {
    if (!distributor_up || dev == nullptr || firstChannel < 0 || lastChannel > 31 ||
        firstChannel > lastChannel)
        return -1;
    soundkit::DeviceLock lock;
    device = dev;
    return 0;
}

int cdiSetupChannels(int channel, int count, const std::uint16_t* volTable) {
    if (device == nullptr || channel != 0 || count < 0 || count > 32) return -1;
    soundkit::DeviceLock lock;
    channels_in_use = count;
    if (volTable != nullptr)
        std::copy(volTable, volTable + 32, levels.begin());
    else
        default_levels();
    voices = {};
    return 0;
}

int cdiDownloadSample(int, void* sample, void* tag, std::uint32_t length) {
    if (device == nullptr || sample == nullptr || length == 0) return -1;
    soundkit::DeviceLock lock;
    if (Stored* old = find(tag)) {
        card_used -= old->copy.size();
        stored.erase(stored.begin() + (old - stored.data()));
        voices = {};  // a voice may have been playing the old data
    }
    Stored s{tag, static_cast<const std::uint8_t*>(sample), {}, length};
    if (device->wavetable) {
        if (length > kCardMemory - card_used) return -1;  // card memory full
        s.copy.assign(s.data, s.data + length);
        s.data = s.copy.data();
        card_used += length;
    }
    stored.push_back(std::move(s));
    return 0;
}

int cdiPlaySample(int channel, const SAMPLEINFO* sinfo, std::uint32_t rate, int volume) {
    if (sinfo == nullptr || rate == 0 || !soundkit::output_open()) return -1;
    soundkit::DeviceLock lock;
    const int index = spare_index(channel);
    const Stored* s = find(sinfo->sample);
    if (index < 0 || s == nullptr) return -1;
    Voice v;
    v.data = s->data;
    v.looped = sinfo->loopend > sinfo->loopstart && sinfo->loopend <= s->length;
    v.end = v.looped ? sinfo->loopend : s->length;
    v.loop_start = sinfo->loopstart;
    v.step = (static_cast<std::uint64_t>(rate) << 16) /
             static_cast<std::uint64_t>(soundkit::output_format().rate);
    v.gain = gain_for(volume);
    voices[static_cast<std::size_t>(index)] = v;
    return 0;
}

void cdiStopSample(int channel) {
    soundkit::DeviceLock lock;
    const int index = spare_index(channel);
    if (index >= 0) voices[static_cast<std::size_t>(index)] = Voice{};
}

namespace soundkit {

// Adds one voice into the output; an 8-bit point at full gain is half the output's range.
static void mix_voice(Voice& v, std::uint8_t* out, int frames, const Format& f) {
    for (int i = 0; i < frames && v.data != nullptr; ++i) {
        std::uint32_t idx = static_cast<std::uint32_t>(v.pos >> 16);
        if (idx >= v.end) {
            if (!v.looped) {
                v = Voice{};
                break;
            }
            v.pos -= static_cast<std::uint64_t>(v.end - v.loop_start) << 16;
            idx = static_cast<std::uint32_t>(v.pos >> 16);
        }
        const int point = (v.data[idx] - 128) * v.gain;  // -32768..32512
        for (int c = 0; c < f.channels; ++c) {
            const int k = i * f.channels + c;
            if (f.bytes == 1) {
                const int s = out[k] - 128 + (point >> 9);
                out[k] = static_cast<std::uint8_t>(std::clamp(s, -128, 127) + 128);
            } else {
                auto* o = reinterpret_cast<std::int16_t*>(out);
                o[k] = static_cast<std::int16_t>(std::clamp(o[k] + (point >> 1), -32768, 32767));
            }
        }
        v.pos += v.step;
    }
}

void mix_effects(std::uint8_t* out, int frames, const Format& f) {
    for (auto& v : voices)
        if (v.data != nullptr) mix_voice(v, out, frames, f);
}

}  // namespace soundkit
