/*
 * Turns an instrument's parameter list into one 8-bit sample computed entirely from formulas.
 * synthesize() reads the settings common to all waves, picks a generator by wave name and passes
 * on a Params object that remembers which keys were asked for. Each generator reads its keys first
 * and then calls check_all_used(), because a key not read by then is reported as unknown. Tuned
 * waves are summed from sine harmonics, usually over a fitted loop, while drums are built sample
 * by sample from decaying sines and filtered noise. Both end in to_bytes(), and bad input leaves
 * as SourceError on the instrument's line.
 */
#include "synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <set>

#include "source.hpp"

namespace composer {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Typed access to an instrument's key=value list; reports unknown keys afterwards.
class Params {
public:
    // Keeps a reference, so the Instrument must outlive this object.
    explicit Params(const Instrument& inst) : inst_(inst) {}

    double number(const std::string& key, double fallback, double lo, double hi) {
        // Recorded before the lookup, so a key counts as known once a generator has asked for it,
        // whether or not the source gives it.
        used_.insert(key);
        auto it = inst_.params.find(key);
        if (it == inst_.params.end()) return fallback;
        char* end = nullptr;
        double v = std::strtod(it->second.c_str(), &end);
        // strtod stops at the first character it cannot use, so "12x" leaves *end non-zero and
        // empty text leaves end at the start. The isfinite test refuses "inf", "nan" and values
        // too large for a double.
        if (end == it->second.c_str() || *end || !std::isfinite(v))
            fail(key + " '" + it->second + "' is not a number");
        if (v < lo || v > hi)
            fail(key + " " + it->second + " is outside " + trimmed(lo) + " to " + trimmed(hi));
        return v;
    }

    int note(const std::string& key, const char* fallback) {
        used_.insert(key);
        auto it = inst_.params.find(key);
        std::string name = it == inst_.params.end() ? fallback : it->second;
        // The fallback takes the same path as a given value, so a mistyped default would fail here
        // too.
        int n = parse_note(name);
        if (n < 0) fail(key + " '" + name + "' is not a note from C-1 to B-3");
        return n;
    }

    std::string word(const std::string& key, const char* fallback,
                     std::initializer_list<const char*> allowed) {
        used_.insert(key);
        auto it = inst_.params.find(key);
        std::string v = it == inst_.params.end() ? fallback : it->second;
        for (const char* a : allowed)
            if (v == a) return v;
        fail(key + " '" + v + "' is not a known value");
    }

    // Must run after the last read of a parameter; a key read later would already have been
    // reported as unknown.
    void check_all_used() const {
        for (const auto& [key, value] : inst_.params)
            if (!used_.count(key)) fail("unknown parameter '" + key + "' for " + inst_.wave);
    }

