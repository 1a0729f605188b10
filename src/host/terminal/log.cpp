#include "host/terminal/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace terminal::log {

namespace {

constexpr const char* kLog = "vtx.log";
constexpr const char* kPrevious = "vtx.log.1";

// The folder the user named (followed as given, like any path they set), the folders of
// the usual layout between it and ours (~/.local/state; the user's own, which dotfile
// managers often make links), and our own folder, which is never reached through a link.
constexpr const char* kOurs = "vtx";

bool log_folder(std::string& base, std::vector<const char*>& between) {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state != nullptr && state[0] == '/') {
        base = state;
        between = {};
    } else if (home != nullptr && home[0] == '/') {
        base = home;
        between = {".local", "state"};
    } else {
        return false;
    }
    return true;
}

// Opens `name` below `dir`, making it when missing, and closes `dir`. A folder of the
// layout may be a link, but only to a folder of the user's own; our folder may not be one.
int open_below(int dir, const char* name, bool ours) {
    if (::mkdirat(dir, name, 0700) != 0 && errno != EEXIST) {
        ::close(dir);
        return -1;
    }
    const int next =
        ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (ours ? O_NOFOLLOW : 0));
    ::close(dir);
    struct stat st {};
    if (next >= 0 && (::fstat(next, &st) != 0 || st.st_uid != ::geteuid())) {
        ::close(next);
        return -1;
    }
    return next;
}

// The descriptor of our folder, or -1.
int open_folder(const std::string& base, const std::vector<const char*>& between) {
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* name : between) {
        if (dir < 0) return -1;
        dir = open_below(dir, name, false);
    }
    return dir < 0 ? -1 : open_below(dir, kOurs, true);
}

// Our own regular file, with no other name that something else could be reached by.
bool ours(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

int open_log_in(int dir) {
    // The previous session's log is kept, renamed; anything else of that name (a link,
    // a FIFO, someone else's file) is left as it is, and this session writes no log.
    struct stat st {};
    if (::fstatat(dir, kLog, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!ours(st)) return -1;
        ::renameat(dir, kLog, dir, kPrevious);  // failing that, the old log is added to
    } else if (errno != ENOENT) {
        return -1;
    }
    // Never truncated, never followed, never waited on; what was opened is checked
    // again, since the name may have changed hands in between.
    const int fd = ::openat(
        dir, kLog, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
        0600);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !ours(st) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int open_session_log() {
    std::string base;
    std::vector<const char*> between;
    int fd = -1;
    if (log_folder(base, between)) {
        const int dir = open_folder(base, between);
        if (dir >= 0) {
            fd = open_log_in(dir);
            ::close(dir);
        }
    }
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

}  // namespace terminal::log
