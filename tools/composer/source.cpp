/*
 * Parses the composer's line-based text into a Song, or throws SourceError at the first fault with
 * the line to blame. Parser::run cuts the text into lines, and handle sends each to the method for
 * its keyword, or to row when it starts with a digit. Row lines depend on state left by the last
 * pattern line, and the next keyword line ends that pattern, which must then have 64 rows. Checks
 * that need the whole song wait until the last line, so instruments, patterns and the order list
 * may come in any order.
 */
#include "source.hpp"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <sstream>

namespace composer {
namespace {

constexpr std::string_view kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};

[[noreturn]] void fail(int line, const std::string& what) { throw SourceError(line, what); }

// A '\r' is dropped at the back only, which lets files with CRLF line ends parse like the others.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The words are views into s, so they hold only as long as the source text does.
std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    while (true) {
        s = trim(s);
        if (s.empty()) return words;
        std::size_t end = s.find_first_of(" \t");
        words.push_back(s.substr(0, end));
        if (end == std::string_view::npos) return words;
        s.remove_prefix(end);
    }
}

// A run of any length counts, so '-' and '---' are both blank; an empty token is not.
bool is_blank(std::string_view token, char c) {
    return !token.empty() && token.find_first_not_of(c) == std::string_view::npos;
}

// The whole token must be a number: '12x', a leading '+' and a value too large for int all give
// nullopt. A minus sign is accepted, so the result can be negative.
std::optional<int> parse_number(std::string_view s, int base) {
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

// Reads a quoted string at the front of s and removes it from s.
std::string take_quoted(std::string_view& s, int line, std::size_t limit, const char* what) {
    s = trim(s);
    if (s.empty() || s.front() != '"') fail(line, std::string(what) + " must be in double quotes");
    std::size_t close = s.find('"', 1);
    if (close == std::string_view::npos) fail(line, std::string(what) + " lacks its closing quote");
    std::string text(s.substr(1, close - 1));
    if (text.size() > limit)
        fail(line, std::string(what) + " is longer than " + std::to_string(limit) + " characters");
    for (unsigned char c : text)
        if (c < 32 || c > 126) fail(line, std::string(what) + " holds a character outside ASCII");
    s.remove_prefix(close + 1);
    return text;
}

int parse_slot(std::string_view token, int line) {
    auto slot = parse_number(token, 16);
    if (!slot || *slot < 1 || *slot > kSlots)
        fail(line, "sample number '" + std::string(token) + "' is not 01 to 1F");
    return *slot;
}

// Each column may be blank, in dots or dashes, and then keeps Event's default: note -1, sample 0,
// effect 000. Three words are still required, so '... .. ...' is an empty event and '...' alone is
// a fault.
Event parse_event(std::string_view text, int line, int channel) {
    const std::string where = "channel " + std::to_string(channel + 1) + ": ";
    auto words = split_words(text);
    if (words.size() != 3)
        fail(line, where + "expected note, sample and effect, as in 'C-2 01 000'");
    Event event;
    if (!is_blank(words[0], '-') && !is_blank(words[0], '.')) {
        event.note = parse_note(words[0]);
        if (event.note < 0)
            fail(line, where + "note '" + std::string(words[0]) + "' is not one of C-1 to B-3");
    }
    if (!is_blank(words[1], '.') && !is_blank(words[1], '-')) {
        auto sample = parse_number(words[1], 16);
        if (words[1].size() != 2 || !sample || *sample > kSlots)
            fail(line, where + "sample '" + std::string(words[1]) + "' is not 00 to 1F");
        event.sample = *sample;
    }
    if (!is_blank(words[2], '.') && !is_blank(words[2], '-')) {
        auto fx = parse_number(words[2], 16);
        if (words[2].size() != 3 || !fx)
            fail(line, where + "effect '" + std::string(words[2]) + "' is not three hex digits");
        // The first digit is the command, the other two its parameter: A0F gives effect 0xA and
        // param 0x0F.
        event.effect = *fx >> 8;
        event.param = *fx & 0xFF;
    }
    return event;
}

// Holds the song being built and the place in the text. An object serves one run, as run moves the
// song out and does not reset the state.
class Parser {
public:
    Song run(std::string_view text) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            // A last line without a newline still counts; pos then ends up past the text size,
            // which stops the loop.
            if (end == std::string_view::npos) end = text.size();
            ++line_;
            handle(trim(text.substr(pos, end - pos)));
            pos = end + 1;
        }
        // The last pattern may have no keyword line after it to close it, so its row count is
        // checked here.
        close_pattern(line_);
        check_song();
        return std::move(song_);
    }

