/*
 * Keeps one process-wide host pointer, not owned, null until set.
 */
#include "machine/host.hpp"

namespace console {

namespace {
Host* current = nullptr;
}

void set_host(Host* host) { current = host; }
Host* host() { return current; }

}  // namespace console
