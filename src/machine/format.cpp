/*
 * Prints into the room the string already has, and again only when the text proves longer.
 */
#include "machine/format.hpp"

#include <cstdio>

namespace machine {

int vformat(std::string& out, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    out.resize(out.capacity() > 0 ? out.capacity() : 255);
    int n = std::vsnprintf(out.data(), out.size() + 1, format, args);
    // With room for 15 bytes and a text of 40, the string grows to 40 and prints from `again`, as
    // the first pass used up `args`.
    if (n >= 0 && static_cast<std::size_t>(n) > out.size()) {
        out.resize(static_cast<std::size_t>(n));
        // The analyzer does not follow va_copy of a va_list parameter.
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
        n = std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return n;
}

}  // namespace machine