private:
    void handle(std::string_view s) {
        if (s.empty() || s.front() == '#') return;
        // Must come before close_pattern, or the first row would end its own pattern. Blank lines
        // and comments return earlier still, so they may stand between rows.
        if (s.front() >= '0' && s.front() <= '9') return row(s);
        close_pattern(line_);
        auto words = split_words(s);
        std::string_view keyword = words[0];
        std::string_view rest = trim(s.substr(keyword.size()));
        if (keyword == "title") return title(rest);
        if (keyword == "instrument") return instrument(rest, true);
        if (keyword == "name") return instrument(rest, false);
        if (keyword == "pattern") return pattern(words);
        if (keyword == "order") return order(words);
        fail(line_, "unknown line '" + std::string(keyword) + "'");
    }

    void title(std::string_view rest) {
        song_.title = take_quoted(rest, line_, 20, "the title");
        if (!trim(rest).empty()) fail(line_, "unexpected text after the title");
    }

    // instrument XX "name" wave key=value ...   or   name XX "text"
    void instrument(std::string_view rest, bool with_wave) {
        auto words = split_words(rest);
        if (words.empty()) fail(line_, "missing sample number");
        int slot = parse_slot(words[0], line_);
        if (song_.slots[slot - 1])
            fail(line_, "sample " + std::string(words[0]) + " is already defined on line " +
                            std::to_string(song_.slots[slot - 1]->line));
        // Moves past the slot number, towards the opening quote. The words split above are no use
        // beyond the first, since the name may hold spaces; the tail is split again once the name
        // is gone.
        rest.remove_prefix(rest.find(words[0]) + words[0].size());
        Instrument inst;
        inst.line = line_;
        inst.name = take_quoted(rest, line_, 22, "the sample name");
        auto tail = split_words(rest);
        if (!with_wave) {
            if (!tail.empty()) fail(line_, "a name line takes only the sample number and name");
        } else {
            if (tail.empty()) fail(line_, "missing the wave kind after the sample name");
            inst.wave = tail[0];
            for (std::size_t i = 1; i < tail.size(); ++i) {
                std::size_t eq = tail[i].find('=');
                if (eq == std::string_view::npos || eq == 0 || eq + 1 == tail[i].size())
                    fail(line_, "parameter '" + std::string(tail[i]) + "' is not key=value");
                std::string key(tail[i].substr(0, eq));
                if (!inst.params.emplace(key, tail[i].substr(eq + 1)).second)
                    fail(line_, "parameter '" + key + "' given twice");
            }
        }
        song_.slots[slot - 1] = std::move(inst);
    }

    void pattern(const std::vector<std::string_view>& words) {
        if (words.size() != 2) fail(line_, "expected 'pattern NN'");
        auto number = parse_number(words[1], 10);
        if (!number || *number < 0 || *number >= kMaxPatterns)
            fail(line_, "pattern number '" + std::string(words[1]) + "' is not 0 to 63");
        // Looked up with count, because operator[] would create the pattern.
        if (song_.patterns.count(*number))
            fail(line_, "pattern " + std::to_string(*number) + " is already defined on line " +
                            std::to_string(song_.patterns[*number].line));
        current_ = *number;
        rows_ = 0;
        song_.patterns[*number].line = line_;
    }

    // NN | C-2 01 000 | --- .. ... | ... | ...
    void row(std::string_view s) {
        if (current_ < 0) fail(line_, "a pattern row outside a pattern");
        std::vector<std::string_view> fields;
        std::size_t pos = 0;
        while (true) {
            std::size_t bar = s.find('|', pos);
            fields.push_back(trim(s.substr(pos, bar - pos)));
            if (bar == std::string_view::npos) break;
            pos = bar + 1;
        }
        if (fields.size() != 1 + kChannels)
            fail(line_, "a row needs its number and " + std::to_string(kChannels) +
                            " channels separated by '|'");
        auto number = parse_number(fields[0], 10);
        if (!number) fail(line_, "row number '" + std::string(fields[0]) + "' is not decimal");
        if (rows_ >= kRows) fail(line_, "pattern has more than 64 rows");
        // Rows must run 0 to 63 without gaps, since rows_ is both the count so far and the next
        // number due.
        if (*number != rows_)
            fail(line_, "row " + std::string(fields[0]) + " where row " + std::to_string(rows_) +
                            " was expected");
        song_.patterns[current_].row_lines[rows_] = line_;
        Row& r = song_.patterns[current_].rows[rows_];
        for (int c = 0; c < kChannels; ++c)
            r[c] = parse_event(fields[1 + c], line_, c);
        ++rows_;
    }

    // Several order lines add up to one list. Whether a pattern exists is left to check_song, as
    // it may be defined further down.
    void order(const std::vector<std::string_view>& words) {
        for (std::size_t i = 1; i < words.size(); ++i) {
            auto number = parse_number(words[i], 10);
            if (!number || *number < 0 || *number >= kMaxPatterns)
                fail(line_, "order entry '" + std::string(words[i]) + "' is not 0 to 63");
            if (song_.order.size() >= kMaxOrders) fail(line_, "more than 128 order entries");
            song_.order.push_back(*number);
            order_lines_.push_back(line_);
        }
    }

    // Does nothing when no pattern is open, so it can be called at each keyword line. The line
    // passed in is where the shortage was noticed, not where the pattern began.
    void close_pattern(int line) {
        if (current_ >= 0 && rows_ != kRows)
            fail(line, "pattern " + std::to_string(current_) + " has " + std::to_string(rows_) +
                           " rows, needs 64");
        current_ = -1;
    }

    // Needs the complete song, so run calls it last. The lines kept in order_lines_, Pattern::line
    // and row_lines let a fault found this late still point at its source.
    void check_song() {
        if (song_.order.empty()) fail(line_, "no order list");
        int highest = 0;
        for (std::size_t i = 0; i < song_.order.size(); ++i) {
            int p = song_.order[i];
            if (!song_.patterns.count(p))
                fail(order_lines_[i],
                     "order lists pattern " + std::to_string(p) + ", which is not defined");
            highest = std::max(highest, p);
        }
        // The file stores patterns 0 to the highest one played; gaps would be silent noise.
        for (const auto& [number, pattern] : song_.patterns)
            if (number > highest)
                fail(pattern.line,
                     "pattern " + std::to_string(number) + " is not in the order list");
        // With order 0 2, pattern 1 must be defined although it is never played.
        for (int p = 0; p <= highest; ++p)
            if (!song_.patterns.count(p))
                fail(order_lines_.front(), "pattern " + std::to_string(p) + " is missing");
        // Sample 0 passes as no sample; a higher number needs a slot with a wave, not just a name.
        // Unplayed patterns are checked too.
        for (const auto& [number, pattern] : song_.patterns)
            for (int r = 0; r < kRows; ++r)
                for (const Event& event : pattern.rows[r])
                    if (event.sample > 0 && (!song_.slots[event.sample - 1] ||
                                             song_.slots[event.sample - 1]->wave.empty())) {
                        std::ostringstream msg;
                        msg << "plays sample " << std::uppercase << std::hex << std::setw(2)
                            << std::setfill('0') << event.sample << ", which has no sound";
                        fail(pattern.row_lines[r], msg.str());
                    }
    }

    Song song_;
    int line_ = 0;
    // -1 while no pattern is open.
    int current_ = -1;
    int rows_ = 0;
    // Runs parallel to song_.order: the line each entry came from.
    std::vector<int> order_lines_;
};

}  // namespace

// Names must match exactly, capital letter included. C-2 gives (2 - 1) * 12 + 0 = 12 and B-3 gives
// 35; a name outside the table or the three octaves gives -1.
int parse_note(std::string_view name) {
    if (name.size() != 3 || name[2] < '1' || name[2] > '3') return -1;
    for (int i = 0; i < 12; ++i)
        if (name.substr(0, 2) == kNoteNames[i]) return (name[2] - '1') * 12 + i;
    return -1;
}

Song parse_source(std::string_view text) { return Parser().run(text); }

}  // namespace composer
