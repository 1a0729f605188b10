#pragma once
// Where the reader finds its issue: the folder installed with the program, found from
// the program's own path, or a folder the user names.
#include <string>

namespace front {

// The running program's own file (from /proc/self/exe); empty when it cannot be read.
std::string own_path();

// The issue folder that belongs to the program file `exe`: "issue" in the program's own
// folder (the build tree), else the installed issue folder relative to it. Empty when
// neither is a folder.
std::string issue_beside(const std::string& exe);

// The issue folder under the install prefixes the build knows (the configured prefix,
// then the package's), for when the program cannot find its own file. Empty when
// neither is a folder.
std::string issue_installed();

// Why `dir` cannot be read as an issue folder (it does not exist, cannot be reached, is
// no folder, holds no article file or one that cannot be read), as one line of text;
// empty when it can.
std::string issue_folder_problem(const std::string& dir);

// `path` as it may be shown on a terminal: control characters (C0, DEL and C1) and
// bytes that are not UTF-8 become '?', and a very long path is cut with "...".
std::string shown_path(const std::string& path);

}  // namespace front
