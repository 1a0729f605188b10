#include "front/issue_folder.hpp"

#include <filesystem>
#include <system_error>

#include "common/datafile.hpp"

#ifndef VTX_ISSUE_FROM_BIN
#error "VTX_ISSUE_FROM_BIN (the installed issue folder relative to the program's) must be defined"
#endif

namespace fs = std::filesystem;

namespace front {

std::string own_path() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string issue_beside(const std::string& exe) {
    if (exe.empty()) return {};
    const fs::path bin = fs::path(exe).parent_path();
    for (const fs::path& candidate : {bin / "issue", bin / VTX_ISSUE_FROM_BIN}) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return candidate.lexically_normal().string();
    }
    return {};
}

std::string issue_folder_problem(const std::string& dir) {
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    if (!fs::exists(st)) return "issue folder '" + dir + "' does not exist";
    if (!fs::is_directory(st)) return "'" + dir + "' is not a folder";
    if (!fs::is_regular_file(fs::path(dir) / datafile1, ec))
        return "issue folder '" + dir + "' has no article file " + datafile1;
    return {};
}

}  // namespace front
