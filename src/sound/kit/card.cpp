#include "sound/kit/card.hpp"

namespace soundkit {

namespace {
Card* chosen = nullptr;  // the current card, when it is not the process's own
}

Card::~Card() {
    if (chosen == this) chosen = nullptr;
}

Card& card() {
    // Made at first use, so it outlives the kit's exit routines, which are registered
    // after it.
    static Card own;
    return chosen != nullptr ? *chosen : own;
}

void set_card(Card* c) { chosen = c; }

void Statistics::reset(std::int64_t buffer) {
    callbacks = 0;
    frames = 0;
    late = 0;
    busy_ns = 0;
    first_ns = 0;
    last_ns = 0;
    max_gap_ns = 0;
    max_gap_after = 0;
    buffer_ns = buffer;
}

// A callback counts as late when it comes more than two buffers after the one before:
// by then the device, which holds about two, has run dry.
void Statistics::note(std::int64_t start, std::int64_t end, int count) {
    constexpr auto relaxed = std::memory_order_relaxed;
    const std::uint64_t before = frames.load(relaxed);
    if (before == 0) {
        first_ns.store(start, relaxed);
    } else {
        const std::int64_t gap = start - last_ns.load(relaxed);
        if (gap > 2 * buffer_ns) late.fetch_add(1, relaxed);
        if (gap > max_gap_ns.load(relaxed)) {
            max_gap_ns.store(gap, relaxed);
            max_gap_after.store(before, relaxed);
        }
    }
    frames.fetch_add(static_cast<std::uint64_t>(count), relaxed);
    callbacks.fetch_add(1, relaxed);
    last_ns.store(start, relaxed);
    busy_ns.fetch_add(static_cast<std::uint64_t>(end - start), relaxed);
}

OutputStats Statistics::snapshot() const {
    return {callbacks.load(), frames.load(),  late.load(),       busy_ns.load(),
            first_ns.load(),  last_ns.load(), max_gap_ns.load(), max_gap_after.load()};
}

}  // namespace soundkit
