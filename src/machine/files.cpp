#include "machine/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos {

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
    return f != nullptr ? f : fail(fd);
}

}  // namespace dos
