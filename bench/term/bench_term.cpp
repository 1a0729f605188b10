// Terminal benchmark: runs the reader in the e2e pseudo-terminal harness through a
// scripted session and prints what it costs the terminal and the machine, beside the
// same figures for less in the same run. Prints figures only; asserts nothing.
//
//   build/bench/term/bench_term [--idle SECONDS] [--runs N]
//
// To measure another screen, add rows to key_rows(): each row brings the reader to a
// state once (`enter`), then presses its key `repeats` times and records the bytes and
// the time to the end of each screen update; `peer` is the same action in less.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vtx_session.hpp"

using namespace e2e;

namespace {

// One key's screen update: bytes the program wrote and the time from the key's write
// to the last byte of the burst.
struct Burst {
    std::size_t bytes = 0;
    double ms = 0;
};

struct KeyFigures {
    double bytes = NAN;  // median
    double ms = NAN;     // median
    double max_ms = NAN;
};

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The output has gone quiet for `quiet` after the key: the burst is over. `quiet` must
// be longer than the longest pause inside one update (the menu's 150 ms erase).
Burst measure_key(PtySession& s, const std::function<void(PtySession&)>& key, Millis quiet) {
    s.wait_quiet(quiet);
    const std::size_t bytes0 = s.bytes_written(), chunks0 = s.chunks().size();
    key(s);
    const auto sent = Clock::now();
    s.wait_quiet(quiet);
    Burst b;
    b.bytes = s.bytes_written() - bytes0;
    if (s.chunks().size() > chunks0) b.ms = ms_between(sent, s.chunks().back().at);
    return b;
}

KeyFigures repeat_key(PtySession& s, const std::function<void(PtySession&)>& key, Millis quiet,
                      int repeats) {
    std::vector<double> bytes, ms;
    for (int i = 0; i < repeats; ++i) {
        const Burst b = measure_key(s, key, quiet);
        bytes.push_back(static_cast<double>(b.bytes));
        ms.push_back(b.ms);
    }
    return {median(bytes), median(ms), *std::max_element(ms.begin(), ms.end())};
}

// CPU time used by every thread of a process so far, in seconds (scheduler run time,
// nanosecond resolution; the clock-tick figures of /proc/<pid>/stat when absent).
double cpu_seconds(pid_t pid) {
    double total = 0;
    bool any = false;
    std::error_code ec;
    for (const auto& t :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(t.path() / "schedstat");
        unsigned long long ns;
        if (in >> ns) total += static_cast<double>(ns) / 1e9, any = true;
    }
    if (any) return total;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat{std::istreambuf_iterator<char>(in), {}};
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// VmHWM of a process in MB.
double peak_memory_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return NAN;
}

// Voluntary context switches of every thread so far: how often it went to sleep.
long long wakeups(pid_t pid) {
    long long total = 0;
    std::error_code ec;
    for (const auto& t :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(t.path() / "status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoll(line.substr(24));
    }
    return total;
}

// --- the peer: less on a long text file

struct Peer {
    std::string file;
    std::string less = "/usr/bin/less";
    bool available() const { return access(less.c_str(), X_OK) == 0; }
    Options options() const { return {.program = less, .args = {file}}; }
};

std::string write_text_file() {
    const std::string path = std::filesystem::temp_directory_path() /
                             ("bench_term_" + std::to_string(getpid()) + ".txt");
    std::ofstream out(path);
    for (int i = 1; i <= 3000; ++i)
        out << "line " << i << ": the quick brown fox jumps over the lazy dog, now and again.\n";
    return path;
}

// Less showing its first page, then moved to the middle of the file.
bool less_ready(PtySession& s) {
    if (!s.wait_for_text("line 1:")) return false;
    s.send("1000g");
    return s.wait_for_text("line 1000:") && s.wait_quiet(200ms);
}

// --- the script

struct KeyRow {
    std::string name;
    std::function<bool(PtySession&)> enter;  // once before the row; null: stay where it is
    std::function<void(PtySession&)> key;
    std::function<void(PtySession&)> peer;  // the same in less; null: no peer figure
    Millis quiet = 150ms;
    int repeats = 20;
    double target_bytes = NAN, target_ms = NAN;
};

std::function<void(PtySession&)> press(Key k) {
    return [k](PtySession& s) { s.press(k); };
}

std::vector<KeyRow> key_rows() {
    return {
        {.name = "menu Down",
         .enter = nullptr,
         .key = press(Key::Down),
         .peer = press(Key::Down),
         .target_bytes = 200,
         .target_ms = 2},
        {.name = "menu Up",
         .enter = nullptr,
         .key = press(Key::Up),
         .peer = press(Key::Up),
         .target_bytes = 200,
         .target_ms = 2},
        // The box erase pauses 150 ms and each step of its growth 8 ms.
        {.name = "menu Right (with animation)",
         .enter = nullptr,
         .key = press(Key::Right),
         .peer = nullptr,
         .quiet = 400ms,
         .repeats = 6},
        {.name = "menu Left (with animation)",
         .enter = nullptr,
         .key = press(Key::Left),
         .peer = nullptr,
         .quiet = 400ms,
         .repeats = 6},
    };
}

// --- printing

std::string fmt(double v, const char* unit, int decimals = 1) {
    if (std::isnan(v)) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f%s%s", decimals, v, *unit ? " " : "", unit);
    return buf;
}

void row(const std::string& figure, const std::string& vtx, const std::string& less,
         const std::string& target) {
    std::printf("%-56s %-18s %-18s %s\n", figure.c_str(), vtx.c_str(), less.c_str(),
                target.c_str());
}

struct StartupFigures {
    double vtx_ms = NAN, less_ms = NAN;
};

StartupFigures measure_startup(const Peer& peer, int runs) {
    std::vector<double> vtx, less;
    for (int i = 0; i < runs; ++i) {
        {
            PtySession s(vtx_options());
            if (s.wait_for_text("Choice: ") && !s.chunks().empty())
                vtx.push_back(ms_between(s.started(), s.chunks().back().at));
        }
        if (peer.available()) {
            PtySession s(peer.options());
            if (s.wait_for_text("line 1:") && !s.chunks().empty())
                less.push_back(ms_between(s.started(), s.chunks().back().at));
        }
    }
    return {median(vtx), median(less)};
}

// Both programs left alone for `seconds`: CPU, wake-ups and bytes written, as rows
// named after `where`.
bool measure_idle(PtySession& vtx, std::optional<PtySession>& less, int seconds,
                  const std::string& where) {
    const double v0 = cpu_seconds(vtx.pid()), l0 = less ? cpu_seconds(less->pid()) : NAN;
    const std::size_t vb0 = vtx.bytes_written(), lb0 = less ? less->bytes_written() : 0;
    const long long vw0 = wakeups(vtx.pid()), lw0 = less ? wakeups(less->pid()) : 0;
    const auto idle_end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < idle_end) {
        vtx.pump(50ms);
        if (less) less->pump(50ms);
    }
    const double vcpu = (cpu_seconds(vtx.pid()) - v0) / seconds * 100;
    const double lcpu = less ? (cpu_seconds(less->pid()) - l0) / seconds * 100 : NAN;
    const double vwake = static_cast<double>(wakeups(vtx.pid()) - vw0) / seconds;
    const double lwake = less ? static_cast<double>(wakeups(less->pid()) - lw0) / seconds : NAN;
    const std::string idle = where + ", " + std::to_string(seconds) + " s";
    row(idle + ": CPU of one core", fmt(vcpu, "%", 3), fmt(lcpu, "%", 3), "<= 0.2 %");
    row(idle + ": wake-ups per second", fmt(vwake, "", 1), fmt(lwake, "", 1), "<= 0.5");
    row(idle + ": bytes written", fmt(static_cast<double>(vtx.bytes_written() - vb0), "", 0),
        less ? fmt(static_cast<double>(less->bytes_written() - lb0), "", 0) : "-", "0");
    return !vtx.exited();
}

// The main menu's title dots, which every return to the menu draws.
std::string vtx_title_dots() { return glyph(0xFA) + glyph(0xFA); }

#ifdef VTX_ASCII_DRIVER
// An ASCII screen sent by the test reader that binds every entry to it: the time from
// the screen's last text reaching the terminal to its closing prompt, median of `runs`.
double ascii_prompt_ms(int runs) {
    const std::string dir =
        std::filesystem::temp_directory_path() / ("bench_term_ascii_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        // Article 1's record starts at 10076; its screen runs from the byte after it.
        std::ofstream out(dir + "/VTX2.DAT", std::ios::binary);
        out << std::string(10076 + 1, '\xFF');
        for (int i = 1; i < 20; ++i)
            out << "ascii line " << i << "\n";
        out << "the last line" << '\xFF';
    }
    std::vector<double> ms;
    {
        PtySession s({.program = VTX_ASCII_DRIVER, .cwd = dir});
        if (s.wait_for_text(vtx_title_dots()) && s.wait_quiet(200ms)) {
            for (int i = 0; i < runs; ++i) {
                s.press(Key::Enter);
                if (!s.wait_for_text("the last line")) break;
                const auto text = s.chunks().back().at;
                if (!s.wait_for_text("Press ESC to continue!")) break;
                ms.push_back(ms_between(text, s.chunks().back().at));
                s.wait_quiet(100ms);
                s.press(Key::Escape);
                if (!s.wait_for_text(vtx_title_dots()) || !s.wait_quiet(100ms)) break;
            }
        }
    }
    std::filesystem::remove_all(dir);
    return median(ms);
}
#endif

// The same reader on other terminal types: start-up and bytes per key, median of `runs`
// start-ups and of repeated keys. Through the menu by its text, which any type shows.
void per_terminal_type(int runs) {
    std::printf("\nper terminal type (80x25, read by libvterm)\n");
    std::printf("%-16s %12s %14s %14s %15s %17s\n", "TERM", "start-up", "start-up bytes",
                "menu Down B", "menu Right B", "article Down B");
    for (const char* term : {"xterm-256color", "xterm", "linux", "vt220"}) {
        std::vector<double> ms, bytes;
        for (int i = 0; i < runs; ++i) {
            PtySession s(vtx_options({.term = term}));
            if (s.wait_for_text("Choice: ") && !s.chunks().empty()) {
                ms.push_back(ms_between(s.started(), s.chunks().back().at));
                bytes.push_back(static_cast<double>(s.bytes_written()));
            }
        }
        PtySession s(vtx_options({.term = term}));
        KeyFigures down, right, article;
        if (s.wait_for_text("Choice: ")) {
            s.send("n");
            if (s.wait_for_text("Frostbyte 1994", kDeadline + 2s) && s.wait_quiet(300ms)) {
                down = repeat_key(s, press(Key::Down), 150ms, 8);    // round to entry 1 again
                right = repeat_key(s, press(Key::Right), 400ms, 3);  // round to menu 1 again
                s.press(Key::Enter);  // its first article, which scrolls
                s.wait_quiet(400ms);
                article = repeat_key(s, press(Key::Down), 150ms, 10);
            }
        }
        std::printf("%-16s %12s %14s %14s %15s %17s\n", term, fmt(median(ms), "ms").c_str(),
                    fmt(median(bytes), "", 0).c_str(), fmt(down.bytes, "", 0).c_str(),
                    fmt(right.bytes, "", 0).c_str(), fmt(article.bytes, "", 0).c_str());
    }
}

// The painter's bytes per key on terminals that draw differently: xterm-256color (wraps
// late, erases in the pen's colour), ansi (wraps at once, no scroll region) and vt220
// (no colours, no back-colour erase), each the median of repeated keys.
void painter_bytes_per_key() {
    std::printf("\npainter: bytes per key by terminal type (80x25, read by libvterm)\n");
    std::printf("%-16s %14s %15s %17s %14s\n", "TERM", "menu Down B", "menu Right B",
                "article Down B", "article PgDn B");
    for (const char* term : {"xterm-256color", "ansi", "vt220"}) {
        PtySession s(vtx_options({.term = term}));
        KeyFigures down, right, article, page;
        if (s.wait_for_text("Choice: ")) {
            s.send("n");
            if (s.wait_for_text("Frostbyte 1994", kDeadline + 2s) && s.wait_quiet(300ms)) {
                down = repeat_key(s, press(Key::Down), 150ms, 8);
                right = repeat_key(s, press(Key::Right), 400ms, 3);
                s.press(Key::Enter);
                s.wait_quiet(400ms);
                article = repeat_key(s, press(Key::Down), 150ms, 10);
                page = repeat_key(s, press(Key::PageDown), 150ms, 3);
            }
        }
        std::printf("%-16s %14s %15s %17s %14s\n", term, fmt(down.bytes, "", 0).c_str(),
                    fmt(right.bytes, "", 0).c_str(), fmt(article.bytes, "", 0).c_str(),
                    fmt(page.bytes, "", 0).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    int idle_seconds = 10, runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--idle")
            idle_seconds = std::atoi(argv[i + 1]);
        else if (a == "--runs")
            runs = std::atoi(argv[i + 1]);
    }
    if (vtx_binary().empty() || access(vtx_binary().c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_term: the reader is not built (%s)\n", vtx_binary().c_str());
        return 1;
    }
    Peer peer;
    peer.file = write_text_file();

    std::printf("vtx terminal benchmark: %s in an 80x25 xterm-256color pty read by libvterm\n",
                vtx_binary().c_str());
    std::printf("peer: %s on a 3000-line text file, in the same harness\n\n",
                peer.available() ? peer.less.c_str() : "(less not found)");
    row("figure", "vtx", "less", "target");
    row(std::string(56, '-'), std::string(18, '-'), std::string(18, '-'), "------");

    const StartupFigures st = measure_startup(peer, runs);
    row("start-up: prompt on screen (median of " + std::to_string(runs) + ")", fmt(st.vtx_ms, "ms"),
        fmt(st.less_ms, "ms") + (peer.available() ? " (1st page)" : ""), "<= 20 ms");

    PtySession vtx(vtx_options());
    if (!start_to_menu(vtx)) {
        std::fprintf(stderr, "bench_term: the main menu did not come up\n%s", vtx.dump().c_str());
        return 1;
    }
    std::optional<PtySession> less;
    if (peer.available()) {
        less.emplace(peer.options());
        if (!less_ready(*less)) less.reset();
    }

    for (const KeyRow& r : key_rows()) {
        if (r.enter && !r.enter(vtx)) {
            std::fprintf(stderr, "bench_term: could not reach \"%s\"\n%s", r.name.c_str(),
                         vtx.dump().c_str());
            return 1;
        }
        const KeyFigures v = repeat_key(vtx, r.key, r.quiet, r.repeats);
        KeyFigures l;
        if (r.peer && less) l = repeat_key(*less, r.peer, r.quiet, r.repeats);
        row(r.name + ": bytes per key", fmt(v.bytes, "", 0), fmt(l.bytes, "", 0),
            std::isnan(r.target_bytes) ? "" : "<= " + fmt(r.target_bytes, "", 0));
        row(r.name + ": key to end of update",
            fmt(v.ms, "ms", 2) + " (max " + fmt(v.max_ms, "", 1) + ")",
            std::isnan(l.ms) ? "-" : fmt(l.ms, "ms", 2) + " (max " + fmt(l.max_ms, "", 1) + ")",
            std::isnan(r.target_ms) ? "" : "<= " + fmt(r.target_ms, "ms", 0));
    }

    // Idle: both programs left alone side by side, their terminals still read; first in
    // the menu, then with an article open.
    if (!measure_idle(vtx, less, idle_seconds, "idle in the menu")) return 1;
    vtx.press(Key::Enter);
    if (!vtx.wait_for_text("%") || !vtx.wait_quiet(300ms)) {
        std::fprintf(stderr, "bench_term: no article opened\n%s", vtx.dump().c_str());
        return 1;
    }
    if (!measure_idle(vtx, less, idle_seconds, "idle in an article")) return 1;
    vtx.press(Key::Escape);
    if (!vtx.wait_for_text(vtx_title_dots())) return 1;

#ifdef VTX_ASCII_DRIVER
    row("ASCII screen: its last text to the prompt (median of " + std::to_string(runs) + ")",
        fmt(ascii_prompt_ms(runs), "ms", 1), "-", "<= 20 ms");
#endif

    // Peak memory once the whole session has run, at the exit screen.
    vtx.press(Key::Escape);
    vtx.wait_for_row(24, "Press ESC to continue!");
    vtx.wait_quiet(200ms);
    const double vmem = peak_memory_mb(vtx.pid());
    const double lmem = less ? peak_memory_mb(less->pid()) : NAN;
    row("peak memory (VmHWM) before exit", fmt(vmem, "MB"), fmt(lmem, "MB"), "<= 8 MB");
    vtx.press(Key::Escape);
    const auto status = vtx.wait_exit();
    if (less) {
        less->send("q");
        less->wait_exit();
    }
    std::printf("\ntotal bytes written by vtx in the session: %zu; exit status %s\n",
                vtx.bytes_written(),
                status && WIFEXITED(*status) ? std::to_string(WEXITSTATUS(*status)).c_str() : "?");
    std::filesystem::remove(peer.file);
    per_terminal_type(runs);
    painter_bytes_per_key();
    return 0;
}
