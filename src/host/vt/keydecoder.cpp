#include "host/vt/keydecoder.hpp"

#include <string>
#include <utility>

#include "machine/keycodes.hpp"

namespace vt {

using namespace machine;  // the key codes and the code page this decoder turns bytes into

namespace {
constexpr std::uint8_t kEsc = 0x1B;
}  // namespace

KeyDecoder::KeyDecoder(Emit emit, FKeys fkeys) : KeyDecoder(std::move(emit), KeyTable(fkeys)) {}

KeyDecoder::KeyDecoder(Emit emit, KeyTable keys) : emit_(std::move(emit)), keys_(std::move(keys)) {}

void KeyDecoder::reset() {
    state_ = State::Ground;
    seq_len_ = key_len_ = 0;
    utf8_.reset();
}

void KeyDecoder::feed(std::uint8_t b) {
    switch (state_) {
    case State::Ground: ground(b); break;
    case State::Utf8: utf8(b); break;
    case State::Match: match(b); break;
    case State::Csi: csi(b); break;
    case State::Ss3: ss3(b); break;
    case State::LinuxFn: linux_fn(b); break;
    }
}

void KeyDecoder::timeout() {
    const State s = state_;
    if (s == State::Match) {
        if (take_longest_key()) {
            if (pending()) timeout();
        } else if (seq_len_ == 1) {
            reset();
            emit_(kEsc);
        } else {
            // Read the bytes as a sequence of the general shape, and let that time out.
            unmatched();
            timeout();
        }
        return;
    }
    const bool bare = nparams_ == 0 && !unknown_;
    reset();
    if (s == State::Csi && bare) alt_key('[');
    if (s == State::Ss3 && bare) alt_key('O');
}

// Plain bytes. The terminal's Enter (CR, or LF) is 13, its Backspace (DEL) 8, and
// Ctrl+@ (NUL) the BIOS's 0, 3 so that a lone 0 never reaches the program.
void KeyDecoder::ground(std::uint8_t b) {
    if (b == kEsc) {
        start_match();
    } else if (b == '\r' || b == '\n') {
        emit_(13);
    } else if (b == 0x7F || b == 0x08) {
        emit_(8);
    } else if (b == 0) {
        extended(3);
    } else if (b < 0x80) {
        emit_(b);
    } else {
        state_ = State::Utf8;
        utf8(b);
    }
}

// A printable character typed as UTF-8 becomes its code page 437 byte; characters
// without one, and glyphs of control codes (which would read as keys), are dropped.
void KeyDecoder::utf8(std::uint8_t b) {
    switch (utf8_.feed(b)) {
    case Utf8Decoder::Result::NeedMore: return;
    case Utf8Decoder::Result::Done: {
        state_ = State::Ground;
        const int c = unicode_to_cp437(utf8_.code_point());
        if (c >= 0x80) emit_(static_cast<std::uint8_t>(c));
        return;
    }
    case Utf8Decoder::Result::Invalid: state_ = State::Ground; return;
    case Utf8Decoder::Result::Interrupted:
        state_ = State::Ground;
        ground(b);
        return;
    }
}

void KeyDecoder::start_match() {
    state_ = State::Match;
    seq_[0] = static_cast<char>(kEsc);
    seq_len_ = 1;
    key_len_ = 0;
}

// The bytes since ESC against the table: a whole sequence that no longer one starts with
// is its key; while a longer one may follow, wait. When none does, the longest sequence
// read is the key, and the bytes after it are read afresh.
void KeyDecoder::match(std::uint8_t b) {
    // Never full here: once the bytes are as long as the longest sequence, none is longer.
    seq_[seq_len_++] = static_cast<char>(b);
    const KeyTable::Match m = keys_.match(std::string_view(seq_.data(), seq_len_));
    if (m.exact != nullptr) key_len_ = seq_len_;
    if (m.longer) return;
    if (!take_longest_key()) unmatched();
}

// Emits the longest key of the table the bytes since ESC start with and reads the bytes
// after it afresh; false when they start with none.
bool KeyDecoder::take_longest_key() {
    if (key_len_ == 0) return false;
    const std::array<char, KeyTable::kMaxLength> read = seq_;
    const std::size_t length = seq_len_, key_length = key_len_;
    reset();
    key(*keys_.find(std::string_view(read.data(), key_length)), 0);
    for (std::size_t i = key_length; i < length; ++i)
        feed(static_cast<std::uint8_t>(read[i]));
    return true;
}

// No sequence of the table starts with the bytes read since ESC: read them again as an
// Alt key or a sequence of the general shape, whose unmodified form is then looked up.
void KeyDecoder::unmatched() {
    const std::array<char, KeyTable::kMaxLength> read = seq_;
    const std::size_t length = seq_len_;
    reset();
    escape(static_cast<std::uint8_t>(read[1]));
    for (std::size_t i = 2; i < length; ++i)
        feed(static_cast<std::uint8_t>(read[i]));
}

// After ESC: a sequence introducer, or a key pressed with Alt.
void KeyDecoder::escape(std::uint8_t b) {
    state_ = State::Ground;
    if (b == '[') {
        start_sequence(State::Csi);
    } else if (b == 'O') {
        start_sequence(State::Ss3);
    } else if (b == kEsc) {
        // Two Escapes in a row are two key presses; the second may still start a sequence.
        emit_(kEsc);
        start_match();
    } else if (b >= 0x20 && b < 0x7F) {
        alt_key(b);
    } else if (b == 0x7F || b == 0x08) {
        extended(kAltBackspace);
    } else if (b == '\r' || b == '\n') {
        extended(kAltEnter);
    } else if (b == '\t') {
        extended(kAltTab);
    } else if (b >= 1 && b <= 26) {
        alt_key(static_cast<std::uint8_t>('a' + b - 1));  // Ctrl+Alt+letter reads as Alt+letter
    } else if (b >= 0x80) {
        ground(b);  // the terminal's Alt on a non-ASCII character: keep the character
    }
}

void KeyDecoder::start_sequence(State s) {
    state_ = s;
    nparams_ = 0;
    unknown_ = false;
    for (int& p : params_)
        p = 0;
}

// A control byte or a non-ASCII byte inside a sequence: the sequence was cut off (a
// key typed while a sequence was read), so drop it and read the byte afresh.
void KeyDecoder::abort_and_reprocess(std::uint8_t b) {
    state_ = State::Ground;
    if (b == 0x18 || b == 0x1A) return;  // CAN and SUB only cancel
    ground(b);
}

// CSI: parameters, then a final byte. rxvt ends some keys with '$', which ECMA-48
// counts as an intermediate byte; no key sequence uses real intermediates, so '$'
// ends the sequence here.
void KeyDecoder::csi(std::uint8_t b) {
    if (b >= '0' && b <= '9') {
        if (nparams_ == 0) nparams_ = 1;
        if (nparams_ <= kMaxParams) {
            int& p = params_[nparams_ - 1];
            if (p < 10000) p = p * 10 + (b - '0');
        }
    } else if (b == ';') {
        if (nparams_ == 0) nparams_ = 1;
        if (nparams_ <= kMaxParams) ++nparams_;  // further parameters are read and ignored
    } else if (b == ':' || (b >= '<' && b <= '?') || (b >= 0x20 && b <= 0x2F && b != '$')) {
        unknown_ = true;  // a sub-parameter, a private marker or an intermediate byte
    } else if (b == '[' && nparams_ == 0 && !unknown_) {
        state_ = State::LinuxFn;
    } else if (b == '$' || (b >= 0x40 && b <= 0x7E)) {
        state_ = State::Ground;
        if (!unknown_) dispatch_csi(b);
    } else if (b == kEsc) {
        start_match();
    } else if (b != 0x7F) {
        abort_and_reprocess(b);
    }
}

// SS3: an optional modifier digit (older terminals), then a final byte.
void KeyDecoder::ss3(std::uint8_t b) {
    if (b >= '0' && b <= '9') {
        nparams_ = 1;
        if (params_[0] < 10000) params_[0] = params_[0] * 10 + (b - '0');
    } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        dispatch_ss3(b);
    } else if (b == kEsc) {
        start_match();
    } else if (b >= 0x20 && b <= 0x3F) {
        unknown_ = true;  // not a key; swallowed with its final byte
    } else if (b != 0x7F) {
        abort_and_reprocess(b);
    }
}

