// The user's terminal given back as it was: what it answered at start set back at every
// end, no moment between the first change and the last restore byte when a signal
// leaves it changed, colours as the terminal type can show them, and a reader that
// waits without waking.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

#include "vtx_session.hpp"

using namespace e2e;

namespace {

// A user's theme: 16 colours nothing else uses, each 16-bit component a doubled byte so
// that the screen model holds them exactly.
std::vector<std::string> theme() {
    std::vector<std::string> p;
    for (int n = 0; n < 16; ++n) {
        char spec[32];
        const int r = 0x10 + n, g = 0x80 - n, b = 0xC0 + 2 * n;
        std::snprintf(spec, sizeof spec, "rgb:%02x%02x/%02x%02x/%02x%02x", r, r, g, g, b, b);
        p.emplace_back(spec);
    }
    return p;
}

// What the last restore wrote: from its CAN on.
std::string last_restore(const PtySession& s) {
    const std::size_t at = s.raw().rfind('\x18');
    return at == std::string::npos ? std::string() : s.raw().substr(at);
}

// A field of /proc/PID/stat after the command's name (3: the state), or "".
std::string stat_field(pid_t pid, int field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos) return {};
    std::istringstream fields(stat.substr(paren + 2));
    std::string value;
    for (int i = 3; i <= field && fields >> value; ++i) {
    }
    return value;
}

// The process sits in a write() that does not return: its terminal takes nothing.
bool blocked_writing(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    in >> number;
    return number == std::to_string(SYS_write) && stat_field(pid, 3) == "S";
}

// A line of /proc/PID/status ("SigIgn:" ...), the value after its name.
std::string status_line(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
    return {};
}

// Context switches the process's threads made, voluntary and not, from /proc.
long context_switches(pid_t pid) {
    long total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::atol(line.c_str() + line.find(':') + 1);
    }
    return total;
}

bool ended_by(const std::optional<int>& st, int sig) {
    return st && WIFSIGNALED(*st) && WTERMSIG(*st) == sig;
}

// Ends the reader from the menu with Escape at the menu and at the closing prompt.
void end_by_escape(PtySession& s) {
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
    s.press(Key::Escape);
}

}  // namespace

// A terminal that answers gets its own cursor style and palette back exactly, however
// the reader ends, also when its answers come after the reader stopped waiting for
// them; one that does not gets the terminal's own (Se, OSC 104). A key typed before the
// questions are answered is kept.
TEST(GivenBack, WhatTheTerminalAnsweredIsSetBack) {
    REQUIRE_VTX();
    using Replies = Options::Replies;
    struct Case {
        const char* name;
        Replies replies;
        Millis late;  // the terminal reads nothing for this long at first
        bool by_signal;
        bool answered;
    };
    const Case cases[] = {
        {"answers, Escape", Replies::All, 0ms, false, true},
        {"answers, SIGTERM", Replies::All, 0ms, true, true},
        {"answers late, Escape", Replies::All, 600ms, false, true},
        {"no DECRQSS, no OSC 4, Escape", Replies::NoStatus, 0ms, false, false},
        {"no DECRQSS, no OSC 4, SIGTERM", Replies::NoStatus, 0ms, true, false},
        {"not even DA1, Escape", Replies::None, 0ms, false, false},
    };
    // Side by side, all read in turn: each waits two seconds at the prompt.
    std::vector<std::unique_ptr<PtySession>> sessions;
    for (const Case& c : cases) {
        Options o{.term = "xterm-16color", .replies = c.replies, .cursor_style = 4};  // underline
        if (c.replies == Replies::All) o.palette = theme();
        sessions.push_back(std::make_unique<PtySession>(vtx_options(o)));
        sessions.back()->send("n");  // typed at once, before the answers
    }
    const auto deadline = Clock::now() + kDeadline + 2s;
    for (bool all = false; !all && Clock::now() < deadline;) {
        all = true;
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            PtySession& s = *sessions[i];
            if (Clock::now() < s.started() + cases[i].late) {
                all = false;
                continue;
            }
            if (!s.wait_for([&] { return main_menu_shown(s); }, 5ms)) all = false;
        }
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        PtySession& s = *sessions[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(main_menu_shown(s)) << s.dump();
        s.wait_quiet(100ms);
        EXPECT_FALSE(s.cursor().underline && !s.cursor().blinking) << "the program's own cursor";
        if (c.by_signal) {
            kill(s.pid(), SIGTERM);
            EXPECT_TRUE(ended_by(s.wait_exit(), SIGTERM)) << s.dump();
        } else {
            end_by_escape(s);
            ASSERT_TRUE(s.wait_exit()) << s.dump();
        }
        EXPECT_EQ(not_given_back(s), "") << s.dump();
        const std::string restore = last_restore(s);
        if (c.answered) {
            EXPECT_TRUE(s.cursor().underline && !s.cursor().blinking) << "the user's underline";
            EXPECT_EQ(restore.find("\x1b]104"), std::string::npos) << "the theme wiped";
            const std::vector<std::string> want = theme();
            std::string wrong;
            for (int n = 0; n < 16; ++n) {
                const std::string entry = "\x1b]4;" + std::to_string(n) + ";" +
                                          want[static_cast<std::size_t>(n)] + "\x1b\\";
                const Colour got = s.palette(n);
                if (restore.find(entry) == std::string::npos ||
                    std::make_tuple(got.r, got.g, got.b) !=
                        std::make_tuple(0x10 + n, 0x80 - n, 0xC0 + 2 * n))
                    wrong += std::to_string(n) + ' ';
            }
            EXPECT_EQ(wrong, "") << "colours not set back as the terminal spelt them";
        } else {
            EXPECT_NE(restore.find("\x1b]104"), std::string::npos) << "the terminal's own palette";
            EXPECT_NE(restore.find("\x1b[2 q"), std::string::npos)
                << "the terminal's own cursor (Se)";
            EXPECT_FALSE(s.cursor().underline);
        }
    }
}

