#pragma once
// The kit's inside: the host audio output (an SDL device) whose callback thread plays
// the part of the card's interrupt and the timer's tick, and the parts it calls.
#include <cstdint>

namespace soundkit {

// What the output plays: the card's format at the mixing rate.
struct Format {
    int rate = 0;      // Hz
    int bytes = 2;     // per sample: 1 unsigned 8-bit, 2 signed 16-bit
    int channels = 2;  // 1 mono, 2 stereo
    int frame_bytes() const { return bytes * channels; }
};

// Whether SDL can open an output for this format now. The device stays open, paused and
// silent, until open_output adopts it (same format and buffer) or release_probe.
bool probe_output(const Format& format, unsigned buffer_bytes);
void release_probe();
// Opens the output paused, with a device buffer of about `buffer_bytes`.
bool open_output(const Format& format, unsigned buffer_bytes);
void start_output();
void close_output();
bool output_open();
const Format& output_format();

// The master volume (0 to 64) for an output that applies it itself, such as a gain in
// the browser's audio graph. The SDL output scales its samples in the callback instead
// (apply_master_volume) and ignores this.
void output_volume(int volume);

// Holds the audio device's lock while the main thread changes what the callback reads.
class DeviceLock {
public:
    DeviceLock();
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    std::uint32_t device_;
};

// Keeps SDL, ALSA and JACK from writing to the terminal.
void quiet_audio_libraries();

// Called from the callback, in this order, with the device locked.
void run_timer(int frames, int rate);                                     // timer.cpp
void render_module(std::uint8_t* out, int bytes, const Format& f);        // amp.cpp
void mix_effects(std::uint8_t* out, int frames, const Format& f);         // cdi.cpp
void apply_master_volume(std::uint8_t* out, int bytes, const Format& f);  // mcp.cpp

// Whether the player's tick is among the timer service's routines.
bool timer_runs(void (*routine)());

// Figures of the output for benchmarks and tests.
struct OutputStats {
    std::uint64_t callbacks = 0;
    std::uint64_t frames = 0;
    std::uint64_t late_callbacks = 0;        // came after the device must have run dry
    std::uint64_t busy_ns = 0;               // time spent in the callback
    std::int64_t first_ns = 0, last_ns = 0;  // steady-clock times of the first and last callback
    std::int64_t max_gap_ns = 0;             // longest time between two callbacks
    std::uint64_t max_gap_after = 0;         // frames delivered before it
};
OutputStats output_stats();

}  // namespace soundkit
