#pragma once
// The log that standard output and standard error go to while the screen is up:
// $XDG_STATE_HOME/vtx/vtx.log, or ~/.local/state/vtx/vtx.log. The previous session's
// log is kept beside it as vtx.log.1 (an empty one is written again); a log that
// another running reader still writes (each holds a shared lock on its own) is added to
// instead.
namespace terminal::log {

// Opens this session's log for writing, closed on exec. The log is written only when
// it is our own regular file: no symbolic link is followed, not in the log's name nor
// in the folders made for it, nothing is truncated, and nothing that is not a regular
// file owned by this user with one name is opened or written. No folder is made inside
// a folder that is not this user's (another user's HOME kept by a root shell). When the
// log cannot be
// opened so, the descriptor is one on /dev/null and diagnostics are discarded; -1 only
// when even that cannot be opened.
int open_session_log();

}  // namespace terminal::log
