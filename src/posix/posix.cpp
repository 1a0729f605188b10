/*
 * Wraps file and process system calls so that a caller sees one plain result, with interrupted
 * writes and waits retried inside. A data file is checked, opened and checked again before its
 * descriptor becomes a stream. For a program, run_and_wait tests the path, start_program spawns
 * it, and wait_program collects it and turns its status into one number. Nothing is remembered
 * between calls, so whoever calls start_program directly must keep the process id and wait for it.
 */
#include "posix/posix.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace posix {

bool write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t w = ::write(fd, bytes, count);
        if (w < 0 && errno == EINTR) continue;
        // Zero ends the loop too: with bytes still left, retrying could go round without progress.
        if (w <= 0) return false;
        // A write may be partial: if 4 of 10 bytes are taken, the next turn offers the remaining
        // 6.
        bytes += w;
        count -= static_cast<std::size_t>(w);
    }
    return true;
}

namespace {

std::string not_regular(mode_t mode) {
    const char* kind = S_ISDIR(mode)                    ? "a directory"
                       : S_ISFIFO(mode)                 ? "a FIFO"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "of an unknown kind";
    return std::string("not a regular file (") + kind + ")";
}

}  // namespace

std::FILE* open_data_file(const char* name, std::string* why) {
    std::string reason;
    const auto fail = [&](int fd) -> std::FILE* {
        // errno is read before close can overwrite it. A reason already set by a file type check
        // wins, as no call failed there.
        if (reason.empty()) reason = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        if (why) *why = reason;
        return nullptr;
    };

    // Looked at before it is opened: opening some devices already does something.
    struct stat st {};
    if (::stat(name, &st) != 0) return fail(-1);
    if (!S_ISREG(st.st_mode)) return reason = not_regular(st.st_mode), fail(-1);

    // Without blocking, and checked again on what was opened: the name may have been
    // pointed at something else in between. Reads then block as usual.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(-1);
    if (::fstat(fd, &st) != 0) return fail(fd);
    if (!S_ISREG(st.st_mode)) return reason = not_regular(st.st_mode), fail(fd);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(fd);
    std::FILE* f = ::fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose closes it; if fdopen fails, it is still
    // ours to close.
    return f != nullptr ? f : fail(fd);
}

bool is_executable_file(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

pid_t start_program(const char* path, const char* const argv[], const sigset_t* defaults,
                    const char* const* env) {
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    sigset_t none;
    sigemptyset(&none);
    // A child inherits the caller's signal mask, so an empty one is set explicitly.
    short flags = POSIX_SPAWN_SETSIGMASK;
    posix_spawnattr_setsigmask(&attr, &none);
    if (defaults != nullptr) {
        posix_spawnattr_setsigdefault(&attr, defaults);
        flags |= POSIX_SPAWN_SETSIGDEF;
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    // posix_spawn (not posix_spawnp): the path is taken as it stands, relative to the
    // current directory, and each argument reaches the program unchanged.
    const int err = posix_spawn(&pid, path, nullptr, &attr, const_cast<char* const*>(argv),
                                env != nullptr ? const_cast<char* const*>(env) : environ);
    posix_spawnattr_destroy(&attr);
    return err == 0 ? pid : -1;
}

int wait_program(pid_t pid, const std::function<void()>& ended) {
#ifndef __EMSCRIPTEN__  // the browser's C library has no waitid (and runs no program)
    siginfo_t info{};
    // WNOWAIT leaves the ended child uncollected, which keeps its id reserved while `ended` runs;
    // the waitpid below releases it.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
#endif
    if (ended) ended();
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by signal 9 gives 137, the same number as one that exits with 137 itself.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int run_and_wait(const char* path, const char* const argv[], const std::function<void()>& before,
                 const std::function<void()>& after) {
    // A path refused here returns before either callback; once `before` has run, `after` runs even
    // if the start fails.
    if (!is_executable_file(path)) return -1;
    if (before) before();
    const pid_t pid = start_program(path, argv);
    const int code = pid > 0 ? wait_program(pid) : -1;
    if (after) after();
    return code;
}

}  // namespace posix
