#pragma once
// The public door as deploy/ssh/ makes it, run for a test: in a private mount namespace
// whose /etc is a copy-on-write layer over the machine's, deploy/ssh/setup-door makes
// the account and installs its drop-in, and an sshd on 127.0.0.1 reads Debian's own
// sshd_config (which includes the drop-in) on a free port. Nothing of it reaches the
// machine's /etc; the account's home and the session wrapper are in the scratch folder.
// Needs root (a mount namespace, an sshd that logs other users in).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ssh_server.hpp"

namespace relay {

class DoorServer {
public:
    // `dir`: an empty folder, which the door's account must be able to reach. `idle` the
    // idle limit (setup-door --idle), `more` more setup-door arguments.
    DoorServer(std::filesystem::path dir, const std::string& reader, const std::string& idle,
               std::vector<std::string> more = {});
    DoorServer(const DoorServer&) = delete;
    DoorServer& operator=(const DoorServer&) = delete;

    const std::string& why_not() const { return why_not_; }
    int port() const { return server_ ? server_->port() : 0; }
    pid_t pid() const { return server_ ? server_->pid() : -1; }
    std::string log_text() const { return server_ ? server_->log_text() : ""; }
    static constexpr const char* kUser = "vtx";
    // The ssh command line that logs in to the door with a terminal and nothing to offer.
    std::vector<std::string> client_args() const { return server_->keyless_client_args(kUser); }
    // The home that setup-door gave the account; the reader's log is under state/.
    std::filesystem::path home() const { return dir_ / "home"; }
    // The readers running in this door's sessions (their environment names its home).
    std::vector<pid_t> readers() const;
    // Stops the server and its sessions.
    void stop() { server_.reset(); }

private:
    std::string reader_for_the_door(const std::string& reader) const;

    std::filesystem::path dir_;
    std::string why_not_;
    std::unique_ptr<SshServer> server_;
};

// A process's environment, one "NAME=value" per entry (empty when it cannot be read).
std::vector<std::string> environment_of(pid_t pid);

}  // namespace relay
