// Music playback figures, printed; nothing is asserted.
//  1. CPU time per minute of music: our playback path (start-up, the kit's callback over
//     libxmp, SDL's file driver writing to /dev/null as fast as it renders) beside
//     Debian's xmp rendering the same module at the same rate, format and
//     interpolation to /dev/null, each a process of its own started afresh, taken turn
//     about pair by pair (VTX_BENCH_PAIRS, 9 unless set). The kit's own part, its
//     callback (the mixing and libxmp's rendering), beside: the rest of our figure is
//     SDL's file driver, which sleeps (for 0 ms, but a sleep: a context switch) after
//     each 127 ms buffer, where xmp writes without sleeping.
//  2. Underruns over two minutes of real-time playback through a PulseAudio null sink
//     with every other core busy: late callbacks seen by the kit, and the underruns
//     the server logged for our stream; and the fade-in at start-up as it was heard,
//     its steps paced by the real clock as in the reader.
//  3. Peak memory with music, ours and xmp's, from the same pairs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "figures.hpp"
#include "machine/conio.hpp"
#include "machine/host.hpp"
#include "machine/machine.hpp"
#include "sound/MODCODE.hpp"
#include "sound/kit/output.hpp"
#include "sound/kit/timer.hpp"
#include "support/child_process.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<void (*)()> exits;
int record_exit(void (*fn)()) {
    exits.push_back(fn);
    return 0;
}
void run_exits() {
    EndSong();
    for (auto it = exits.rbegin(); it != exits.rend(); ++it)
        (*it)();
    exits.clear();
}

double cpu_seconds(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}
double self_cpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpu_seconds(r);
}

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The console's waits in real time, as the reader's terminal has them, so the fade-in
// takes its real length. Notes when the first wait began and the last one ended.
struct RealTimeHost : machine::Host {
    int sleeps = 0;
    std::int64_t first_ns = 0, last_ns = 0;
    void look_for_keys() override {}
    void wait_for_key() override {}
    std::uint64_t now_ms() override { return std::uint64_t(steady_ns() / 1000000); }
    void sleep_ms(std::uint32_t ms) override {
        if (sleeps++ == 0) first_ns = steady_ns();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        last_ns = steady_ns();
    }
};

struct Card {
    const char* name;
    const char* blaster;
    int bytes, channels;
};

// CPU seconds of our path: the whole process, and the part spent in the kit's callback
// (the kit's mixing and libxmp's rendering), the rest being SDL's thread around it and
// the start-up.
struct Ours {
    double process = -1, callback = -1;
};

// Our path: seconds of music rendered as fast as the callback goes.
Ours our_cpu(const Card& c, int seconds) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    setenv("BLASTER", c.blaster, 1);
    const double before = self_cpu();
    if (InitSong() != 0) return {};
    const std::uint64_t goal = std::uint64_t(seconds) * 21000;
    while (soundkit::output_stats().frames < goal)
        std::this_thread::sleep_for(2ms);
    const double in_callback = double(soundkit::output_stats().busy_ns) / 1e9;
    run_exits();
    return {self_cpu() - before, in_callback};
}

