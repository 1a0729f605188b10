// Programs a test or a benchmark runs beside the reader: a child process started
// without a shell, a PulseAudio daemon of our own with a null sink, and a sound server
// that never answers.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// A child process started from `argv` without a shell, with this process's environment
// plus `env` ("NAME=value"). Standard input and error are /dev/null, standard output goes
// to the file `out` (empty: /dev/null). Stopped, and waited for, when it goes.
struct Child {
    pid_t pid = -1;
    explicit Child(const std::vector<std::string>& argv, const std::string& out = "",
                   const std::vector<std::string>& env = {});
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }
    bool running() const;
    // Sends `sig`, waits up to 3 s for the end, then kills it.
    void stop(int sig = SIGTERM);
};

// PulseAudio as our own daemon in a folder of its own: a null sink named vtxsink (with
// `sink` options added), a socket, nothing else. `args` are added to the daemon's.
struct SoundServer {
    std::filesystem::path dir;
    std::string socket;
    std::unique_ptr<Child> daemon;
    explicit SoundServer(const std::filesystem::path& d, const std::string& sink = "",
                         const std::vector<std::string>& args = {});
    bool up() const;
    std::string server() const { return "unix:" + socket; }
};

// A sound server that takes every connection and never answers: a listening Unix socket
// at `path` that nobody reads. The kernel completes the clients' connections all the
// same, so a client sends its greeting and waits for a reply that never comes.
struct SilentSoundServer {
    std::string socket;
    explicit SilentSoundServer(const std::filesystem::path& path);
    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;
    ~SilentSoundServer();
    bool up() const { return listener_ >= 0; }
    std::string server() const { return "unix:" + socket; }

private:
    int listener_ = -1;
};

}  // namespace testing_support
