// Pool benchmark: many readers held at once through HAProxy (deploy/haproxy/) over two
// public doors (deploy/ssh/, set up as the Door tests do), each at its menu, beside
// the same number on one door directly. Prints how many were held, how long they took
// to come up, and what HAProxy adds: its memory and processor time per session, while
// they log in and while they idle. Asserts nothing. Needs root (the doors' accounts).
//
//   build/bench/haproxy/bench_haproxy [--sessions N] [--idle SECONDS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door_server.hpp"
#include "shell.hpp"
#include "vtx_session.hpp"

using namespace e2e;
using relay::DoorServer;

namespace {

// Costs are taken as differences between three readings of the HAProxy process: before any
// session, once the logins have settled, and after the idle time. main brings up both doors and
// then HAProxy as a child process, whose pid is what the readings and the final signal go to. hold
// opens the sessions and drives their logins from a single thread by pumping each in turn, and
// idle goes on pumping them between the second and third reading. The pooled sessions are dropped
// before the direct run, which repeats hold on the first door's own port.
struct Usage {
    long ticks = 0, pss_kb = 0, rss_kb = 0;
};

// Processor ticks come from /proc stat and memory from smaps_rollup. What cannot be read stays 0,
// so a process that has gone gives zeros rather than an error.
Usage usage_of(pid_t pid) {
    Usage u;
    const std::string stat = relay::file_text("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold blanks or parentheses, so fields
    // are counted from the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return u;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> f;
    for (std::string v; rest >> v;)
        f.push_back(v);
    // The split starts at the state, field 3 of the stat line, so f[11] and f[12] are fields 14
    // and 15: user and system time in clock ticks.
    if (f.size() > 12) u.ticks = std::stol(f[11]) + std::stol(f[12]);
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string l; std::getline(smaps, l);) {
        // The match is anchored at the line's start and includes the colon, so a line such as
        // Pss_Anon: is not taken for the total.
        if (l.rfind("Pss:", 0) == 0) u.pss_kb = std::stol(l.substr(4));
        if (l.rfind("Rss:", 0) == 0) u.rss_kb = std::stol(l.substr(4));
    }
    return u;
}

// HAProxy with the pool's configuration in front of `doors`; its pid, or -1.
pid_t start_haproxy(const std::string& haproxy, int port, const std::string& admin,
                    const DoorServer& door1, const DoorServer& door2) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("VTX_DOOR_BIND", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
        setenv("VTX_DOOR_ADMIN", admin.c_str(), 1);
        setenv("VTX_DOOR1", ("127.0.0.1:" + std::to_string(door1.port())).c_str(), 1);
        setenv("VTX_DOOR2", ("127.0.0.1:" + std::to_string(door2.port())).c_str(), 1);
        setenv("VTX_DOOR_PER_SOURCE", "100000", 1);
        freopen("/dev/null", "r", stdin);
        freopen("/dev/null", "w", stdout);
        const std::string cfg = std::string(VTX_DEPLOY_DIR) + "/haproxy/vtx-door.cfg";
        // -db keeps HAProxy in the foreground, so the forked pid remains the process that is
        // measured and later stopped.
        execl(haproxy.c_str(), haproxy.c_str(), "-db", "-f", cfg.c_str(), nullptr);
        // Reached when exec fails; _exit leaves without flushing the output buffers copied from
        // the parent, which would print their text twice.
        _exit(127);
    }
    // Up to 500 tries 20 ms apart, at least 10 s in all. Looking for an exited child first makes a
    // rejected configuration or a failed exec return at once.
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
        if (relay::accepts(port)) return pid;
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

struct Held {
    std::vector<std::unique_ptr<PtySession>> sessions;
    int failed = 0;
    double up_s = 0;
};

// `n` readers through port `port`, 8 logging in at a time, each at its menu.
Held hold(int n, int port, const std::string& known_hosts, const DoorServer& door) {
    Options o;
    o.program = "/usr/bin/ssh";
    o.args = door.client_args();
    // The door's own client arguments are reused, with the port and the known hosts file replaced
    // so that the same login can go through HAProxy or straight to a door.
    for (std::size_t i = 0; i + 1 < o.args.size(); ++i) {
        if (o.args[i] == "-p") o.args[i + 1] = std::to_string(port);
        if (o.args[i + 1].rfind("UserKnownHostsFile=", 0) == 0)
            o.args[i + 1] = "UserKnownHostsFile=" + known_hosts;
    }
    o.env = {{"SSH_AUTH_SOCK", ""}};
    Held h;
    const auto t0 = Clock::now();
    std::vector<bool> done;
    int ready = 0;
    while (ready + h.failed < n) {
        // Sessions started but not yet settled. With 12 started, 3 ready and 1 failed, 8 are
        // flying and no new one starts until another settles.
        const int flying = static_cast<int>(h.sessions.size()) - ready - h.failed;
        if (static_cast<int>(h.sessions.size()) < n && flying < 8) {
            h.sessions.push_back(std::make_unique<PtySession>(o));
            done.push_back(false);
        }
        // Each unsettled session gets a short turn. Failed ones stay in the vector too, which
        // keeps its indexes in step with done and the flying count right.
        for (std::size_t i = 0; i < h.sessions.size(); ++i) {
            if (done[i]) continue;
            PtySession& s = *h.sessions[i];
            s.pump(2ms);
            // The 60 s run from the session's own start, so waiting for a free slot does not count
            // against it. Without this limit one stuck login would keep the loop from ending.
            if (s.exited() || Clock::now() - s.started() > 60s) {
                done[i] = true, ++h.failed;
                if (h.failed == 1) std::printf("a session failed:\n%s\n", s.dump().c_str());
            } else if (main_menu_shown(s)) {
                done[i] = true, ++ready;
            }
        }
    }
    h.up_s = std::chrono::duration<double>(Clock::now() - t0).count();
    return h;
}

// The end is checked between passes, so the wait can overrun by one pass: 200 sessions at 2 ms
// each make about 0.4 s.
void idle(Held& h, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end)
        for (auto& s : h.sessions)
            s->pump(2ms);
}

}  // namespace

