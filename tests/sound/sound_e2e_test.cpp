// The reader's music heard through a real sound server: PulseAudio with a null sink,
// run as our own daemon, its monitor recorded with parec. Where no server starts, SDL's
// file-writing driver stands in. What is played must be the module, rising during the
// fade-in and falling away during the fade-out at exit (the wavetable path: no fades).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include "support/child_process.hpp"
#include "vtx_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testing_support::Child;
using testing_support::SoundServer;

// The server the tests play through: the sink at the recording's rate, the daemon kept up.
SoundServer sound_server(const fs::path& dir) {
    return SoundServer(dir, "rate=44100", {"--disallow-exit", "--log-target=stderr"});
}

// Samples as mono values around zero, 16-bit scale, whatever the format.
struct Sound {
    int rate = 0;
    std::vector<float> mono;
};

Sound decode(const std::vector<unsigned char>& b, int rate, int bytes, int channels) {
    Sound s{rate, {}};
    const std::size_t frame = static_cast<std::size_t>(bytes * channels);
    for (std::size_t i = 0; i + frame <= b.size(); i += frame) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            const unsigned char* p = b.data() + i + static_cast<std::size_t>(c * bytes);
            sum += bytes == 1 ? float((p[0] - 128) * 256)
                              : float(static_cast<std::int16_t>(p[0] | p[1] << 8));
        }
        s.mono.push_back(sum / float(channels));
    }
    return s;
}