// COLORTERM is taken only where the terminal type shows direct colour: inherited into GNU
// screen, onto the Linux console or an 8 or 16-colour xterm it must not bring 24-bit
// colour, which those show as no colour at all.
TEST(DirectColour, ColortermByTerminalType) {
    REQUIRE_VTX();
    struct Case {
        const char* term;
        const char* colorterm;
        bool direct;
    };
    const Case cases[] = {
        {"screen", "truecolor", false},    {"screen-256color", "truecolor", false},
        {"linux", "truecolor", false},     {"xterm", "truecolor", false},
        {"xterm-16color", "24bit", false}, {"xterm-256color", "truecolor", true},
        {"xterm-256color", "", false},     {"xterm-direct", "", true},
    };
    // Side by side, the prompt answered at once.
    std::vector<std::unique_ptr<PtySession>> sessions;
    for (const Case& c : cases) {
        sessions.push_back(std::make_unique<PtySession>(
            vtx_options({.term = c.term, .env = {{"COLORTERM", c.colorterm}}})));
        sessions.back()->send("n");
    }
    const auto deadline = Clock::now() + kDeadline + 2s;
    for (bool all = false; !all && Clock::now() < deadline;) {
        all = true;
        for (auto& s : sessions)
            if (!s->wait_for([&] { return main_menu_shown(*s); }, 5ms)) all = false;
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        PtySession& s = *sessions[i];
        SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + c.colorterm);
        ASSERT_TRUE(main_menu_shown(s)) << s.dump();
        const bool direct = s.raw().find("\x1b[38;2;") != std::string::npos ||
                            s.raw().find("\x1b[48;2;") != std::string::npos;
        EXPECT_EQ(direct, c.direct);
    }
}

// However early a SIGTERM comes, from before the handlers are there to the first frame,
// the terminal is left in the shell's modes on the normal screen.
TEST(RestoreGaps, SigtermAtAnyMomentOfTheStart) {
    REQUIRE_VTX();
    constexpr int kStarts = 200, kAtOnce = 20;
    const auto execed = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string comm;
        in >> comm;
        return comm == "vtx";
    };
    for (int first = 0; first < kStarts; first += kAtOnce) {
        std::vector<std::unique_ptr<PtySession>> sessions;
        std::vector<long> after_us;
        for (int i = first; i < first + kAtOnce; ++i) {
            sessions.push_back(std::make_unique<PtySession>(vtx_options()));
            const pid_t pid = sessions.back()->pid();
            for (int spin = 0; spin < 100000 && !execed(pid); ++spin)
                usleep(20);
            // 1 to 5 ms after the exec, in steps of 20 us.
            after_us.push_back(1000 + (i * 20) % 4000);
            std::this_thread::sleep_for(std::chrono::microseconds(after_us.back()));
            kill(pid, SIGTERM);
        }
        for (std::size_t k = 0; k < sessions.size(); ++k) {
            PtySession& s = *sessions[k];
            ASSERT_TRUE(s.wait_exit()) << s.dump();
            ASSERT_EQ(not_given_back(s), "") << "start " << first + int(k) << ", SIGTERM "
                                             << after_us[k] << " us after the exec\n"
                                             << s.dump();
        }
    }
}