    [[noreturn]] void fail(const std::string& what) const { throw SourceError(inst_.line, what); }

private:
    // to_string gives six decimals, so 0.05 arrives as "0.050000" and leaves as "0.05", while 48
    // becomes "48." and then loses its point.
    static std::string trimmed(double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
    const Instrument& inst_;
    std::set<std::string> used_;
};

// xorshift32: the same noise on every build.
class Noise {
public:
    // An all-zero state would stay zero through every shift and xor, so seed 0 is replaced by a
    // fixed non-zero value.
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    double next() {  // -1..1
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The state runs from 1 to 4294967295, and dividing by half that maximum gives 0 to 2
        // before the shift down by 1.
        return state_ / 2147483647.5 - 1.0;
    }

private:
    std::uint32_t state_;
};

// Scales to the full 8-bit range; the module's volumes do the mixing.
std::vector<std::int8_t> to_bytes(const std::vector<double>& wave) {
    // Starts just above zero so that a silent wave does not divide by zero.
    double peak = 1e-9;
    for (double v : wave)
        peak = std::max(peak, std::abs(v));
    // An odd length gets one extra zero byte, so 5 samples become 6 bytes. With a peak of 0.5, a
    // value of 0.25 becomes 63.5 and rounds to 64.
    std::vector<std::int8_t> out(wave.size() + wave.size() % 2, 0);
    for (std::size_t i = 0; i < wave.size(); ++i)
        out[i] =
            static_cast<std::int8_t>(std::clamp(std::lround(wave[i] / peak * 127.0), -128L, 127L));
    return out;
}

// Truncates to whole samples: 2.1 ms at a rate of 8000 is 16.8 and gives 16.
std::size_t ms_to_samples(double ms, double rate) {
    return static_cast<std::size_t>(ms * rate / 1000.0);
}
std::size_t even(std::size_t n) { return n + n % 2; }

// One partial of a tuned sound: `cycles` periods over the loop, at a starting phase.
struct Partial {
    double cycles;
    double amplitude;
    double phase;
};

// Finds a loop of about `target` samples holding a whole number of cycles (a multiple of
// `multiple`) whose cycle length is closest to `cycle`.
std::pair<std::size_t, long> fit_loop(double cycle, double target, long multiple) {
    std::pair<std::size_t, long> best{0, 0};
    double best_error = 1e9;
    // Tries loops from about 0.8 to 1.25 times the target. The lower bound of 1 still gives a
    // candidate when a single group of cycles is longer than the target.
    long first = std::max(1L, std::lround(target * 0.8 / cycle / multiple));
    long last = std::max(first, std::lround(target * 1.25 / cycle / multiple));
    for (long k = first; k <= last; ++k) {
        long m = k * multiple;
        // Halving, rounding and doubling makes the length even. For cycle 31.5, target 64 and
        // multiple 1, two cycles give 64 samples (32 each) and three give 94 (31.33 each), so {94,
        // 3} wins as the closer pitch.
        std::size_t length = 2 * static_cast<std::size_t>(std::lround(m * cycle / 2));
        if (length == 0 || length > kMaxSampleBytes) continue;
        double error = std::abs(static_cast<double>(length) / m - cycle);
        // The strict comparison keeps the shorter loop on a tie. If no candidate has a usable
        // length, the result stays {0, 0}, which tuned() turns into an error.
        if (error < best_error) best_error = error, best = {length, m};
    }
    return best;
}

struct ChordShape {
    const char* name;
    std::vector<std::pair<int, int>> ratios;  // just intervals over the root
};

// Each name that tuned() allows for "chord" needs an entry here, because the search there
// dereferences its result without testing for a miss.
const ChordShape kChords[] = {
    {"none", {{1, 1}}},
    {"fifth", {{1, 1}, {3, 2}}},
    {"major", {{1, 1}, {5, 4}, {3, 2}}},
    {"minor", {{1, 1}, {6, 5}, {3, 2}}},
    {"octave", {{1, 1}, {2, 1}}},
};

// The least common multiple of the denominators is the smallest root cycle count that gives each
// chord note whole cycles too. Major has 1, 4 and 2, so 4 root cycles go with 5 of the third and 6
// of the fifth; minor needs 10.
long chord_multiple(const ChordShape& chord) {
    long m = 1;
    for (auto [num, den] : chord.ratios)
        m = std::lcm(m, static_cast<long>(den));
    return m;
}

// Saw, pulse and pad: band-limited waves built from harmonics, with an attack/decay
// part played once and a loop at the sustain level.
Sample tuned(const Instrument& inst, Params& p) {
    const std::string& wave = inst.wave;
    const bool pad = wave == "pad", bass = wave == "bass", pulse = wave == "pulse";
    const int at = p.note("at", "C-2");
    const double octave = p.number("octave", bass ? -2 : pad ? -1 : 0, -3, 3);
    const double rate = playback_rate(at);
    // Samples per period when the sample is played at note `at`; octave -1 halves the frequency
    // and so doubles this.
    const double cycle = rate / (note_frequency(at) * std::pow(2.0, octave));
    const double attack = p.number("attack", pad ? 250 : 2, 0, 3000);
    const double decay = p.number("decay", bass ? 180 : 0, 0, 5000);
    const double sustain = p.number("sustain", bass ? 0.55 : 1, 0, 1);
    const double cutoff = p.number("cutoff", bass ? 6 : pad ? 10 : 0, 0, 200);
    const int voices = static_cast<int>(p.number("voices", pad ? 3 : 1, 1, 4));
    const double detune = p.number("detune", voices > 1 ? 10 : 0, 0, 50);
    const double loop_target = p.number("loop", 4096, 64, 60000);
    // The pulse settings are read only for a pulse, so "duty" on a saw ends up as an unknown
    // parameter. The same goes for "chord" outside pad and saw.
    const double duty = pulse ? p.number("duty", 0.5, 0.02, 0.98) : 0;
    const double pwm = pulse ? p.number("pwm", 0, 0, 0.45) : 0;
    const int pwm_cycles = pulse ? static_cast<int>(p.number("pwmcycles", 1, 1, 16)) : 0;
    const std::string chord_name =
        pad || wave == "saw"
            ? p.word("chord", "none", {"none", "fifth", "major", "minor", "octave"})
            : "none";
    const std::uint32_t seed = static_cast<std::uint32_t>(p.number("seed", 1, 0, 4294967295.0));
    p.check_all_used();

    const ChordShape& chord =
        *std::find_if(std::begin(kChords), std::end(kChords),
                      [&](const ChordShape& c) { return chord_name == c.name; });
    // Zero sustain means a one-shot sound: there is no loop, and the attack and decay make up the
    // whole sample.
    const bool looped = sustain > 0;
    const std::size_t head = even(ms_to_samples(attack + decay, rate));

    // Detuned voices need enough cycles in the loop for one cycle of difference.
    const double step = std::pow(2.0, detune / 1200) - 1;
    double target = loop_target;
    if (voices > 1 && detune > 0) target = std::max(target, cycle / step);
    std::size_t length = 0;
    long cycles = 0;
    if (looped) {
        std::tie(length, cycles) = fit_loop(cycle, target, chord_multiple(chord));
        // A length of zero means fit_loop() found nothing; otherwise head and loop together must
        // stay within the sample limit.
        if (!length || head + length > kMaxSampleBytes) p.fail("the loop does not fit in a sample");
    } else if (!head) {
        p.fail("a sound without sustain needs attack or decay");
    }
    const std::size_t total = head + length;
    // One-shot sounds keep their exact cycle length; loops use the fitted one.
    const double loop_span = looped ? static_cast<double>(length) : cycle;
    const double root_cycles = looped ? static_cast<double>(cycles) : 1.0;
    const long spread =
        voices > 1 && detune > 0 ? (looped ? std::max(1L, std::lround(cycles * step)) : 1) : 0;

    Noise noise(seed);
    std::vector<Partial> partials;
    for (auto [num, den] : chord.ratios)
        for (int v = 0; v < voices; ++v) {
            // The integer division keeps the offset whole: three voices get -1, 0 and 1 times
            // spread, two get 0 and 1. In a loop each voice therefore still ends where it began; a
            // fractional count would click at the seam.
            double offset = (v - (voices - 1) / 2) * spread;
            double c = root_cycles * num / den + (looped ? offset : offset * step);
            // Notes above the root are a little quieter. The seeded noise picks a starting phase
            // from 0 to 1 cycle, so voices do not all start aligned, yet the same seed repeats the
            // same sound.
            partials.push_back({c, num == den ? 1.0 : 0.8, std::abs(noise.next())});
        }

    std::vector<double> out(total, 0.0);
    for (const Partial& part : partials) {
        const double per_sample = part.cycles / loop_span;  // cycles per sample
        // Keeps harmonics below half the sample rate, above which they would fold back as wrong
        // pitches. For a 32-sample cycle the limit is 16, and the small subtraction leaves out the
        // 16th, which lies exactly on it.
        const int harmonics = std::max(1, static_cast<int>(0.5 / per_sample - 1e-9));
        for (int h = 1; h <= harmonics; ++h) {
            double amp = part.amplitude / h;
            // Cutoff counts in multiples of the root frequency, and 0 turns the filter off. With
            // cutoff 6, the root's 6th harmonic is halved and its 12th is divided by 5.
            if (cutoff > 0) amp /= 1 + std::pow(h * part.cycles / root_cycles / cutoff, 2);
            // Skipping harmonics this faint saves a full pass over the sample for each.
            if (amp < 1e-5) continue;
            const double w = kTwoPi * h * per_sample;
            for (std::size_t n = 0; n < total; ++n) {
                // The starting phase is multiplied by h as well, which shifts the wave as a whole
                // instead of changing its shape.
                double phase = w * n + kTwoPi * h * part.phase;
                double v = std::sin(phase);
                // pwm_cycles is a whole number, so the width sweep also returns to its starting
                // point after one loop.
                if (pulse) {
                    // A pulse is a saw minus a saw shifted by the duty cycle.
                    double d = duty + pwm * std::sin(kTwoPi * pwm_cycles * n / loop_span);
                    v -= std::sin(phase - kTwoPi * h * d);
                }
                out[n] += amp * v;
            }
        }
    }
    for (std::size_t n = 0; n < head; ++n) {
        double t = n * 1000.0 / rate;
        double env = t < attack
                         ? t / attack
                         : 1 - (1 - sustain) * std::min(1.0, (t - attack) / std::max(decay, 1e-9));
        out[n] *= env;
    }
    Sample s;
    // Head and length are both even, so to_bytes() adds no padding after a loop and the loop ends
    // exactly at the end of the data.
    s.data = to_bytes(out);
    if (looped) s.loop_start = head, s.loop_length = length;
    return s;
}

// A one-pole filter pair for shaping noise.
struct OnePole {
    // y carries the last low-pass output from call to call, so each filter stage needs its own
    // object and one call per sample. For a 3000 Hz cutoff at a rate of 30000, a is about 0.53.
    double a, y = 0;
    explicit OnePole(double cutoff_hz, double rate) : a(std::exp(-kTwoPi * cutoff_hz / rate)) {}
    double low(double x) { return y = (1 - a) * x + a * y; }
    // Subtracting the low part leaves the high part; calling low() also advances the shared state.
    double high(double x) { return x - low(x); }
};

void fade_tail(std::vector<double>& out, double rate) {
    std::size_t n = std::min(out.size(), ms_to_samples(3, rate));
    // Works back from the end: the last sample is multiplied by 0, and with n = 4 the ones before
    // it by 0.25, 0.5 and 0.75. Ending at zero avoids a click, and an empty buffer skips the loop.
    for (std::size_t i = 0; i < n; ++i)
        out[out.size() - 1 - i] *= static_cast<double>(i) / n;
}

// Pitch-swept sine with a click, slightly driven for punch.
Sample kick(Params& p, int at) {
    const double rate = playback_rate(at);
    const double length = p.number("length", 300, 10, 2000);
    const double start = p.number("start", 150, 20, 2000), end = p.number("end", 48, 20, 1000);
    const double sweep = p.number("sweep", 35, 1, 1000), decay = p.number("decay", 180, 5, 2000);
    const double click = p.number("click", 0.4, 0, 1), drive = p.number("drive", 2, 1, 10);
    // A cymbal on top, so a section can open with kick and crash on one channel.
    const double crash = p.number("crash", 0, 0, 1),
                 crash_decay = p.number("crashdecay", 400, 1, 4000);
    Noise noise(static_cast<std::uint32_t>(p.number("seed", 7, 0, 4294967295.0)));
    p.check_all_used();
    std::vector<double> out(ms_to_samples(length, rate));
    OnePole high1(3000, rate), high2(3000, rate);
    double phase = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        double t = n * 1000.0 / rate;
        // Falls exponentially from start towards end. With the defaults it begins at 150 Hz and is
        // near 85.5 Hz after 35 ms.
        double f = end + (start - end) * std::exp(-t / sweep);
        // The phase is summed step by step because the frequency changes with every sample;
        // multiplying the current frequency by the time would give the wrong pitch during the
        // sweep.
        phase += kTwoPi * f / rate;
        double v = std::sin(phase) * std::exp(-t / decay);
        v += click * noise.next() * std::exp(-t / 1.5);
        // Dividing by tanh(drive) keeps an input of 1 at 1 while lifting quieter ones: at drive 2,
        // 0.5 becomes about 0.79.
        v = std::tanh(drive * v) / std::tanh(drive);
        // Added after the drive stage, so the cymbal is not distorted. It draws from the same
        // noise as the click, so turning it on also changes the click's noise.
        if (crash > 0)
            v += crash * 1.5 * high2.high(high1.high(noise.next())) * std::exp(-t / crash_decay);
        out[n] = v;
    }
    fade_tail(out, rate);
    Sample s;
    s.data = to_bytes(out);
    return s;
}

// Noise and a falling tone, each with its own decay.
Sample snare(Params& p, int at) {
    const double rate = playback_rate(at);
    const double length = p.number("length", 250, 10, 2000);
    const double tone = p.number("tone", 185, 40, 2000),
                 tone_decay = p.number("tonedecay", 60, 1, 2000);
    const double mix = p.number("noise", 0.7, 0, 1), decay = p.number("decay", 110, 1, 2000);
    const double color = p.number("color", 1200, 20, 8000);
    Noise noise(static_cast<std::uint32_t>(p.number("seed", 11, 0, 4294967295.0)));
    p.check_all_used();
    std::vector<double> out(ms_to_samples(length, rate));
    OnePole high(color, rate);
    double phase = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        double t = n * 1000.0 / rate;
        // The pitch starts at 1.5 times tone and settles within a few multiples of 8 ms: 185 Hz
        // begins at 277.5.
        phase += kTwoPi * tone * (1 + 0.5 * std::exp(-t / 8)) / rate;
        // The second sine at 1.7 times the phase is not a harmonic of the first, which makes the
        // body sound less like a plain note.
        double body = (std::sin(phase) + 0.5 * std::sin(1.7 * phase)) * std::exp(-t / tone_decay);
        double hiss = high.high(noise.next()) * std::exp(-t / decay);
        out[n] = (1 - mix) * body + mix * 1.6 * hiss;
    }
    fade_tail(out, rate);
    Sample s;
    s.data = to_bytes(out);
    return s;
}

