/*
 * Runs a private sshd on a loopback port out of one directory and builds the ssh command lines
 * that reach it. Both constructors go through start(), which checks the tools, the account and the
 * terminal group, makes the keys, tries ports with start_on() and last writes known_hosts. A check
 * that fails leaves its reason in why_not_. port_ stays 0 until a server has answered, so the
 * client command lines are of use only after a successful start. The destructor stops the server's
 * whole process group.
 */
#include "ssh_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "shell.hpp"

namespace relay {

namespace {

// Runs a program to its end with standard output and error going to `log`; true when
// it exited with 0.
bool run(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    // No shell is involved, so arguments need no quoting, but execv does not search PATH and
    // argv[0] must be a full path.
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) dup2(fd, 1), dup2(fd, 2);
        std::vector<char*> args;
        // The pointers refer to the strings in argv, which outlive them here; execv wants
        // non-const pointers but does not write through them.
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit skips the exit handlers and buffered output copied from the test process; 127
        // makes run() return false.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether sshd run by this user can give a session's terminal to the tty group, as it
// must (else it ends the session): new terminals are in that group already, or the
// user is a member and may change a file's group to it.
bool terminals_reach_tty_group() {
    const group* tty = getgrnam("tty");
    if (tty == nullptr) return false;
    gid_t groups[256];
    // With more than 256 groups getgroups returns -1, the loop does nothing and the terminal probe
    // below decides.
    const int n = getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == tty->gr_gid) return true;
    // Opens a real terminal pair to see which group the system gives it. O_NOCTTY keeps it from
    // becoming this process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return false;
    struct stat st {};
    const char* name = grantpt(master) == 0 ? ptsname(master) : nullptr;
    const bool in_group = name != nullptr && stat(name, &st) == 0 && st.st_gid == tty->gr_gid;
    close(master);
    return in_group;
}

}  // namespace

