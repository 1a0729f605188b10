/*
 * Turns terminal contents into grids of DOS cells, compares them and walks the reader through a
 * fixed list of steps. A grid comes either from a live session or from captured bytes replayed
 * through libvterm, and both pass each cell through the same colour rule, so they can be compared
 * directly. The walk types a step's keys, polls the seat until the expected text stands on an
 * unchanging screen, and keeps that screen. Steps must run in order, since each one's keys act on
 * the screen the last one left.
 */
#include "tour.hpp"

#include <vterm.h>

#include <sstream>

#include "machine/cp437.hpp"
#include "vtx_session.hpp"

namespace relay {

namespace {
// The DOS cell a terminal shows: bold brightens the eight base colours of the text, as
// xterm, tmux, GNU screen and the Linux console show it.
DosCell seen(e2e::TerminalCell cell) {
    // In a reversed cell the text is drawn in the background colour, so that is the one bold
    // brightens: index 4 becomes 12. A negative index is no palette entry and stays as it is.
    e2e::Colour& text = cell.reverse ? cell.bg : cell.fg;
    if (cell.bold && text.index >= 0 && text.index < 8) text.index += 8;
    return {cell.text, cell.dos_fg(), cell.dos_bg()};
}

}  // namespace

std::string Screen::row_text(int row) const {
    std::string s;
    for (int c = 1; c <= cols; ++c)
        s += at(row, c).text;
    return s;
}

bool Screen::contains(std::string_view text) const {
    for (int r = 1; r <= rows; ++r)
        if (row_text(r).find(text) != std::string::npos) return true;
    return false;
}

std::string Screen::dump() const {
    std::ostringstream out;
    for (int r = 1; r <= rows; ++r)
        out << (r < 10 ? " " : "") << r << "|" << row_text(r) << "|\n";
    return out.str();
}

bool operator==(const Screen& a, const Screen& b) {
    // Sizes go first, as the loop indexes both cell lists by the length of one.
    if (a.rows != b.rows || a.cols != b.cols) return false;
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        const DosCell &x = a.cells[i], &y = b.cells[i];
        if (x.text != y.text || x.fg != y.fg || x.bg != y.bg) return false;
    }
    return true;
}

Screen screen_of(const e2e::PtySession& s) {
    Screen out{s.rows(), s.cols(), {}};
    for (int r = 1; r <= s.rows(); ++r)
        for (int c = 1; c <= s.cols(); ++c) {
            // Cells go in row by row, the order Screen::at relies on: with 80 columns, row 2
            // column 3 is cell 82.
            out.cells.push_back(seen(s.cell(r, c)));
        }
    return out;
}

Screen render(std::string_view bytes, int rows, int cols) {
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_reset(vs, 1);
    std::string input;
    for (const char ch : bytes) {
        // A line feed alone only moves the cursor down; without the carriage return each line
        // would start in the column where the previous one ended.
        if (ch == '\n') input += '\r';
        input += ch;
    }
    vterm_input_write(vt, input.data(), input.size());
    Screen out{rows, cols, {}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            VTermScreenCell vc{};
            vterm_screen_get_cell(vs, VTermPos{r, c}, &vc);
            std::string text;
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] != 0; ++i) {
                // libvterm marks the second column of a wide glyph this way; the text stays empty
                // and becomes a space below.
                if (vc.chars[i] == static_cast<std::uint32_t>(-1)) break;
                machine::append_utf8(text, vc.chars[i]);
            }
            const auto colour = [vs](VTermColor col) {
                e2e::Colour out;
                // The default and palette tests must come before the conversion, which turns the
                // colour into plain RGB and loses both facts.
                out.is_default = VTERM_COLOR_IS_DEFAULT_FG(&col) || VTERM_COLOR_IS_DEFAULT_BG(&col);
                if (VTERM_COLOR_IS_INDEXED(&col)) out.index = col.indexed.idx;
                vterm_screen_convert_color_to_rgb(vs, &col);
                out.r = col.rgb.red, out.g = col.rgb.green, out.b = col.rgb.blue;
                return out;
            };
            e2e::TerminalCell cell;
            cell.text = text.empty() ? " " : text;
            cell.fg = colour(vc.fg);
            cell.bg = colour(vc.bg);
            cell.bold = vc.attrs.bold;
            cell.reverse = vc.attrs.reverse;
            out.cells.push_back(seen(cell));
        }
    vterm_free(vt);
    return out;
}

