#pragma once
// Turns the bytes a terminal sends for key presses into what the PC's keyboard BIOS
// gave: plain bytes, and 0 followed by the scan code for extended keys. The key
// sequences come from one table (keytable.hpp: the built-in ones under the terminal's
// own from terminfo); xterm's and rxvt's ways of adding modifiers are read off a
// sequence of the general CSI or SS3 shape; ESC before a key means Alt. Unknown
// sequences, and reports such as the cursor position, are swallowed whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/vt/keytable.hpp"
#include "machine/cp437.hpp"

namespace vt {

class KeyDecoder {
public:
    using Emit = std::function<void(std::uint8_t)>;
    using FKeys = vt::FKeys;

    // After a lone ESC or a partial sequence, the host calls timeout() once this long
    // has passed without another byte: a terminal sends a key's sequence in one write, so
    // a short pause suffices, and the Escape key then acts within 50 ms.
    static constexpr int kTimeoutMs = 35;

    // With the built-in sequences only.
    explicit KeyDecoder(Emit emit, FKeys fkeys = FKeys::Vt220);
    // With `keys`, the terminal's own laid over the built-in ones.
    KeyDecoder(Emit emit, KeyTable keys);

    void feed(std::uint8_t b);
    // The same for a byte that arrived at `now_ms` on the host's monotonic clock, for a
    // host that lets the decoder keep time (deadline, expire).
    void feed(std::uint8_t b, std::uint64_t now_ms) {
        last_ms_ = now_ms;
        feed(b);
    }
    // No further byte came: a lone ESC is the Escape key, ESC [ and ESC O are Alt+[ and
    // Alt+O, a sequence of the table that a longer one starts with is its key, anything
    // else half-read is dropped.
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
    // Match: the bytes since ESC still start a sequence of the table. Csi, Ss3 and
    // LinuxFn: none does, and a sequence of the general shape is read to its end.
    enum class State { Ground, Utf8, Match, Csi, Ss3, LinuxFn };

    void ground(std::uint8_t b);
    void match(std::uint8_t b);
    void unmatched();
    bool take_longest_key();
    void escape(std::uint8_t b);
    void csi(std::uint8_t b);
    void ss3(std::uint8_t b);
    void linux_fn(std::uint8_t b);
    void utf8(std::uint8_t b);

    void start_match();
    void start_sequence(State s);
    void abort_and_reprocess(std::uint8_t b);
    void dispatch_csi(std::uint8_t final_byte);
    void dispatch_ss3(std::uint8_t final_byte);
    void look_up(std::string_view plain, int mods);

    void key(const Key& k, int mods);
    void alt_key(std::uint8_t b);
    void extended(int scan);
    int modifiers(int param) const;  // xterm's 1 + bits parameter to Mod bits

    Emit emit_;
    KeyTable keys_;
    State state_ = State::Ground;
    machine::Utf8Decoder utf8_;

    std::array<char, KeyTable::kMaxLength> seq_{};  // the bytes from ESC on, while Match
    std::size_t seq_len_ = 0;
    std::size_t key_len_ = 0;  // how many of them make the longest key of the table, or 0

    static constexpr int kMaxParams = 4;
    int params_[kMaxParams] = {};
    int nparams_ = 0;            // parameters started so far
    bool unknown_ = false;       // private marker, intermediate or sub-parameter seen
    std::uint64_t last_ms_ = 0;  // when the last byte fed with a time came
};

}  // namespace vt
