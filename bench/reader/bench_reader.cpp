// Scrolling the long article in the reader beside less scrolling the same text, both
// in an 80x25 pseudo-terminal read back through libvterm, taken turn about key by key:
// bytes the program writes to the terminal and the time from the key to the end of the
// update, for one line down, a page down and up, Home and End. less is given the keys
// it reads as commands (j, space, b, g, G): it knows the cursor keys only in the
// application form its terminal description asks for, so the Down of a normal-mode
// terminal would cost it an echo and a bell.
//   bench_reader [--show] [--lines N] [--pages N] [rounds]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/textoff.hpp"
#include "figures.hpp"
#include "vtx_session.hpp"

using namespace e2e;

namespace {

enum Action { kLine, kPageDown, kPageUp, kHome, kEnd, kActions };
const char* const kNames[kActions] = {"line down", "page down", "page up", "Home", "End"};

bool show_bytes = false;  // --show: print what each viewer wrote for its first line step

std::string Escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1B)
            out += "\\e";
        else if (c < 0x20 || c == 0x7F) {
            char h[8];
            std::snprintf(h, sizeof h, "\\x%02X", c);
            out += h;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

struct Burst {
    double bytes = 0, ms = 0;
};

// One key: what the program wrote after it, and when its last byte came.
Burst Measure(PtySession& s, const std::function<void()>& key, bool show) {
    s.wait_quiet(100ms);
    const std::size_t bytes0 = s.bytes_written();
    const std::size_t chunks0 = s.chunks().size();
    const auto t0 = Clock::now();
    key();
    s.wait_quiet(150ms);
    if (show) std::printf("%s\n\n", Escaped(s.raw().substr(bytes0)).c_str());
    const auto last = s.chunks().size() > chunks0 ? s.chunks().back().at : t0;
    return {static_cast<double>(s.bytes_written() - bytes0),
            std::chrono::duration<double, std::milli>(last - t0).count()};
}

// The keys of one viewer.
struct Viewer {
    PtySession& s;
    std::function<void()> keys[kActions];
};

// Both viewers press the same action in turn, `n` times: one pair each time.
void Pairs(Viewer& vtx, Viewer& less, Action a, int n, bench::Paired& bytes, bench::Paired& ms) {
    for (int i = 0; i < n; ++i) {
        const bool show = show_bytes && a == kLine && bytes.vtx.empty();
        const Burst v = Measure(vtx.s, vtx.keys[a], show);
        const Burst l = Measure(less.s, less.keys[a], show);
        bytes.add(v.bytes, l.bytes);
        ms.add(v.ms, l.ms);
    }
}

int lines = 10, pages = 5;  // steps of each kind in a round

// A round: ten line steps from the top, five pages down and five back up, End from the
// top and Home from the end.
void Round(Viewer& vtx, Viewer& less, bench::Paired (&bytes)[kActions],
           bench::Paired (&ms)[kActions]) {
    for (Viewer* v : {&vtx, &less})
        v->keys[kHome]();
    Pairs(vtx, less, kLine, lines, bytes[kLine], ms[kLine]);
    for (Viewer* v : {&vtx, &less})
        v->keys[kHome]();
    Pairs(vtx, less, kPageDown, pages, bytes[kPageDown], ms[kPageDown]);
    Pairs(vtx, less, kPageUp, pages, bytes[kPageUp], ms[kPageUp]);
    for (Viewer* v : {&vtx, &less})
        v->keys[kHome]();
    Pairs(vtx, less, kEnd, 1, bytes[kEnd], ms[kEnd]);
    Pairs(vtx, less, kHome, 1, bytes[kHome], ms[kHome]);
}

// Article 1's text as the reader shows it (tabs as five blanks), in UTF-8 for less.
std::string ArticleText() {
    std::ifstream in(issue_dir() + "/VTX2.DAT", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    std::size_t at = static_cast<std::size_t>(TextOff[0]) + 1;
    for (int field = 0; field < 2 && at < file.size(); ++at)
        if (file[at] == '\xFF' || file[at] == '\xFA') ++field;
    std::string out, row;
    for (; at < file.size() && file[at] != '\xFF' && file[at] != '\xFA'; ++at) {
        const char c = file[at];
        if (c == '\r') continue;
        if (c == '\n') {
            out += cp437_to_utf8(row) + "\n";
            row.clear();
        } else if (c == '\t') {
            row += "     ";
        } else {
            row += c;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--show")
            show_bytes = true;
        else if (a == "--lines" && i + 1 < argc)
            lines = std::max(1, std::atoi(argv[++i]));
        else if (a == "--pages" && i + 1 < argc)
            pages = std::max(1, std::atoi(argv[++i]));
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    if (vtx_binary().empty()) {
        std::fprintf(stderr, "bench_reader: the reader is not built\n");
        return 1;
    }
    const std::string text = ArticleText();
    const long lines = std::count(text.begin(), text.end(), '\n');
    char dir[] = "/tmp/vtx-bench-reader-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string file = std::string(dir) + "/article.txt";
    std::ofstream(file) << text;

    bench::Paired bytes[kActions], ms[kActions];
    {
        PtySession vs(vtx_options());
        if (!start_to_menu(vs)) {
            std::fprintf(stderr, "bench_reader: the menu did not come up\n%s", vs.dump().c_str());
            return 1;
        }
        vs.press(Key::Enter);
        vs.wait_quiet(300ms);
        PtySession ls({.program = LESS_PROGRAM,
                       .args = {file},
                       .cwd = dir,
                       .env = {{"LESSHISTFILE", "-"}, {"LESS", ""}, {"LESSOPEN", ""}}});
        ls.wait_quiet(300ms);
        Viewer vtx{vs,
                   {[&] { vs.press(Key::Down); }, [&] { vs.press(Key::PageDown); },
                    [&] { vs.press(Key::PageUp); }, [&] { vs.press(Key::Home); },
                    [&] { vs.press(Key::End); }}};
        Viewer less{ls,
                    {[&] { ls.send("j"); }, [&] { ls.send(" "); }, [&] { ls.send("b"); },
                     [&] { ls.send("g"); }, [&] { ls.send("G"); }}};
        for (int r = 0; r < rounds; ++r)
            Round(vtx, less, bytes, ms);
    }
    std::remove(file.c_str());
    rmdir(dir);

    std::printf("Reader scrolling, article 1 (%ld lines), 80x25 pty, %d rounds, key by key beside "
                "less\n",
                lines, rounds);
    std::printf("(less pages 24 lines, the reader 13; less is given j, space, b, g and G)\n\n");
    bench::header("less");
    for (int a = 0; a < kActions; ++a) {
        bench::report(std::string("article ") + kNames[a] + ": bytes per key", "B", "less",
                      bytes[a], 0);
        bench::report(std::string("article ") + kNames[a] + ": key to end of update", "ms", "less",
                      ms[a], 2);
    }
    const double line = bench::spread(bytes[kLine].ratios()).median;
    const double page = bench::spread(bytes[kPageDown].ratios()).median;
    std::printf("\naims: line step <= 1.50x less (%.3fx, %s), page step <= 1.00x less (%.3fx, "
                "%s)\n",
                line, line <= 1.5 ? "met" : "missed", page, page <= 1.0 ? "met" : "missed");
    return 0;
}
