#pragma once
// Why the kit's last failing operation failed, in words for the log: the audio device
// that could not be opened and the sound system's own reason, or the module file and
// what was wrong with it. The kit's operations answer with result codes as ever; this
// is only what stands behind the last code that meant failure.
#include <string>

namespace soundkit {

const std::string& last_failure();  // empty while nothing has failed
void note_failure(std::string why);

}  // namespace soundkit
