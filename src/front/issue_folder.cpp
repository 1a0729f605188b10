#include "front/issue_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "common/datafile.hpp"
#include "posix/posix.hpp"

#ifndef VTX_ISSUE_FROM_BIN
#error "VTX_ISSUE_FROM_BIN (the installed issue folder relative to the program's) must be defined"
#endif
#ifndef VTX_ISSUE_INSTALLED
#error "VTX_ISSUE_INSTALLED (the issue folders under the known install prefixes) must be defined"
#endif

namespace fs = std::filesystem;

namespace front {

namespace {

// Enough for any path a user would read in one line; longer ones are cut.
constexpr std::size_t kShownPathLimit = 256;

// The length of the UTF-8 sequence at `p` (of `left` bytes) if it is a whole, shortest
// form of a character that is not a C1 control; 0 otherwise.
std::size_t printable_sequence(const unsigned char* p, std::size_t left) {
    const unsigned char b = p[0];
    const std::size_t n = b >= 0xF0 && b <= 0xF4  ? 4
                          : b >= 0xE0             ? 3
                          : b >= 0xC2 && b < 0xE0 ? 2
                                                  : 0;
    if (n == 0 || n > left) return 0;
    // From here n is at least 2 and fits in what is left, so the reads of p[1] below stay inside
    // the string.
    for (std::size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (b == 0xC2 && p[1] < 0xA0) return 0;                                   // U+0080..U+009F
    if (b == 0xE0 && p[1] < 0xA0) return 0;                                   // overlong
    if (b == 0xED && p[1] >= 0xA0) return 0;                                  // surrogates
    if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90)) return 0;  // overlong, too big
    return n;
}

}  // namespace

std::string shown_path(const std::string& path) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(path.data());
    std::size_t i = 0;
    // The limit is tested before a character is added, and a character is never split, so 255
    // bytes followed by a four-byte one give 259, or 262 with the dots.
    while (i < path.size() && out.size() < kShownPathLimit) {
        if (p[i] >= 0x20 && p[i] < 0x7F) {
            out += static_cast<char>(p[i++]);
        } else if (const std::size_t n =
                       p[i] >= 0x80 ? printable_sequence(p + i, path.size() - i) : 0;
                   n > 0) {
            out.append(path, i, n);
            i += n;
        } else {
            // One mark per byte, then the scan resumes at the very next byte: U+0085, bytes C2 85,
            // shows as two.
            out += '?';
            ++i;
        }
    }
    if (i < path.size()) out += "...";
    return out;
}

std::string own_path() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string issue_beside(const std::string& exe) {
    // An empty path would make both candidates relative to the current directory.
    if (exe.empty()) return {};
    const fs::path bin = fs::path(exe).parent_path();
    for (const fs::path& candidate : {bin / "issue", bin / VTX_ISSUE_FROM_BIN}) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return candidate.lexically_normal().string();
    }
    return {};
}

std::string issue_installed() {
    // The macro may expand to several strings separated by commas; the first that is a directory
    // wins.
    for (const char* candidate : {VTX_ISSUE_INSTALLED}) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return candidate;
    }
    return {};
}

std::string issue_folder_problem(const std::string& dir) {
    const std::string shown = shown_path(dir);
    const std::string named = std::string("issue folder '").append(shown).append("'");
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return named + " does not exist";
        return named + " cannot be opened: " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return std::string("'").append(shown).append("' is not a folder");
    // A folder that can be listed but not entered (no search permission) is the folder's
    // problem, not its article file's.
    if (::access(dir.c_str(), X_OK) != 0)
        return named + " cannot be entered: " + std::strerror(errno);
    // The article file is opened as the reader opens it, so what passes here reads.
    const std::string file = (fs::path(dir) / datafile1).string();
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT)
        return named + " has no article file " + datafile1;
    std::string why;
    std::FILE* f = posix::open_data_file(file.c_str(), &why);
    if (f == nullptr) return named + ": cannot read its article file " + datafile1 + ": " + why;
    std::fclose(f);
    return {};
}

}  // namespace front
