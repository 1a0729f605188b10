#pragma once
// Turns the bytes a terminal sends for key presses into what the PC's keyboard BIOS
// gave: plain bytes, and 0 followed by the scan code for extended keys. Understands the
// xterm/VT sequences (CSI and SS3 with modifier parameters), the linux console's F1-F5
// and rxvt's variants; ESC before a key means Alt. Unknown sequences are swallowed whole.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "machine/cp437.hpp"

namespace vt {

class KeyDecoder {
public:
    using Emit = std::function<void(std::uint8_t)>;

    // How F13-F20 (ESC[25~ to ESC[34~) read: rxvt and VT220 send them for Shift+F3 to
    // Shift+F10, the linux console for Shift+F1 to Shift+F8.
    enum class FKeys { Vt220, Linux };

    // After a lone ESC or a partial sequence, the host calls timeout() once this long
    // has passed without another byte: a terminal sends a key's sequence in one write, so
    // a short pause suffices, and the Escape key then acts within 50 ms.
    static constexpr int kTimeoutMs = 35;

    explicit KeyDecoder(Emit emit, FKeys fkeys = FKeys::Vt220);

    void feed(std::uint8_t b);
    // The same for a byte that arrived at `now_ms` on the host's monotonic clock, for a
    // host that lets the decoder keep time (deadline, expire).
    void feed(std::uint8_t b, std::uint64_t now_ms) {
        last_ms_ = now_ms;
        feed(b);
    }
    // No further byte came: a lone ESC is the Escape key, ESC [ and ESC O are Alt+[ and
    // Alt+O, anything else half-read is dropped.
    void timeout();
    // True while a lone ESC or a partial sequence waits for more bytes.
    bool pending() const { return state_ != State::Ground; }
    // When what is pending must be taken as it stands: kTimeoutMs after the last byte
    // fed with a time; UINT64_MAX when nothing is pending. A host waits no longer.
    std::uint64_t deadline() const { return pending() ? last_ms_ + kTimeoutMs : UINT64_MAX; }
    // Takes what is pending as it stands (timeout) once `now_ms` has reached the deadline.
    void expire(std::uint64_t now_ms) {
        if (now_ms >= deadline()) timeout();
    }
    void reset();

private:
    enum class State { Ground, Utf8, Escape, Csi, Ss3, LinuxFn };
    enum Mod { kShift = 1, kAlt = 2, kCtrl = 4 };

    void ground(std::uint8_t b);
    void escape(std::uint8_t b);
    void csi(std::uint8_t b);
    void ss3(std::uint8_t b);
    void linux_fn(std::uint8_t b);
    void utf8(std::uint8_t b);

    void start_sequence(State s);
    void abort_and_reprocess(std::uint8_t b);
    void dispatch_csi(std::uint8_t final_byte);
    void dispatch_tilde(int number, int mods);
    void dispatch_ss3(std::uint8_t final_byte);

    void alt_key(std::uint8_t b);
    void cursor_key(int plain_scan, int mods);
    void function_key(int n, int mods);
    void extended(int scan);
    int modifiers(int param) const;  // xterm's 1 + bits parameter to Mod bits

    Emit emit_;
    FKeys fkeys_;
    State state_ = State::Ground;
    machine::Utf8Decoder utf8_;

    static constexpr int kMaxParams = 4;
    int params_[kMaxParams] = {};
    int nparams_ = 0;            // parameters started so far
    bool unknown_ = false;       // private marker, intermediate or sub-parameter seen
    std::uint64_t last_ms_ = 0;  // when the last byte fed with a time came
};

}  // namespace vt