// ESC [ [ and a final byte, the linux console's F1-F5 (ESC [ [ A to ESC [ [ E).
void KeyDecoder::linux_fn(std::uint8_t b) {
    if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        look_up(std::string{'\x1b', '[', '[', static_cast<char>(b)}, 0);
    } else if (b == kEsc) {
        start_match();
    } else if (b < 0x20 || b >= 0x80) {
        abort_and_reprocess(b);
    }
}

int KeyDecoder::modifiers(int param) const {
    if (param < 2) return 0;
    const int bits = param - 1;
    int mods = bits & (kShift | kAlt | kCtrl);
    if (bits & 8) mods |= kAlt;  // Meta counts as Alt
    return mods;
}

// A CSI sequence no entry of the table matched as it stands: xterm's modifier parameter
// (CSI 1;5A, CSI 5;5~) or rxvt's modifier final (CSI 5^) taken off, its plain form is
// looked up.
void KeyDecoder::dispatch_csi(std::uint8_t final_byte) {
    const int p0 = nparams_ >= 1 ? params_[0] : 0;
    const int p1 = nparams_ >= 2 ? params_[1] : 0;
    if (p1 > 16) return;  // not a modifier: some report, not a key
    int mods = modifiers(p1);
    switch (final_byte) {
    case '^': mods |= kCtrl; break;
    case '$': mods |= kShift; break;
    case '@': mods |= kCtrl | kShift; break;
    case '~': break;
    default:
        // Keys named by their final byte carry 1 (or nothing) first. Anything else there
        // is a report; and CSI row ; column R, the cursor position, is one even on row 1,
        // where it spells xterm's F3 with modifiers.
        if (p0 > 1 || (final_byte == 'R' && nparams_ > 0)) return;
        look_up(std::string{'\x1b', '[', static_cast<char>(final_byte)}, mods);
        return;
    }
    look_up("\x1b[" + std::to_string(p0) + "~", mods);
}

// SS3 with a modifier digit: the plain SS3 key with the modifier.
void KeyDecoder::dispatch_ss3(std::uint8_t final_byte) {
    if (unknown_) return;
    const int mods = modifiers(nparams_ >= 1 ? params_[0] : 0);
    look_up(std::string{'\x1b', 'O', static_cast<char>(final_byte)}, mods);
}

void KeyDecoder::look_up(std::string_view plain, int mods) {
    if (const Key* k = keys_.find(plain)) key(*k, mods);
}

void KeyDecoder::key(const Key& k, int mods) {
    const int code = bios_code(k, mods);
    if (code >= 256)
        extended(code - 256);
    else if (code >= 0)
        emit_(static_cast<std::uint8_t>(code));
}

// Alt with a key of the main block. Shift does not change the code; Alt+Space gave a
// plain space.
void KeyDecoder::alt_key(std::uint8_t b) {
    if (b == ' ') {
        emit_(' ');
        return;
    }
    if (const int scan = alt_scan(b)) extended(scan);
}

void KeyDecoder::extended(int scan) {
    emit_(0);
    emit_(static_cast<std::uint8_t>(scan));
}

}  // namespace vt
