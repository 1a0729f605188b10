#include "machine/diag.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "machine/format.hpp"

namespace machine::diag {

void line(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    const int n = machine::vformat(text, format, args);
    va_end(args);
    if (n < 0) return;
    text.insert(0, "vtx: ");
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace machine::diag
