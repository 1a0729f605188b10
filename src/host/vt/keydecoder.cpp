#include "host/vt/keydecoder.hpp"

#include "machine/keycodes.hpp"

#include <utility>

namespace vt {

using namespace machine;  // the key codes and the code page this decoder turns bytes into

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// The cursor block: plain (Shift changes nothing), with Ctrl, with Alt (0: none).
struct CursorCodes {
    int plain, ctrl, alt;
};
constexpr CursorCodes kCursor[] = {
    {kHome, 119, 151}, {kUp, 141, 152},     {kPgUp, 132, 153},   {kLeft, 115, 155},
    {kBegin, 143, 0},  {kRight, 116, 157},  {kEnd, 117, 159},    {kDown, 145, 160},
    {kPgDn, 118, 161}, {kInsert, 146, 162}, {kDelete, 147, 163},
};

// Scan codes of the letter keys, 'A' to 'Z'.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Alt with a key of the main block other than a letter: the key's character unshifted
// and shifted, and the code the BIOS gave for it.
struct AltKey {
    std::uint8_t plain, shifted, scan;
};
constexpr AltKey kAltKeys[] = {
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124},
    {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129},
    {'-', '_', 130}, {'=', '+', 131}, {'[', '{', 26},  {']', '}', 27},  {';', ':', 39},
    {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43}, {',', '<', 51},  {'.', '>', 52},
    {'/', '?', 53},
};

// Keypad keys in application mode (ESC O j ... ESC O y) as the characters they type.
constexpr char kKeypadApp[] = "*+,-./0123456789";  // 'j' to 'y'

}  // namespace

KeyDecoder::KeyDecoder(Emit emit, FKeys fkeys) : emit_(std::move(emit)), fkeys_(fkeys) {}

void KeyDecoder::reset() {
    state_ = State::Ground;
    utf8_.reset();
}

void KeyDecoder::feed(std::uint8_t b) {
    switch (state_) {
    case State::Ground: ground(b); break;
    case State::Utf8: utf8(b); break;
    case State::Escape: escape(b); break;
    case State::Csi: csi(b); break;
    case State::Ss3: ss3(b); break;
    case State::LinuxFn: linux_fn(b); break;
    }
}

void KeyDecoder::timeout() {
    const State s = state_;
    const bool bare = nparams_ == 0 && !unknown_;
    reset();
    if (s == State::Escape) emit_(kEsc);
    if (s == State::Csi && bare) alt_key('[');
    if (s == State::Ss3 && bare) alt_key('O');
}

// Plain bytes. The terminal's Enter (CR, or LF) is 13, its Backspace (DEL) 8, and
// Ctrl+@ (NUL) the BIOS's 0, 3 so that a lone 0 never reaches the program.
void KeyDecoder::ground(std::uint8_t b) {
    if (b == kEsc) {
        state_ = State::Escape;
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
        state_ = State::Escape;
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
        state_ = State::Escape;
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
        state_ = State::Escape;
    } else if (b >= 0x20 && b <= 0x3F) {
        unknown_ = true;  // not a key; swallowed with its final byte
    } else if (b != 0x7F) {
        abort_and_reprocess(b);
    }
}

