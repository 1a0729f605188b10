/*
 * Checks a text-to-module composer from both ends: bad sources must fail on the right line, and
 * good ones must give the expected bytes, events and sound. Helpers build complete source texts,
 * which a test then spoils or reads back. parse_source() stops at the parsed song, synthesize()
 * turns one of its instruments into a sample, and compose() goes from text to module bytes. Those
 * bytes are checked at fixed offsets and also through libxmp.
 */
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>

#include "compose.hpp"

using namespace composer;

namespace {

// A valid source of one pattern; `rows` replaces the given row lines.
std::string source(const std::map<int, std::string>& rows = {}, const std::string& head = "",
                   const std::string& tail = "order 00\n") {
    std::string s = "title \"test\"\n"
                    "instrument 01 \"lead\" pulse duty=0.25 loop=256\n" +
                    head + "pattern 00\n";
    for (int r = 0; r < kRows; ++r) {
        char num[4];
        std::snprintf(num, sizeof num, "%02d", r);
        auto it = rows.find(r);
        s += num + std::string(" | ") +
             (it != rows.end() ? it->second : "--- .. ... | --- .. ... | --- .. ... | --- .. ...") +
             "\n";
    }
    return s + tail;
}

constexpr int kRow0Line = 4;

// Gives row `from` the number `to`, as a slip while editing would.
std::string renumber(std::string text, int from, int to) {
    // The leading newline and the bar tie the match to a row's number, so equal digits in a cell
    // aren't hit. Row `from` must exist: find() would otherwise give npos and replace() would
    // throw std::out_of_range.
    char was[8], now[8];
    std::snprintf(was, sizeof was, "\n%02d |", from);
    std::snprintf(now, sizeof now, "\n%02d |", to);
    return text.replace(text.find(was), std::strlen(was), now);
}  // line of row 00 in source() without a head

TEST(ComposerSource, FaultsNameTheirLine) {
    const std::string blank = "--- .. ... | --- .. ... | --- .. ...";
    struct Case {
        std::string text;
        int line;
        std::string message;
    };
    const Case cases[] = {
        {source({{5, "H-2 01 000 | " + blank}}), kRow0Line + 5, "note 'H-2'"},
        {source({{5, "C-4 01 000 | " + blank}}), kRow0Line + 5, "note 'C-4'"},
        {source({{7, blank + " | C-2 01 Z08"}}), kRow0Line + 7, "effect 'Z08'"},
        {source({{7, blank + " | C-2 01 A0"}}), kRow0Line + 7, "effect 'A0'"},
        {source({{3, "C-2 20 000 | " + blank}}), kRow0Line + 3, "sample '20'"},
        {source({{9, "C-2 05 000 | " + blank}}), kRow0Line + 9, "sample 05, which has no sound"},
        {source({{9, "C-2 02 000 | " + blank}}, "name 02 \"hello\"\n"), kRow0Line + 1 + 9,
         "sample 02, which has no sound"},
        {source({{2, "--- .. ... | --- .. ..."}}), kRow0Line + 2, "4 channels"},
        {source({{2, "C-2 01 | " + blank}}), kRow0Line + 2, "channel 1"},
        {renumber(source(), 2, 3), kRow0Line + 2, "row 03 where row 2"},
        {source({}, "", "order 00 01\n"), kRow0Line + 64, "pattern 1, which is not defined"},
        {source({}, "", "pattern 01\norder 00\n"), kRow0Line + 65, "has 0 rows"},
        {source({}, "", ""), kRow0Line + 63, "no order list"},
        {source({}, "tempo 125\n"), 3, "unknown line 'tempo'"},
        {source({}, "instrument 02 \"x\" organ\n"), 3, "unknown wave 'organ'"},
        {source({}, "instrument 02 \"x\" kick boom=3\n"), 3, "unknown parameter 'boom'"},
        {source({}, "instrument 02 \"x\" pulse duty=2\n"), 3, "duty 2 is outside"},
        {source({}, "instrument 02 \"x\" pulse at=H-9\n"), 3, "at 'H-9'"},
        {source({}, "instrument 02 \"x\" pulse duty\n"), 3, "not key=value"},
        {source({}, "instrument 01 \"again\" saw\n"), 3, "already defined on line 2"},
        {source({}, "instrument 02 \"a name of twenty-three+\" saw\n"), 3, "longer than 22"},
        {source({}, "instrument 02 \"x\" bass sustain=0 decay=0 attack=0\n"), 3,
         "needs attack or decay"},
        {"title \"twenty-one characters\"\n" + source(), 1, "longer than 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            compose(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(e.line, c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ComposerSource, CommentsBlankLinesAndEmptyMarks) {
    std::string text =
        "# a comment\n\n" + source({{0, "C-1 01 C20 | B-3 .. ... | C#2 -- --- | ... 01 037"}});
    // An Event holds note, sample, effect and parameter. Notes count semitones from C-1 = 0, so
    // B-3 is 2 * 12 + 11 = 35 and C#2 is 12 + 1 = 13, while -1 means no note; an empty sample or
    // effect reads as 0.
    Song song = parse_source(text);
    const Row& row = song.patterns.at(0).rows[0];
    EXPECT_EQ(row[0], (Event{0, 1, 0xC, 0x20}));
    EXPECT_EQ(row[1], (Event{35, 0, 0, 0}));
    EXPECT_EQ(row[2], (Event{13, 0, 0, 0}));
    EXPECT_EQ(row[3], (Event{-1, 1, 0, 0x37}));
}

// Module words are big-endian. Sample lengths and loop points are such words and count pairs of
// bytes, not bytes.
std::uint16_t word_at(const std::vector<std::uint8_t>& m, std::size_t at) {
    return static_cast<std::uint16_t>(m[at] << 8 | m[at + 1]);
}

// Two patterns played as 1 0 1, a looped and a one-shot sample, a name-only slot.
std::string layout_source() {
    std::string s = "title \"layout\"\n"
                    "instrument 01 \"looped\" saw loop=512 volume=40 finetune=-2\n"
                    "name 02 \"just a name\"\n"
                    "instrument 11 \"shot\" kick length=10\n";
    for (int p = 0; p < 2; ++p) {
        s += "pattern " + std::to_string(p) + "\n";
        for (int r = 0; r < kRows; ++r) {
            char line[96];
            if (p == 1 && r == 0)
                std::snprintf(line, sizeof line,
                              "00 | C-1 11 E93 | B-3 01 F06 | --- .. ... | --- .. ...\n");
            else
                std::snprintf(line, sizeof line,
                              "%02d | --- .. ... | --- .. ... | --- .. ... | --- .. ...\n", r);
            s += line;
        }
    }
    return s + "order 01 00 01\n";
}

TEST(ComposerWriter, HeaderLayout) {
    std::vector<std::uint8_t> m = compose(layout_source());
    ASSERT_GT(m.size(), kHeaderSize + 2 * kPatternSize);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 6), "layout");
    EXPECT_EQ(m[6], 0);
    // Slots count from 1 and take 30 bytes each after the 20-byte title: slot 17 starts at 20 + 30
    // * 16 = 500. The numbers added to header() below are offsets within a slot.
    auto header = [&](int slot) { return 20 + 30 * (slot - 1); };
    EXPECT_EQ(std::string(m.begin() + header(1), m.begin() + header(1) + 6), "looped");
    EXPECT_EQ(m[header(1) + 24], 0x0E);  // finetune -2 as a signed nibble
    EXPECT_EQ(m[header(1) + 25], 40);
    std::size_t len1 = word_at(m, header(1) + 22), rep_start = word_at(m, header(1) + 26),
                rep_len = word_at(m, header(1) + 28);
    EXPECT_GT(rep_len, 1u);
    EXPECT_EQ(rep_start + rep_len, len1);
    EXPECT_EQ(std::string(m.begin() + header(2), m.begin() + header(2) + 11), "just a name");
    EXPECT_EQ(word_at(m, header(2) + 22), 0);
    // The source writes slots in hexadecimal, so its instrument 11 is slot 17 here.
    std::size_t len17 = word_at(m, header(17) + 22);
    EXPECT_GT(len17, 0u);
    EXPECT_EQ(word_at(m, header(17) + 26), 0);  // one-shot: repeat 0, length 1 word
    EXPECT_EQ(word_at(m, header(17) + 28), 1);
    EXPECT_EQ(m[header(17) + 25], 64);

    EXPECT_EQ(m[950], 3);
    EXPECT_EQ(m[951], 127);
    EXPECT_EQ(m[952], 1);
    EXPECT_EQ(m[953], 0);
    EXPECT_EQ(m[954], 1);
    EXPECT_EQ(m[955], 0);
    EXPECT_EQ(std::string(m.begin() + 1080, m.begin() + 1084), "M.K.");

    // Pattern 1, row 0: sample 0x11 splits into the high nibble of byte 0 and byte 2.
    std::size_t event = kHeaderSize + kPatternSize;
    // C-1 is period 856 = 0x358: 0x13 holds the sample's high digit and the period's top digit,
    // 0x58 the rest, 0x1E the sample's low digit and effect E, 0x93 its parameter. B-3 is period
    // 113, which fits in the second byte, so with sample 01 the first stays 0.
    EXPECT_EQ((std::vector<std::uint8_t>(m.begin() + event, m.begin() + event + 8)),
              (std::vector<std::uint8_t>{0x13, 0x58, 0x1E, 0x93, 0x00, 113, 0x1F, 0x06}));

    // Sample data follows the patterns in slot order. Lengths are in words, hence the doubling,
    // and the name-only slot adds nothing.
    EXPECT_EQ(m.size(), kHeaderSize + 2 * kPatternSize + 2 * (len1 + len17));
    std::size_t shot = kHeaderSize + 2 * kPatternSize + 2 * len1;
    // Once a one-shot sample has ended, a player may go on repeating the one-word loop at its
    // start, so these two bytes must be zero or a tone would keep sounding.
    EXPECT_EQ(m[shot], 0);
    EXPECT_EQ(m[shot + 1], 0);
}

TEST(ComposerWriter, SameSourceSameBytes) {
    EXPECT_EQ(compose(layout_source()), compose(layout_source()));
}

// libxmp, reading our bytes, finds the notes, samples and effects we wrote.
TEST(ComposerWriter, LibxmpReadsTheEvents) {
    std::string s = "title \"cells\"\ninstrument 1F \"x\" saw loop=256\n"
                    "instrument 03 \"y\" hihat length=5\npattern 00\n";
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                          "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int r = 0; r < kRows; ++r) {
        char line[96];
        // Climbs a semitone per row and starts again at C-1 after kNotes rows: note 14 gives
        // names[2] and octave 14 / 12 + 1 = 2, so D-2. The row number doubles as the effect
        // parameter, which exposes a misplaced cell.
        int note = r % kNotes;
        std::snprintf(line, sizeof line,
                      "%02d | %s%d 1F 0%02X | --- 03 C%02X | --- .. ... | --- .. ...\n", r,
                      names[note % 12], note / 12 + 1, r, r);
        s += line;
    }
    s += "order 00\n";
    std::vector<std::uint8_t> m = compose(s);
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, m.data(), static_cast<long>(m.size())), 0);
    xmp_module_info mi;
    xmp_get_module_info(ctx, &mi);
    const xmp_module& mod = *mi.mod;
    // libxmp stores a pattern as one track per channel: index[ch] gives the track, which holds the
    // events by row.
    auto event = [&](int row, int ch) { return mod.xxt[mod.xxp[0]->index[ch]]->event[row]; };
    // Notes are compared with the one in row 0, so libxmp's own number for C-1 doesn't matter.
    const int c1 = event(0, 0).note;
    for (int r = 0; r < kRows; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(event(r, 0).note, c1 + r % kNotes);
        EXPECT_EQ(event(r, 0).ins, 0x1F);
        EXPECT_EQ(event(r, 0).fxp, r);
        EXPECT_EQ(event(r, 1).ins, 3);
        EXPECT_EQ(event(r, 1).fxt, 0x0C);
        EXPECT_EQ(event(r, 1).fxp, r);
    }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

