#pragma once
// What the user's terminal says about itself at start, so that the end gives back
// exactly what the user had: its cursor style (asked with DECRQSS) and the 16 palette
// colours (asked with OSC 4). A device attributes request (DA1) follows the questions:
// every terminal answers it, so its answer says that no other answer is coming.
#include <array>
#include <cstdint>
#include <string>

namespace terminal {

// The terminal's answers; unanswered parts stay empty.
struct Given {
    int cursor_style = -1;                // DECSCUSR's parameter (0-6); -1: not answered
    std::array<std::string, 16> palette;  // colour n as the terminal spelt it ("rgb:..."), or ""
    bool any_colour() const;
};

// The questions: the cursor style, the 16 palette colours, each only when asked for,
// then DA1. Empty when nothing is asked.
std::string questions(bool cursor, bool palette);

// Takes the terminal's answers out of what it sends; every other byte is a key and is
// handed on in order. A sequence that turns out not to be an answer is handed on whole.
class AnswerReader {
public:
    // Feeds one byte; bytes that are keys are appended to `keys`.
    void feed(std::uint8_t b, std::string& keys);
    // Hands on a lone ESC held back (the end of a read: a key, not an answer's start).
    void settle(std::string& keys);
    // Hands on whatever is held back: the questions are no longer waited for.
    void finish(std::string& keys);
    bool fenced() const { return fenced_; }  // the DA1 answer arrived
    const Given& given() const { return given_; }

private:
    enum class State : std::uint8_t { Ground, Esc, CsiStart, Csi, String, StringEsc };
    void hand_on(std::string& keys);
    void take_string();

    // The longest answer kept; a longer string is not an answer.
    static constexpr std::size_t kMaxAnswer = 64;
    State state_ = State::Ground;
    std::string held_;  // the bytes of the sequence being read, ESC included
    bool fenced_ = false;
    Given given_;
};

// What sets back colour n as the terminal spelt it.
std::string palette_entry(int n, const std::string& spec);

}  // namespace terminal
