// The tour through the terminal multiplexers people run the reader in: real tmux (its
// pane read with capture-pane -e) and GNU screen (what it draws on its own terminal),
// each step's cells against the reader run straight in the e2e terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

#include "shell.hpp"
#include "tour.hpp"
#include "vtx_session.hpp"

namespace {

using namespace relay;

// A shell command that runs the reader as from a shell: the window outlives it, and
// its exit status goes to `status`.
std::string reader_in_shell(const std::filesystem::path& status, const std::string& term = "") {
    return (term.empty() ? "" : "TERM=" + term + " ") + shell_quoted(e2e::vtx_binary()) +
           " --issue " + shell_quoted(e2e::issue_dir()) + "; echo $? > " +
           shell_quoted(status.string()) + "; exec sleep 600";
}

// The reader in a detached tmux session of its own server, 80x25 with no status line.
class TmuxSeat final : public Seat {
public:
    // `term`: tmux's default-terminal, the TERM its panes get.
    TmuxSeat(const e2e::Scratch& scratch, const std::string& term) {
        const auto conf = scratch / "tmux.conf";
        std::ofstream(conf) << "set -g default-terminal " << term << "\nset -g status off\n";
        tmux_ = "env -i PATH=/usr/bin:/bin LANG=C.UTF-8 SDL_AUDIODRIVER=dummy HOME=" +
                shell_quoted(scratch.dir.string()) +
                " XDG_STATE_HOME=" + shell_quoted((scratch / "state").string()) + " tmux -S " +
                shell_quoted((scratch / "tmux.sock").string()) + " -f " +
                shell_quoted(conf.string());
        shell_output(tmux_ + " new-session -d -x 80 -y 25 -s vtx -- sh -c " +
                     shell_quoted(reader_in_shell(scratch / "status")));
    }
    ~TmuxSeat() override { shell_output(tmux_ + " kill-server 2>/dev/null"); }
    void type(std::string_view bytes) override {
        if (bytes.empty()) return;
        std::string hex;
        for (const char c : bytes) {
            char b[4];
            std::snprintf(b, sizeof b, " %02x", static_cast<unsigned char>(c));
            hex += b;
        }
        shell_output(tmux_ + " send-keys -t vtx -H" + hex);
    }
    Screen screen() override {
        std::string capture = shell_output(tmux_ + " capture-pane -t vtx -e -p -N");
        if (!capture.empty() && capture.back() == '\n') capture.pop_back();
        return render(capture, 25, 80);
    }
    void pause(e2e::Millis d) override { std::this_thread::sleep_for(d); }

private:
    std::string tmux_;
};

// GNU screen in the e2e terminal with the reader in its one window; what screen draws
// is what its user sees.
class ScreenSeat final : public Seat {
public:
    // `settings`: lines for the screenrc; `term`: TERM for the reader instead of the
    // one screen gives its window.
    ScreenSeat(const e2e::Scratch& scratch, const std::string& settings, const std::string& term) {
        const auto dir = scratch / "screens";
        std::filesystem::create_directory(dir);
        chmod(dir.c_str(), 0700);
        const auto conf = scratch / "screenrc";
        std::ofstream(conf) << "startup_message off\n" << settings << "\n";
        e2e::Options o;
        o.program = find_program("screen");
        o.args = {"-c",
                  conf.string(),
                  "-S",
                  "vtx",
                  "sh",
                  "-c",
                  reader_in_shell(scratch / "status", term)};
        o.env = {{"SCREENDIR", dir.string()}};
        s_ = std::make_unique<e2e::PtySession>(o);
        quit_ = "SCREENDIR=" + shell_quoted(dir.string()) + " " + shell_quoted(o.program) +
                " -S vtx -X quit >/dev/null 2>&1";
    }
    // Screen's server outlives its terminal: it is told to quit.
    ~ScreenSeat() override { shell_output(quit_); }
    void type(std::string_view bytes) override { s_->send(bytes); }
    Screen screen() override { return screen_of(*s_); }
    void pause(e2e::Millis d) override { s_->pump(d); }

private:
    std::unique_ptr<e2e::PtySession> s_;
    std::string quit_;
};

// Takes the tour on `seat`; one failure per step whose screen differs from the
// reference.
void tour(Seat& seat, const std::vector<Screen>& want) {
    const auto& steps = tour_steps();
    ASSERT_EQ(want.size(), steps.size()) << "the reference tour did not finish";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        seat.type(steps[i].keys);
        const auto got = settled(seat, steps[i].shows);
        ASSERT_TRUE(got.has_value()) << steps[i].name << " never settled:\n"
                                     << seat.screen().dump();
        const auto diff = differences(want[i], *got);
        EXPECT_TRUE(diff.empty()) << steps[i].name << ":\n"
                                  << ::testing::PrintToString(diff) << "\n"
                                  << got->dump();
    }
}

// tmux's default-terminal, the TERM its panes get: its own, and "screen", which many
// configurations still set (eight colours).
class TmuxTour : public ::testing::TestWithParam<const char*> {};

TEST_P(TmuxTour, SameCellsAsTheReader) {
    REQUIRE_VTX();
    if (find_program("tmux").empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    const auto want = reference_tour();
    e2e::Scratch scratch;
    TmuxSeat seat(scratch, GetParam());
    tour(seat, want);
    EXPECT_EQ(file_text(scratch / "status"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Multiplexer, TmuxTour, ::testing::Values("tmux-256color", "screen"),
                         [](const auto& info) {
                             return std::string(info.param) == "screen" ? "screen" : "tmux";
                         });

// Under xterm-256color GNU screen gives its window TERM=screen.xterm-256color; plain
// "screen" (eight colours) where it has no description for the outer terminal. By
// default it has no alternate screen.
struct ScreenCase {
    const char* name;
    const char* settings;  // screenrc lines
    const char* term;      // TERM for the reader, "" for screen's own
};

// Shown by name in the test's output, not as the bytes of its pointers.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class GnuScreenTour : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(GnuScreenTour, SameCellsAsTheReader) {
    REQUIRE_VTX();
    if (find_program("screen").empty())
        GTEST_SKIP() << "GNU screen is not installed (scripts/setup installs it)";
    const auto want = reference_tour();
    e2e::Scratch scratch;
    ScreenSeat seat(scratch, GetParam().settings, GetParam().term);
    tour(seat, want);
    EXPECT_EQ(file_text(scratch / "status"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Multiplexer, GnuScreenTour,
                         ::testing::Values(ScreenCase{"altscreen", "altscreen on", ""},
                                           ScreenCase{"defaults", "", ""},
                                           ScreenCase{"eight_colours", "altscreen on", "screen"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
