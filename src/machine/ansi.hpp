#pragma once
// The ANSI driver's escape-sequence parser: an explicit state table after Paul Williams'
// DEC parser, cut down to what a DOS console driver knew. It only recognises; what a
// sequence does is up to the Actions it reports to, so it runs with no screen behind it.
//
// Bytes 0x80-0xFF are code page 437 glyphs, never C1 controls. Outside a sequence, BEL,
// BS, TAB, LF and CR are executed and every other byte except ESC is printed. Inside a
// sequence those five are still executed, other control bytes are dropped, CAN and SUB
// cancel it and ESC starts a new one. Control strings (OSC, DCS, SOS, PM, APC) are
// swallowed up to BEL or the next ESC. Numbers are clamped, parameters past the 16th
// dropped, so no input can overflow anything.
#include <array>
#include <cstdint>

namespace machine::ansi {

constexpr int kMaxParams = 16;
constexpr int kMaxParamValue = 9999;

// A complete control sequence: ESC [ marker? params final.
struct Sequence {
    std::uint8_t final = 0;                // 0x40-0x7E
    std::uint8_t marker = 0;               // private marker '<', '=', '>' or '?', else 0
    int count = 0;                         // parameters given, empty ones included
    std::array<int, kMaxParams> params{};  // -1 for an empty parameter

    // Parameter i, or `fallback` when it is absent or empty.
    int param(int i, int fallback) const {
        return i < count && params[static_cast<std::size_t>(i)] >= 0
                   ? params[static_cast<std::size_t>(i)]
                   : fallback;
    }
};

// What the parser reports.
class Actions {
public:
    virtual ~Actions() = default;
    virtual void print(std::uint8_t glyph) = 0;      // a byte to draw as a glyph
    virtual void execute(std::uint8_t control) = 0;  // BEL, BS, TAB, LF or CR
    virtual void csi(const Sequence& sequence) = 0;  // a complete control sequence
};

enum class State : std::uint8_t {
    ground,
    escape,               // after ESC
    escape_intermediate,  // ESC, then 0x20-0x2F: waiting for the final byte
    csi_entry,            // after ESC [
    csi_param,            // reading parameters
    csi_ignore,           // malformed or unsupported: dropped up to its final byte
    control_string,       // OSC, DCS, SOS, PM, APC: dropped up to BEL or ESC
};

class Parser {
public:
    explicit Parser(Actions& actions) : actions_(actions) {}

    void feed(std::uint8_t byte);
    void feed(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            feed(static_cast<std::uint8_t>(bytes[i]));
    }

    // Forgets any half-read sequence.
    void reset() { state_ = State::ground; }
    State state() const { return state_; }

private:
    Actions& actions_;
    State state_ = State::ground;
    Sequence seq_;
    int current_ = -1;  // the parameter being read, -1 while it has no digit
};

}  // namespace machine::ansi
