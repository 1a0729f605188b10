// The channel distributor, the samples downloaded to the device, and the spare channels
// beside the module that play them.
#include "sound/kit/cdi.hpp"

#include <algorithm>

#include "sound/kit/output.hpp"

// Plays sound effects on the channels left over beside the music. cdiInit, cdiRegister and
// cdiSetupChannels come in that order; cdiDownloadSample then stores a sample under its tag,
// cdiPlaySample finds it by that tag and fills a voice, and mix_effects adds the active voices to
// an output buffer. All of them work on the card's distributor, and the cdi calls change it under
// the device lock. The flag in these two records decides whether a download is copied or stays in
// the program's memory.
const CDIDEVICE CDI_MCP{"software mixer", false};
const CDIDEVICE CDI_GUS{"wavetable card", true};

namespace {

using soundkit::Distributor;
constexpr std::size_t kCardMemory = std::size_t{1024} * 1024;  // the wavetable card's sample memory

void default_levels(Distributor& d) {
    for (int k = 0; k < 32; ++k)
        d.levels[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>((k + 1) * 8);
}

Distributor::Stored* find(Distributor& d, void* tag) {
    for (auto& s : d.stored)
        if (s.tag == tag) return &s;
    return nullptr;
}

// The spare channel's voice, or -1 when `channel` is none of the spare ones beside the
// playing module.
int spare_index(const soundkit::Card& c, int channel) {
    // With a 4-channel module and 6 channels set up, channels 4 and 5 are spare and give 0 and 1.
    // With no current module first is 0 and every channel is refused.
    const int first = c.player.current != nullptr ? c.player.current->channelCount : 0;
    const int spare = std::min(c.distributor.channels_in_use - first, Distributor::kMaxSpare);
    if (first == 0 || channel < first || channel >= first + spare) return -1;
    return channel - first;
}

int gain_for(const Distributor& d, int volume) {
    if (volume <= 0) return 0;
    // Two volumes share a level: 1 and 2 use entry 0, 63 and 64 use entry 31. Dividing by the top
    // entry makes volume 64 give 256 whatever the table's scale; with a top of 150, volume 32
    // reads 75 and gives 128.
    const int level = (std::min(volume, 64) - 1) / 2;
    const int top = d.levels[31];
    return top == 0 ? 0 : d.levels[static_cast<std::size_t>(level)] * 256 / top;
}

}  // namespace

int cdiInit() {
    Distributor& d = soundkit::card().distributor;
    soundkit::DeviceLock lock;
    d.up = true;
    d.device = nullptr;
    d.channels_in_use = 0;
    default_levels(d);
    // Voices are emptied, but samples already downloaded stay stored.
    d.voices = {};
    return 0;
}

int cdiRegister(const CDIDEVICE* dev, int firstChannel, int lastChannel) {
    Distributor& d = soundkit::card().distributor;
    if (!d.up || dev == nullptr || firstChannel < 0 || lastChannel > 31 ||
        firstChannel > lastChannel)
        return -1;
    soundkit::DeviceLock lock;
    d.device = dev;
    return 0;
}

int cdiSetupChannels(int channel, int count, const std::uint16_t* volTable) {
    Distributor& d = soundkit::card().distributor;
    if (d.device == nullptr || channel != 0 || count < 0 || count > 32) return -1;
    soundkit::DeviceLock lock;
    d.channels_in_use = count;
    // The table must have 32 entries; they are copied, so the caller's array is not needed
    // afterwards.
    if (volTable != nullptr)
        std::copy(volTable, volTable + 32, d.levels.begin());
    else
        default_levels(d);
    d.voices = {};
    return 0;
}

int cdiDownloadSample(int, void* sample, void* tag, std::uint32_t length) {
    Distributor& d = soundkit::card().distributor;
    if (d.device == nullptr || sample == nullptr || length == 0) return -1;
    soundkit::DeviceLock lock;
    // A tag names one sample, so a second download replaces the first and returns its card bytes
    // before room is checked. Mixer samples have an empty copy and return 0.
    if (Distributor::Stored* old = find(d, tag)) {
        d.card_used -= old->copy.size();
        d.stored.erase(d.stored.begin() + (old - d.stored.data()));
        d.voices = {};  // a voice may have been playing the old data
    }
    // For the mixer only the pointer is kept, so the caller's memory must outlive the stored
    // sample and the voices playing it.
    Distributor::Stored s{tag, static_cast<const std::uint8_t*>(sample), {}, length};
    if (d.device->wavetable) {
        if (length > kCardMemory - d.card_used) return -1;  // card memory full
        s.copy.assign(s.data, s.data + length);
        // Moving the record into the list hands over the copy's buffer without relocating it, so
        // this pointer and those held by voices stay valid as the list grows.
        s.data = s.copy.data();
        d.card_used += length;
    }
    d.stored.push_back(std::move(s));
    return 0;
}

int cdiPlaySample(int channel, const SAMPLEINFO* sinfo, std::uint32_t rate, int volume) {
    soundkit::Card& c = soundkit::card();
    Distributor& d = c.distributor;
    if (sinfo == nullptr || rate == 0 || !soundkit::output_open()) return -1;
    soundkit::DeviceLock lock;
    const int index = spare_index(c, channel);
    const Distributor::Stored* s = find(d, sinfo->sample);
    if (index < 0 || s == nullptr) return -1;
    Distributor::Voice v;
    v.data = s->data;
    // Loop points of 0 and 0, or an end past the stored length, make the sample play once to its
    // end.
    v.looped = sinfo->loopend > sinfo->loopstart && sinfo->loopend <= s->length;
    v.end = v.looped ? sinfo->loopend : s->length;
    v.loop_start = sinfo->loopstart;
    // The step is in 16.16 fixed point: a sample at 11025 Hz on a 22050 Hz output gives 32768,
    // half a point per frame.
    v.step = (static_cast<std::uint64_t>(rate) << 16) /
             static_cast<std::uint64_t>(soundkit::output_format().rate);
    v.gain = gain_for(d, volume);
    d.voices[static_cast<std::size_t>(index)] = v;
    return 0;
}

void cdiStopSample(int channel) {
    soundkit::Card& c = soundkit::card();
    soundkit::DeviceLock lock;
    const int index = spare_index(c, channel);
    if (index >= 0) c.distributor.voices[static_cast<std::size_t>(index)] = {};
}

namespace soundkit {

// Adds one voice into the output; an 8-bit point at full gain is half the output's range.
static void mix_voice(Distributor::Voice& v, std::uint8_t* out, int frames, const Format& f) {
    for (int i = 0; i < frames && v.data != nullptr; ++i) {
        std::uint32_t idx = static_cast<std::uint32_t>(v.pos >> 16);
        if (idx >= v.end) {
            if (!v.looped) {
                v = {};
                break;
            }
            // Taking off the loop's length, rather than jumping to its start, keeps the fraction
            // and any overshoot, so the pitch holds across the seam.
            v.pos -= static_cast<std::uint64_t>(v.end - v.loop_start) << 16;
            idx = static_cast<std::uint32_t>(v.pos >> 16);
        }
        const int point = (v.data[idx] - 128) * v.gain;  // -32768..32512
        for (int c = 0; c < f.channels; ++c) {
            const int k = i * f.channels + c;
            if (f.bytes == 1) {
                // The byte is centred on 0 for the sum, clamped, and shifted back; the effect adds
                // -64 to 63.
                const int s = out[k] - 128 + (point >> 9);
                out[k] = static_cast<std::uint8_t>(std::clamp(s, -128, 127) + 128);
            } else {
                auto* o = reinterpret_cast<std::int16_t*>(out);
                // The sum is made in int and clamped, so loud music plus an effect saturates
                // instead of wrapping round.
                o[k] = static_cast<std::int16_t>(std::clamp(o[k] + (point >> 1), -32768, 32767));
            }
        }
        v.pos += v.step;
    }
}

void mix_effects(Card& c, std::uint8_t* out, int frames, const Format& f) {
    for (auto& v : c.distributor.voices)
        if (v.data != nullptr) mix_voice(v, out, frames, f);
}

}  // namespace soundkit
