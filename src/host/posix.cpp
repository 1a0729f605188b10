/*
 * Writes whole buffers to a descriptor and runs a program file to its end, retrying calls that a
 * signal interrupts.
 */
#include "host/posix.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace host {

// A short write moves `bytes` on and the loop sends the rest. On false, part of the data may
// already be written.
bool write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t w = ::write(fd, bytes, count);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        bytes += w;
        count -= static_cast<std::size_t>(w);
    }
    return true;
}

bool is_executable_file(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

int run_and_wait(const char* path, const char* const argv[], const std::function<void()>& before,
                 const std::function<void()>& after) {
    // Refused before `before` runs, so neither callback is called for a file that cannot be run.
    if (!is_executable_file(path)) return -1;
    if (before) before();
    pid_t pid = 0;
    // posix_spawn (not posix_spawnp): the path is taken as it stands, relative to the
    // current directory, and each argument reaches the program unchanged.
    const int err =
        posix_spawn(&pid, path, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    int status = 0;
    if (err == 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Runs even if the spawn failed, so whatever `before` handed over is taken back.
    if (after) after();
    if (err != 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program ended by signal 9 gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace host
