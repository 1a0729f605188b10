// Terminal benchmark: runs the reader in the e2e pseudo-terminal harness through a
// scripted session and prints what it costs the terminal and the machine, beside less in
// the same harness, taken turn about with it pair by pair. Prints figures only; asserts
// nothing.
//
//   build/bench/term/bench_term [--runs N] [--repeats N] [--idle SECONDS] [--windows N]
//                               [--tours N] [--no-types] [--startup-only]
//
// Each figure has its function below, called in turn from main(); each prints its rows
// through bench::report (the lowest, median and highest of each side and of the ratio of
// each pair). less is given the keys it reads as commands (j, k), never the cursor keys,
// which it answers with an echo of the sequence and a bell.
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

#include "figures.hpp"
#include "vtx_session.hpp"

using namespace e2e;

namespace {

struct Settings {
    int runs = 20;      // start-up pairs
    int repeats = 20;   // key pairs per row
    int idle = 10;      // seconds of each idle span
    int windows = 5;    // windows an idle span is cut into
    int tours = 5;      // whole tours for the memory figure
    bool types = true;  // the table per terminal type
    bool startup_only = false;
};

// One key's screen update: bytes the program wrote and the time from the key's write
// to the last byte of the burst.
struct Burst {
    double bytes = NAN;
    double ms = NAN;
};

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(const std::vector<double>& v) { return bench::spread(v).median; }

// The output has gone quiet for `quiet` after the key: the burst is over. `quiet` must
// be longer than the longest pause inside one update (the menu's 150 ms erase).
Burst measure_key(PtySession& s, const std::function<void(PtySession&)>& key, Millis quiet) {
    s.wait_quiet(quiet);
    const std::size_t bytes0 = s.bytes_written(), chunks0 = s.chunks().size();
    key(s);
    const auto sent = Clock::now();
    s.wait_quiet(quiet);
    Burst b;
    b.bytes = static_cast<double>(s.bytes_written() - bytes0);
    if (s.chunks().size() > chunks0) b.ms = ms_between(sent, s.chunks().back().at);
    return b;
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

// --- the peer: less on a long text file, as a reader starts it (no history file, no
// options or input filter from the environment)

const std::vector<std::pair<std::string, std::string>> kLessEnv = {
    {"LESSHISTFILE", "-"}, {"LESS", ""}, {"LESSOPEN", ""}, {"LESSCLOSE", ""}};

struct Peer {
    std::string file;
    std::string less = LESS_PROGRAM;
    bool available() const { return access(less.c_str(), X_OK) == 0; }
    Options options() const { return {.program = less, .args = {file}, .env = kLessEnv}; }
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

// The main menu's title dots, which every return to the menu draws.
std::string vtx_title_dots() { return glyph(0xFA) + glyph(0xFA); }

std::function<void(PtySession&)> press(Key k) {
    return [k](PtySession& s) { s.press(k); };
}
std::function<void(PtySession&)> type(std::string keys) {
    return [keys](PtySession& s) { s.send(keys); };
}

// --- start-up

// Fork to a first screen: `shown` is when the screen first held what marks it, `last`
// the last byte of it, once the output has been quiet for 100 ms; `cpu` the CPU time
// the program had used by then (which the machine's load moves less than the clock).
struct FirstScreen {
    double shown = NAN, last = NAN, cpu = NAN;
};

FirstScreen first_screen(const Options& o, const std::function<bool(PtySession&)>& wait) {
    PtySession s(o);
    FirstScreen f;
    if (!wait(s) || s.chunks().empty()) return f;
    f.shown = ms_between(s.started(), s.chunks().back().at);
    s.wait_quiet(100ms);
    f.last = ms_between(s.started(), s.chunks().back().at);
    f.cpu = cpu_seconds(s.pid()) * 1000;
    return f;
}

// The reader to its prompt beside less to its first page, `pairs` pairs, which of the
// two starts first taking turns; `vtx` is the reader's options.
bench::Paired startup_pairs(const Peer& peer, const Options& vtx, int pairs,
                            bench::Paired* shown = nullptr, bench::Paired* cpu = nullptr) {
    bench::Paired last;
    const auto reader = [&vtx] {
        return first_screen(vtx, [](PtySession& s) { return s.wait_for_text("Choice: "); });
    };
    const auto less = [&peer] {
        return first_screen(peer.options(),
                            [](PtySession& s) { return s.wait_for_row(24, "line 24:"); });
    };
    for (int i = 0; i < pairs; ++i) {
        FirstScreen v, l;
        if (i % 2 == 0) {
            v = reader();
            l = less();
        } else {
            l = less();
            v = reader();
        }
        last.add(v.last, l.last);
        if (shown) shown->add(v.shown, l.shown);
        if (cpu) cpu->add(v.cpu, l.cpu);
    }
    return last;
}

// Start-up as every start but a reader's first finds it: its state folder (where the
// log lives) made by an earlier start, which, with the first start of less, is not
// counted. Then the first start in a fresh home, which makes that folder.
void startup(const Peer& peer, int pairs) {
    Scratch state;
    const Options again = vtx_options({.env = {{"XDG_STATE_HOME", state.dir.string()}}});
    startup_pairs(peer, again, 1);
    bench::Paired shown, cpu;
    const bench::Paired last = startup_pairs(peer, again, pairs, &shown, &cpu);
    const bench::Paired fresh = startup_pairs(peer, vtx_options(), pairs);
    const std::string n = " (" + std::to_string(pairs) + " pairs)";
    bench::report("start-up: prompt on screen, last byte" + n, "ms", "less", last, 2);
    bench::report("start-up: prompt / 24th line first seen" + n, "ms", "less", shown, 2);
    bench::report("start-up: CPU time to the prompt" + n, "ms", "less", cpu, 2);
    bench::report("start-up in a fresh home (makes the log folder)" + n, "ms", "less", fresh, 2);
}

// --- keys

struct KeyRow {
    std::string name;
    std::function<void(PtySession&)> key;
    std::function<void(PtySession&)> peer;  // what less reads for the same; null: none
    Millis quiet = 150ms;
    int repeats = 20;
};

std::vector<KeyRow> key_rows(int repeats) {
    return {
        {.name = "menu Down", .key = press(Key::Down), .peer = type("j"), .repeats = repeats},
        {.name = "menu Up", .key = press(Key::Up), .peer = type("k"), .repeats = repeats},
        // The box erase pauses 150 ms and each step of its growth 8 ms.
        {.name = "menu Right (with animation)",
         .key = press(Key::Right),
         .peer = nullptr,
         .quiet = 400ms,
         .repeats = std::max(1, repeats / 3)},
        {.name = "menu Left (with animation)",
         .key = press(Key::Left),
         .peer = nullptr,
         .quiet = 400ms,
         .repeats = std::max(1, repeats / 3)},
    };
}

// A row's key pressed in the reader and its peer key in less, turn about.
void key_row(PtySession& vtx, PtySession* less, const KeyRow& r) {
    bench::Paired bytes, ms;
    std::vector<double> vbytes, vms;
    for (int i = 0; i < r.repeats; ++i) {
        const Burst v = measure_key(vtx, r.key, r.quiet);
        if (r.peer && less) {
            const Burst l = measure_key(*less, r.peer, r.quiet);
            bytes.add(v.bytes, l.bytes);
            ms.add(v.ms, l.ms);
        }
        vbytes.push_back(v.bytes);
        vms.push_back(v.ms);
    }
    if (r.peer && less) {
        bench::report(r.name + ": bytes per key (less: j/k)", "B", "less", bytes, 0);
        bench::report(r.name + ": key to end of update", "ms", "less", ms, 2);
    } else {
        bench::report(r.name + ": bytes per key", "B", vbytes, 0);
        bench::report(r.name + ": key to end of update", "ms", vms, 1);
    }
}

// --- idle

// Both programs left alone side by side for `seconds`, their terminals still read, in
// `windows` windows: CPU, wake-ups and bytes written per window, as rows named after
// `where`.
bool idle(PtySession& vtx, PtySession* less, const Settings& set, const std::string& where) {
    bench::Paired cpu, wake, bytes;
    const double span = static_cast<double>(set.idle) / set.windows;
    for (int w = 0; w < set.windows; ++w) {
        const double v0 = cpu_seconds(vtx.pid()), l0 = less ? cpu_seconds(less->pid()) : NAN;
        const std::size_t vb0 = vtx.bytes_written(), lb0 = less ? less->bytes_written() : 0;
        const long long vw0 = wakeups(vtx.pid()), lw0 = less ? wakeups(less->pid()) : 0;
        const auto t0 = Clock::now();
        const auto end =
            t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(span));
        while (Clock::now() < end) {
            vtx.pump(50ms);
            if (less) less->pump(50ms);
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        cpu.add((cpu_seconds(vtx.pid()) - v0) / s * 100,
                less ? (cpu_seconds(less->pid()) - l0) / s * 100 : NAN);
        wake.add(static_cast<double>(wakeups(vtx.pid()) - vw0) / s,
                 less ? static_cast<double>(wakeups(less->pid()) - lw0) / s : NAN);
        bytes.add(static_cast<double>(vtx.bytes_written() - vb0),
                  less ? static_cast<double>(less->bytes_written() - lb0) : NAN);
    }
    const std::string name =
        where + ", " + std::to_string(set.windows) + "x" + bench::number(span, 0) + " s";
    bench::report(name + ": CPU of one core", "%", "less", cpu, 3);
    bench::report(name + ": wake-ups per second", "/s", "less", wake, 1);
    bench::report(name + ": bytes written", "B", "less", bytes, 0);
    return !vtx.exited();
}

// --- memory after the whole tour

// The reader through every article of every menu, each read to its end, then at the
// exit screen: its peak memory. Null when a screen did not come.
std::optional<double> vtx_tour() {
    PtySession s(vtx_options());
    if (!start_to_menu(s)) return std::nullopt;
    const int entries[] = {2, 4, 4};
    for (int menu = 0; menu < 3; ++menu) {
        if (menu > 0) {
            s.press(Key::Right);
            s.wait_quiet(400ms);
        }
        for (int e = 0; e < entries[menu]; ++e) {
            if (e > 0) {
                s.press(Key::Down);
                s.wait_quiet(150ms);
            }
            s.press(Key::Enter);
            if (!s.wait_for_text("%") || !s.wait_quiet(300ms)) return std::nullopt;
            s.press(Key::End);
            s.wait_quiet(300ms);
            s.press(Key::Escape);
            if (!s.wait_for_text(vtx_title_dots()) || !s.wait_quiet(300ms)) return std::nullopt;
        }
    }
    s.press(Key::Escape);
    if (!s.wait_for_row(24, "Press ESC to continue!")) return std::nullopt;
    s.wait_quiet(200ms);
    const double mb = peak_memory_mb(s.pid());
    s.press(Key::Escape);
    s.wait_exit();
    return mb;
}

// less through the same ten articles, each to its end (G, then :n for the next).
std::optional<double> less_tour(const std::vector<std::string>& articles) {
    PtySession s({.program = LESS_PROGRAM, .args = articles, .env = kLessEnv});
    if (!s.wait_quiet(300ms)) return std::nullopt;
    for (std::size_t i = 0; i < articles.size(); ++i) {
        if (i > 0) {
            s.send(":n");
            s.wait_quiet(200ms);
        }
        s.send("G");
        s.wait_quiet(200ms);
    }
    const double mb = peak_memory_mb(s.pid());
    s.send("q");
    s.wait_exit();
    return mb;
}

void tour_memory(int tours) {
    std::vector<std::string> articles;
    for (const auto& e : std::filesystem::directory_iterator(VTX_ARTICLES_DIR))
        if (e.path().extension() == ".txt") articles.push_back(e.path().string());
    std::sort(articles.begin(), articles.end());
    bench::Paired mb;
    for (int i = 0; i < tours; ++i) {
        const auto v = vtx_tour();
        const auto l = less_tour(articles);
        mb.add(v.value_or(NAN), l.value_or(NAN));
    }
    bench::report("peak memory after all ten articles (" + std::to_string(tours) + " tours)", "MB",
                  "less", mb, 2);
}

// --- the session: keys, idle, the ASCII prompt

#ifdef VTX_ASCII_DRIVER
// An ASCII screen sent by the test reader that binds every entry to it: the time from
// the screen's last text reaching the terminal to its closing prompt, `runs` times.
void ascii_prompt(int runs) {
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
    bench::report("ASCII screen: its last text to the prompt", "ms", ms, 2);
}
#endif

// One session of each, side by side: the menu's keys, idle in the menu and in an
// article. False when the reader did not get through it.
bool session(const Peer& peer, const Settings& set) {
    PtySession vtx(vtx_options());
    if (!start_to_menu(vtx)) {
        std::fprintf(stderr, "bench_term: the main menu did not come up\n%s", vtx.dump().c_str());
        return false;
    }
    std::optional<PtySession> less;
    if (peer.available()) {
        less.emplace(peer.options());
        if (!less_ready(*less)) less.reset();
    }
    PtySession* l = less ? &*less : nullptr;
    for (const KeyRow& r : key_rows(set.repeats))
        key_row(vtx, l, r);
    if (set.idle <= 0) return true;
    // Idle: first in the menu, then with an article open (less idles on its file).
    if (!idle(vtx, l, set, "idle in the menu")) return false;
    vtx.press(Key::Enter);
    if (!vtx.wait_for_text("%") || !vtx.wait_quiet(300ms)) {
        std::fprintf(stderr, "bench_term: no article opened\n%s", vtx.dump().c_str());
        return false;
    }
    return idle(vtx, l, set, "idle in an article");
}

// The same reader on other terminal types: start-up and bytes per key, median of `runs`
// start-ups and of repeated keys. Through the menu by its text, which any type shows.
void per_terminal_type(int runs) {
    const auto repeat_key = [](PtySession& s, const std::function<void(PtySession&)>& key,
                               Millis quiet, int repeats) {
        std::vector<double> bytes;
        for (int i = 0; i < repeats; ++i)
            bytes.push_back(measure_key(s, key, quiet).bytes);
        return median(bytes);
    };
    std::printf("\nper terminal type (80x25, read by libvterm; medians)\n");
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
        double down = NAN, right = NAN, article = NAN;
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
        std::printf("%-16s %12s %14s %14s %15s %17s\n", term,
                    (bench::number(median(ms), 1) + " ms").c_str(),
                    bench::number(median(bytes), 0).c_str(), bench::number(down, 0).c_str(),
                    bench::number(right, 0).c_str(), bench::number(article, 0).c_str());
    }
}

// The median bytes the reader sends for `repeats` presses of one key.
double key_bytes(PtySession& s, const std::function<void(PtySession&)>& key, Millis quiet,
                 int repeats) {
    std::vector<double> bytes;
    for (int i = 0; i < repeats; ++i)
        bytes.push_back(measure_key(s, key, quiet).bytes);
    return median(bytes);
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
        double down = NAN, right = NAN, article = NAN, page = NAN;
        if (s.wait_for_text("Choice: ")) {
            s.send("n");
            if (s.wait_for_text("Frostbyte 1994", kDeadline + 2s) && s.wait_quiet(300ms)) {
                down = key_bytes(s, press(Key::Down), 150ms, 8);
                right = key_bytes(s, press(Key::Right), 400ms, 3);
                s.press(Key::Enter);
                s.wait_quiet(400ms);
                article = key_bytes(s, press(Key::Down), 150ms, 10);
                page = key_bytes(s, press(Key::PageDown), 150ms, 3);
            }
        }
        std::printf("%-16s %14s %15s %17s %14s\n", term, bench::number(down, 0).c_str(),
                    bench::number(right, 0).c_str(), bench::number(article, 0).c_str(),
                    bench::number(page, 0).c_str());
    }
}

Settings parse(int argc, char** argv) {
    Settings set;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (a == "--runs")
            set.runs = std::max(1, next());
        else if (a == "--repeats")
            set.repeats = std::max(1, next());
        else if (a == "--idle")
            set.idle = std::max(0, next());
        else if (a == "--windows")
            set.windows = std::max(1, next());
        else if (a == "--tours")
            set.tours = std::max(0, next());
        else if (a == "--no-types")
            set.types = false;
        else if (a == "--startup-only")
            set.startup_only = true;
    }
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    const Settings set = parse(argc, argv);
    if (vtx_binary().empty() || access(vtx_binary().c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_term: the reader is not built (%s)\n", vtx_binary().c_str());
        return 1;
    }
    Peer peer;
    peer.file = write_text_file();

    std::printf("vtx terminal benchmark: %s in an 80x25 xterm-256color pty read by libvterm\n",
                vtx_binary().c_str());
    std::printf("peer: %s on a 3000-line text file, in the same harness, pair by pair\n\n",
                peer.available() ? peer.less.c_str() : "(less not found)");
    bench::header("less");

    startup(peer, set.runs);
    const bool ok = !set.startup_only && session(peer, set);
#ifdef VTX_ASCII_DRIVER
    if (ok) ascii_prompt(std::min(set.runs, 10));
#endif
    if (ok && set.tours > 0) tour_memory(set.tours);
    std::filesystem::remove(peer.file);
    if (ok && set.types) per_terminal_type(std::min(set.runs, 5));
    if (ok && set.types) painter_bytes_per_key();
    return ok || set.startup_only ? 0 : 1;
}
