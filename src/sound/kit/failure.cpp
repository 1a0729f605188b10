/*
 * Holds one shared failure reason: note_failure replaces it, last_failure returns a reference to
 * it.
 */
#include "sound/kit/failure.hpp"

#include <utility>

namespace soundkit {

namespace {
std::string reason;
}

const std::string& last_failure() { return reason; }
void note_failure(std::string why) { reason = std::move(why); }

}  // namespace soundkit
