#pragma once
// Running a program file and waiting for it, for hosts on a POSIX system.
#include <functional>

namespace host {

// Runs the program file `path` exactly as named (no search along PATH, no shell) with
// argv (argv[0] its name, nullptr-terminated) and a copy of the environment, and waits
// for it. Returns its exit code (128 + the signal when a signal ended it), or -1 when it
// cannot be started: no such file, not a regular executable file, or refused by the
// system. `before` runs just before the program starts and `after` once it has ended
// (or failed to start), so a host can hand its terminal over for the run.
int run_and_wait(const char* path, const char* const argv[],
                 const std::function<void()>& before = {}, const std::function<void()>& after = {});

// True when `path` names a regular file this process may execute.
bool is_executable_file(const char* path);

}  // namespace host
