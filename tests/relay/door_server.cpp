#include "door_server.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "shell.hpp"

#ifndef VTX_DEPLOY_DIR
#error "VTX_DEPLOY_DIR names the deploy/ folder of the source tree"
#endif

namespace relay {

namespace {

// Mounts the overlay over /etc, sets the door up in it and runs sshd (its arguments
// follow the script's name).
constexpr const char* kLaunch = R"(set -e
mkdir -p "$DIR/etc-upper" "$DIR/etc-work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$DIR/etc-upper,workdir=$DIR/etc-work" /etc
"$DEPLOY/ssh/setup-door" --home "$DIR/home" --libexec "$DIR/libexec" --reader "$READER" \
  --idle "$IDLE" $MORE >"$DIR/setup.log" 2>&1
exec "$@")";

}  // namespace

// The door's account is not the user who built the reader, and the build tree may lie
// in a folder only its owner can enter (a clone in a mktemp -d folder): the reader and
// the issue folder beside it are copied into this server's own folder, which the
// account can reach. `reader` is the program's path and its arguments.
std::string DoorServer::reader_for_the_door(const std::string& reader) const {
    namespace fs = std::filesystem;
    const std::size_t space = reader.find(' ');
    const fs::path program = reader.substr(0, space);
    const fs::path copy = dir_ / "reader";
    std::error_code ec;
    fs::create_directories(copy, ec);
    fs::copy_file(program, copy / program.filename(), fs::copy_options::overwrite_existing, ec);
    fs::copy(program.parent_path() / "issue", copy / "issue",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    chmod(copy.c_str(), 0755);
    return (copy / program.filename()).string() +
           (space == std::string::npos ? "" : reader.substr(space));
}

DoorServer::DoorServer(std::filesystem::path dir, const std::string& reader,
                       const std::string& idle, std::vector<std::string> more)
    : dir_(std::move(dir)) {
    if (geteuid() != 0) {
        why_not_ = "the door's account is made by deploy/ssh/setup-door, which needs root";
        return;
    }
    const std::string unshare = find_program("unshare");
    if (unshare.empty()) {
        why_not_ = "unshare (util-linux) is not installed";
        return;
    }
    if (SshServer::sshd_path().empty() || !std::filesystem::exists("/etc/ssh/sshd_config")) {
        why_not_ = "openssh-server is not installed (CI installs it; see README)";
        return;
    }
    // The account reaches its home and the wrapper through this folder.
    chmod(dir_.c_str(), 0755);
    const std::string door_reader = reader_for_the_door(reader);
    std::string more_args;
    for (const auto& m : more)
        more_args += " " + m;  // plain words: option names and numbers
    const std::string env = "DIR=" + shell_quoted(dir_.string()) +
                            " DEPLOY=" + shell_quoted(VTX_DEPLOY_DIR) +
                            " READER=" + shell_quoted(door_reader) + " IDLE=" + shell_quoted(idle) +
                            " MORE=" + shell_quoted(more_args);
    SshServer::Setup setup;
    setup.config = [this](int port) {
        return "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " +
               (dir_ / "host_key").string() + "\nPidFile " + (dir_ / "sshd.pid").string() +
               "\nInclude /etc/ssh/sshd_config\n";
    };
    setup.launcher = {"/bin/sh", "-c",
                      env + " " + unshare + " -m /bin/sh -c " + shell_quoted(kLaunch) +
                          " door \"$@\"",
                      "door-launch"};
    server_ = std::make_unique<SshServer>(dir_, std::move(setup));
    if (!server_->why_not().empty())
        why_not_ = server_->why_not() + "\nsetup-door: " + file_text(dir_ / "setup.log");
}

std::vector<std::string> environment_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> vars;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\0', at), all.size());
        vars.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return vars;
}

std::vector<pid_t> DoorServer::readers() const {
    const std::string mark = "XDG_STATE_HOME=" + (home() / "state").string();
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (file_text(entry.path() / "comm") != "vtx\n") continue;
        const auto env = environment_of(pid);
        if (std::find(env.begin(), env.end(), mark) != env.end()) found.push_back(pid);
    }
    return found;
}

}  // namespace relay
