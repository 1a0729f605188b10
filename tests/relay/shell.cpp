/*
 * These helpers quote strings for sh, run a command line through popen, search PATH for an
 * executable and read a whole file. A missing program, an unreadable file or a failed popen gives
 * an empty string rather than an error.
 */
#include "shell.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace relay {

std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    // Within single quotes sh takes everything literally but the quote itself, so each one closes
    // the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (const char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string shell_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), n);
    pclose(pipe);
    return out;
}

std::string find_program(const std::string& name, const std::string& more) {
    const char* path = std::getenv("PATH");
    const std::string dirs =
        (path != nullptr ? std::string(path) : std::string("/usr/bin:/bin")) + more;
    // An empty or relative entry makes a relative path, which the is_absolute test skips. After
    // the last entry end is dirs.size(), so at passes it and the loop stops.
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const auto p = std::filesystem::path(dirs.substr(at, end - at)) / name;
        if (p.is_absolute() && access(p.c_str(), X_OK) == 0) return p.string();
        at = end + 1;
    }
    return "";
}

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace relay
