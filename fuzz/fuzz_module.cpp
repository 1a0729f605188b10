// Module bytes through the player's loader (the ProTracker check, then libxmp), and a
// second of replay of whatever loads, as the music would play it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/kit/amp.hpp"
#include "sound/kit/replay.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("module", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    MODULE* m = ampLoadMOD(path.c_str(), 0);
    if (m == nullptr) return 0;
    if (m->channelCount < 1 || m->channelCount > 32) __builtin_trap();
    static std::vector<std::uint8_t> out(21000 * 4);
    xmp_context ctx = m->replay->ctx;
    if (xmp_start_player(ctx, 21000, 0) == 0) {
        xmp_play_buffer(ctx, out.data(), static_cast<int>(out.size()), 0);
        xmp_end_player(ctx);
    }
    ampFreeModule(m);
    return 0;
}