// Ctrl-S holds the terminal's output; the reader blocks writing to it, at the start,
// taking the terminal back after a picture viewer, and writing the end's restore. A
// Ctrl-C then ends it with the terminal given back.
TEST(RestoreGaps, CtrlCWhileCtrlSHoldsTheOutput) {
#ifndef VTX_PICTURE_DRIVER
    GTEST_SKIP() << "the terminal host is not built";
#else
    REQUIRE_VTX();
    enum class When { Start, AfterViewer, End };
    const std::pair<When, const char*> cases[] = {
        {When::Start, "at the start"},
        {When::AfterViewer, "after a viewer"},
        {When::End, "at the end"},
    };
    const Scratch tmp;
    // A viewer that leaves the terminal as it had it: raw, on the alternate screen.
    std::ofstream(tmp / "VTX0.DAT")
        << "#!/bin/sh\nstty -echo -icanon\nprintf '\\033[?1049hviewing'\nsleep 0.3\n";
    std::filesystem::permissions(tmp / "VTX0.DAT", std::filesystem::perms::owner_all);
    for (const auto& [when, name] : cases) {
        SCOPED_TRACE(name);
        Options o =
            when == When::AfterViewer ? Options{.program = VTX_PICTURE_DRIVER} : vtx_options();
        if (when == When::AfterViewer) o.cwd = tmp.dir.string();
        PtySession s(o);
        if (when == When::Start) {
            s.send("\x13");
        } else if (when == When::AfterViewer) {
            ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
            s.wait_quiet(200ms);
            s.press(Key::Enter);
            ASSERT_TRUE(s.wait_for_text("viewing")) << s.dump();
            s.send("\x13");
        } else {
            ASSERT_TRUE(start_to_menu(s)) << s.dump();
            s.press(Key::Escape);
            ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
            s.send("\x13");
            s.press(Key::Escape);
        }
        ASSERT_TRUE(s.wait_for([&] { return blocked_writing(s.pid()); })) << s.dump();
        s.interrupt();
        EXPECT_TRUE(ended_by(s.wait_exit(), SIGINT)) << s.dump();
        EXPECT_EQ(not_given_back(s), "") << s.dump();
    }
#endif
}

// A terminal that stops reading altogether (a stalled link) holds the reader in a write
// with its output queue full; a SIGTERM then still leaves the restore as what the
// terminal reads once it reads again.
TEST(RestoreGaps, SigtermWhileTheTerminalReadsNothing) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    // Each new size repaints the whole screen; nothing of it is read.
    for (int i = 0; i < 200 && !blocked_writing(s.pid()); ++i) {
        s.set_window_size(i % 2 ? 25 : 40, i % 2 ? 80 : 120);
        usleep(10 * 1000);
    }
    ASSERT_TRUE(blocked_writing(s.pid()));
    kill(s.pid(), SIGTERM);
    // Still not reading: the reader must end by itself.
    for (int i = 0; i < 1000 && stat_field(s.pid(), 3) != "Z"; ++i)
        usleep(10 * 1000);
    ASSERT_EQ(stat_field(s.pid(), 3), "Z") << "the reader did not end";
    EXPECT_TRUE(ended_by(s.wait_exit(), SIGTERM)) << s.dump();
    s.resize(25, 80);
    EXPECT_EQ(not_given_back(s), "") << s.dump();
}

// Waiting for a key in the menu or in an article, the reader does not run at all: no
// thread of it is switched in over a quiet second (a count, not a time).
TEST(IdleReader, NoWakeUpWhileWaitingForAKey) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    const auto quiet_second = [&] {
        s.wait_quiet(300ms);
        const long before = context_switches(s.pid());
        std::this_thread::sleep_for(1s);
        return context_switches(s.pid()) - before;
    };
    EXPECT_EQ(quiet_second(), 0) << "in the menu";
    s.press(Key::Enter);  // the first article
    ASSERT_TRUE(s.wait_for([&] { return !main_menu_shown(s); })) << s.dump();
    EXPECT_EQ(quiet_second(), 0) << "in an article";
}

// Started with SIGHUP and SIGINT ignored (nohup, trap '' HUP INT), the reader leaves them
// ignored while it runs.
TEST(IdleReader, SignalsIgnoredAtStartStayIgnored) {
    REQUIRE_VTX();
    PtySession s({.program = "/bin/sh",
                  .args = {"-c", "trap '' HUP INT; exec \"$0\"", vtx_binary()},
                  .cwd = issue_dir()});
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    const unsigned long ignored = std::stoul(status_line(s.pid(), "SigIgn"), nullptr, 16);
    EXPECT_TRUE(ignored & (1UL << (SIGHUP - 1))) << "SIGHUP";
    EXPECT_TRUE(ignored & (1UL << (SIGINT - 1))) << "SIGINT";
    EXPECT_FALSE(ignored & (1UL << (SIGTERM - 1))) << "SIGTERM is the reader's";
    kill(s.pid(), SIGHUP);
    s.interrupt();
    s.pump(200ms);
    EXPECT_FALSE(s.exited());
    kill(s.pid(), SIGTERM);
    EXPECT_TRUE(ended_by(s.wait_exit(), SIGTERM)) << s.dump();
    EXPECT_EQ(not_given_back(s), "") << s.dump();
}
