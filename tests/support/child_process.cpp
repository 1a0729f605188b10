/*
 * Runs the servers that tests need beside them. Child spawns a process and waits for its end;
 * SoundServer builds a PulseAudio command line for it and polls for the socket, while
 * SilentSoundServer needs no process, just a listening socket. A failed spawn is not thrown, so
 * callers ask running() or up() first.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Child::Child(const std::vector<std::string>& argv, const std::string& out,
             const std::vector<std::string>& env) {
    // These arrays borrow the strings' characters, so argv and env must stay alive until
    // posix_spawnp returns.
    std::vector<char*> args, envp;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out.empty())
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The program is looked up in PATH. On failure pid -1 makes running() false and stop() return
    // at once.
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
}

// waitpid gives 0 while the child is alive. The first call after its exit reaps it and later ones
// return -1, so the answer stays false.
bool Child::running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

void Child::stop(int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // If the loop already reaped the child, this returns -1 and SIGKILL is skipped; 0 means it
    // outlived the wait.
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

SoundServer::SoundServer(const fs::path& d, const std::string& sink,
                         const std::vector<std::string>& args)
    : dir(d) {
    fs::create_directories(dir / "run");
    socket = (dir / "pulse.sock").string();
    std::vector<std::string> argv{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                  "--use-pid-file=no"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--load=module-null-sink sink_name=vtxsink" + (sink.empty() ? "" : " " + sink));
    argv.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket);
    daemon = std::make_unique<Child>(
        argv, (dir / "pulse.out").string(),
        std::vector<std::string>{"HOME=" + dir.string(),
                                 "XDG_RUNTIME_DIR=" + (dir / "run").string()});
    // Waits at most 500 * 10 ms = 5 s, less if the daemon exits early.
    for (int i = 0; i < 500 && daemon->running() && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(10ms);
}

bool SoundServer::up() const { return daemon->running() && fs::exists(socket); }

SilentSoundServer::SilentSoundServer(const fs::path& path) : socket(path.string()) {
    // bind fails on a path that exists, so a leftover socket file goes first.
    fs::remove(path);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (listener_ < 0 || socket.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, socket.c_str(), socket.size() + 1);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 64) != 0) {
        close(listener_);
        listener_ = -1;
    }
}

SilentSoundServer::~SilentSoundServer() {
    if (listener_ >= 0) close(listener_);
    fs::remove(socket);
}

}  // namespace testing_support
