#pragma once
// A plain PNG writer (uncompressed deflate), so the pictures can be looked at with any
// image viewer while they are being drawn.
#include <string>

#include "pcx/pcx.hpp"

namespace picgen {

bool write_png(const std::string& path, const pcx::Image& image);

}  // namespace picgen