// Filtered noise with a short decay: closed hats, and with a long decay cymbals.
Sample hihat(Params& p, int at) {
    const double rate = playback_rate(at);
    const double length = p.number("length", 80, 5, 4000);
    const double decay = p.number("decay", 28, 1, 4000);
    const double color = p.number("color", 5000, 100, 15000);
    Noise noise(static_cast<std::uint32_t>(p.number("seed", 13, 0, 4294967295.0)));
    p.check_all_used();
    std::vector<double> out(ms_to_samples(length, rate));
    // The cap keeps the cutoff below half the sample rate when `at` is a low note: at a rate of
    // 8000, a color of 5000 becomes 3600. Two stages in series remove the lows more steeply than
    // one.
    OnePole high1(std::min(color, rate * 0.45), rate), high2(std::min(color, rate * 0.45), rate);
    for (std::size_t n = 0; n < out.size(); ++n) {
        double t = n * 1000.0 / rate;
        out[n] = high2.high(high1.high(noise.next())) * std::exp(-t / decay);
    }
    fade_tail(out, rate);
    Sample s;
    s.data = to_bytes(out);
    return s;
}

}  // namespace

// Note 12 is C-2, and every 12 notes double the frequency, so 24 gives about 523.25 Hz.
double note_frequency(int note) { return 261.6255653 * std::pow(2.0, (note - 12) / 12.0); }

