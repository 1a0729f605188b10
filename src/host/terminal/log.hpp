#pragma once
// The log that standard output and standard error go to while the screen is up:
// $XDG_STATE_HOME/vtx/vtx.log, or ~/.local/state/vtx/vtx.log. The previous session's
// log is kept beside it as vtx.log.1 (an empty one is written again); a log that
// another running reader still writes (each holds a shared lock on its own) is added to
// instead.
#include <string>

namespace terminal::log {

// Opens this session's log for writing, closed on exec. The log is written only when
// it is our own regular file: no symbolic link is followed, not in the log's name nor
// in the folders made for it, nothing is truncated, and nothing that is not a regular
// file owned by this user with one name is opened or written. No folder is made inside
// a folder that is not this user's (another user's HOME kept by a root shell). When the
// log cannot be
// opened so, the descriptor is one on /dev/null and diagnostics are discarded; -1 only
// when even that cannot be opened. `path` receives the log's name (empty when no folder
// is known), `problem` why it could not be written (empty when it can). A folder named
// by XDG_STATE_HOME that does not exist yet is made, with mode 0700 and under the same
// rule as the folders made for the log.
int open_session_log(std::string& path, std::string& problem);

// What starts each line the reader writes to the log: the local time, ISO 8601 to the
// second with the offset from UTC, and the process id ("2027-01-02T09:15:04+01:00 4711").
std::string stamp(long long t, int pid);
std::string stamp_now();

}  // namespace terminal::log
