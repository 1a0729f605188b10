// The host audio output over SDL2. Opening the device has a time limit and closing it a
// bound: a sound server that accepts the connection and never answers, or one that stops
// answering while the music plays, holds neither the start nor the end of the program.
#include "sound/kit/output.hpp"

#include "sound/kit/sdl_api.hpp"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "sound/kit/failure.hpp"

namespace soundkit {
namespace {

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SDLCALL callback(void* userdata, Uint8* stream, int len) {
    Card& c = *static_cast<Card*>(userdata);
    const std::int64_t start = now_ns();
    const Format& f = c.output.format;
    const int frames = len / f.frame_bytes();
    std::memset(stream, f.bytes == 1 ? 0x80 : 0, static_cast<std::size_t>(len));
    run_timer(c, frames, f.rate);
    render_module(c, stream, len, f);
    mix_effects(c, stream, frames, f);
    apply_master_volume(c, stream, len, f);
    c.output.stats.note(start, now_ns(), frames);
}

SDL_AudioSpec spec_for(Card& c, const Format& f, unsigned buffer_bytes) {
    SDL_AudioSpec want{};
    want.freq = f.rate;
    want.format = f.bytes == 1 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(f.channels);
    const unsigned frames = buffer_bytes / static_cast<unsigned>(f.frame_bytes());
    want.samples = static_cast<Uint16>(frames >= 256 ? (frames > 32768 ? 32768 : frames) : 1024);
    want.callback = callback;
    want.userdata = &c;
    return want;
}

// SDL's reason for what just failed on this thread, for the log.
std::string sdl_error() {
    const char* e = sdl::api()->GetError();
    return e != nullptr && *e != '\0' ? e : "no reason given";
}

// Runs `work` on a thread of its own and waits up to `limit` for its result. False when
// it did not finish in time: the thread is left to end on its own, and what it brings
// back then is dropped.
template <typename Result, typename Work>
bool within(std::chrono::milliseconds limit, Work work, Result& result) {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        Result result{};
    };
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, work] {
            Result r = work();
            const std::lock_guard lock(shared->m);
            shared->result = std::move(r);
            shared->done = true;
            shared->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {  // no thread to be had: wait without a limit
        result = work();
        return true;
    }
    std::unique_lock lock(shared->m);
    if (!shared->cv.wait_for(lock, limit, [&] { return shared->done; })) return false;
    result = std::move(shared->result);
    return true;
}

struct Opened {
    SDL_AudioDeviceID id = 0;
    bool subsystem_up = false;
    unsigned samples = 0;
    std::string why;
};

// Brings SDL's audio up unless it is, and opens the default output device of the audio
// system SDL chose; on failure says which system and SDL's reason. Either can wait on a
// sound server for as long as the server keeps silent.
Opened open_device(SDL_AudioSpec want, bool subsystem_up) {
    const sdl::Api* sdl = sdl::api();
    Opened o;
    if (!subsystem_up && sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        o.why = "no audio output: " + sdl_error();
        return o;
    }
    o.subsystem_up = true;
    SDL_AudioSpec have{};
    o.id = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    o.samples = have.samples;
    if (o.id == 0) {
        const char* driver = sdl->GetCurrentAudioDriver();
        o.why = std::string("no audio device: ") + (driver ? driver : "audio") +
                " output cannot be opened: " + sdl_error();
    }
    return o;
}

const char* const kNoAnswer = "no audio output: the sound system did not answer within 3 s";

// Opens a device for `want` within the time limit. A sound system that misses it is
// marked as not answering and never asked again.
SDL_AudioDeviceID open_within_limit(Output& out, const SDL_AudioSpec& want, unsigned* samples,
                                    std::string* why) {
    if (out.unanswered) {
        fail(why, kNoAnswer);
        return 0;
    }
    if (sdl::api(why) == nullptr) return 0;
    quiet_audio_libraries();
    Opened o;
    const bool up = out.subsystem_up;
    if (!within(
            kAnswerTime, [want, up] { return open_device(want, up); }, o)) {
        out.unanswered = true;
        fail(why, kNoAnswer);
        return 0;
    }
    out.subsystem_up = o.subsystem_up;
    if (o.id == 0) fail(why, o.why);
    *samples = o.samples;
    return o.id;
}

// Closes `id`, and SDL's audio with it when `last`, within kCloseTime. A device that
// takes longer (its sound server gone silent) is left to the process's end, as is every
// one after it.
void close_device(Output& out, SDL_AudioDeviceID id, bool last) {
    if (out.unanswered) return;
    bool closed = false;
    const bool in_time = within(
        kCloseTime,
        [id, last] {
            if (id != 0) sdl::api()->CloseAudioDevice(id);
            if (last) sdl::api()->QuitSubSystem(SDL_INIT_AUDIO);
            return true;
        },
        closed);
    if (!in_time) {
        out.unanswered = true;
        return;
    }
    if (last) out.subsystem_up = false;
}

}  // namespace

