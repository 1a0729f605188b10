#pragma once
// The POSIX services the hosts, the tools, the program and the sound kit share: writing
// a whole buffer to a file descriptor, opening a data file, and running a program file
// and waiting for it.
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace posix {

// write(2) until every byte is written, retrying when a signal interrupts it; stops at
// the first error. Async-signal-safe. Returns false when not everything was written.
bool write_all(int fd, const char* bytes, std::size_t count);
inline bool write_all(int fd, std::string_view bytes) {
    return write_all(fd, bytes.data(), bytes.size());
}

// Opens the data file `name` for reading as bytes (mode "rb"), closed on exec, but only
// when it is a regular file: a FIFO, socket, device or directory of that name is
// refused, and opening never waits (a FIFO with no writer would block an ordinary open
// for good). On failure returns nullptr and, when `why` is given, puts the reason there
// ("No such file or directory", "not a regular file (a FIFO)").
std::FILE* open_data_file(const char* name, std::string* why = nullptr);

// Starts the program file `path` exactly as named (no search along PATH, no shell) with
// argv (argv[0] its name, nullptr-terminated) and a copy of the environment, with no
// signal blocked and the signals in `defaults` (when given) at their default actions.
// Returns its process id, or -1 when it cannot be started.
// `env`, when given, is the child's environment instead of this process's.
pid_t start_program(const char* path, const char* const argv[], const sigset_t* defaults = nullptr,
                    const char* const* env = nullptr);
// Waits for the program `pid` to end; its exit code (128 + the signal when a signal
// ended it), or -1 when it cannot be waited for. `ended` runs once it has ended and before
// its process id is given up, so nothing that still holds the id can reach another
// process by it.
int wait_program(pid_t pid, const std::function<void()>& ended = {});

// Runs the program file `path` as start_program does and waits for it. Returns its exit
// code (128 + the signal when a signal ended it), or -1 when it cannot be started: no
// such file, not a regular executable file, or refused by the system. `before` runs just
// before the program starts and `after` once it has ended (or failed to start), so a
// host can hand its terminal over for the run.
int run_and_wait(const char* path, const char* const argv[],
                 const std::function<void()>& before = {}, const std::function<void()>& after = {});

// True when `path` names a regular file this process may execute.
bool is_executable_file(const char* path);

}  // namespace posix
