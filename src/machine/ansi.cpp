#include "machine/ansi.hpp"

#include <algorithm>

namespace machine::ansi {

namespace {

enum class Act : std::uint8_t {
    none,       // drop the byte
    print,      // draw it
    execute,    // a control byte with an effect
    clear,      // start a new sequence
    marker,     // remember a private marker
    digit,      // add a digit to the current parameter
    separator,  // end the current parameter
    dispatch,   // the final byte of a control sequence
};

struct Transition {
    Act act = Act::none;
    State next = State::ground;
};

// Byte ranges of one state; later ranges override earlier ones.
struct Range {
    std::uint8_t first, last;
    Act act;
    State next;
};

constexpr int kStates = 7;
using Row = std::array<Transition, 256>;
using Table = std::array<Row, kStates>;

constexpr std::size_t index(State s) { return static_cast<std::size_t>(s); }

template <std::size_t N> constexpr void apply(Row& row, const Range (&ranges)[N]) {
    for (const Range& r : ranges)
        for (int b = r.first; b <= r.last; ++b)
            row[static_cast<std::size_t>(b)] = {r.act, r.next};
}

// Inside any sequence: the console's own controls still act, other controls are
// dropped, CAN and SUB cancel, ESC starts over.
constexpr void apply_sequence_controls(Row& row, State stay) {
    const Range controls[] = {
        {0x00, 0x1F, Act::none, stay},           {0x07, 0x09, Act::execute, stay},  // BEL BS TAB
        {0x0A, 0x0A, Act::execute, stay},                                           // LF
        {0x0D, 0x0D, Act::execute, stay},                                           // CR
        {0x18, 0x18, Act::none, State::ground},  {0x1A, 0x1A, Act::none, State::ground},
        {0x1B, 0x1B, Act::clear, State::escape},
    };
    apply(row, controls);
}

constexpr Table build_table() {
    Table t{};
    using S = State;

    const Range ground[] = {
        {0x00, 0xFF, Act::print, S::ground},   {0x07, 0x09, Act::execute, S::ground},
        {0x0A, 0x0A, Act::execute, S::ground}, {0x0D, 0x0D, Act::execute, S::ground},
        {0x1B, 0x1B, Act::clear, S::escape},
    };
    apply(t[index(S::ground)], ground);

    Row& esc = t[index(S::escape)];
    const Range escape[] = {
        {0x20, 0xFF, Act::none, S::ground},  // a two-byte sequence: nothing a DOS console used
        {0x20, 0x2F, Act::none, S::escape_intermediate},
        {0x5B, 0x5B, Act::clear, S::csi_entry},      // [
        {0x5D, 0x5D, Act::none, S::control_string},  // ] OSC
        {0x50, 0x50, Act::none, S::control_string},  // P DCS
        {0x58, 0x58, Act::none, S::control_string},  // X SOS
        {0x5E, 0x5F, Act::none, S::control_string},  // ^ PM, _ APC
        {0x7F, 0x7F, Act::none, S::escape},
    };
    apply(esc, escape);
    apply_sequence_controls(esc, S::escape);

    Row& esc_i = t[index(S::escape_intermediate)];
    const Range escape_intermediate[] = {
        {0x20, 0xFF, Act::none, S::ground},
        {0x20, 0x2F, Act::none, S::escape_intermediate},
        {0x7F, 0x7F, Act::none, S::escape_intermediate},
    };
    apply(esc_i, escape_intermediate);
    apply_sequence_controls(esc_i, S::escape_intermediate);

    Row& entry = t[index(S::csi_entry)];
    const Range csi_entry[] = {
        {0x20, 0xFF, Act::none, S::csi_ignore},     {0x30, 0x39, Act::digit, S::csi_param},
        {0x3B, 0x3B, Act::separator, S::csi_param}, {0x3C, 0x3F, Act::marker, S::csi_param},
        {0x40, 0x7E, Act::dispatch, S::ground},     {0x7F, 0x7F, Act::none, S::csi_entry},
    };
    apply(entry, csi_entry);
    apply_sequence_controls(entry, S::csi_entry);

    Row& param = t[index(S::csi_param)];
    const Range csi_param[] = {
        {0x20, 0xFF, Act::none, S::csi_ignore},  // intermediates, ':', late markers, glyphs
        {0x30, 0x39, Act::digit, S::csi_param}, {0x3B, 0x3B, Act::separator, S::csi_param},
        {0x40, 0x7E, Act::dispatch, S::ground}, {0x7F, 0x7F, Act::none, S::csi_param},
    };
    apply(param, csi_param);
    apply_sequence_controls(param, S::csi_param);

    Row& ignore = t[index(S::csi_ignore)];
    const Range csi_ignore[] = {
        {0x20, 0xFF, Act::none, S::csi_ignore},
        {0x40, 0x7E, Act::none, S::ground},
    };
    apply(ignore, csi_ignore);
    apply_sequence_controls(ignore, S::csi_ignore);

    const Range control_string[] = {
        {0x00, 0xFF, Act::none, S::control_string},
        {0x07, 0x07, Act::none, S::ground},  // BEL ends an OSC
        {0x18, 0x18, Act::none, S::ground},
        {0x1A, 0x1A, Act::none, S::ground},
        {0x1B, 0x1B, Act::clear, S::escape},  // ESC \ (ST) then ends as a two-byte sequence
    };
    apply(t[index(S::control_string)], control_string);

    return t;
}

constexpr Table kTable = build_table();

}  // namespace

void Parser::feed(std::uint8_t byte) {
    const Transition tr = kTable[index(state_)][byte];
    switch (tr.act) {
    case Act::none: break;
    case Act::print: actions_.print(byte); break;
    case Act::execute: actions_.execute(byte); break;
    case Act::clear:
        seq_ = Sequence{};
        current_ = -1;
        break;
    case Act::marker: seq_.marker = byte; break;
    case Act::digit:
        current_ = std::min((current_ < 0 ? 0 : current_) * 10 + (byte - '0'), kMaxParamValue);
        break;
    case Act::separator:
        if (seq_.count < kMaxParams) seq_.params[static_cast<std::size_t>(seq_.count++)] = current_;
        current_ = -1;
        break;
    case Act::dispatch:
        // The last parameter is only there when it has digits or follows a separator.
        if ((current_ >= 0 || seq_.count > 0) && seq_.count < kMaxParams)
            seq_.params[static_cast<std::size_t>(seq_.count++)] = current_;
        seq_.final = byte;
        actions_.csi(seq_);
        break;
    }
    state_ = tr.next;
}

}  // namespace machine::ansi
