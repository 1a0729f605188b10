#pragma once
// The sound card the kit stands in for, owned by one object: its output device and the
// format it plays, the figures of that output, the mixer, the timer service, the player,
// the channel distributor, the wavetable card and the EMS pool. The kit's operations
// under their original names (mcpInit, tsAddRoutine, ampPlayModule, ...) act on the
// current card, so the program needs no handle to it; the output's callback is handed
// its card when the device opens and reaches no other.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "sound/kit/records.hpp"

namespace soundkit {

struct Replay;

// What the output plays: the card's format at the mixing rate.
struct Format {
    int rate = 0;      // Hz
    int bytes = 2;     // per sample: 1 unsigned 8-bit, 2 signed 16-bit
    int channels = 2;  // 1 mono, 2 stereo
    int frame_bytes() const { return bytes * channels; }
};

// Figures of the output for benchmarks and tests, as output_stats() reports them.
struct OutputStats {
    std::uint64_t callbacks = 0;
    std::uint64_t frames = 0;
    std::uint64_t late_callbacks = 0;        // came after the device must have run dry
    std::uint64_t busy_ns = 0;               // time spent in the callback
    std::int64_t first_ns = 0, last_ns = 0;  // steady-clock times of the first and last callback
    std::int64_t max_gap_ns = 0;             // longest time between two callbacks
    std::uint64_t max_gap_after = 0;         // frames delivered before it
};

// The same figures as the callback keeps them: written by the audio thread, read by
// anyone.
struct Statistics {
    std::atomic<std::uint64_t> callbacks{0}, frames{0}, late{0}, busy_ns{0};
    std::atomic<std::int64_t> first_ns{0}, last_ns{0}, max_gap_ns{0};
    std::atomic<std::uint64_t> max_gap_after{0};
    std::int64_t buffer_ns = 0;  // one device buffer's length, set before the device runs

    void reset(std::int64_t buffer);
    void note(std::int64_t start, std::int64_t end, int frames);  // one callback
    OutputStats snapshot() const;
};

// The host's audio output: on the terminal an SDL device, in the browser the page's
// audio graph (there `device` and `held` are only 0 or 1).
struct Output {
    std::uint32_t device = 0;  // the open output, 0 when closed
    Format format;
    // Detection opens the output it reports and holds it, paused, for the driver that
    // follows: a second stream right after a first can start seconds late on some servers.
    std::uint32_t held = 0;
    Format held_format;
    unsigned held_frames = 0;
    bool subsystem_up = false;
    // The sound system did not answer in time once: it is not asked again, and nothing
    // of it is waited on, for the rest of the run.
    bool unanswered = false;
    Statistics stats;
};

// The software mixer and the driver bound to the card.
struct Mixer {
    SOUNDCARD bound{};  // the card as the bound driver drives it
    bool driver_bound = false;
    std::atomic<bool> mixing{false};
    std::atomic<int> master{64};
    unsigned dac_divisor = 0;
    int applied = 64;  // the volume the last buffer ended at (audio thread)
};

// The timer service's routines and the period the timer runs at.
struct TimerService {
    static constexpr unsigned kStandardPeriod = 65536;
    struct Routine {
        void (*fn)() = nullptr;
        unsigned divisor = 0;
        std::uint64_t phase = 0;  // timer-clock counts times the output rate, towards one call
    };
    std::array<Routine, 8> routines{};
    int count = 0;
    bool running = false;
    unsigned period = kStandardPeriod;
    void (*listener)(unsigned divisor) = nullptr;  // told each new period
};

// The module player and the module it plays.
struct Player {
    bool ready = false;
    MODULE* current = nullptr;
    std::atomic<std::uint64_t> ticks{0};
    Replay* playing = nullptr;  // read by the audio thread, changed under the device lock
    bool loop_forever = true;
};

// The channel distributor: the device the channels lead to, the samples downloaded to it,
// and the spare channels beside the module that play them.
struct Distributor {
    static constexpr int kMaxSpare = 8;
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
    bool up = false;
    const CDIDEVICE* device = nullptr;
    int channels_in_use = 0;
    std::array<std::uint16_t, 32> levels{};
    std::vector<Stored> stored;
    std::size_t card_used = 0;  // bytes of the wavetable card's memory taken
    std::array<Voice, kMaxSpare> voices{};
};

// The wavetable card.
struct Wavetable {
    bool ready = false;
    std::atomic<std::uint64_t> services{0};
};

// EMS: a pool of ordinary memory handed out in whole pages.
struct Ems {
    struct Block {
        std::uint32_t offset;
        std::uint32_t size;
    };
    std::vector<unsigned char> pool;
    std::vector<Block> blocks;  // handle h is blocks[h - 1]
    std::uint32_t used = 0;
};

class Card {
public:
    Card() = default;
    ~Card();  // no longer current afterwards
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    Output output;
    Mixer mixer;
    TimerService timer;
    Player player;
    Distributor distributor;
    Wavetable wavetable;
    Ems ems;
};

// The card the kit's operations act on. The process starts with one of its own;
// set_card(nullptr) goes back to it.
Card& card();
void set_card(Card* card);

}  // namespace soundkit