// Strongest harmonic of a looped sample, as a frequency when played at `note`.
double loop_pitch(const Sample& s, int note) {
    // Takes a plain Fourier sum over one pass of the loop. Bin k means k cycles per loop, so a
    // peak at bin 8 of a 256-byte loop is the playback rate / 32. Bin 0, the constant offset, is
    // left out, and a loop shorter than 16 bytes has no bins to search and gives 0.
    const std::size_t n = s.loop_length;
    double best = 0;
    std::size_t best_bin = 0;
    for (std::size_t k = 1; k < n / 8; ++k) {
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i)
            sum += static_cast<double>(s.data[s.loop_start + i]) *
                   std::polar(1.0, -2 * std::numbers::pi * k * i / n);
        if (std::abs(sum) > best) best = std::abs(sum), best_bin = k;
    }
    return playback_rate(note) * best_bin / n;
}

TEST(ComposerSynth, TunedWavesSoundTheWrittenNote) {
    struct Case {
        std::string line;
        int note;
        double octave;
    };
    // octave is where the strongest harmonic should lie against the written note, so -1 expects
    // half its frequency. Some cases play the sample at another note than the one in at=, which
    // checks that it stays in tune when transposed.
    const Case cases[] = {
        {"pulse at=C-3 duty=0.3", parse_note("C-3"), 0},
        {"pulse at=C-3 duty=0.3 pwm=0.2 loop=3000", parse_note("A-2"), 0},
        {"saw at=C-2 octave=-1", parse_note("C-2"), -1},
        {"bass at=C-2", parse_note("G-1"), -2},
        {"pad at=C-2 voices=1 chord=minor", parse_note("E-2"), -1},
        {"pad at=C-2 voices=1 chord=major", parse_note("B-3"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Song song = parse_source(source({}, "instrument 02 \"t\" " + c.line + "\n"));
        Sample s = synthesize(*song.slots[1], 2);
        ASSERT_GT(s.loop_length, 0u);
        double cents = 1200 * std::log2(loop_pitch(s, c.note) /
                                        (note_frequency(c.note) * std::pow(2.0, c.octave)));
        // Periods are whole numbers: the highest notes are a few cents off on any Amiga.
        EXPECT_LT(std::abs(cents), 6.0);
    }
}

TEST(ComposerSynth, LoopsJoinWithoutAStep) {
    for (const char* line : {"pulse duty=0.2 pwm=0.3", "saw voices=3", "pad chord=minor",
                             "bass decay=50 sustain=0.5"}) {
        SCOPED_TRACE(line);
        Song song = parse_source(source({}, std::string("instrument 02 \"t\" ") + line + "\n"));
        Sample s = synthesize(*song.slots[1], 2);
        ASSERT_GT(s.loop_length, 0u);
        int steepest = 0;
        // The jump from the loop's last byte back to its first may be no larger than the steepest
        // step inside the loop, which is already part of the wave.
        for (std::size_t i = s.loop_start + 1; i < s.loop_start + s.loop_length; ++i)
            steepest = std::max(steepest, std::abs(s.data[i] - s.data[i - 1]));
        int join = std::abs(s.data[s.loop_start] - s.data[s.loop_start + s.loop_length - 1]);
        EXPECT_LE(join, steepest);
    }
}

}  // namespace