int main(int argc, char** argv) {
    int n = 200, idle_s = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sessions") == 0 && i + 1 < argc) n = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) idle_s = std::atoi(argv[++i]);
    }
    if (vtx_binary().empty()) return std::puts("the reader is not built"), 1;
    const std::string haproxy = relay::find_program("haproxy", ":/usr/sbin");
    if (haproxy.empty()) return std::puts("haproxy is not installed"), 1;
    // Declared before the doors, so the directories are destroyed after the doors that use them.
    Scratch scratch, dir1, dir2;
    DoorServer door1(dir1.dir, vtx_binary() + " --silent", "1h", {"--per-source", "none"});
    DoorServer door2(dir2.dir, vtx_binary() + " --silent", "1h", {"--per-source", "none"});
    for (const DoorServer* d : {&door1, &door2})
        if (!d->why_not().empty()) return std::printf("no door: %s\n", d->why_not().c_str()), 1;
    const int port = relay::free_port();
    const std::string admin = (scratch / "admin.sock").string();
    const pid_t hap = start_haproxy(haproxy, port, admin, door1, door2);
    if (hap < 0) return std::puts("haproxy did not start"), 1;
    const std::string known = (scratch / "known_hosts").string();
    {
        std::ofstream k(known);
        // Either door may answer on HAProxy's port, so both host keys are listed for it.
        for (const auto* d : {&dir1, &dir2})
            k << "[127.0.0.1]:" << port << " " << relay::file_text(*d / "host_key.pub");
        k << "[127.0.0.1]:" << door1.port() << " " << relay::file_text(dir1 / "host_key.pub");
    }
    std::this_thread::sleep_for(5s);  // both doors checked up
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("%d readers at their menu, on 127.0.0.1, %ld cores\n", n,
                sysconf(_SC_NPROCESSORS_ONLN));

    const Usage before = usage_of(hap);
    Held pool = hold(n, port, known, door1);
    const Usage up = usage_of(hap);
    idle(pool, idle_s);
    const Usage after = usage_of(hap);
    const int held = n - pool.failed;
    std::printf("HAProxy  %4d of %d held (%d failed), all up in %.1f s\n", held, n, pool.failed,
                pool.up_s);
    std::printf("         haproxy: %ld KiB PSS (%ld RSS) with none, %ld KiB PSS (%ld RSS) with "
                "them: %.1f KiB PSS (%.1f RSS) per session\n",
                before.pss_kb, before.rss_kb, after.pss_kb, after.rss_kb,
                static_cast<double>(after.pss_kb - before.pss_kb) / std::max(1, held),
                static_cast<double>(after.rss_kb - before.rss_kb) / std::max(1, held));
    // Ticks over hz give seconds. At 100 ticks a second, 50 ticks over 200 logins are 2.5 ms each,
    // and 10 ticks over 10 idle seconds are 1 % of a core.
    std::printf("         haproxy CPU: %.2f ms per login, %.3f %% of one core for all of them "
                "idle over %d s (checks included)\n",
                1000.0 * static_cast<double>(up.ticks - before.ticks) / hz / std::max(1, held),
                100.0 * static_cast<double>(after.ticks - up.ticks) / hz / idle_s, idle_s);
    // Ends the pooled sessions first, so that the first door does not carry them during the direct
    // run.
    pool.sessions.clear();

    Held direct = hold(n, door1.port(), known, door1);
    std::printf("direct   %4d of %d held (%d failed) on one door, all up in %.1f s\n",
                n - direct.failed, n, direct.failed, direct.up_s);
    direct.sessions.clear();
    kill(hap, SIGTERM);
    waitpid(hap, nullptr, 0);
    return 0;
}
