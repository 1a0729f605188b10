#include "host/vt/keytable.hpp"

#include <algorithm>

#include "machine/keycodes.hpp"

namespace vt {

namespace {

using K = Key;

// Which terminals a built-in sequence holds for.
enum Where : std::uint8_t { kAll, kVt220Only, kLinuxOnly };

struct Builtin {
    std::string_view bytes;
    Key key;
    Where where = kAll;
};

// Every key sequence known without terminfo, unmodified: xterm's modifiers (CSI 1;5A,
// CSI 5;5~, SS3 5P) and rxvt's modifier finals (CSI 5^, CSI 5$, CSI 5@) are read off a
// sequence and the rest looked up here (see KeyDecoder).
constexpr Builtin kBuiltins[] = {
    // xterm and VT100 cursor keys, normal and application mode; ESC [ G is PuTTY's centre
    {"\x1b[A", {K::Up}},
    {"\x1b[B", {K::Down}},
    {"\x1b[C", {K::Right}},
    {"\x1b[D", {K::Left}},
    {"\x1b[H", {K::Home}},
    {"\x1b[F", {K::End}},
    {"\x1b[E", {K::Begin}},
    {"\x1b[G", {K::Begin}},
    {"\x1bOA", {K::Up}},
    {"\x1bOB", {K::Down}},
    {"\x1bOC", {K::Right}},
    {"\x1bOD", {K::Left}},
    {"\x1bOH", {K::Home}},
    {"\x1bOF", {K::End}},
    {"\x1bOE", {K::Begin}},
    // VT220 editing keys; rxvt's Home and End at 7 and 8
    {"\x1b[1~", {K::Home}},
    {"\x1b[2~", {K::Insert}},
    {"\x1b[3~", {K::Delete}},
    {"\x1b[4~", {K::End}},
    {"\x1b[5~", {K::PgUp}},
    {"\x1b[6~", {K::PgDn}},
    {"\x1b[7~", {K::Home}},
    {"\x1b[8~", {K::End}},
    // F1-F4: xterm (SS3), older xterms (CSI), rxvt and VT220 (CSI 11~ to 14~), the
    // linux console's F1-F5
    {"\x1bOP", {K::F1}},
    {"\x1bOQ", {K::F2}},
    {"\x1bOR", {K::F3}},
    {"\x1bOS", {K::F4}},
    {"\x1b[P", {K::F1}},
    {"\x1b[Q", {K::F2}},
    {"\x1b[R", {K::F3}},
    {"\x1b[S", {K::F4}},
    {"\x1b[11~", {K::F1}},
    {"\x1b[12~", {K::F2}},
    {"\x1b[13~", {K::F3}},
    {"\x1b[14~", {K::F4}},
    {"\x1b[[A", {K::F1}},
    {"\x1b[[B", {K::F2}},
    {"\x1b[[C", {K::F3}},
    {"\x1b[[D", {K::F4}},
    {"\x1b[[E", {K::F5}},
    // F5-F12, with the VT220's gaps at 16 and 22
    {"\x1b[15~", {K::F5}},
    {"\x1b[17~", {K::F6}},
    {"\x1b[18~", {K::F7}},
    {"\x1b[19~", {K::F8}},
    {"\x1b[20~", {K::F9}},
    {"\x1b[21~", {K::F10}},
    {"\x1b[23~", {K::F11}},
    {"\x1b[24~", {K::F12}},
    // F13-F20: shifted function keys, from F3 (rxvt, VT220) or from F1 (linux console)
    {"\x1b[25~", {K::F3, kShift}, kVt220Only},
    {"\x1b[26~", {K::F4, kShift}, kVt220Only},
    {"\x1b[28~", {K::F5, kShift}, kVt220Only},
    {"\x1b[29~", {K::F6, kShift}, kVt220Only},
    {"\x1b[31~", {K::F7, kShift}, kVt220Only},
    {"\x1b[32~", {K::F8, kShift}, kVt220Only},
    {"\x1b[33~", {K::F9, kShift}, kVt220Only},
    {"\x1b[34~", {K::F10, kShift}, kVt220Only},
    {"\x1b[25~", {K::F1, kShift}, kLinuxOnly},
    {"\x1b[26~", {K::F2, kShift}, kLinuxOnly},
    {"\x1b[28~", {K::F3, kShift}, kLinuxOnly},
    {"\x1b[29~", {K::F4, kShift}, kLinuxOnly},
    {"\x1b[31~", {K::F5, kShift}, kLinuxOnly},
    {"\x1b[32~", {K::F6, kShift}, kLinuxOnly},
    {"\x1b[33~", {K::F7, kShift}, kLinuxOnly},
    {"\x1b[34~", {K::F8, kShift}, kLinuxOnly},
    // back-tab
    {"\x1b[Z", {K::Tab, kShift}},
    // rxvt: Shift and Ctrl with the arrows
    {"\x1b[a", {K::Up, kShift}},
    {"\x1b[b", {K::Down, kShift}},
    {"\x1b[c", {K::Right, kShift}},
    {"\x1b[d", {K::Left, kShift}},
    {"\x1bOa", {K::Up, kCtrl}},
    {"\x1bOb", {K::Down, kCtrl}},
    {"\x1bOc", {K::Right, kCtrl}},
    {"\x1bOd", {K::Left, kCtrl}},
    // the keypad in application mode, as the characters it types
    {"\x1bOM", {K::Char, 0, 13}},
    {"\x1bOX", {K::Char, 0, '='}},
    {"\x1bOj", {K::Char, 0, '*'}},
    {"\x1bOk", {K::Char, 0, '+'}},
    {"\x1bOl", {K::Char, 0, ','}},
    {"\x1bOm", {K::Char, 0, '-'}},
    {"\x1bOn", {K::Char, 0, '.'}},
    {"\x1bOo", {K::Char, 0, '/'}},
    {"\x1bOp", {K::Char, 0, '0'}},
    {"\x1bOq", {K::Char, 0, '1'}},
    {"\x1bOr", {K::Char, 0, '2'}},
    {"\x1bOs", {K::Char, 0, '3'}},
    {"\x1bOt", {K::Char, 0, '4'}},
    {"\x1bOu", {K::Char, 0, '5'}},
    {"\x1bOv", {K::Char, 0, '6'}},
    {"\x1bOw", {K::Char, 0, '7'}},
    {"\x1bOx", {K::Char, 0, '8'}},
    {"\x1bOy", {K::Char, 0, '9'}},
};

constexpr TerminfoKey kTerminfoKeys[] = {
    {"kcuu1", {K::Up}},     {"kcud1", {K::Down}}, {"kcuf1", {K::Right}},
    {"kcub1", {K::Left}},   {"khome", {K::Home}}, {"kend", {K::End}},
    {"kpp", {K::PgUp}},     {"knp", {K::PgDn}},   {"kich1", {K::Insert}},
    {"kdch1", {K::Delete}}, {"kb2", {K::Begin}},  {"kcbt", {K::Tab, kShift}},
    {"kf1", {K::F1}},       {"kf2", {K::F2}},     {"kf3", {K::F3}},
    {"kf4", {K::F4}},       {"kf5", {K::F5}},     {"kf6", {K::F6}},
    {"kf7", {K::F7}},       {"kf8", {K::F8}},     {"kf9", {K::F9}},
    {"kf10", {K::F10}},     {"kf11", {K::F11}},   {"kf12", {K::F12}},
};

using namespace machine;  // the BIOS's key codes

// The cursor block's codes: plain (Shift changes nothing), with Ctrl, with Alt (0: none).
struct CursorCodes {
    int plain, ctrl, alt;
};
constexpr CursorCodes kCursor[] = {
    // Up .. Begin, in the order of Key::Name
    {kUp, 141, 152},     {kDown, 145, 160},   {kRight, 116, 157}, {kLeft, 115, 155},
    {kHome, 119, 151},   {kEnd, 117, 159},    {kPgUp, 132, 153},  {kPgDn, 118, 161},
    {kInsert, 146, 162}, {kDelete, 147, 163}, {kBegin, 143, 0},
};

// F1-F12 plain, with Shift, Ctrl and Alt: F1-F10 from the first code, F11-F12 from the
// second.
constexpr int kFunctionBase[4][2] = {{59, 133}, {84, 135}, {94, 137}, {104, 139}};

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

constexpr int extended(int scan) { return 256 + scan; }

}  // namespace

KeyTable::KeyTable(FKeys fkeys) {
    const Where skip = fkeys == FKeys::Linux ? kVt220Only : kLinuxOnly;
    entries_.reserve(std::size(kBuiltins) + std::size(kTerminfoKeys));
    for (const Builtin& b : kBuiltins)
        if (b.where != skip) entries_.push_back({std::string(b.bytes), b.key});
    // Sorted once (put() one by one moved the whole table per entry); where a sequence is
    // built in twice, the later one holds, as it would with put().
    const auto by_bytes = [](const Entry& a, const Entry& b) { return a.bytes < b.bytes; };
    std::stable_sort(entries_.begin(), entries_.end(), by_bytes);
    auto out = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++out) {
        auto last = it;
        while (last + 1 != entries_.end() && (last + 1)->bytes == it->bytes)
            ++last;
        if (out != last) *out = std::move(*last);
        it = last + 1;
    }
    entries_.erase(out, entries_.end());
}