Sample synthesize(const Instrument& inst, int slot) {
    Params p(inst);
    // Volume and finetune are read before the generator runs, since its check_all_used() would
    // otherwise refuse them. The casts drop fractions, so a volume of 63.9 becomes 63.
    int volume = static_cast<int>(p.number("volume", 64, 0, 64));
    int finetune = static_cast<int>(p.number("finetune", 0, -8, 7));
    Sample s;
    if (inst.wave == "pulse" || inst.wave == "saw" || inst.wave == "pad" || inst.wave == "bass")
        s = tuned(inst, p);
    else if (inst.wave == "kick")
        s = kick(p, p.note("at", "C-3"));
    else if (inst.wave == "snare")
        s = snare(p, p.note("at", "C-3"));
    else if (inst.wave == "hihat")
        s = hihat(p, p.note("at", "C-3"));
    else
        p.fail("unknown wave '" + inst.wave + "' (pulse, saw, pad, bass, kick, snare, hihat)");
    // Catches long drums and one-shots; a looped sound was already checked in tuned(). The slot
    // number serves only this message.
    if (s.data.size() > kMaxSampleBytes)
        p.fail("sample " + std::to_string(slot) + " is longer than 131070 bytes");
    s.volume = volume;
    s.finetune = finetune;
    return s;
}

}  // namespace composer