std::vector<unsigned char> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The module as libxmp renders it at the reader's rate and in the card's format.
Sound reference(const std::string& path, int bytes, int channels, int seconds) {
    xmp_context ctx = xmp_create_context();
    std::vector<unsigned char> out;
    if (xmp_load_module(ctx, const_cast<char*>(path.c_str())) == 0) {
        int flags = (bytes == 1 ? XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED : 0) |
                    (channels == 1 ? XMP_FORMAT_MONO : 0);
        xmp_start_player(ctx, 21000, flags);
        out.resize(static_cast<std::size_t>(21000 * seconds * bytes * channels));
        xmp_play_buffer(ctx, out.data(), static_cast<int>(out.size()), 0);
        xmp_end_player(ctx);
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return decode(out, 21000, bytes, channels);
}

// Energy of each 10 ms.
std::vector<double> energy(const Sound& s) {
    const std::size_t n = static_cast<std::size_t>(s.rate / 100);
    std::vector<double> e;
    for (std::size_t i = 0; i + n <= s.mono.size(); i += n) {
        double sum = 0;
        for (std::size_t k = i; k < i + n; ++k)
            sum += double(s.mono[k]) * s.mono[k];
        e.push_back(sum / double(n));
    }
    return e;
}

double correlation(const double* a, const double* b, std::size_t n) {
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i)
        ma += a[i], mb += b[i];
    ma /= double(n), mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// What the recording shows against the module: where the module starts in it, how well
// the two match, and the gain that was applied, as loudness per 10 ms relative to the
// middle of the run.
struct Heard {
    bool found = false;
    double match = 0;
    long shift = 0;            // recording bin of module time 0
    long end = 0;              // last bin with sound
    std::vector<double> gain;  // per recording bin, NaN where the module is quiet
    std::string describe;
    double gain_over(long from, long to) const {  // mean gain over bins [from, to)
        double sum = 0;
        int n = 0;
        for (long i = std::max(0L, from); i < std::min<long>(to, long(gain.size())); ++i)
            if (!std::isnan(gain[std::size_t(i)])) sum += gain[std::size_t(i)], ++n;
        return n ? sum / n : NAN;
    }
};

Heard compare(const Sound& rec, const Sound& ref) {
    Heard h;
    const auto re = energy(rec), fe = energy(ref);
    long start = -1, end = -1;
    for (long i = 0; i < long(re.size()); ++i)
        if (re[std::size_t(i)] > 1.0) {
            if (start < 0) start = i;
            end = i;
        }
    h.end = end;
    if (start < 0 || end - start < 400) {
        h.describe = "sound from bin " + std::to_string(start) + " to " + std::to_string(end);
        return h;
    }
    // Match the steady middle of the recording against the module at every offset.
    const long a = start + 150, len = (end - 150) - a;
    std::vector<double> seg(re.begin() + a, re.begin() + a + len);
    for (auto& v : seg)
        v = std::sqrt(v);
    std::vector<double> rf(fe.size());
    for (std::size_t i = 0; i < fe.size(); ++i)
        rf[i] = std::sqrt(fe[i]);
    long best = 0;
    for (long o = 0; o + len <= long(rf.size()) && o < 3000; ++o) {
        const double c = correlation(seg.data(), rf.data() + o, std::size_t(len));
        if (c > h.match) h.match = c, best = o;
    }
    h.shift = a - best;
    h.gain.assign(re.size(), NAN);
    double ref_mid = 0;
    for (long i = a; i < a + len; ++i)
        ref_mid += fe[std::size_t(i - h.shift)];
    double rec_mid = 0;
    for (long i = a; i < a + len; ++i)
        rec_mid += re[std::size_t(i)];
    const double scale = std::sqrt(rec_mid / ref_mid);
    for (long i = std::max(0L, h.shift); i < long(re.size()) && i - h.shift < long(fe.size());
         ++i) {
        const double f = fe[std::size_t(i - h.shift)];
        if (f > ref_mid / len * 0.05)
            h.gain[std::size_t(i)] = std::sqrt(re[std::size_t(i)] / f) / scale;
    }
    h.found = true;
    h.describe = "match " + std::to_string(h.match) + " at shift " + std::to_string(h.shift) +
                 ", end " + std::to_string(end) + ", start " + std::to_string(start);
    return h;
}

struct Path {
    const char* what;
    const char* blaster;
    const char* ultrasnd;
    int bytes, channels;
    bool fades;
    // How the test lists show it: by the card's name.
    friend void PrintTo(const Path& p, std::ostream* os) { *os << p.what; }
};

class SoundE2E : public ::testing::TestWithParam<Path> {
protected:
    fs::path dir;
    void SetUp() override {
        REQUIRE_VTX();
        if (!fs::exists(fs::path(e2e::issue_dir()) / "VTX1.DAT"))
            GTEST_SKIP() << "no VTX1.DAT built";
        dir = fs::temp_directory_path() / ("vtx-sound-e2e-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Runs the reader with music: "y", the menu for a while, Escape, the exit screen, Escape.
    void run_reader(std::vector<std::pair<std::string, std::string>> env,
                    std::string* screen_after) {
        const Path& p = GetParam();
        env.emplace_back("BLASTER", p.blaster ? p.blaster : "");
        env.emplace_back("ULTRASND", p.ultrasnd ? p.ultrasnd : "");
        e2e::PtySession s(e2e::vtx_options({.env = env}));
        ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
        s.send("y");
        ASSERT_TRUE(s.wait_for([&] { return e2e::main_menu_shown(s); }, 20s)) << s.dump();
        s.pump(2500ms);
        s.press(e2e::Key::Escape);
        ASSERT_TRUE(s.wait_for_text("Press ESC to continue!", 15s)) << s.dump();
        s.press(e2e::Key::Escape);
        const auto status = s.wait_exit(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_FALSE(s.altscreen());
        if (screen_after) *screen_after = s.log_text();
    }

    void check(const Sound& rec) {
        const Path& p = GetParam();
        const Sound ref = reference(e2e::issue_dir() + "/VTX1.DAT", p.bytes, p.channels, 40);
        const Heard h = compare(rec, ref);
        ASSERT_TRUE(h.found) << h.describe;
        EXPECT_GT(h.match, 0.8) << "not the module: " << h.describe;
        // Module time 0 is where the fade-in begins; it lasts 64 waits of 18 ms, the
        // fade-out as long up to the last sound. Gains over 0.1-0.4 s and 0.6-0.9 s of each.
        const long in = h.shift, out = h.end;
        const double first = h.gain_over(in + 10, in + 40), mid_in = h.gain_over(in + 60, in + 90),
                     full = h.gain_over(in + 150, out - 150),
                     last = h.gain_over(out - 40, out - 10),
                     mid_out = h.gain_over(out - 90, out - 60);
        const std::string figures = h.describe + " gains " + std::to_string(first) + " " +
                                    std::to_string(mid_in) + " " + std::to_string(full) + " " +
                                    std::to_string(mid_out) + " " + std::to_string(last);
        SCOPED_TRACE(figures);
        RecordProperty("heard", figures);
        if (p.fades) {
            EXPECT_LT(first, 0.45);
            EXPECT_GT(mid_in, first);
            EXPECT_LT(mid_in, 0.9);
            EXPECT_LT(last, 0.45);
            EXPECT_GT(mid_out, last);
            EXPECT_LT(mid_out, 0.9);
        } else {
            EXPECT_GT(first, 0.6);
            EXPECT_GT(last, 0.6);
        }
        EXPECT_NEAR(full, 1.0, 0.2);
        // After the stop: silence to the end of the recording.
        const auto e = energy(rec);
        EXPECT_GT(long(e.size()) - h.end, 20) << "the recording ended with the music";
    }
};

TEST_P(SoundE2E, MusicThroughASoundServer) {
    SoundServer server = sound_server(dir / "pulse");
    if (!server.up()) GTEST_SKIP() << "no PulseAudio server could start";
    const fs::path rec_file = dir / "monitor.raw";
    Child parec({"parec", "--server=" + server.server(), "--device=vtxsink.monitor", "--rate=44100",
                 "--channels=2", "--format=s16le", "--raw", "--latency-msec=20"},
                rec_file.string(), {});
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(parec.running());
    run_reader({{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", server.server()}}, nullptr);
    std::this_thread::sleep_for(500ms);
    parec.stop(SIGINT);
    check(decode(read_file(rec_file), 44100, 2, 2));
}

// Without a server: the same through SDL's file-writing driver at the card's own format.
TEST_P(SoundE2E, MusicThroughTheFileDriver) {
    const Path& p = GetParam();
    const fs::path out = dir / "disk.raw";
    run_reader({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", out.string()}}, nullptr);
    // The driver writes ahead of real time by up to a buffer; nothing follows the stop.
    auto bytes = read_file(out);
    bytes.resize(bytes.size() + 21000 * 2 * p.bytes * p.channels, p.bytes == 1 ? 0x80 : 0);
    check(decode(bytes, 21000, p.bytes, p.channels));
}

INSTANTIATE_TEST_SUITE_P(Paths, SoundE2E,
                         ::testing::Values(Path{"SB16", nullptr, nullptr, 2, 2, true},
                                           Path{"SB", "A220 I5 D1 T1", nullptr, 1, 1, true},
                                           Path{"GUS", nullptr, "240,1,1,11,7", 2, 2, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// Logs are read without the stamps that start their lines.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return e2e::unstamped({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Leaves from the menu: Escape, the exit screen, Escape; the reader must end as usual,
// the terminal whole. `seconds` gets the time from the last Escape to the end.
void leave(e2e::PtySession& s, double* seconds) {
    s.press(e2e::Key::Escape);
    ASSERT_TRUE(s.wait_for_text("Press ESC to continue!", 15s)) << s.dump();
    const auto left = std::chrono::steady_clock::now();
    s.press(e2e::Key::Escape);
    const auto status = s.wait_exit(10s);
    ASSERT_TRUE(status.has_value()) << "waits at exit";
    *seconds = seconds_since(left);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(s.altscreen());
}

// The sound server is lost while the music plays: gone (its daemon killed), or silent
// (its daemon stopped, the connection open). The reader goes on and ends as usual;
// leaving does not wait on the audio device (it used to wait for good on a stopped one).
TEST(SoundE2EFaults, ServerLostMidMusic) {
    REQUIRE_VTX();
    for (const int sig : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(sig == SIGKILL ? "killed" : "stopped");
        e2e::Scratch d;
        SoundServer server = sound_server(d / "pulse");
        if (!server.up()) GTEST_SKIP() << "no PulseAudio server could start";
        e2e::PtySession s(e2e::vtx_options(
            {.env = {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", server.server()}}}));
        ASSERT_TRUE(s.wait_for_text("Choice: "));
        s.send("y");
        ASSERT_TRUE(s.wait_for([&] { return e2e::main_menu_shown(s); }, 20s)) << s.dump();
        s.pump(500ms);
        // A stopped daemon goes on again when the case ends, however it ends.
        struct Lost {
            pid_t pid;
            int sig;
            // Never a pid of 0 or below: as root, kill(-1, ...) reaches every process.
            Lost(pid_t p, int s) : pid(p), sig(s) {
                if (pid > 0) kill(pid, sig);
            }
            ~Lost() {
                if (pid > 0 && sig == SIGSTOP) kill(pid, SIGCONT);
            }
        } lost(server.daemon->pid, sig);
        ASSERT_GT(lost.pid, 0) << "the daemon has no process";
        s.pump(500ms);
        s.press(e2e::Key::Right);
        double to_shell = 0;
        leave(s, &to_shell);
        RecordProperty(std::string("seconds_to_shell_") + (sig == SIGKILL ? "killed" : "stopped"),
                       std::to_string(to_shell));
    }
}

// Sound servers that take the connection and never answer, under the audio systems SDL
// tries on its own and under PulseAudio alone: the music is given up within the start's
// time limit with one line in the log, and the reader reaches its menu and its end as it
// does without music (it used to wait 30 to 60 s for the server at the start).
TEST(SoundE2EFaults, SilentServerHoldsNeitherStartNorEnd) {
    REQUIRE_VTX();
    for (const char* driver : {"", "pulseaudio"}) {  // "": SDL's own order of audio systems
        const std::string what = *driver != '\0' ? driver : "default";
        SCOPED_TRACE(what);
        e2e::Scratch d;
        testing_support::SilentSoundServer server(d / "pulse.sock");
        ASSERT_TRUE(server.up());
        fs::create_directories(d / "state");
        e2e::PtySession s(e2e::vtx_options({.env = {{"SDL_AUDIODRIVER", driver},
                                                    {"PULSE_SERVER", server.server()},
                                                    {"XDG_STATE_HOME", (d / "state").string()}}}));
        ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
        const auto answered = std::chrono::steady_clock::now();
        s.send("y");
        ASSERT_TRUE(s.wait_for([&] { return e2e::main_menu_shown(s); }, 15s)) << s.dump();
        RecordProperty("seconds_to_menu_" + what, std::to_string(seconds_since(answered)));
        double to_shell = 0;
        leave(s, &to_shell);
        RecordProperty("seconds_to_shell_" + what, std::to_string(to_shell));
        EXPECT_EQ(read_text(d / "state/vtx/vtx.log"),
                  "vtx: no music: no audio output: the sound system did not answer within 3 s "
                  "(sound start-up result 1)\n");
    }
}

}  // namespace
