// Card detection: the host's audio output, where SDL can open one, reported as the
// card that "ULTRASND" or "BLASTER" describes.
#include "sound/kit/detect.hpp"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/kit/failure.hpp"
#include "sound/kit/output.hpp"

namespace {

// Matches the rate gusInit opens at, so open_output can adopt the device that detection left held;
// with another rate it would release that device and open a new one.
constexpr int kMixRate = 21000;

void set_name(SOUNDCARD* card, const char* name) {
    // strncpy adds no terminator when the name fills the space it is given, so the last byte is
    // set by hand.
    std::strncpy(card->name, name, sizeof card->name - 1);
    card->name[sizeof card->name - 1] = '\0';
}

// About 127 ms of output, the buffer the mixer and the wavetable card ask for.
bool output_opens(const SOUNDCARD& card, std::string* why) {
    // The stereo field is a 0 or 1 flag, so adding 1 gives the channel count.
    const soundkit::Format f{kMixRate, card.sampleSize, card.stereo + 1};
    // Multiplying first keeps the precision: 21000 * 2800 / 22000 is 2672 frames, or 10688 bytes
    // in 16-bit stereo. gusInit's 10690 bytes also come to 2672 whole frames, which adoption
    // requires.
    return soundkit::probe_output(
        f, static_cast<unsigned>(kMixRate * 2800 / 22000 * f.frame_bytes()), why);
}

// The number after `letter` in a "BLASTER" string ("A220 I5 D1 H5 T6"), or `fallback`.
long blaster_value(const char* blaster, char letter, int base, long fallback) {
    // Only the text is folded to upper case, so `letter` must be passed as a capital. A matching
    // letter with no number after it is passed over and the search goes on.
    for (const char* p = blaster; *p != '\0'; ++p) {
        const bool word_start = p == blaster || *(p - 1) == ' ';
        if (word_start && std::toupper(static_cast<unsigned char>(*p)) == letter) {
            char* end = nullptr;
            const long v = std::strtol(p + 1, &end, base);
            if (end != p + 1) return v;
        }
    }
    return fallback;
}

// The fields of "ULTRASND" ("240,1,1,11,7": port, DMA, second DMA, IRQ, second IRQ).
void ultrasnd_values(const char* text, long out[5]) {
    const long defaults[5] = {0x240, 1, 1, 11, 7};
    const char* p = text;
    for (int i = 0; i < 5; ++i) {
        char* end = nullptr;
        // With no digits strtol leaves `end` at `p`, so an empty field takes its default and the
        // scan stays in step: "240,,3" gives 0x240, 1, 3, 11, 7.
        const long v = std::strtol(p, &end, i == 0 ? 16 : 10);
        out[i] = end != p ? v : defaults[i];
        p = end;
        while (*p == ' ')
            ++p;
        // Anything but a comma ends the list, and the remaining fields get defaults, so all five
        // are set on every path.
        if (*p != ',') {
            for (int j = i + 1; j < 5; ++j)
                out[j] = defaults[j];
            return;
        }
        ++p;
    }
}

}  // namespace

// The record is filled before the output is tried, so a -1 from a failed open leaves it
// overwritten. On success the device stays open and paused for open_output.
int detectGUS(SOUNDCARD* card, std::string* why) {
    const char* env = std::getenv("ULTRASND");
    if (env == nullptr) {
        soundkit::fail(why, "no Gravis Ultrasound: ULTRASND is not set");
        return -1;
    }
    long v[5];
    ultrasnd_values(env, v);
    card->ID = ID_GUS;
    card->version = 0x100;
    set_name(card, "Gravis Ultrasound");
    card->ioPort = static_cast<std::uint16_t>(v[0]);
    // Both DMA numbers come before the IRQs in the string, hence v[3] for the IRQ and v[2] for the
    // second DMA.
    card->dmaChannel = static_cast<std::int8_t>(v[1]);
    card->dmaIRQ = static_cast<std::int8_t>(v[3]);
    card->extraField[0] = static_cast<std::uint8_t>(v[2]);
    card->extraField[1] = static_cast<std::uint8_t>(v[4]);
    card->minRate = 19293;
    card->maxRate = 44100;
    card->stereo = 1;
    card->mixer = 1;
    card->sampleSize = 2;
    return output_opens(*card, why) ? 0 : -1;
}

int detectPAS(SOUNDCARD*, std::string* why) {
    soundkit::fail(why, "no Pro Audio Spectrum on this host");
    return -1;
}
int detectAria(SOUNDCARD*, std::string* why) {
    soundkit::fail(why, "no Aria sound card on this host");
    return -1;
}

int detectSB(SOUNDCARD* card, std::string* why) {
    const char* env = std::getenv("BLASTER");
    const char* blaster = env != nullptr ? env : "";
    const long type = blaster_value(blaster, 'T', 10, 6);
    struct Model {
        CardID id;
        std::uint16_t version;
        const char* name;
        std::uint16_t maxRate;
        int stereo, size, mixer;
    };
    static constexpr Model kSB{ID_SB, 0x201, "Sound Blaster", 22050, 0, 1, 0};
    static constexpr Model kSBPro{ID_SBPRO, 0x302, "Sound Blaster Pro", 22050, 1, 1, 1};
    static constexpr Model kSB16{ID_SB16, 0x405, "Sound Blaster 16", 44100, 1, 2, 1};
    // Types outside 1 to 5 are reported as a Sound Blaster 16.
    const Model& m = (type == 1 || type == 3)                ? kSB
                     : (type == 2 || type == 4 || type == 5) ? kSBPro
                                                             : kSB16;

    card->ID = static_cast<std::int8_t>(m.id);
    card->version = m.version;
    set_name(card, m.name);
    // The port is read as hexadecimal, so "A220" gives 0x220; the other fields are decimal.
    card->ioPort = static_cast<std::uint16_t>(blaster_value(blaster, 'A', 16, 0x220));
    card->dmaIRQ = static_cast<std::int8_t>(blaster_value(blaster, 'I', 10, 5));
    card->dmaChannel = static_cast<std::int8_t>(blaster_value(blaster, 'D', 10, 1));
    card->extraField[0] =
        static_cast<std::uint8_t>(blaster_value(blaster, 'H', 10, 5));  // 16-bit DMA
    card->minRate = 4000;
    card->maxRate = m.maxRate;
    card->stereo = static_cast<std::int8_t>(m.stereo);
    card->mixer = static_cast<std::int8_t>(m.mixer);
    card->sampleSize = static_cast<std::int8_t>(m.size);
    return output_opens(*card, why) ? 0 : -1;
}
