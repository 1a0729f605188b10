/*
 * Builds the questions put to the terminal at start and picks the answers out of the bytes it
 * sends back, leaving keys in their order. AnswerReader holds back each sequence from its ESC on
 * until it proves to be an answer or not; finished strings go to take_string, which fills given_.
 * The caller feeds bytes one by one, calls settle at the end of a read and finish when it stops
 * waiting.
 */
#include "host/terminal/answers.hpp"

#include <string_view>

namespace terminal {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A colour spec as terminals answer it ("rgb:ffff/0000/8080", "#ff0080"): only the
// characters such specs use, so nothing else is ever written back to the terminal.
bool plain_spec(std::string_view s) {
    // The length limit also bounds what palette_entry can later send back.
    if (s.empty() || s.size() > 40) return false;
    for (char c : s)
        if (!(is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
              c == '/' || c == '#' || c == '.'))
            return false;
    return true;
}

// A number of up to 3 digits at the start of `s`, taken off it; -1 when there is none.
int take_number(std::string_view& s) {
    // "12;x" gives 12 and leaves ";x". Four digits in a row give -1 and leave `s` as it was, so a
    // longer number is never cut short.
    int n = 0;
    std::size_t i = 0;
    while (i < s.size() && i < 3 && is_digit(s[i]))
        n = n * 10 + (s[i++] - '0');
    if (i == 0 || (i < s.size() && is_digit(s[i]))) return -1;
    s.remove_prefix(i);
    return n;
}

}  // namespace

bool Given::any_colour() const {
    for (const std::string& p : palette)
        if (!p.empty()) return true;
    return false;
}

std::string questions(bool cursor, bool palette) {
    if (!cursor && !palette) return {};
    std::string q;
    if (cursor) q += "\x1bP$q q\x1b\\";
    if (palette)
        for (int n = 0; n < 16; ++n)
            q += "\x1b]4;" + std::to_string(n) + ";?\x1b\\";
    return q + "\x1b[c";
}

std::string palette_entry(int n, const std::string& spec) {
    return "\x1b]4;" + std::to_string(n) + ";" + spec + "\x1b\\";
}

// Gives up on the held sequence: its bytes go out as keys, ahead of any that follow.
void AnswerReader::hand_on(std::string& keys) {
    keys += held_;
    held_.clear();
    state_ = State::Ground;
}

// A DCS or OSC string, ended: DECRQSS's "1$r<n> q" or OSC 4's "4;<n>;<spec>".
void AnswerReader::take_string() {
    // `s` points into held_, so held_ may be cleared only at the end, after the spec has been
    // copied.
    std::string_view s(held_);
    const bool dcs = s[1] == 'P';
    s.remove_prefix(2);
    s.remove_suffix(s.back() == '\a' ? 1 : 2);
    if (dcs && s.substr(0, 3) == "1$r") {
        s.remove_prefix(3);
        const int style = take_number(s);
        // An answer of "1$r2 q" sets style 2. A complete string that fits neither form is dropped
        // with held_ and adds no keys.
        if (style >= 0 && style <= 6 && s == " q") given_.cursor_style = style;
    } else if (!dcs && s.substr(0, 2) == "4;") {
        s.remove_prefix(2);
        const int n = take_number(s);
        if (n >= 0 && n < 16 && !s.empty() && s[0] == ';' && plain_spec(s.substr(1)))
            given_.palette[static_cast<std::size_t>(n)] = std::string(s.substr(1));
    }
    held_.clear();
    state_ = State::Ground;
}

void AnswerReader::feed(std::uint8_t b, std::string& keys) {
    const char c = static_cast<char>(b);
    switch (state_) {
    case State::Ground:
        if (c != '\x1b') {
            keys += c;
            return;
        }
        held_ = c;
        state_ = State::Esc;
        return;
    case State::Esc:
        held_ += c;
        if (c == 'P' || c == ']') {
            state_ = State::String;
        } else if (c == '[') {
            state_ = State::CsiStart;
        } else {
            // Only the ESC is handed on; the new byte is then fed again from Ground, so it is
            // neither lost nor doubled.
            held_.pop_back();
            hand_on(keys);
            feed(b, keys);  // an ESC after ESC may start an answer
        }
        return;
    case State::CsiStart:
        held_ += c;
        if (c == '?')
            state_ = State::Csi;
        else
            hand_on(keys);  // a key's sequence (ESC [ A ...)
        return;
    case State::Csi:
        held_ += c;
        // The device attributes answer, such as ESC [ ? 6 2 ; 4 c, is swallowed and only sets the
        // flag.
        if (c == 'c') {
            held_.clear();
            state_ = State::Ground;
            fenced_ = true;
        } else if (!(is_digit(c) || c == ';') || held_.size() > kMaxAnswer) {
            hand_on(keys);
        }
        return;
    case State::String:
        held_ += c;
        if (c == '\a')
            take_string();
        else if (c == '\x1b')
            state_ = State::StringEsc;
        else if (held_.size() > kMaxAnswer)
            hand_on(keys);
        return;
    case State::StringEsc:
        held_ += c;
        if (c == '\\')
            take_string();
        else
            hand_on(keys);
        return;
    }
}

// Longer beginnings stay held, since an answer may be split between two reads.
void AnswerReader::settle(std::string& keys) {
    if (state_ == State::Esc) hand_on(keys);
}

// Harmless in Ground, where held_ is empty and nothing is added.
void AnswerReader::finish(std::string& keys) { hand_on(keys); }

}  // namespace terminal
