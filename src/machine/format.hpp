#pragma once
// printf-style formatting of any length for the console's output routines.
#include <cstdarg>
#include <string>

namespace machine {

// Formats into `out` (replacing its contents, keeping its capacity); returns the byte
// count, which counts any NUL bytes a "%c" produced, or a negative value on error.
int vformat(std::string& out, const char* format, va_list args);

}  // namespace machine
