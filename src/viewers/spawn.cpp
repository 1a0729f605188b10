#include "viewers/spawn.hpp"

#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine/conio.hpp"
#include "machine/host.hpp"

extern char** environ;

namespace {
constexpr std::size_t kCommandLineLimit = 126;

std::size_t CommandLineLength(const char* const argv[]) {
    std::size_t n = 0;
    for (int i = 1; argv[i] != nullptr; ++i) n += 1 + std::strlen(argv[i]);
    return n;
}

bool IsExecutableFile(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}
}  // namespace

int spawn_wait(const char* path, const char* const argv[]) {
    if (CommandLineLength(argv) > kCommandLineLimit || !IsExecutableFile(path)) return -1;

    console::Host* host = console::host();
    if (host) host->release_terminal();
    pid_t pid = 0;
    // posix_spawn (not posix_spawnp): the path is taken as it stands, relative to the
    // current directory, and each argument reaches the program unchanged.
    const int err = posix_spawn(&pid, path, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    int status = 0;
    if (err == 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (host) host->reclaim_terminal();
    if (err != 0) return -1;
    console::mark_mode_lost();  // the program may have left the display in any mode
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

unsigned long free_memory() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<unsigned long>(info.keepcost);
}
