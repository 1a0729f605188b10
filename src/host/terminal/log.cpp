#include "host/terminal/log.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
// Nothing is made in a folder of someone else's: a root shell that kept a user's HOME
// must not leave root's folders in that home.
int open_below(int dir, const char* name, bool ours) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (ours ? O_NOFOLLOW : 0);
    int next = ::openat(dir, name, flags);
    if (next < 0 && errno == ENOENT) {
        struct stat parent {};
        const bool mine = ::fstat(dir, &parent) == 0 && parent.st_uid == ::geteuid();
        if (mine && (::mkdirat(dir, name, 0700) == 0 || errno == EEXIST))
            next = ::openat(dir, name, flags);
        else if (!mine)
            errno = 0;  // no error: the folder is someone else's
    }
    const int err = errno;
    ::close(dir);
    struct stat st {};
    if (next >= 0 && (::fstat(next, &st) != 0 || st.st_uid != ::geteuid())) {
        ::close(next);
        errno = 0;
        return -1;
    }
    errno = err;
    return next;
}

// The folder the user named, made when missing as the XDG base directory rules ask:
// each missing folder of the path with mode 0700, and only inside a folder of the
// user's own. The folders that are there are followed as given. The descriptor, or -1.
int open_base(const std::string& base) {
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0 || errno != ENOENT) return dir;
    dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t at = 0;
    while (dir >= 0 && at < base.size()) {
        const std::size_t end = std::min(base.find('/', at), base.size());
        const std::string name = base.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next >= 0 || errno != ENOENT || name == "..") {
            ::close(dir);
            dir = next;
        } else {
            dir = open_below(dir, name.c_str(), false);
        }
    }
    return dir;
}

// The descriptor of our folder, or -1.
int open_folder(const std::string& base, const std::vector<const char*>& between) {
    int dir = open_base(base);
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

// Opened without following a link, never truncated, never waited on; what was opened is
// checked to be our own file (the name may have changed hands in between) and then
// written as usual, blocking.
int open_log_file(int dir, int create) {
    const int fd = ::openat(
        dir, kLog, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | create,
        0600);
    if (fd < 0) return -1;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !ours(st) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes `lock` on `fd` without waiting for long: a few tries over about a second.
bool lock_briefly(int fd, int lock) {
    for (int i = 0; i < 20; ++i) {
        if (::flock(fd, lock | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        ::usleep(50 * 1000);
    }
    return false;
}

// Every running reader holds a shared lock on the log it writes. The previous session's
// log is kept, renamed, but only when no reader holds it: one that is still written is
// added to instead. An empty one (most sessions log nothing) is written again, which
// keeps the last log that says something and spares each start a rename and a new file. The folder
// is locked meanwhile, so readers starting together take turns. Anything else of the log's name (a
// link, a FIFO, someone else's file) is left as it is, and this session writes no log.
int open_log_in(int dir) {
    const bool turn = lock_briefly(dir, LOCK_EX);
    int fd = -1;
    struct stat st {};
    if (::fstatat(dir, kLog, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        fd = ours(st) ? open_log_file(dir, 0) : -1;
        if (fd < 0) {
            if (turn) ::flock(dir, LOCK_UN);
            return -1;
        }
        if (turn && st.st_size > 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::renameat(dir, kLog, dir, kPrevious);  // failing that, the old log is added to
            ::close(fd);
            fd = -1;
        }
    } else if (errno != ENOENT) {
        if (turn) ::flock(dir, LOCK_UN);
        return -1;
    }
    if (fd < 0) fd = open_log_file(dir, O_CREAT);
    if (fd >= 0) ::flock(fd, LOCK_SH | LOCK_NB);
    if (turn) ::flock(dir, LOCK_UN);
    return fd;
}

}  // namespace

std::string stamp(long long t, int pid) {
    const auto when = static_cast<time_t>(t);
    tm local{};
    char date[32] = "";
    if (::localtime_r(&when, &local) == nullptr ||
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return std::to_string(pid);
    const int east = static_cast<int>(local.tm_gmtoff / 60) % (24 * 60);  // minutes
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", east < 0 ? '-' : '+', std::abs(east) / 60,
                  std::abs(east) % 60);
    return std::string(date) + zone + " " + std::to_string(pid);
}

std::string stamp_now() { return stamp(::time(nullptr), static_cast<int>(::getpid())); }

int open_session_log(std::string& path, std::string& problem) {
    std::string base;
    std::vector<const char*> between;
    int fd = -1;
    path.clear();
    problem.clear();
    if (log_folder(base, between)) {
        std::string folder = base;
        for (const char* name : between)
            folder.append("/").append(name);
        folder.append("/").append(kOurs);
        path = folder + "/" + kLog;
        errno = 0;
        const int dir = open_folder(base, between);
        if (dir >= 0) {
            fd = open_log_in(dir);
            ::close(dir);
            if (fd < 0) problem = "cannot write " + path;
        } else {
            problem = "cannot make or open the folder " + folder;
            if (errno != 0)
                problem.append(": ").append(std::strerror(errno));
            else
                problem += " (not this user's)";
        }
    } else {
        problem = "neither XDG_STATE_HOME nor HOME names a folder";
    }
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

}  // namespace terminal::log