std::span<const TerminfoKey> KeyTable::terminfo_keys() { return kTerminfoKeys; }

bool KeyTable::add(std::string_view capability, std::string_view bytes) {
    if (bytes.size() < 2 || bytes.size() > kMaxLength || bytes[0] != '\x1b') return false;
    for (const TerminfoKey& t : kTerminfoKeys) {
        if (capability != t.name) continue;
        put(bytes, t.key);
        return true;
    }
    return false;
}

void KeyTable::put(std::string_view bytes, Key key) {
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), bytes,
                         [](const Entry& e, std::string_view b) { return e.bytes < b; });
    if (at != entries_.end() && at->bytes == bytes)
        at->key = key;
    else
        entries_.insert(at, {std::string(bytes), key});
}

KeyTable::Match KeyTable::match(std::string_view bytes) const {
    // The entries that start with `bytes` follow each other from the first not below it.
    auto at = std::lower_bound(entries_.begin(), entries_.end(), bytes,
                               [](const Entry& e, std::string_view b) { return e.bytes < b; });
    Match m;
    if (at != entries_.end() && at->bytes == bytes) m.exact = &(at++)->key;
    m.longer = at != entries_.end() && std::string_view(at->bytes).starts_with(bytes);
    return m;
}

// Alt wins over Ctrl, Ctrl over Shift; Shift on the cursor block gave the plain code.
int bios_code(const Key& key, int mods) {
    mods |= key.mods;
    if (key.name == Key::Char) return key.ch;
    if (key.name == Key::Tab) {
        return (mods & kAlt)     ? extended(kAltTab)
               : (mods & kCtrl)  ? extended(kCtrlTab)
               : (mods & kShift) ? extended(kShiftTab)
                                 : '\t';
    }
    if (key.name >= Key::F1) {
        const int n = key.name - Key::F1;
        const int row = (mods & kAlt) ? 3 : (mods & kCtrl) ? 2 : (mods & kShift) ? 1 : 0;
        return extended(n < 10 ? kFunctionBase[row][0] + n : kFunctionBase[row][1] + n - 10);
    }
    const CursorCodes& c = kCursor[key.name];
    if (mods & kAlt) return c.alt != 0 ? extended(c.alt) : -1;
    return extended((mods & kCtrl) ? c.ctrl : c.plain);
}

int alt_scan(std::uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z') return kLetterScan[ch - 'A'];
    for (const AltKey& k : kAltKeys)
        if (ch == k.plain || ch == k.shifted) return k.scan;
    return 0;
}

}  // namespace vt
