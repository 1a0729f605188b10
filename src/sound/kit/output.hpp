#pragma once
// The kit's inside: the host audio output (an SDL device) whose callback thread plays
// the part of the card's interrupt and the timer's tick, and the parts it calls. All of
// it acts on the current card (card.hpp) but for the callback's parts, which are handed
// the card the device was opened for.
#include <chrono>
#include <cstdint>
#include <string>

#include "sound/kit/card.hpp"

namespace soundkit {

// How long the sound system is given to answer when the output is first opened: a
// server that accepts the connection and never answers would otherwise hold the start
// for as long as its own client library waits (half a minute and more).
constexpr std::chrono::milliseconds kAnswerTime{3000};
// How long leaving waits for the output to close: a server that stopped answering while
// the music played leaves the device to the process's end instead.
constexpr std::chrono::milliseconds kCloseTime{500};

// Whether SDL can open an output for this format now. The device stays open, paused and
// silent, until open_output adopts it (same format and buffer) or release_probe.
bool probe_output(const Format& format, unsigned buffer_bytes, std::string* why = nullptr);
void release_probe();
// Opens the output paused, with a device buffer of about `buffer_bytes`.
bool open_output(const Format& format, unsigned buffer_bytes, std::string* why = nullptr);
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
void run_timer(Card& c, int frames, int rate);                                     // timer.cpp
void render_module(Card& c, std::uint8_t* out, int bytes, const Format& f);        // amp_xmp.cpp
void mix_effects(Card& c, std::uint8_t* out, int frames, const Format& f);         // cdi.cpp
void apply_master_volume(Card& c, std::uint8_t* out, int bytes, const Format& f);  // mcp.cpp

// Whether the player's tick is among the card's timer routines.
bool timer_runs(const Card& c, void (*routine)());

// The current card's output figures.
OutputStats output_stats();

}  // namespace soundkit
