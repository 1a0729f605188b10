// The player's engine on the terminal: libxmp, rendering the playing module in the
// output's callback while the timer service runs the player's tick.
#include <xmp.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/kit/amp.hpp"
#include "sound/kit/engine.hpp"
#include "sound/kit/failure.hpp"
#include "sound/kit/output.hpp"
#include "sound/kit/replay.hpp"
#include "sound/kit/xmp_api.hpp"

namespace soundkit {

namespace {

int player_flags(const Format& f) {
    int flags = 0;
    // 8-bit output is unsigned, so its silence is 0x80, as render_module fills it. With no flags
    // set, libxmp renders signed 16-bit stereo.
    if (f.bytes == 1) flags |= XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED;
    if (f.channels == 1) flags |= XMP_FORMAT_MONO;
    return flags;
}

}  // namespace

// Tests the bytes, loads them, then compares channel counts; each refusal first frees what was
// acquired so far. The returned Replay owns the context and its loaded module until engine_free.
Replay* engine_load(std::vector<unsigned char> bytes, int channels, std::string* why) {
    const auto refused = [why](const char* reason, int code) -> Replay* {
        fail(why, std::string("module refused: ") + reason +
                      (code != 0 ? " (libxmp error " + std::to_string(code) + ")" : ""));
        return nullptr;
    };
    const xmp::Api* x = xmp::api(why);
    if (x == nullptr) return nullptr;
    const long size = static_cast<long>(bytes.size());
    if (const int rc = x->test_module_from_memory(bytes.data(), size, nullptr); rc != 0)
        return refused("the player does not take it", rc);
    xmp_context ctx = x->create_context();
    if (ctx == nullptr) return refused("no memory for the player", 0);
    if (const int rc = x->load_module_from_memory(ctx, bytes.data(), size); rc != 0) {
        x->free_context(ctx);
        return refused("the player cannot load it", rc);
    }
    xmp_module_info info;
    x->get_module_info(ctx, &info);
    // If the caller passes 4 channels and libxmp finds 8, the module is refused. It is loaded by
    // now, so it is released before its context.
    if (info.mod == nullptr || info.mod->chn != channels) {
        x->release_module(ctx);
        x->free_context(ctx);
        return refused("the player reads another channel count than its signature gives", 0);
    }
    return new Replay{ctx};
}

bool engine_start(Replay* replay, bool loop) {
    const Format& f = output_format();
    if (xmp::api()->start_player(replay->ctx, f.rate, player_flags(f)) != 0) return false;
    Player& p = card().player;
    p.loop_forever = loop;
    // Set last, after the player has started and the loop choice is stored, because render_module
    // takes a non-null pointer as leave to render.
    p.playing = replay;
    return true;
}

void engine_stop(Replay* replay) {
    xmp::api()->end_player(replay->ctx);
    Player& p = card().player;
    // Another replay may have become the playing one; stopping this one must not silence it.
    if (p.playing == replay) p.playing = nullptr;
}

// A playing replay must go through engine_stop first, or the card would keep a pointer to freed
// memory.
void engine_free(Replay* replay) {
    xmp::api()->release_module(replay->ctx);
    xmp::api()->free_context(replay->ctx);
    delete replay;
}

void render_module(Card& c, std::uint8_t* out, int bytes, const Format& f) {
    const Player& p = c.player;
    if (p.playing == nullptr || !timer_runs(c, ampInterrupt)) return;
    // A loop argument of 0 repeats without end, while 1 makes play_buffer report the end after one
    // pass; the buffer is then filled with silence.
    if (xmp::api()->play_buffer(p.playing->ctx, out, bytes, p.loop_forever ? 0 : 1) != 0)
        std::memset(out, f.bytes == 1 ? 0x80 : 0, static_cast<std::size_t>(bytes));
}

}  // namespace soundkit
