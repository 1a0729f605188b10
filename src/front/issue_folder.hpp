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

// Why `dir` cannot be read as an issue folder (it does not exist, is no folder, or holds
// no article file), as one line of text; empty when it can.
std::string issue_folder_problem(const std::string& dir);

}  // namespace front