// Runs a program to its end; its CPU seconds and peak memory.
bool run(const std::vector<std::string>& argv, double* cpu, long* peak_kb,
         const std::string& out = "") {
    testing_support::Child child(argv, out);
    if (child.pid <= 0) return false;
    int status = 0;
    rusage r{};
    wait4(child.pid, &status, 0, &r);
    child.pid = -1;
    *cpu = cpu_seconds(r);
    *peak_kb = r.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double xmp_cpu(const Card& c, int seconds, long* peak_kb) {
    std::vector<std::string> argv{
        "xmp",      "-q",    "--nocmd", "--norc", "-l", "-t",   std::to_string(seconds),
        "-f",       "21000", "-i",      "linear", "-d", "file", "-o",
        "/dev/null"};
    if (c.bytes == 1) argv.insert(argv.end(), {"-b", "8", "-u"});
    if (c.channels == 1) argv.push_back("-m");
    argv.push_back("VTX1.DAT");
    double cpu = -1;
    return run(argv, &cpu, peak_kb) ? cpu : NAN;
}

// Our path as a process of its own, as xmp is: this program started again to render
// (`--render`); its CPU seconds, the seconds it spent in the callback, its peak memory.
double our_render(const std::string& issue, const Card& c, int seconds, double* callback,
                  long* peak_kb) {
    const fs::path out =
        fs::temp_directory_path() / ("vtx-bench-sound-" + std::to_string(getpid()) + ".txt");
    double cpu = -1;
    const bool ok = run({fs::read_symlink("/proc/self/exe").string(), "--render", c.blaster,
                         std::to_string(seconds), issue},
                        &cpu, peak_kb, out.string());
    std::ifstream in(out);
    if (!(in >> *callback)) *callback = NAN;
    fs::remove(out);
    return ok ? cpu : NAN;
}

// PulseAudio as our own daemon with a null sink, logging to a file.
struct Server {
    fs::path dir = fs::temp_directory_path() / ("vtx-bench-pulse-" + std::to_string(getpid()));
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    testing_support::SoundServer pulse{
        dir, "", {"--log-level=debug", "--log-target=file:" + (dir / "pulse.log").string()}};
    bool up() const { return pulse.up(); }
    // The log's length now: underruns are counted between two such marks.
    std::uintmax_t mark() const {
        return fs::exists(dir / "pulse.log") ? fs::file_size(dir / "pulse.log") : 0;
    }
    int underruns(std::uintmax_t from, std::uintmax_t to) const {
        std::ifstream in(dir / "pulse.log");
        in.seekg(static_cast<std::streamoff>(from));
        std::string text(to - from, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        std::istringstream lines(text);
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.find("nderrun") != std::string::npos &&
                line.find("protocol-native") != std::string::npos) {
                ++n;
                if (std::getenv("VTX_BENCH_VERBOSE")) std::printf("    %s\n", line.c_str());
            }
        return n;
    }
    ~Server() {
        pulse.daemon->stop();
        fs::remove_all(dir);
    }
};

// How long a new server is left alone before the music's stream is opened.
constexpr auto settle = 3s;

void underruns(int seconds) {
    Server server;
    if (!server.up()) {
        std::printf("underruns: no PulseAudio server could start; skipped\n");
        return;
    }
    // A recorder on the sink's monitor, as in the end-to-end test: it keeps the null sink
    // at a low latency like a real device (idle, it buffers two seconds ahead).
    testing_support::Child parec({"parec", "--server=" + server.pulse.server(),
                                  "--device=vtxsink.monitor", "--latency-msec=20", "--raw"});
    // A stream opened within about two seconds of a new server starts a second late:
    // let the server settle, so the window measured is the music, not the server's start.
    std::this_thread::sleep_until(server.started + settle);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", server.pulse.server().c_str(), 1);
    unsetenv("BLASTER");
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    const unsigned cores = std::getenv("VTX_BENCH_LOAD")
                               ? unsigned(std::atoi(std::getenv("VTX_BENCH_LOAD"))) + 1
                               : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i + 1 < cores; ++i)
        load.emplace_back([&] {
            volatile std::uint64_t x = 0;
            while (!stop.load(std::memory_order_relaxed))
                x = x + 1;
        });
    RealTimeHost host;
    machine::current().host = &host;
    const std::int64_t init_ns = steady_ns();
    const int result = InitSong();
    machine::current().host = nullptr;
    const auto st_up = soundkit::output_stats();
    if (result != 0) {
        std::printf("underruns: start-up gave %d; skipped\n", result);
    } else {
        const double cpu0 = self_cpu();
        std::this_thread::sleep_for(1s);  // the stream's start is not counted
        const std::uintmax_t from = server.mark();
        const auto st0 = soundkit::output_stats();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const std::uintmax_t to = server.mark();
        const auto st = soundkit::output_stats();
        const double cpu = self_cpu() - cpu0;
        run_exits();
        std::this_thread::sleep_for(300ms);
        std::printf("underruns over %d s through PulseAudio, %u busy threads beside: late "
                    "callbacks %llu of %llu, "
                    "underruns the server logged for the stream meanwhile %d\n",
                    seconds, cores - 1,
                    static_cast<unsigned long long>(st.late_callbacks - st0.late_callbacks),
                    static_cast<unsigned long long>(st.callbacks - st0.callbacks),
                    server.underruns(from, to));
        const std::string over = "music through PulseAudio, " + std::to_string(seconds) + " s: ";
        bench::report(over + "late callbacks", "", {double(st.late_callbacks - st0.late_callbacks)},
                      0);
        bench::report(over + "underruns the server logged", "",
                      {double(server.underruns(from, to))}, 0);
        std::printf("  from the stream's start (not counted above): late callbacks %llu; the "
                    "server had settled "
                    "for %.1f s before the stream opened\n",
                    static_cast<unsigned long long>(st0.late_callbacks),
                    std::chrono::duration<double>(settle).count());
        // The fade's steps, from the first wait to the end of the last. A listener hears
        // the part of it that the stream played: none before its first callback, and none
        // while a callback came after the device, holding about two buffers, ran dry.
        if (host.sleeps > 0) {
            const double fade_s = double(host.last_ns - host.first_ns) / 1e9;
            const double before_s = std::max(0.0, double(st_up.first_ns - host.first_ns) / 1e9);
            const double dry_s = std::max(0.0, double(st_up.max_gap_ns) / 1e9 - 2 * 0.127);
            std::printf("  fade-in as heard: %d steps over %.2f s on the clock; first callback "
                        "%.3f s into it, "
                        "longest gap between callbacks up to its end %.0f ms; %.2f s of it heard\n",
                        host.sleeps, fade_s, before_s, double(st_up.max_gap_ns) / 1e6,
                        std::max(0.0, fade_s - before_s - dry_s));
        }
        const double t0s = double(init_ns) / 1e9;
        std::printf("  music delivered: %.1f s in %llu callbacks, first %.3f s after start-up "
                    "began, last %.3f s\n",
                    double(st.frames) / 21000.0, static_cast<unsigned long long>(st.callbacks),
                    double(st.first_ns) / 1e9 - t0s, double(st.last_ns) / 1e9 - t0s);
        std::printf("  longest time between two callbacks: %.0f ms (a buffer is 127 ms), after "
                    "%.2f s of music\n",
                    double(st.max_gap_ns) / 1e6, double(st.max_gap_after) / 21000.0);
        std::printf("  CPU of the whole process meanwhile (busy threads included): %.1f s\n", cpu);
        std::printf("  time in the audio callback: %.3f s per minute of music\n",
                    double(st.busy_ns) / 1e9 / (double(st.frames) / 21000.0 / 60.0));
    }
    stop = true;
    for (auto& t : load)
        t.join();
    parec.stop();
}

}  // namespace

