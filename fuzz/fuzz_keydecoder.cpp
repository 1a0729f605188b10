// The key decoder on arbitrary terminal input. Byte 0xF5 (never valid in UTF-8) stands
// for a pause that runs the timeout. Checks that no byte emits more than the decoder
// promises, that 0 always comes with a scan code, and that a timeout settles it.
#include <cstddef>
#include <cstdint>

#include "host/vt/keydecoder.hpp"

// A byte fed (or a timeout) completes at most one key: a byte, or 0 and a scan code.
constexpr std::size_t kMaxEmitPerByte = 2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t emitted = 0;
    bool want_scan = false;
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
        data[0] & 1 ? vt::KeyDecoder::FKeys::Linux : vt::KeyDecoder::FKeys::Vt220);
    for (std::size_t i = 1; i < size; ++i) {
        emitted = 0;
        if (data[i] == 0xF5) {
            dec.timeout();
            if (dec.pending()) __builtin_trap();
        } else {
            dec.feed(data[i]);
        }
        if (emitted > kMaxEmitPerByte || want_scan) __builtin_trap();
    }
    return 0;
}
