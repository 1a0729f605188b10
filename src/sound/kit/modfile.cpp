#include "sound/kit/modfile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "posix/posix.hpp"
#include "sound/kit/failure.hpp"

namespace soundkit {

namespace {

constexpr std::size_t kHeader = 1084;  // title, 31 sample headers, order table, signature

unsigned be16(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

// Channels named by the signature at offset 1080, or 0 when it names no ProTracker-style
// module.
int signature_channels(const unsigned char* sig) {
    if (!std::memcmp(sig, "M.K.", 4) || !std::memcmp(sig, "M!K!", 4) ||
        !std::memcmp(sig, "FLT4", 4) || !std::memcmp(sig, "4CHN", 4))
        return 4;
    if (!std::memcmp(sig, "FLT8", 4) || !std::memcmp(sig, "8CHN", 4)) return 8;
    if (sig[0] >= '1' && sig[0] <= '9' && !std::memcmp(sig + 1, "CHN", 3)) return sig[0] - '0';
    if (sig[0] >= '1' && sig[0] <= '3' && sig[1] >= '0' && sig[1] <= '9' &&
        !std::memcmp(sig + 2, "CH", 2)) {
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
    for (int i = 0; i < 128; ++i)
        patterns = std::max<unsigned>(patterns, h[952 + i] + 1u);
    std::size_t samples = 0;
    for (int i = 0; i < 31; ++i)
        samples +=
            2 * static_cast<std::size_t>(be16(h + 20 + static_cast<std::ptrdiff_t>(i) * 30 + 22));
    *channels = chn;
    return kHeader + static_cast<std::size_t>(patterns) * 64 * static_cast<std::size_t>(chn) * 4 +
           samples;
}

}  // namespace

bool read_protracker(const char* name, std::vector<unsigned char>& bytes, int* channels,
                     std::string* reason) {
    std::string why;
    std::FILE* f = posix::open_data_file(name, &why);
    if (f == nullptr) {
        fail(reason, std::string(name) + ": cannot read the module: " + why);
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
    if (!ok) fail(reason, std::string(name) + ": module refused: " + why);
    return ok;
}

}  // namespace soundkit
