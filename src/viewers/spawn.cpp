/*
 * Refuses a command line over the limit before the machine layer is asked to run the program, and
 * separately reads one figure from the C allocator's statistics.
 */
#include "viewers/spawn.hpp"

#include <cstring>
#include <malloc.h>

#include "machine/conio.hpp"

namespace {
constexpr std::size_t kCommandLineLimit = 126;

std::size_t CommandLineLength(const char* const argv[]) {
    std::size_t n = 0;
    // Starts past argv[0], which must therefore be present before the nullptr: {"x", "ab", "c"}
    // gives 3 + 2 = 5.
    for (int i = 1; argv[i] != nullptr; ++i)
        n += 1 + std::strlen(argv[i]);
    return n;
}
}  // namespace

int spawn_wait(const char* path, const char* const argv[]) {
    if (CommandLineLength(argv) > kCommandLineLimit) return -1;
    return machine::run_program(path, argv);
}

unsigned long free_memory() {
#if defined(__EMSCRIPTEN__)
    const struct mallinfo info = mallinfo();  // the browser's C library has only the older call
#else
    const struct mallinfo2 info = mallinfo2();
#endif
    return static_cast<unsigned long>(info.keepcost);
}