std::vector<std::string> differences(const Screen& want, const Screen& got, std::size_t limit) {
    std::vector<std::string> out;
    if (want.rows != got.rows || want.cols != got.cols)
        return {"size " + std::to_string(got.cols) + "x" + std::to_string(got.rows) +
                " instead of " + std::to_string(want.cols) + "x" + std::to_string(want.rows)};
    std::size_t count = 0;
    for (int r = 1; r <= want.rows; ++r) {
        for (int c = 1; c <= want.cols; ++c) {
            const DosCell &w = want.at(r, c), &g = got.at(r, c);
            // Testing the wanted cell is enough, because the texts must also be equal for the
            // foreground to be ignored.
            const bool blank = w.text == " " || w.text == "\u00a0";
            if (w.text == g.text && (blank || w.fg == g.fg) && w.bg == g.bg) continue;
            // Counting goes on past the limit for the closing total: 15 differences with a limit
            // of 12 give 12 lines and "... 15 cells in all".
            if (++count > limit) continue;
            out.push_back("row " + std::to_string(r) + " col " + std::to_string(c) + ": '" +
                          g.text + "' " + std::to_string(g.fg) + " on " + std::to_string(g.bg) +
                          " instead of '" + w.text + "' " + std::to_string(w.fg) + " on " +
                          std::to_string(w.bg));
        }
    }
    if (count > limit) out.push_back("... " + std::to_string(count) + " cells in all");
    return out;
}

const std::vector<Step>& tour_steps() {
    static const std::vector<Step> steps = {
        {"prompt", "", "Choice: "},
        {"menu", "n", "The Front Page"},
        {"pull-down", "\x1b[C", "Tech Corner"},
        {"article", "\r", "%"},
        {"menu again", "\x1b", "The Front Page"},
        {"exit screen", "\x1b", "Press ESC to continue!"},
        {"the end", "\x1b", "issue ten"},
    };
    return steps;
}

std::optional<Screen> settled(Seat& seat, std::string_view text, e2e::Millis still,
                              e2e::Millis deadline) {
    const auto end = e2e::Clock::now() + deadline;
    Screen last = seat.screen();
    // The stillness clock restarts at every change. With the default 700 ms, a last change seen at
    // 300 ms gives a result at about 1000 ms, provided the text is there.
    auto since = e2e::Clock::now();
    while (e2e::Clock::now() < end) {
        seat.pause(100ms);
        Screen now = seat.screen();
        if (!(now == last)) {
            last = std::move(now);
            since = e2e::Clock::now();
            continue;
        }
        if (last.contains(text) && e2e::Clock::now() - since >= still) return last;
    }
    return std::nullopt;
}

namespace {

class DirectSeat final : public Seat {
public:
    DirectSeat() : s_(e2e::vtx_options()) {}
    void type(std::string_view bytes) override { s_.send(bytes); }
    Screen screen() override { return screen_of(s_); }
    void pause(e2e::Millis d) override { s_.pump(d); }

private:
    e2e::PtySession s_;
};

}  // namespace

std::vector<Screen> reference_tour() {
    DirectSeat seat;
    std::vector<Screen> screens;
    for (const Step& step : tour_steps()) {
        seat.type(step.keys);
        auto shown = settled(seat, step.shows);
        // A step that never settles ends the tour, so the result may be shorter than the step
        // list: a failure at "article" leaves three screens, each still at its step's index.
        if (!shown) return screens;
        screens.push_back(std::move(*shown));
    }
    return screens;
}

}  // namespace relay
