// A pool of two public doors behind HAProxy with deploy/haproxy/'s configuration:
// readers spread over both, a drained server takes no new reader while its own go on,
// and when a server dies its readers' ssh ends with their terminal given back while new
// readers land on the other.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "door_server.hpp"
#include "shell.hpp"
#include "vtx_session.hpp"

namespace {

using namespace e2e;
using relay::DoorServer;

// Sends one command to HAProxy's runtime API; its answer.
std::string runtime_api(const std::string& socket_path, const std::string& command) {
    // Each call makes its own connection, sends one line and reads until HAProxy closes, so a long
    // answer comes back whole. A failed socket, connect or write gives an empty string, which
    // start_haproxy takes as "not up yet" and door_stats turns into an empty map.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return "";
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // copy() adds no terminator; the zeroed struct and the one byte held back provide it.
    socket_path.copy(a.sun_path, sizeof a.sun_path - 1);
    std::string out;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string line = command + "\n";
        if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
            char buf[4096];
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0)
                out.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return out;
}

// The defaults matter: callers look servers up with operator[], so a server absent from the answer
// reads as zero readers and an empty status, which equals none of the states waited for.
struct ServerStat {
    int current = 0, total = 0;
    std::string status;
};

// The door servers' lines of `show stat`: readers now, readers ever, UP/DOWN/DRAIN.
std::map<std::string, ServerStat> door_stats(const std::string& socket_path) {
    std::istringstream in(runtime_api(socket_path, "show stat"));
    std::string line;
    std::vector<std::string> names;
    std::map<std::string, ServerStat> stats;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        // Without its "# " the header's first column is named "pxname" like the others, so fields
        // can be looked up by name and not by position.
        std::stringstream ss(line.rfind("# ", 0) == 0 ? line.substr(2) : line);
        for (std::string v; std::getline(ss, v, ',');)
            f.push_back(v);
        if (line.rfind("# ", 0) == 0) {
            names = f;
            continue;
        }
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < f.size() && i < names.size(); ++i)
            row[names[i]] = f[i];
        // Filtering comes before the conversions because std::stoi throws on an empty field. The
        // blank line that ends the answer also stops here, as its pxname is empty.
        if (row["pxname"] != "doors" || row["svname"].rfind("door", 0) != 0) continue;
        stats[row["svname"]] = {std::stoi(row["scur"]), std::stoi(row["stot"]), row["status"]};
    }
    return stats;
}

// Kills `root` and every process under it at once, as a machine that dies takes them
// all (sshd puts each connection in a session of its own, out of the server's group).
void kill_tree(pid_t root) {
    // Takes one snapshot of pid to parent pid from /proc, then grows the tree from it. A process
    // that goes away during the scan reads as an empty stat and is passed over.
    std::map<pid_t, pid_t> parent;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = relay::file_text(entry.path() / "stat");
        // The program name stands in parentheses and may itself hold spaces or ')', so the last
        // ')' is the one that ends it. From "42 (a) b) S 7 ..." the text after it is "S 7 ...",
        // giving state S and parent 7.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        parent[std::stoi(name)] = ppid;
    }
    std::vector<pid_t> tree{root};
    // The map runs in pid order, and a child can have a lower pid than its parent, so passes
    // repeat until one adds nothing. With root 50, 60 under 50 and 40 under 60, the first pass
    // adds 60, the second 40, and the third ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parent)
            if (std::find(tree.begin(), tree.end(), ppid) != tree.end() &&
                std::find(tree.begin(), tree.end(), pid) == tree.end()) {
                tree.push_back(pid);
                grew = true;
            }
    }
    for (const pid_t pid : tree)
        kill(pid, SIGSTOP);  // none may go on to fork
    // SIGKILL acts on a stopped process too, so nothing has to be continued first.
    for (const pid_t pid : tree)
        kill(pid, SIGKILL);
}

