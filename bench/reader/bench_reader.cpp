// Scrolling the long article in the reader beside less scrolling the same text, both
// in an 80x25 pseudo-terminal read back through libvterm, in the same run: bytes the
// program writes to the terminal and the time from the key to the end of the update,
// for one line down, one page down, Home and End. Prints figures and ratios. less is
// given the keys it reads as commands (j, f, g, G): it knows the cursor keys only in the
// application form its terminal description asks for, so the Down of a normal-mode
// terminal costs it an echo and a bell; that figure is printed beside, for reference.
//   bench_reader [--show] [rounds]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/textoff.hpp"
#include "vtx_session.hpp"

using namespace e2e;

namespace {

struct Figures {
    std::vector<double> bytes, ms;
    double mean(const std::vector<double>& v) const {
        double s = 0;
        for (double x : v)
            s += x;
        return v.empty() ? 0 : s / static_cast<double>(v.size());
    }
    double median(std::vector<double> v) const {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

enum Action { kLine, kPage, kHome, kEnd, kActions };
const char* const kNames[kActions] = {"line down", "page down", "Home", "End"};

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

// One key: what the program wrote after it, and when its last byte came.
void Measure(PtySession& s, const std::function<void()>& key, Figures& f) {
    s.wait_quiet(100ms);
    const std::size_t bytes0 = s.bytes_written();
    const std::size_t chunks0 = s.chunks().size();
    const auto t0 = Clock::now();
    key();
    s.wait_quiet(150ms);
    if (show_bytes && f.bytes.empty())
        std::printf("%s\n\n", Escaped(s.raw().substr(bytes0)).c_str());
    f.bytes.push_back(static_cast<double>(s.bytes_written() - bytes0));
    const auto last = s.chunks().size() > chunks0 ? s.chunks().back().at : t0;
    f.ms.push_back(std::chrono::duration<double, std::milli>(last - t0).count());
}

// The keys of one viewer, and a round of measurements over them.
struct Viewer {
    PtySession& s;
    std::function<void()> line, page, home, end;

    void round(Figures (&f)[kActions]) {
        home();
        s.wait_quiet(100ms);
        for (int i = 0; i < 10; ++i)
            Measure(s, line, f[kLine]);
        home();
        for (int i = 0; i < 5; ++i)
            Measure(s, page, f[kPage]);
        home();
        Measure(s, end, f[kEnd]);
        Measure(s, home, f[kHome]);
    }
};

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
        if (std::string(argv[i]) == "--show")
            show_bytes = true;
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

    Figures vtx[kActions], less[kActions], less_down;
    {
        PtySession s(vtx_options());
        if (!start_to_menu(s)) {
            std::fprintf(stderr, "bench_reader: the menu did not come up\n%s", s.dump().c_str());
            return 1;
        }
        s.press(Key::Enter);
        s.wait_quiet(300ms);
        Viewer v{s, [&] { s.press(Key::Down); }, [&] { s.press(Key::PageDown); },
                 [&] { s.press(Key::Home); }, [&] { s.press(Key::End); }};
        for (int r = 0; r < rounds; ++r)
            v.round(vtx);
    }
    {
        PtySession s({.program = LESS_PROGRAM,
                      .args = {file},
                      .cwd = dir,
                      .env = {{"LESSHISTFILE", "-"}, {"LESS", ""}, {"LESSOPEN", ""}}});
        s.wait_quiet(300ms);
        Viewer v{s, [&] { s.send("j"); }, [&] { s.send("f"); }, [&] { s.send("g"); },
                 [&] { s.send("G"); }};
        for (int r = 0; r < rounds; ++r) {
            v.round(less);
            v.home();
            for (int i = 0; i < 10; ++i)
                Measure(
                    s, [&] { s.press(Key::Down); }, less_down);
        }
    }
    std::remove(file.c_str());
    rmdir(dir);

    std::printf("Reader scrolling, article 1 (%ld lines), 80x25 pty, %d rounds\n", lines, rounds);
    std::printf("(less pages 24 lines, the reader 13; less is given j, f, g and G)\n\n");
    std::printf("%-10s %10s %10s %7s %10s %10s\n", "key", "vtx bytes", "less bytes", "ratio",
                "vtx ms", "less ms");
    const Figures f;
    for (int a = 0; a < kActions; ++a) {
        const double vb = f.mean(vtx[a].bytes), lb = f.mean(less[a].bytes);
        std::printf("%-10s %10.0f %10.0f %7.2f %10.2f %10.2f\n", kNames[a], vb, lb,
                    lb > 0 ? vb / lb : 0.0, f.median(vtx[a].ms), f.median(less[a].ms));
    }
    std::printf("%-10s %10s %10.0f %7.2f %10s %10.2f   (less given ESC [ B)\n", "line down", "",
                f.mean(less_down.bytes),
                f.mean(vtx[kLine].bytes) / std::max(1.0, f.mean(less_down.bytes)), "",
                f.median(less_down.ms));
    const double line_ratio = f.mean(vtx[kLine].bytes) / std::max(1.0, f.mean(less[kLine].bytes));
    const double page_ratio = f.mean(vtx[kPage].bytes) / std::max(1.0, f.mean(less[kPage].bytes));
    std::printf(
        "\naims: line step <= 1.50x less (%.3fx, %s), page step <= 1.00x less (%.3fx, %s)\n",
        line_ratio, line_ratio <= 1.5 ? "met" : "missed", page_ratio,
        page_ratio <= 1.0 ? "met" : "missed");
    return 0;
}