int main(int argc, char** argv) {
    const bool render = argc > 4 && std::string(argv[1]) == "--render";
    const std::string issue = fs::absolute(render     ? argv[4]
                                           : argc > 1 ? argv[1]
                                                      : VTX_ISSUE_DIR)
                                  .string();
    if (chdir(issue.c_str()) != 0 || !fs::exists("VTX1.DAT")) {
        std::fprintf(stderr, "no VTX1.DAT in %s\n", issue.c_str());
        return 1;
    }
    registerExit = record_exit;
    tsOnPeriodChange(machine::set_timer_period);  // as the reader wires the kit: waits run short
    unsetenv("ULTRASND");
    const int seconds =
        std::getenv("VTX_BENCH_SECONDS") ? std::atoi(std::getenv("VTX_BENCH_SECONDS")) : 300;
    // A process of ours that renders and prints the seconds spent in the callback.
    if (render) {
        const Card c{"", argv[2], 0, 0};
        const Ours o = our_cpu(c, std::atoi(argv[3]));
        std::printf("%.9f\n", o.callback);
        return o.callback < 0 ? 1 : 0;
    }
    const int pairs =
        std::getenv("VTX_BENCH_PAIRS") ? std::max(1, std::atoi(std::getenv("VTX_BENCH_PAIRS"))) : 9;
    std::printf("CPU per minute of music (%d s rendered, 21000 Hz, linear interpolation, %d "
                "pairs, each side a fresh process):\n\n",
                seconds, pairs);
    bench::header("xmp");
    bench::Paired memory;
    for (const Card& c : seconds == 0 ? std::vector<Card>{}
                                      : std::vector<Card>{Card{"16-bit stereo (SB16)", "T6", 2, 2},
                                                          Card{"8-bit mono (SB)", "T1", 1, 1}}) {
        bench::Paired process, callback;
        const double per = 60.0 / seconds;
        for (int i = 0; i < pairs; ++i) {
            double ours = NAN, in_callback = NAN, theirs = NAN;
            long our_peak = 0, their_peak = 0;
            const auto run_ours = [&] {
                ours = our_render(issue, c, seconds, &in_callback, &our_peak);
            };
            const auto run_xmp = [&] { theirs = xmp_cpu(c, seconds, &their_peak); };
            if (i % 2 == 0)
                run_ours(), run_xmp();
            else
                run_xmp(), run_ours();
            process.add(ours * per, theirs * per);
            callback.add(in_callback * per, theirs * per);
            memory.add(double(our_peak) / 1024, double(their_peak) / 1024);
        }
        bench::report(std::string("music: CPU per minute rendered, ") + c.name, "s", "xmp", process,
                      4);
        bench::report(std::string("music: of it the kit's callback, ") + c.name, "s", "xmp",
                      callback, 4);
    }
    if (!memory.vtx.empty()) bench::report("music: peak memory (maxrss)", "MB", "xmp", memory, 2);
    std::printf("\n");
    const int play = std::getenv("VTX_BENCH_PLAY") ? std::atoi(std::getenv("VTX_BENCH_PLAY")) : 120;
    if (play > 0) underruns(play);
    return 0;
}
