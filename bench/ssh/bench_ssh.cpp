// ssh serving benchmark: many reading sessions held at once through a throwaway OpenSSH
// server on 127.0.0.1, each the reader as the account's forced command waiting at its
// menu, beside the same number of sessions of less on an article. Prints what the
// sessions cost the server side (the reader or less, and sshd's processes for the
// session): memory per session and the CPU all of them take while idle. Asserts
// nothing.
//
//   build/bench/ssh/bench_ssh [--sessions N] [--idle SECONDS] [--no-peer]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "figures.hpp"
#include "shell.hpp"
#include "ssh_server.hpp"
#include "vtx_session.hpp"

using namespace e2e;
using relay::shell_quoted;

namespace {

struct Proc {
    pid_t ppid = 0;
    long ticks = 0;  // user + system time
    long pss_kb = 0, rss_kb = 0;
};

bool read_proc(pid_t pid, Proc& p) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field)
        f.push_back(field);
    if (f.size() < 13) return false;
    p.ppid = std::stoi(f[1]);
    p.ticks = std::stol(f[11]) + std::stol(f[12]);
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string l; std::getline(smaps, l);) {
        if (l.rfind("Pss:", 0) == 0) p.pss_kb = std::stol(l.substr(4));
        if (l.rfind("Rss:", 0) == 0) p.rss_kb = std::stol(l.substr(4));
    }
    return true;
}

struct Figures {
    int held = 0;
    double start_s = 0;
    double program_pss_kb = 0, program_rss_kb = 0, sshd_pss_kb = 0;
    int sshd_procs = 0;
    double idle_cpu_percent = 0;
};

// Holds `n` sessions whose forced command is `command` (it appends its pid to
// `pids`); `ready` tells when a session reached the state to idle in, `begin` is
// what is typed once the session shows its first screen.
Figures hold_sessions(const std::string& name, int n, int idle_s, const std::string& command,
                      const std::function<bool(PtySession&)>& shown,
                      const std::function<bool(PtySession&)>& ready, const std::string& begin) {
    Figures fig;
    Scratch scratch;
    const auto pids = scratch / "pids";
    relay::SshServer server(scratch.dir,
                            "echo $$ >> " + shell_quoted(pids.string()) + "; XDG_STATE_HOME=" +
                                shell_quoted((scratch / "state").string()) + "/$$ exec " + command,
                            "MaxStartups 64:30:512\nMaxSessions 4\n");
    if (!server.why_not().empty()) {
        std::printf("%s: no ssh server: %s\n", name.c_str(), server.why_not().c_str());
        return fig;
    }
    Options o;
    o.program = "/usr/bin/ssh";
    o.args = server.client_args();
    o.env = {{"COLORTERM", "truecolor"}};

    // Sessions start 16 at a time; each is pumped in turn (a pump reads for whole
    // milliseconds: 2 ms is one look of up to 1 ms).
    std::vector<std::unique_ptr<PtySession>> sessions;
    std::vector<int> stage;  // 0 connecting, 1 begun, 2 ready, -1 failed
    const auto t0 = Clock::now();
    int ready_count = 0, failed = 0;
    while (ready_count + failed < n) {
        const int in_flight = static_cast<int>(sessions.size()) - ready_count - failed;
        if (static_cast<int>(sessions.size()) < n && in_flight < 16) {
            sessions.push_back(std::make_unique<PtySession>(o));
            stage.push_back(0);
        }
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            PtySession& s = *sessions[i];
            if (stage[i] == 2 || stage[i] < 0) continue;
            s.pump(2ms);
            if (s.exited() || Clock::now() - s.started() > 60s) {
                if (failed == 0)
                    std::printf("%s: a session failed at stage %d:\n%s\n%s\n", name.c_str(),
                                stage[i], s.dump().c_str(), server.log_text().c_str());
                stage[i] = -1, ++failed;
                continue;
            }
            if (stage[i] == 0 && shown(s)) s.send(begin), stage[i] = 1;
            if (stage[i] == 1 && ready(s)) stage[i] = 2, ++ready_count;
        }
    }
    fig.held = ready_count;
    fig.start_s = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& s : sessions)
        s->pump(2ms);

    // The session's processes: the program and its sshd ancestors below the listener.
    std::set<pid_t> programs, sshds;
    std::ifstream in(pids);
    for (pid_t pid = 0; in >> pid;) {
        programs.insert(pid);
        Proc p;
        for (pid_t up = pid; read_proc(up, p) && p.ppid != server.pid() && p.ppid > 1;) {
            up = p.ppid;
            sshds.insert(up);
        }
    }
    const auto sample = [&](const std::set<pid_t>& set, long& ticks, long& pss, long& rss) {
        ticks = pss = rss = 0;
        for (const pid_t pid : set) {
            Proc p;
            if (!read_proc(pid, p)) continue;
            ticks += p.ticks, pss += p.pss_kb, rss += p.rss_kb;
        }
    };
    long t_prog0 = 0, t_sshd0 = 0, pss = 0, rss = 0, spss = 0, srss = 0;
    sample(programs, t_prog0, pss, rss);
    sample(sshds, t_sshd0, spss, srss);
    const auto w0 = Clock::now();
    while (Clock::now() - w0 < std::chrono::seconds(idle_s))
        for (auto& s : sessions)
            s->pump(2ms);
    const double window = std::chrono::duration<double>(Clock::now() - w0).count();
    long t_prog1 = 0, t_sshd1 = 0, x = 0, y = 0;
    sample(programs, t_prog1, x, y);
    sample(sshds, t_sshd1, x, y);
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    const int np = std::max<int>(1, static_cast<int>(programs.size()));
    fig.program_pss_kb = static_cast<double>(pss) / np;
    fig.program_rss_kb = static_cast<double>(rss) / np;
    fig.sshd_pss_kb = static_cast<double>(spss) / np;
    fig.sshd_procs = static_cast<int>(sshds.size());
    fig.idle_cpu_percent =
        100.0 * static_cast<double>(t_prog1 - t_prog0 + t_sshd1 - t_sshd0) / hz / window;
    std::printf("%-5s %4d of %d sessions held (%d failed), all up in %.1f s\n", name.c_str(),
                fig.held, n, failed, fig.start_s);
    std::printf("      per session: %s %.0f KiB PSS (%.0f KiB RSS), sshd %.0f KiB PSS in %.1f "
                "processes\n",
                name.c_str(), fig.program_pss_kb, fig.program_rss_kb, fig.sshd_pss_kb,
                static_cast<double>(fig.sshd_procs) / np);
    std::printf("      idle over %.0f s: %.2f %% of one core for all of them (%ld + %ld ticks "
                "of %s + sshd)\n",
                window, fig.idle_cpu_percent, t_prog1 - t_prog0, t_sshd1 - t_sshd0, name.c_str());
    return fig;
}

}  // namespace