class HAProxy : public ::testing::Test {
protected:
    // The doors start first because HAProxy is given their ports. A skip or failed assertion here
    // keeps the test body from running, but TearDown still runs, so it must cope with a proxy that
    // never started.
    void SetUp() override {
        if (vtx_binary().empty()) GTEST_SKIP() << "the reader is not built yet";
        haproxy_ = relay::find_program("haproxy", ":/usr/sbin");
        if (haproxy_.empty()) GTEST_SKIP() << "haproxy is not installed (CI installs it)";
        for (int i = 0; i < 2; ++i) {
            doors_.push_back(
                std::make_unique<DoorServer>(door_dirs_[i].dir, vtx_binary() + " --silent", "10m",
                                             std::vector<std::string>{"--per-source", "none"}));
            if (!doors_.back()->why_not().empty()) GTEST_SKIP() << doors_.back()->why_not();
        }
        admin_ = (scratch_ / "admin.sock").string();
        // A port from free_port can be taken by another process before HAProxy binds it, so the
        // start is tried up to five times; pid_ turns positive only once one has answered.
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt)
            start_haproxy();
        ASSERT_GT(pid_, 0) << relay::file_text(scratch_ / "haproxy.log");
        // Either door's host key may answer through the pool.
        std::ofstream known(scratch_ / "known_hosts");
        for (const auto& d : door_dirs_)
            known << "[127.0.0.1]:" << port_ << " " << relay::file_text(d / "host_key.pub");
        ASSERT_TRUE(wait_stats([](auto& s) {
            return s["door1"].status == "UP" && s["door2"].status == "UP";
        })) << runtime_api(admin_, "show stat");
    }
    void TearDown() override {
        // The clients end before the proxy that carries them; the doors go later, with the
        // fixture's members.
        readers_.clear();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    void start_haproxy() {
        const int port = relay::free_port();
        const pid_t pid = fork();
        if (pid == 0) {
            // Set in the child, after the fork, so the test's own environment is left alone and
            // each attempt passes its own port.
            setenv("VTX_DOOR_BIND", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
            setenv("VTX_DOOR_ADMIN", admin_.c_str(), 1);
            setenv("VTX_DOOR1", ("127.0.0.1:" + std::to_string(doors_[0]->port())).c_str(), 1);
            setenv("VTX_DOOR2", ("127.0.0.1:" + std::to_string(doors_[1]->port())).c_str(), 1);
            setenv("VTX_DOOR_PER_SOURCE", "1000", 1);
            const std::string log = (scratch_ / "haproxy.log").string();
            // Appending keeps the messages of earlier attempts for SetUp's failure text.
            freopen(log.c_str(), "a", stderr);
            freopen("/dev/null", "r", stdin);
            const std::string cfg = std::string(VTX_DEPLOY_DIR) + "/haproxy/vtx-door.cfg";
            // With -db HAProxy stays in the foreground, so the forked pid is the proxy itself and
            // can be waited for and signalled.
            execl(haproxy_.c_str(), haproxy_.c_str(), "-db", "-f", cfg.c_str(), nullptr);
            _exit(127);
        }
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;  // the port was taken
            if (!runtime_api(admin_, "show info").empty()) {
                pid_ = pid;
                port_ = port;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        // Ten seconds without an answer: this proxy is killed and reaped before the caller tries
        // again with the same admin socket path.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    // Each poll passes a fresh map, by non-const reference so that the predicate may use
    // operator[].
    template <class Pred> bool wait_stats(Pred pred, Millis deadline = 30s) {
        const auto end = Clock::now() + deadline;
        while (Clock::now() < end) {
            auto s = door_stats(admin_);
            if (pred(s)) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // `n` more readers through the pool, started a few at a time (sshd refuses some of a
    // burst of unauthenticated connections past 10), each at the prompt or its menu.
    void add_readers(int n) {
        Options o;
        o.program = "/usr/bin/ssh";
        o.args = doors_[0]->client_args();
        // Rewrites the value that follows a flag, so the loop stops one short of the end: "-p"
        // keeps its place and the next element becomes the pool's port.
        for (std::size_t i = 0; i + 1 < o.args.size(); ++i) {
            if (o.args[i] == "-p") o.args[i + 1] = std::to_string(port_);
            if (o.args[i + 1].rfind("UserKnownHostsFile=", 0) == 0)
                o.args[i + 1] = "UserKnownHostsFile=" + (scratch_ / "known_hosts").string();
        }
        // An empty SSH_AUTH_SOCK keeps ssh from using the agent of whoever runs the test.
        o.env = {{"SSH_AUTH_SOCK", ""}};
        // Each batch must reach its prompt before the next starts: 100 readers go as twelve
        // batches of 8 and one of 4.
        for (int done = 0; done < n;) {
            const std::size_t first = readers_.size();
            for (int i = 0; i < 8 && done < n; ++i, ++done)
                readers_.push_back(std::make_unique<PtySession>(o));
            // A failed ASSERT leaves only this helper, so callers check HasFatalFailure() after
            // each call.
            for (std::size_t i = first; i < readers_.size(); ++i)
                ASSERT_TRUE(readers_[i]->wait_for_text("Choice: ", 30s)) << readers_[i]->dump();
        }
    }

    // Members are destroyed in reverse order, so each door server goes before the directory it was
    // given.
    Scratch scratch_;
    Scratch door_dirs_[2];
    std::vector<std::unique_ptr<DoorServer>> doors_;
    std::string haproxy_, admin_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::vector<std::unique_ptr<PtySession>> readers_;
};

TEST_F(HAProxy, SpreadsDrainsAndFailsOver) {
    add_readers(100);
    if (HasFatalFailure()) return;
    auto s = door_stats(admin_);
    EXPECT_EQ(s["door1"].current + s["door2"].current, 100) << runtime_api(admin_, "show stat");
    // An even spread would be 50 each; 40 leaves room for some imbalance.
    EXPECT_GE(s["door1"].current, 40);
    EXPECT_GE(s["door2"].current, 40);
    // Compares the proxy's count with the door's own.
    ASSERT_EQ(doors_[0]->readers().size(), static_cast<std::size_t>(s["door1"].current));

    // Drained: door1 takes no new reader, and keeps those it has.
    runtime_api(admin_, "set server doors/door1 state drain");
    ASSERT_TRUE(wait_stats([](auto& st) { return st["door1"].status == "DRAIN"; }));
    // Taken once DRAIN is confirmed, so the differences below come from the ten new readers alone.
    // The running total also shows a reader that came and left, which the current count would
    // miss.
    auto before = door_stats(admin_);
    add_readers(10);
    if (HasFatalFailure()) return;
    auto after = door_stats(admin_);
    EXPECT_EQ(after["door1"].total, before["door1"].total)
        << "a new reader went to the drained door";
    EXPECT_EQ(after["door2"].total, before["door2"].total + 10);
    EXPECT_EQ(doors_[0]->readers().size(), static_cast<std::size_t>(before["door1"].current))
        << "the drained door lost readers";
    for (const auto& r : readers_)
        EXPECT_FALSE(r->exited()) << r->dump();
    // door1 must take readers again before door2 dies, or the pool would have no door for new
    // ones.
    runtime_api(admin_, "set server doors/door1 state ready");

    // door2 dies, readers and all: their ssh ends with the terminal given back.
    const int on_door2 = after["door2"].current;
    kill_tree(doors_[1]->pid());
    int ended = 0;
    const auto deadline = Clock::now() + 60s;
    while (ended < on_door2 && Clock::now() < deadline) {
        // Counted afresh in each pass, since the loop visits readers already found ended again.
        ended = 0;
        for (const auto& r : readers_) {
            if (!r->exited()) r->pump(10ms);
            ended += r->exited() ? 1 : 0;
        }
    }
    EXPECT_EQ(ended, on_door2) << "readers whose ssh ended after door2 died";
    for (const auto& r : readers_) {
        if (!r->exited()) continue;
        // 255 is ssh's own status for a broken connection, as opposed to one passed on from the
        // remote command.
        EXPECT_TRUE(WIFEXITED(*r->status()) && WEXITSTATUS(*r->status()) == 255)
            << "ssh status " << *r->status();
        // Raw mode clears ECHO and ICANON, so finding both set shows that ssh restored the
        // terminal.
        const termios t = r->tty_modes();
        EXPECT_TRUE((t.c_lflag & ECHO) && (t.c_lflag & ICANON)) << "ssh left its terminal raw";
        EXPECT_NE(r->raw().find("closed by remote host"), std::string::npos) << r->dump();
    }
    EXPECT_EQ(doors_[0]->readers().size(), static_cast<std::size_t>(after["door1"].current));
    for (const auto& r : readers_)
        if (!r->exited()) r->pump(10ms);

    // New readers land on door1.
    const int door1_total = door_stats(admin_)["door1"].total;
    add_readers(5);
    if (HasFatalFailure()) return;
    EXPECT_EQ(door_stats(admin_)["door1"].total, door1_total + 5);
}

}  // namespace
