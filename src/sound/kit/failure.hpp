#pragma once
// Why an operation failed, in words for the log: the audio device that could not be
// opened and the sound system's own reason, or the module file and what was wrong with
// it. An operation that can fail takes `std::string* why` last (null when the caller does
// not ask) and fills it when it fails; its result still says that it failed.
#include <string>
#include <utility>

namespace soundkit {

inline void fail(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
}

}  // namespace soundkit
