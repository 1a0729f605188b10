#pragma once
// Reading a ProTracker module file as the player accepts it: the header checked, and
// exactly the bytes the header accounts for read, so a file of another format, or one
// that claims more than it holds, is refused rather than half-loaded.
#include <string>
#include <vector>

namespace soundkit {

// The module's bytes and its channel count; false when the file cannot be read or is no
// ProTracker module of 1 to 32 channels, and then why, naming the file.
bool read_protracker(const char* name, std::vector<unsigned char>& bytes, int* channels,
                     std::string* why);

}  // namespace soundkit
