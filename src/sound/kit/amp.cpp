// The module player over libxmp. Modules are checked as ProTracker modules before libxmp
// sees them, so a file of another format, or one that claims more than it holds, is
// refused rather than half-loaded.
#include "sound/kit/amp.hpp"

#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/posix.hpp"
#include "sound/kit/failure.hpp"
#include "sound/kit/output.hpp"
#include "sound/kit/replay.hpp"

namespace {

constexpr std::size_t kHeader = 1084;  // title, 31 sample headers, order table, signature

bool ready = false;
MODULE* current = nullptr;
bool loop_forever = true;
std::atomic<std::uint64_t> ticks{0};

unsigned be16(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

// Channels named by the signature at offset 1080, or 0 when it names no ProTracker-style
// module.
int signature_channels(const unsigned char* sig) {
    if (!std::memcmp(sig, "M.K.", 4) || !std::memcmp(sig, "M!K!", 4) || !std::memcmp(sig, "FLT4", 4) ||
        !std::memcmp(sig, "4CHN", 4))
        return 4;
    if (!std::memcmp(sig, "FLT8", 4) || !std::memcmp(sig, "8CHN", 4)) return 8;
    if (sig[0] >= '1' && sig[0] <= '9' && !std::memcmp(sig + 1, "CHN", 3)) return sig[0] - '0';
    if (sig[0] >= '1' && sig[0] <= '3' && sig[1] >= '0' && sig[1] <= '9' && !std::memcmp(sig + 2, "CH", 2)) {
        const int n = (sig[0] - '0') * 10 + (sig[1] - '0');
        return n <= 32 ? n : 0;
    }
    return 0;
}

// The bytes a ProTracker module with this header must hold, or 0 when the header is not
// one. Only that many bytes are read: a longer file just has something after the module.
std::size_t protracker_size(const unsigned char* h, int* channels) {
    const int chn = signature_channels(h + 1080);
    const unsigned song_length = h[950];
    if (chn == 0 || song_length == 0 || song_length > 128) return 0;
    unsigned patterns = 0;
    for (int i = 0; i < 128; ++i) patterns = std::max<unsigned>(patterns, h[952 + i] + 1u);
    std::size_t samples = 0;
    for (int i = 0; i < 31; ++i) samples += 2 * static_cast<std::size_t>(be16(h + 20 + static_cast<std::ptrdiff_t>(i) * 30 + 22));
    *channels = chn;
    return kHeader + static_cast<std::size_t>(patterns) * 64 * static_cast<std::size_t>(chn) * 4 + samples;
}

// Reads the module's bytes; on failure notes the file and what was wrong with it.
bool read_module(const char* name, std::vector<unsigned char>& bytes, int* channels) {
    std::string why;
    std::FILE* f = host::open_data_file(name, &why);
    if (f == nullptr) {
        soundkit::note_failure(std::string(name) + ": cannot read the module: " + why);
        return false;
    }
    bytes.resize(kHeader);
    bool ok = std::fread(bytes.data(), 1, kHeader, f) == kHeader;
    const std::size_t size = ok ? protracker_size(bytes.data(), channels) : 0;
    if (!ok)
        why = "shorter than a ProTracker module's header";
    else if (size == 0)
        why = "not a ProTracker module";
    ok = ok && size != 0;
    if (ok) {
        bytes.resize(size);
        ok = std::fread(bytes.data() + kHeader, 1, size - kHeader, f) == size - kHeader;
        if (!ok) why = "shorter than its header says (" + std::to_string(size) + " bytes)";
    }
    if (!ok && std::ferror(f)) why = std::string("read error: ") + std::strerror(errno);
    std::fclose(f);
    if (!ok) soundkit::note_failure(std::string(name) + ": module refused: " + why);
    return ok;
}

int player_flags(const soundkit::Format& f) {
    int flags = 0;
    if (f.bytes == 1) flags |= XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED;
    if (f.channels == 1) flags |= XMP_FORMAT_MONO;
    return flags;
}

}  // namespace

int ampInit(int) {
    if (!soundkit::output_open()) {
        // The output's own failure, when it had one, says more.
        if (soundkit::last_failure().empty()) soundkit::note_failure("the player cannot start: no audio output is open");
        return -1;
    }
    ready = true;
    return 0;
}

void ampClose() {
    ampStopModule();
    ready = false;
}

void ampInterrupt() { ticks.fetch_add(1, std::memory_order_relaxed); }

MODULE* ampLoadMOD(const char* name, int) {
    if (name == nullptr) return nullptr;
    std::vector<unsigned char> bytes;
    int channels = 0;
    if (!read_module(name, bytes, &channels)) return nullptr;
    const auto refused = [&](const char* why, int code) -> MODULE* {
        soundkit::note_failure(std::string(name) + ": module refused: " + why +
                               (code != 0 ? " (libxmp error " + std::to_string(code) + ")" : ""));
        return nullptr;
    };
    const long size = static_cast<long>(bytes.size());
    if (const int rc = xmp_test_module_from_memory(bytes.data(), size, nullptr); rc != 0)
        return refused("the player does not take it", rc);
    xmp_context ctx = xmp_create_context();
    if (ctx == nullptr) return refused("no memory for the player", 0);
    if (const int rc = xmp_load_module_from_memory(ctx, bytes.data(), size); rc != 0) {
        xmp_free_context(ctx);
        return refused("the player cannot load it", rc);
    }
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    if (info.mod == nullptr || info.mod->chn != channels) {
        xmp_release_module(ctx);
        xmp_free_context(ctx);
        return refused("the player reads another channel count than its signature gives", 0);
    }
    return new MODULE{static_cast<std::uint8_t>(channels), new soundkit::Replay{ctx}};
}

int ampPlayModule(MODULE* module, int loop) {
    if (!ready || module == nullptr || module->replay == nullptr || !soundkit::output_open()) return -1;
    const soundkit::Format& f = soundkit::output_format();
    soundkit::DeviceLock lock;
    if (current != nullptr) xmp_end_player(current->replay->ctx);
    current = nullptr;
    if (xmp_start_player(module->replay->ctx, f.rate, player_flags(f)) != 0) return -1;
    loop_forever = loop != 0;
    current = module;
    return 0;
}

int ampStopModule() {
    if (current == nullptr) return 0;
    soundkit::DeviceLock lock;
    xmp_end_player(current->replay->ctx);
    current = nullptr;
    return 0;
}

void ampFreeModule(MODULE* module) {
    if (module == nullptr) return;
    if (module == current) ampStopModule();
    if (module->replay != nullptr) {
        xmp_release_module(module->replay->ctx);
        xmp_free_context(module->replay->ctx);
        delete module->replay;
    }
    delete module;
}

namespace soundkit {

int playing_channels() { return current != nullptr ? current->channelCount : 0; }

void render_module(std::uint8_t* out, int bytes, const Format& f) {
    if (current == nullptr || !timer_runs(ampInterrupt)) return;
    if (xmp_play_buffer(current->replay->ctx, out, bytes, loop_forever ? 0 : 1) != 0)
        std::memset(out, f.bytes == 1 ? 0x80 : 0, static_cast<std::size_t>(bytes));
}

}  // namespace soundkit