// The linux console's F1-F5: ESC [ [ A to ESC [ [ E.
void KeyDecoder::linux_fn(std::uint8_t b) {
    if (b >= 'A' && b <= 'E') {
        state_ = State::Ground;
        function_key(b - 'A' + 1, 0);
    } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
    } else if (b == kEsc) {
        state_ = State::Escape;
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

void KeyDecoder::dispatch_csi(std::uint8_t final_byte) {
    const int p0 = nparams_ >= 1 ? params_[0] : 0;
    const int p1 = nparams_ >= 2 ? params_[1] : 0;
    if (p1 > 16) return;  // not a modifier: some report, not a key
    const int mods = modifiers(p1);
    // Keys named by their final byte carry 1 (or nothing) first; anything else there is a
    // report such as the cursor position, which ends in 'R' like F3.
    if (final_byte != '~' && final_byte != '^' && final_byte != '$' && final_byte != '@' && p0 > 1)
        return;
    switch (final_byte) {
    case 'A': cursor_key(kUp, mods); break;
    case 'B': cursor_key(kDown, mods); break;
    case 'C': cursor_key(kRight, mods); break;
    case 'D': cursor_key(kLeft, mods); break;
    case 'H': cursor_key(kHome, mods); break;
    case 'F': cursor_key(kEnd, mods); break;
    case 'E':
    case 'G': cursor_key(kBegin, mods); break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': function_key(final_byte - 'P' + 1, mods); break;
    case 'Z':
        if (mods & kAlt)
            extended(kAltTab);
        else if (mods & kCtrl)
            extended(kCtrlTab);
        else
            extended(kShiftTab);
        break;
    // rxvt: Shift with the arrows.
    case 'a': cursor_key(kUp, kShift); break;
    case 'b': cursor_key(kDown, kShift); break;
    case 'c': cursor_key(kRight, kShift); break;
    case 'd': cursor_key(kLeft, kShift); break;
    // VT220 keys by number; rxvt marks Ctrl, Shift and both with its own final byte.
    case '~': dispatch_tilde(p0, mods); break;
    case '^': dispatch_tilde(p0, kCtrl); break;
    case '$': dispatch_tilde(p0, kShift); break;
    case '@': dispatch_tilde(p0, kCtrl | kShift); break;
    default: break;
    }
}

void KeyDecoder::dispatch_tilde(int number, int mods) {
    switch (number) {
    case 1:
    case 7: cursor_key(kHome, mods); return;
    case 2: cursor_key(kInsert, mods); return;
    case 3: cursor_key(kDelete, mods); return;
    case 4:
    case 8: cursor_key(kEnd, mods); return;
    case 5: cursor_key(kPgUp, mods); return;
    case 6: cursor_key(kPgDn, mods); return;
    default: break;
    }
    // F1-F12 at 11-15, 17-21, 23, 24 (the gaps are the VT220's); F13-F20 at 25, 26,
    // 28, 29, 31-34 are shifted function keys.
    static constexpr int kFn[35] = {0,  0,  0, 0,  0,  0, 0,  0,  0,  0, 0,              // 0-10
                                    1,  2,  3, 4,  5,  0, 6,  7,  8,  9, 10, 0, 11, 12,  // 11-24
                                    13, 14, 0, 15, 16, 0, 17, 18, 19, 20};               // 25-34
    if (number < 0 || number > 34 || kFn[number] == 0) return;
    int n = kFn[number];
    if (n > 12) {
        n = fkeys_ == FKeys::Linux ? n - 12 : n - 10;
        mods |= kShift;
    }
    function_key(n, mods);
}

void KeyDecoder::dispatch_ss3(std::uint8_t final_byte) {
    if (unknown_) return;
    const int mods = modifiers(nparams_ >= 1 ? params_[0] : 0);
    switch (final_byte) {
    case 'A': cursor_key(kUp, mods); return;
    case 'B': cursor_key(kDown, mods); return;
    case 'C': cursor_key(kRight, mods); return;
    case 'D': cursor_key(kLeft, mods); return;
    case 'H': cursor_key(kHome, mods); return;
    case 'F': cursor_key(kEnd, mods); return;
    case 'E': cursor_key(kBegin, mods); return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': function_key(final_byte - 'P' + 1, mods); return;
    // rxvt: Ctrl with the arrows.
    case 'a': cursor_key(kUp, kCtrl); return;
    case 'b': cursor_key(kDown, kCtrl); return;
    case 'c': cursor_key(kRight, kCtrl); return;
    case 'd': cursor_key(kLeft, kCtrl); return;
    case 'M': emit_(13); return;  // keypad Enter
    case 'X': emit_('='); return;
    default: break;
    }
    if (final_byte >= 'j' && final_byte <= 'y')
        emit_(static_cast<std::uint8_t>(kKeypadApp[final_byte - 'j']));
}

// Alt with a key of the main block. Shift does not change the code; Alt+Space gave a
// plain space.
void KeyDecoder::alt_key(std::uint8_t b) {
    if (b == ' ') {
        emit_(' ');
        return;
    }
    if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 'a' + 'A');
    if (b >= 'A' && b <= 'Z') {
        extended(kLetterScan[b - 'A']);
        return;
    }
    for (const AltKey& k : kAltKeys) {
        if (b == k.plain || b == k.shifted) {
            extended(k.scan);
            return;
        }
    }
}

// Alt wins over Ctrl; Shift on the cursor block gave the plain code.
void KeyDecoder::cursor_key(int plain_scan, int mods) {
    for (const CursorCodes& c : kCursor) {
        if (c.plain != plain_scan) continue;
        if (mods & kAlt) {
            if (c.alt) extended(c.alt);
        } else if (mods & kCtrl) {
            extended(c.ctrl);
        } else {
            extended(c.plain);
        }
        return;
    }
}

// F1-F12 alone and with Shift, Ctrl or Alt (Alt wins over Ctrl, Ctrl over Shift).
void KeyDecoder::function_key(int n, int mods) {
    if (n < 1 || n > 12) return;
    // Row: plain, Shift, Ctrl, Alt; F1-F10 run from the first code, F11-F12 from the second.
    static constexpr int kBase[4][2] = {{59, 133}, {84, 135}, {94, 137}, {104, 139}};
    const int row = (mods & kAlt) ? 3 : (mods & kCtrl) ? 2 : (mods & kShift) ? 1 : 0;
    extended(n <= 10 ? kBase[row][0] + n - 1 : kBase[row][1] + n - 11);
}

void KeyDecoder::extended(int scan) {
    emit_(0);
    emit_(static_cast<std::uint8_t>(scan));
}

}  // namespace vt
