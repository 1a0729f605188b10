// The key decoder on arbitrary terminal input. The first byte picks the F13-F20 reading
// and whether the bytes up to the first 0xF6 are laid over the table as the terminal's
// own Up key (so terminal strings of any shape meet the built-in ones); byte 0xF5 (never
// valid in UTF-8) stands for a pause that runs the timeout. Checks that no byte emits
// more than the decoder promises, that 0 always comes with a scan code, and that a
// timeout settles it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "host/vt/keydecoder.hpp"

// A byte fed (or a timeout) completes one key, a byte or 0 and a scan code; with a
// string of the terminal's own that a longer one starts with, the longest string read
// and each byte after it read afresh.
constexpr std::size_t kMaxEmitPerByte = 2;
constexpr std::size_t kMaxEmitPerByteOwn = 2 * vt::KeyTable::kMaxLength;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t emitted = 0;
    bool want_scan = false;
    vt::KeyTable keys(data[0] & 1 ? vt::FKeys::Linux : vt::FKeys::Vt220);
    std::size_t i = 1;
    const bool own = (data[0] & 2) != 0;
    if (own) {
        const std::size_t start = i;
        while (i < size && data[i] != 0xF6)
            ++i;
        keys.add("kcuu1", std::string_view(reinterpret_cast<const char*>(data + start), i - start));
        ++i;
    }
    vt::KeyDecoder dec(
        [&](std::uint8_t b) {
            ++emitted;
            if (want_scan) {
                if (b == 0) __builtin_trap();  // no key has scan code 0
                want_scan = false;
            } else if (b == 0) {
                want_scan = true;
            }
        },
        std::move(keys));
    for (; i < size; ++i) {
        emitted = 0;
        if (data[i] == 0xF5) {
            dec.timeout();
            if (dec.pending()) __builtin_trap();
        } else {
            dec.feed(data[i]);
        }
        if (emitted > (own ? kMaxEmitPerByteOwn : kMaxEmitPerByte) || want_scan) __builtin_trap();
    }
    return 0;
}
