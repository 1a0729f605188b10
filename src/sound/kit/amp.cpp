// The module player over libxmp. Modules are checked as ProTracker modules before libxmp
// sees them (modfile.hpp).
#include "sound/kit/amp.hpp"

#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sound/kit/modfile.hpp"
#include "sound/kit/output.hpp"
#include "sound/kit/replay.hpp"

namespace {

bool ready = false;
MODULE* current = nullptr;
bool loop_forever = true;
std::atomic<std::uint64_t> ticks{0};

int player_flags(const soundkit::Format& f) {
    int flags = 0;
    if (f.bytes == 1) flags |= XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED;
    if (f.channels == 1) flags |= XMP_FORMAT_MONO;
    return flags;
}

}  // namespace

int ampInit(int) {
    if (!soundkit::output_open()) return -1;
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
    if (!soundkit::read_protracker(name, bytes, &channels)) return nullptr;
    const long size = static_cast<long>(bytes.size());
    if (xmp_test_module_from_memory(bytes.data(), size, nullptr) != 0) return nullptr;
    xmp_context ctx = xmp_create_context();
    if (ctx == nullptr) return nullptr;
    if (xmp_load_module_from_memory(ctx, bytes.data(), size) != 0) {
        xmp_free_context(ctx);
        return nullptr;
    }
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    if (info.mod == nullptr || info.mod->chn != channels) {
        xmp_release_module(ctx);
        xmp_free_context(ctx);
        return nullptr;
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
