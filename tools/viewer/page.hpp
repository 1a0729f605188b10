#pragma once
// The picture viewer in the browser: the page stands in for VTX0.DAT and shows the
// picture itself, at its own resolution, until a key is pressed.
#include <functional>
#include <string_view>

namespace page_viewer {

inline constexpr std::string_view kViewer = "VTX0.DAT";

// Runs the viewer with its command line (argv[0] its name, then options, "-M" with its
// mode, and the picture file last): the picture fetched from the page's folder, decoded,
// shown in the page until `wait_key` returns. Returns 0, or 1 when the picture cannot be
// read or decoded (the viewer then ends at once).
int show(const char* const argv[], const std::function<void()>& wait_key);

}  // namespace page_viewer
