// The host audio output over SDL2.
#include "sound/kit/output.hpp"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace soundkit {
namespace {

SDL_AudioDeviceID device = 0;
Format format;
bool subsystem_up = false;

std::atomic<std::uint64_t> stat_callbacks{0}, stat_frames{0}, stat_late{0}, stat_busy{0};
std::int64_t first_callback_ns = 0;
std::int64_t buffer_ns = 0;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A callback counts as late when, by the time it runs, everything delivered before it
// plus one buffer of slack should already have been played.
void note_timing(std::int64_t start, int frames) {
    const std::uint64_t before = stat_frames.load(std::memory_order_relaxed);
    if (before == 0) first_callback_ns = start;
    const std::int64_t played = static_cast<std::int64_t>(before * 1'000'000'000ull / format.rate);
    if (before != 0 && start - first_callback_ns > played + buffer_ns)
        stat_late.fetch_add(1, std::memory_order_relaxed);
    stat_frames.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
    stat_callbacks.fetch_add(1, std::memory_order_relaxed);
}

void SDLCALL callback(void*, Uint8* stream, int len) {
    const std::int64_t start = now_ns();
    const int frames = len / format.frame_bytes();
    std::memset(stream, format.bytes == 1 ? 0x80 : 0, static_cast<std::size_t>(len));
    run_timer(frames, format.rate);
    render_module(stream, len, format);
    mix_effects(stream, frames, format);
    apply_master_volume(stream, len, format);
    note_timing(start, frames);
    stat_busy.fetch_add(static_cast<std::uint64_t>(now_ns() - start), std::memory_order_relaxed);
}

SDL_AudioSpec spec_for(const Format& f, unsigned buffer_bytes) {
    SDL_AudioSpec want{};
    want.freq = f.rate;
    want.format = f.bytes == 1 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(f.channels);
    const unsigned frames = buffer_bytes / static_cast<unsigned>(f.frame_bytes());
    want.samples = static_cast<Uint16>(frames >= 256 ? (frames > 32768 ? 32768 : frames) : 1024);
    want.callback = callback;
    return want;
}

bool bring_up() {
    if (subsystem_up) return true;
    quiet_audio_libraries();
    subsystem_up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return subsystem_up;
}

void bring_down() {
    if (!subsystem_up || device != 0) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_up = false;
}

}  // namespace

bool probe_output(const Format& f) {
    if (!bring_up()) return false;
    SDL_AudioSpec want = spec_for(f, 4096);
    want.callback = nullptr;  // queued audio: nothing runs while it is open
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (probe != 0) SDL_CloseAudioDevice(probe);
    bring_down();
    return probe != 0;
}

bool open_output(const Format& f, unsigned buffer_bytes) {
    if (device != 0) return false;
    if (!bring_up()) return false;
    format = f;
    SDL_AudioSpec want = spec_for(f, buffer_bytes);
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        bring_down();
        return false;
    }
    stat_callbacks = 0;
    stat_frames = 0;
    stat_late = 0;
    stat_busy = 0;
    buffer_ns = static_cast<std::int64_t>(have.samples) * 1'000'000'000 / f.rate;
    return true;
}

void start_output() {
    if (device != 0) SDL_PauseAudioDevice(device, 0);
}

void close_output() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    bring_down();
}

bool output_open() { return device != 0; }
const Format& output_format() { return format; }

DeviceLock::DeviceLock() : device_(device) {
    if (device_ != 0) SDL_LockAudioDevice(device_);
}
DeviceLock::~DeviceLock() {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

OutputStats output_stats() {
    return {stat_callbacks.load(), stat_frames.load(), stat_late.load(), stat_busy.load()};
}

}  // namespace soundkit
