// The host audio output over SDL2.
#include "sound/kit/output.hpp"

#include "sound/kit/sdl_api.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "sound/kit/failure.hpp"

namespace soundkit {
namespace {

SDL_AudioDeviceID device = 0;
Format format;
// Detection opens the output it reports and holds it, paused, for the driver that
// follows: a second stream right after a first can start seconds late on some servers.
SDL_AudioDeviceID held = 0;
Format held_format;
unsigned held_frames = 0;
bool subsystem_up = false;

std::atomic<std::uint64_t> stat_callbacks{0}, stat_frames{0}, stat_late{0}, stat_busy{0};
std::int64_t first_callback_ns = 0;
std::atomic<std::int64_t> last_callback_ns{0};
std::atomic<std::int64_t> stat_max_gap{0};
std::atomic<std::uint64_t> stat_max_gap_after{0};
std::int64_t buffer_ns = 0;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A callback counts as late when it comes more than two buffers after the one before:
// by then the device, which holds about two, has run dry.
void note_timing(std::int64_t start, int frames) {
    const std::uint64_t before = stat_frames.load(std::memory_order_relaxed);
    const std::int64_t last = last_callback_ns.load(std::memory_order_relaxed);
    if (before == 0) first_callback_ns = start;
    if (before != 0) {
        const std::int64_t gap = start - last;
        if (gap > 2 * buffer_ns) stat_late.fetch_add(1, std::memory_order_relaxed);
        if (gap > stat_max_gap.load(std::memory_order_relaxed)) {
            stat_max_gap.store(gap, std::memory_order_relaxed);
            stat_max_gap_after.store(before, std::memory_order_relaxed);
        }
    }
    stat_frames.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
    stat_callbacks.fetch_add(1, std::memory_order_relaxed);
    last_callback_ns.store(start, std::memory_order_relaxed);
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

// SDL's reason for what just failed, for the log.
std::string sdl_error() {
    const char* e = sdl::api()->GetError();
    return e != nullptr && *e != '\0' ? e : "no reason given";
}

bool bring_up() {
    if (subsystem_up) return true;
    if (sdl::api() == nullptr) return false;
    quiet_audio_libraries();
    subsystem_up = sdl::api()->InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!subsystem_up) note_failure("no audio output: " + sdl_error());
    return subsystem_up;
}

// Opens the default output device of the audio system SDL chose; on failure notes the
// system and SDL's reason.
SDL_AudioDeviceID open_device(SDL_AudioSpec& want, SDL_AudioSpec& have) {
    const SDL_AudioDeviceID id = sdl::api()->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        const char* driver = sdl::api()->GetCurrentAudioDriver();
        note_failure(std::string("no audio device: ") + (driver ? driver : "audio") +
                     " output cannot be opened: " + sdl_error());
    }
    return id;
}

void bring_down() {
    if (!subsystem_up || device != 0 || held != 0) return;
    sdl::api()->QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_up = false;
}

}  // namespace

void release_probe() {
    if (held != 0) sdl::api()->CloseAudioDevice(held);
    held = 0;
    bring_down();
}

bool probe_output(const Format& f, unsigned buffer_bytes) {
    release_probe();
    if (device != 0 || !bring_up()) return false;
    format = f;  // what the callback would render, should this device be adopted
    SDL_AudioSpec want = spec_for(f, buffer_bytes);
    SDL_AudioSpec have{};
    held = open_device(want, have);
    if (held == 0) {
        bring_down();
        return false;
    }
    held_format = f;
    held_frames = want.samples;
    return true;
}

bool open_output(const Format& f, unsigned buffer_bytes) {
    if (device != 0) return false;
    SDL_AudioSpec want = spec_for(f, buffer_bytes);
    const bool adopt = held != 0 && held_format.rate == f.rate && held_format.bytes == f.bytes &&
                       held_format.channels == f.channels && held_frames == want.samples;
    if (!adopt) release_probe();
    if (!bring_up()) return false;
    format = f;
    SDL_AudioSpec have{};
    if (adopt) {
        device = held;
        held = 0;
        have.samples = want.samples;
    } else {
        device = open_device(want, have);
    }
    if (device == 0) {
        bring_down();
        return false;
    }
    stat_callbacks = 0;
    stat_frames = 0;
    stat_late = 0;
    stat_busy = 0;
    stat_max_gap = 0;
    buffer_ns = static_cast<std::int64_t>(have.samples) * 1'000'000'000 / f.rate;
    return true;
}

void start_output() {
    if (device != 0) sdl::api()->PauseAudioDevice(device, 0);
}

void close_output() {
    if (device != 0) sdl::api()->CloseAudioDevice(device);
    device = 0;
    release_probe();
}

bool output_open() { return device != 0; }
void output_volume(int) {}
const Format& output_format() { return format; }

DeviceLock::DeviceLock() : device_(device) {
    if (device_ != 0) sdl::api()->LockAudioDevice(device_);
}
DeviceLock::~DeviceLock() {
    if (device_ != 0) sdl::api()->UnlockAudioDevice(device_);
}

OutputStats output_stats() {
    return {stat_callbacks.load(), stat_frames.load(),       stat_late.load(),
            stat_busy.load(),      first_callback_ns,        last_callback_ns.load(),
            stat_max_gap.load(),   stat_max_gap_after.load()};
}

}  // namespace soundkit