void release_probe() {
    Output& out = card().output;
    const SDL_AudioDeviceID held = out.held;
    out.held = 0;
    const bool last = out.subsystem_up && out.device == 0;
    if (held != 0 || last) close_device(out, held, last);
}

bool probe_output(const Format& f, unsigned buffer_bytes, std::string* why) {
    release_probe();
    Card& c = card();
    Output& out = c.output;
    if (out.device != 0) {
        fail(why, "no audio output: the output is open already");
        return false;
    }
    out.format = f;  // what the callback would render, should this device be adopted
    const SDL_AudioSpec want = spec_for(c, f, buffer_bytes);
    unsigned samples = 0;
    out.held = open_within_limit(out, want, &samples, why);
    if (out.held == 0) {
        if (out.subsystem_up) close_device(out, 0, true);
        return false;
    }
    out.held_format = f;
    out.held_frames = want.samples;
    return true;
}

bool open_output(const Format& f, unsigned buffer_bytes, std::string* why) {
    Card& c = card();
    Output& out = c.output;
    if (out.device != 0) {
        fail(why, "no audio output: the output is open already");
        return false;
    }
    const SDL_AudioSpec want = spec_for(c, f, buffer_bytes);
    const bool adopt = out.held != 0 && out.held_format.rate == f.rate &&
                       out.held_format.bytes == f.bytes && out.held_format.channels == f.channels &&
                       out.held_frames == want.samples;
    unsigned samples = want.samples;
    if (adopt) {
        out.format = f;
        out.device = out.held;
        out.held = 0;
    } else {
        release_probe();
        out.format = f;
        out.device = open_within_limit(out, want, &samples, why);
        if (out.device == 0) {
            if (out.subsystem_up) close_device(out, 0, true);
            return false;
        }
    }
    out.stats.reset(static_cast<std::int64_t>(samples) * 1'000'000'000 / f.rate);
    return true;
}

void start_output() {
    const Output& out = card().output;
    if (out.device != 0) sdl::api()->PauseAudioDevice(out.device, 0);
}

void close_output() {
    Output& out = card().output;
    const SDL_AudioDeviceID device = out.device;
    out.device = 0;
    if (device != 0) close_device(out, device, out.held == 0);
    release_probe();
}

bool output_open() { return card().output.device != 0; }
void output_volume(int) {}
const Format& output_format() { return card().output.format; }

// A device left to a silent server is never locked: its audio thread may be stuck for
// good, and nothing it could read matters any more.
DeviceLock::DeviceLock() : device_(card().output.unanswered ? 0 : card().output.device) {
    if (device_ != 0) sdl::api()->LockAudioDevice(device_);
}
DeviceLock::~DeviceLock() {
    if (device_ != 0) sdl::api()->UnlockAudioDevice(device_);
}

OutputStats output_stats() { return card().output.stats.snapshot(); }

}  // namespace soundkit