int main(int argc, char** argv) {
    int n = 200, idle_s = 10;
    bool peer = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sessions") == 0 && i + 1 < argc) n = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) idle_s = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--no-peer") == 0) peer = false;
    }
    if (vtx_binary().empty()) return std::puts("the reader is not built"), 1;
    std::printf("%d concurrent ssh sessions on 127.0.0.1, %ld cores\n", n,
                sysconf(_SC_NPROCESSORS_ONLN));
    const Figures vtx = hold_sessions(
        "vtx", n, idle_s, shell_quoted(vtx_binary()) + " --issue " + shell_quoted(issue_dir()),
        [](PtySession& s) { return s.row_text(9).rfind("Choice: ", 0) == 0; }, main_menu_shown,
        "n");
    if (!peer || vtx.held == 0) return 0;
    std::string article;
    for (const auto& e : std::filesystem::directory_iterator(VTX_ARTICLES_DIR))
        if (e.path().extension() == ".txt" && (article.empty() || e.path().string() < article))
            article = e.path().string();
    const Figures less = hold_sessions(
        "less", n, idle_s, "env LESSCHARSET=utf-8 less " + shell_quoted(article),
        [](PtySession& s) {
            return !s.row_text(s.rows()).empty() && s.row_text(s.rows())[0] != ' ';
        },
        [](PtySession&) { return true; }, "");
    if (less.held == 0) return 0;
    // One figure each: the sessions held at once are the run's sample.
    const auto one = [](double v, double l) {
        bench::Paired p;
        p.add(v, l);
        return p;
    };
    const std::string at = std::to_string(n) + " ssh sessions: ";
    std::printf("\n");
    bench::header("less");
    bench::report(at + "memory per session, program (PSS)", "KiB", "less",
                  one(vtx.program_pss_kb, less.program_pss_kb), 0);
    bench::report(at + "memory per session, with sshd (PSS)", "KiB", "less",
                  one(vtx.program_pss_kb + vtx.sshd_pss_kb, less.program_pss_kb + less.sshd_pss_kb),
                  0);
    bench::report(at + "idle CPU of all of them", "%", "less",
                  one(vtx.idle_cpu_percent, less.idle_cpu_percent), 3);
    return 0;
}
