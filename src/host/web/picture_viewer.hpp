#pragma once
// The picture viewer in the browser: the page stands in for VTX0.DAT and shows the
// picture itself, at its own resolution, until a key is pressed.
#include <string_view>

#include "host/web/web_host.hpp"

namespace webhost {

// The program file the reader starts to show a picture.
inline constexpr std::string_view kPictureViewer = "VTX0.DAT";

// Runs the viewer with its command line (argv[0] its name, then options, "-M" with its
// mode, and the picture file last): the picture fetched from the page's folder, decoded,
// shown in the page until a key. Returns 0, or 1 when the picture cannot be had or
// decoded (the viewer then shows why, as the terminal's viewer does, until a key).
int show_picture(const char* const argv[], WebHost& host);

}  // namespace webhost
