#pragma once
// The kit's own part of a MODULE: the libxmp context holding the loaded module.
#include <xmp.h>

namespace soundkit {
struct Replay {
    xmp_context ctx;
};
}  // namespace soundkit
