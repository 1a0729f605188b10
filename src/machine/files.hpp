#pragma once
// The data files beside the program, opened for reading as bytes the way DOS opened
// them, but only when they are plain files: a FIFO, socket, device or directory of that
// name is refused, and opening never waits (a FIFO with no writer would block an
// ordinary open for good).
#include <cstdio>
#include <string>

namespace dos {

// Opens `name` for reading as bytes (mode "rb"), closed on exec. On failure returns
// nullptr and, when `why` is given, puts the reason there ("No such file or directory",
// "not a regular file (a FIFO)").
std::FILE* open_data_file(const char* name, std::string* why = nullptr);

}  // namespace dos
