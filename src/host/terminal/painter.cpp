/*
 * Turns a wanted frame into terminal bytes: it plans against a remembered copy of the screen, has
 * the emitter spell the plan, then brings the copy up to date. While `known_` is false, the next
 * paint starts by clearing.
 */
#include "host/terminal/painter.hpp"

#include <algorithm>
#include <utility>

namespace terminal {

Painter::Painter(Capabilities caps, present::Colours colours, Glyphs glyphs, bool onlcr)
    : emit_(std::move(caps), colours, std::move(glyphs), onlcr), options_(emit_.plan_options()) {}

void Painter::set_size(int rows, int cols) {
    if (rows == emit_.rows() && cols == emit_.cols()) return;
    emit_.set_size(rows, cols);
    forget();
}

void Painter::forget() {
    known_ = false;
    emit_.forget();
}

void Painter::wipe() {
    emit_.clear();
    shown_.valid.fill(false);
    known_ = true;
}

std::string Painter::paint(const Cells& wanted, int top, int left, Cursor cursor) {
    if (!known_) wipe();
    const Plan ops = plan(shown_, wanted, cursor, options_);
    emit_.emit(ops, wanted, top, left);
    apply(ops, wanted, shown_);
    // This must follow `apply`, which marks these cells as shown; unmarking them makes the next
    // plan send them again.
    for (const auto& [y, x] : emit_.skipped())
        shown_.valid[static_cast<std::size_t>(y) * machine::kColumns + x] = false;
    return emit_.take();
}

std::string Painter::show_message(const std::vector<std::string>& text) {
    wipe();
    // Four lines on 25 rows start at row 10; text taller than the terminal gives a negative start,
    // raised to 0 below.
    const int top = (emit_.rows() - static_cast<int>(text.size())) / 2;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int left = (emit_.cols() - static_cast<int>(text[i].size())) / 2;
        emit_.text(std::max(top, 0) + static_cast<int>(i), std::max(left, 0), text[i]);
    }
    emit_.set_cursor(CursorShape::Hidden);
    known_ = false;  // the next frame starts from a clear screen
    return emit_.take();
}

}  // namespace terminal