bool accepts(int port) {
    // Makes a full connection and drops it at once, so a listening server sees a client that says
    // nothing.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// Binding to port 0, as the zeroed address has it, lets the kernel choose, and getsockname reads
// the choice back. The port is released before returning, so another process may take it first and
// callers must be ready to retry. 0 means failure.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// sshd usually lives in an sbin directory, which an ordinary user's PATH may lack.
std::string SshServer::sshd_path() { return find_program("sshd", ":/usr/sbin:/sbin"); }

SshServer::SshServer(std::filesystem::path dir, std::string force_command, std::string extra)
    : dir_(std::move(dir)), force_command_(std::move(force_command)), extra_(std::move(extra)) {
    // The lambda holds this and reads the members when start_on() calls it, so it sees the user_
    // that start() fills in first.
    setup_.config = [this](int port) { return default_config(port); };
    start();
}

SshServer::SshServer(std::filesystem::path dir, Setup setup)
    : dir_(std::move(dir)), setup_(std::move(setup)) {
    start();
}

bool SshServer::start() {
    const std::string sshd = sshd_path(), keygen = find_program("ssh-keygen"),
                      ssh = find_program("ssh");
    if (sshd.empty() || keygen.empty() || ssh.empty()) {
        why_not_ = "OpenSSH (sshd, ssh, ssh-keygen) is not installed; .ci/run installs it (apt-get "
                   "install openssh-server)";
        return false;
    }
    // Clients log in as the account running the test, so that account must have a name.
    const passwd* pw = getpwuid(geteuid());
    if (pw == nullptr) {
        why_not_ = "the user running the test has no account to log in to";
        return false;
    }
    user_ = pw->pw_name;
    // Root may give a file to any group, so only an ordinary user needs this probe.
    if (geteuid() != 0 && !terminals_reach_tty_group()) {
        why_not_ = "an sshd run by an ordinary user cannot give a session's terminal to the tty "
                   "group, and new terminals here are not in it (devpts mounted without gid=5)";
        return false;
    }
    if (geteuid() == 0) {
        // Run by root, sshd separates privileges and needs its empty, root-owned folder,
        // which the system's ssh service makes when it starts; a container never started
        // it.
        if (mkdir("/run/sshd", 0755) != 0 && errno != EEXIST) {
            why_not_ = "sshd run by root needs /run/sshd, which cannot be made";
            return false;
        }
    }
    const auto log = dir_ / "keygen.log";
    // The empty passphrase lets sshd and a BatchMode client load the keys without a prompt.
    for (const char* key : {"host_key", "user_key"})
        if (!run({keygen, "-q", "-t", "ed25519", "-N", "", "-C", "vtx-test", "-f", dir_ / key},
                 log)) {
            why_not_ = "ssh-keygen failed: " + file_text(log);
            return false;
        }
    // copy_file throws when the target exists, so dir_ must not have been set up before.
    std::filesystem::copy_file(dir_ / "user_key.pub", dir_ / "authorized_keys");
    // Up to five ports are tried, since a free one can be taken before sshd binds it; a 0 from
    // free_port uses up an attempt without starting anything.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt)
        if (const int port = free_port(); port != 0 && start_on(port)) port_ = port;
    if (port_ == 0) {
        why_not_ = "sshd did not start: " + log_text();
        return false;
    }
    // ssh looks up a host on a port other than 22 as "[host]:port", so the key is filed under that
    // form.
    std::ofstream(dir_ / "known_hosts")
        << "[127.0.0.1]:" << port_ << " " << file_text(dir_ / "host_key.pub");
    return true;
}

// sshd as a rule keeps the first value it reads for a keyword, so extra_ can add settings but not
// override those above it, while a ForceCommand in extra_ would win over force_command_.
std::string SshServer::default_config(int port) const {
    return "ListenAddress 127.0.0.1\n"
           "Port " +
           std::to_string(port) + "\n" + "HostKey " + (dir_ / "host_key").string() + "\n" +
           "PidFile " + (dir_ / "sshd.pid").string() + "\n" + "AuthorizedKeysFile " +
           (dir_ / "authorized_keys").string() + "\n" + "AllowUsers " + user_ + "\n" +
           "StrictModes no\n"
           "PubkeyAuthentication yes\n"
           "PasswordAuthentication no\n"
           "KbdInteractiveAuthentication no\n"
           "UsePAM no\n"
           "PermitRootLogin prohibit-password\n"
           "PrintMotd no\n"
           "PrintLastLog no\n"
           "AcceptEnv COLORTERM\n" +
           extra_ + "\n" + "ForceCommand " + force_command_ + "\n";
}

bool SshServer::start_on(int port) {
    const auto config = dir_ / "sshd_config";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // fork. It is rewritten for each attempt because the port changes.
    std::ofstream(config) << setup_.config(port);
    const std::string sshd = sshd_path();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        const int fd = open((dir_ / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) dup2(fd, 2);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) dup2(null, 0), dup2(null, 1);
        // Makes the child leader of a new process group whose id is pid_; the destructor's
        // kill(-pid_) depends on it.
        setsid();
        // sshd re-executes itself and so wants its absolute path.
        std::vector<std::string> argv = setup_.launcher;
        // The launcher's words, if there are any, come first and run sshd as their argument. -D
        // keeps sshd in the foreground, so it does not detach from pid_, and -e sends its log to
        // standard error, now sshd.log.
        for (const std::string& a :
             {sshd, std::string("-D"), std::string("-e"), std::string("-f"), config.string()})
            argv.push_back(a);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // An early exit, as when the port is taken, is reaped here, and pid_ is reset so that the
        // destructor does not signal a number since reused.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (accepts(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The server and the sessions it forked, which stay in its process group.
SshServer::~SshServer() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    // Waits up to 200 times 10 ms, about two seconds, for a clean end. If the loop reaped the
    // server, the next waitpid returns -1 and not 0, so SIGKILL is skipped.
    for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::string> SshServer::client_args() const {
    // -F /dev/null shuts out the user's own ssh settings, -tt forces a terminal, and BatchMode
    // makes ssh fail where it would otherwise wait for an answer.
    const std::string known = (dir_ / "known_hosts").string();
    return {"-F",
            "/dev/null",
            "-tt",
            "-p",
            std::to_string(port_),
            "-i",
            (dir_ / "user_key").string(),
            "-o",
            "IdentitiesOnly=yes",
            "-o",
            "BatchMode=yes",
            "-o",
            "StrictHostKeyChecking=yes",
            "-o",
            "UserKnownHostsFile=" + known,
            "-o",
            "SendEnv=COLORTERM",
            user_ + "@127.0.0.1"};
}

std::vector<std::string> SshServer::keyless_client_args(const std::string& user) const {
    // With keys, passwords and keyboard-interactive all off, only ssh's opening "none" request is
    // left, so login works only if the server admits this user without credentials.
    return {"-F",
            "/dev/null",
            "-tt",
            "-p",
            std::to_string(port_),
            "-o",
            "IdentityFile=none",
            "-o",
            "IdentityAgent=none",
            "-o",
            "PubkeyAuthentication=no",
            "-o",
            "PasswordAuthentication=no",
            "-o",
            "KbdInteractiveAuthentication=no",
            "-o",
            "BatchMode=yes",
            "-o",
            "StrictHostKeyChecking=yes",
            "-o",
            "UserKnownHostsFile=" + (dir_ / "known_hosts").string(),
            "-o",
            "SendEnv=COLORTERM",
            user + "@127.0.0.1"};
}

// The log is opened for appending, so it covers every start attempt.
std::string SshServer::log_text() const { return file_text(dir_ / "sshd.log"); }

}  // namespace relay
