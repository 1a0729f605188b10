#pragma once
// A throwaway OpenSSH server for tests and benchmarks: bound to 127.0.0.1 on a free
// port, with a host key and one user key made in a scratch folder, letting in only the
// user running it, by that key, and running one forced command for every login. Run
// by an ordinary user it is an unprivileged sshd, which can only log that user in.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace relay {

// A port on 127.0.0.1 that nothing listens on just now; 0 when none could be had.
int free_port();
// Whether something on 127.0.0.1 accepts a connection on `port` now.
bool accepts(int port);

class SshServer {
public:
    // `dir`: an empty folder for the keys, the configuration and the server's log.
    // `extra`: more sshd_config lines.
    SshServer(std::filesystem::path dir, std::string force_command, std::string extra = "");
    // A server of the caller's own configuration: `config(port)` gives the whole
    // sshd_config for that port, `launcher` the command line sshd runs under (sshd's
    // own follows it). The host key is made as for the others (`host_key` in `dir`).
    struct Setup {
        std::function<std::string(int port)> config;
        std::vector<std::string> launcher{};
    };
    SshServer(std::filesystem::path dir, Setup setup);
    ~SshServer();  // stops the server
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Why no server runs ("" when it does): sshd or ssh-keygen missing, a failed start.
    const std::string& why_not() const { return why_not_; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }  // the listening sshd
    // The ssh command line (after the program's name) that logs in with a terminal.
    std::vector<std::string> client_args() const;
    // The ssh command line that logs in as `user` with a terminal and no key, agent or
    // password to offer: only "none" authentication can let it in.
    std::vector<std::string> keyless_client_args(const std::string& user) const;
    std::string log_text() const;  // what sshd wrote

    // The sshd found on PATH or in /usr/sbin, or "".
    static std::string sshd_path();

private:
    bool start();
    bool start_on(int port);
    std::string default_config(int port) const;

    std::filesystem::path dir_;
    std::string force_command_, extra_;
    Setup setup_;
    std::string why_not_;
    std::string user_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace relay
