// The reader as a guest on the user's terminal: other sizes, resizing, being
// interrupted, and keeping its diagnostics off the screen.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

#include "vtx_session.hpp"

using namespace e2e;

namespace {

bool mentions_needed_size(const PtySession& s) {
    const std::string t = s.screen_text();
    return t.find("80") != std::string::npos && t.find("25") != std::string::npos;
}

bool prompt_at_origin(const PtySession& s) {
    auto [r0, c0] = s.origin();
    return s.text(r0 + 8, c0, 8) == "Choice: ";
}

// The peak memory of a running process in kB (VmHWM), or -1.
long peak_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// CPU time a process has used, user and system, in seconds; -1 when unknown.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    long utime = -1, stime = -1;
    for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15: utime, stime
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime < 0 || stime < 0 ? -1 : double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// A bound far above what the program needs (a few MB) and far below what a screen kept at
// the terminal's size would take at the sizes below (GBs).
constexpr long kMemoryBoundKb = 64 * 1024;

// The terminal is as the shell left it: the shell's modes back and the normal screen.
void expect_restored(const PtySession& s) { EXPECT_EQ(not_given_back(s), "") << s.dump(); }

// Waits for the reader to end and checks that signal `sig` ended it; its wait status,
// 0 when it did not end.
int expect_ended_by(PtySession& s, int sig) {
    const auto st = s.wait_exit();
    EXPECT_TRUE(st) << s.dump();
    if (!st) return 0;
    EXPECT_TRUE(WIFSIGNALED(*st) && WTERMSIG(*st) == sig) << "status " << *st;
    return *st;
}

// Still running, and small.
void expect_alive_and_bounded(const PtySession& s) {
    ASSERT_FALSE(s.exited()) << "status " << *s.status();
    EXPECT_LT(peak_kb(s.pid()), kMemoryBoundKb);
}

// Back at 80x25 the menu is drawn whole and answers keys; Escape twice ends the program
// normally.
void expect_answers_and_exits(PtySession& s) {
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    s.wait_quiet(200ms);
    const std::string menu = screen_cells(s);
    s.press(Key::Down);
    ASSERT_TRUE(s.wait_for([&] { return screen_cells(s) != menu; })) << s.dump();
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
    s.press(Key::Escape);
    const auto st = s.wait_exit();
    ASSERT_TRUE(st) << s.dump();
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << "status " << *st;
    expect_restored(s);
}

}  // namespace

// A terminal smaller than 80x25 gets a message naming the size needed; the reader goes
// on when the terminal grows, at the prompt and in the menu alike.
TEST(TerminalSize, SmallerTerminalNamesTheSizeAndCarriesOnWhenResized) {
    REQUIRE_VTX();
    PtySession s(vtx_options({.rows = 20, .cols = 60}));
    ASSERT_TRUE(s.wait_for([&] { return mentions_needed_size(s); })) << s.dump();
    EXPECT_TRUE(s.altscreen());
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for([&] { return prompt_at_origin(s); })) << s.dump();

    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    const std::string menu = screen_cells(s);
    s.resize(24, 80);  // one row short is too small as well
    ASSERT_TRUE(s.wait_for([&] { return mentions_needed_size(s) && !main_menu_shown(s); }))
        << s.dump();
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for([&] { return screen_cells(s) == menu; })) << s.dump();
    s.press(Key::Down);  // and it still answers
    EXPECT_TRUE(s.wait_for([&] { return screen_cells(s) != menu; })) << s.dump();
}

// On a larger terminal the 80x25 screen stands in the middle, also after a resize.
TEST(TerminalSize, LargerTerminalCentresTheScreen) {
    REQUIRE_VTX();
    PtySession s(vtx_options({.rows = 31, .cols = 100}));
    ASSERT_EQ(s.origin(), std::make_pair(4, 11));
    ASSERT_TRUE(s.wait_for([&] { return prompt_at_origin(s); })) << s.dump();
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    // Nothing is drawn outside the screen's area.
    for (int r : {1, 2, 3, 29, 30, 31})
        EXPECT_EQ(s.row_text(r), std::string(100, ' ')) << "row " << r << "\n" << s.dump();
    for (int r = 4; r <= 28; ++r) {
        EXPECT_EQ(s.text(r, 1, 10), std::string(10, ' ')) << "row " << r;
        EXPECT_EQ(s.text(r, 91, 10), std::string(10, ' ')) << "row " << r;
    }
    const Art art = load_art("mainmenu.bin");
    EXPECT_EQ(s.cell(4 + 23, 11 + 40).text, glyph(art.ch(24, 41))) << s.dump();

    s.resize(40, 120);
    ASSERT_EQ(s.origin(), std::make_pair(8, 21));
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    EXPECT_EQ(s.cell(8 + 23, 21 + 40).text, glyph(art.ch(24, 41))) << s.dump();
}

// Ctrl-C, SIGTERM and SIGHUP end the reader at once, in the menu as at the prompt, with
// the normal screen back, the cursor visible and the terminal's modes restored; the
// reader dies of the signal so that its parent knows.
TEST(TerminalRestore, SignalsRestoreTheTerminal) {
    REQUIRE_VTX();
    struct Case {
        const char* name;
        bool in_menu;
        int signal;
        bool by_key;  // Ctrl-C typed, rather than the signal sent
    };
    const Case cases[] = {
        {"Ctrl-C at the prompt", false, SIGINT, true},
        {"Ctrl-C in the menu", true, SIGINT, true},
        {"SIGTERM in the menu", true, SIGTERM, false},
        {"SIGHUP in the menu", true, SIGHUP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession s(vtx_options());
        if (c.in_menu) {
            ASSERT_TRUE(start_to_menu(s)) << s.dump();
        } else {
            ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
            s.wait_quiet(100ms);
        }
        ASSERT_TRUE(s.altscreen());
        if (c.by_key)
            s.interrupt();
        else
            kill(s.pid(), c.signal);
        expect_ended_by(s, c.signal);
        expect_restored(s);
    }
}

// Whatever the program or its libraries print goes to the log, never to the terminal:
// outside the alternate screen only the closing line appears, and the screens inside
// are exactly the art (checked by the menu and exit tests). With and without the
// article file, whose absence makes the program report an error: after the closing
// line, one line says so and where the log is.
TEST(TerminalRestore, NothingButTheClosingLineOutsideTheScreen) {
    REQUIRE_VTX();
    for (std::string cwd : {std::string(), std::string("~")}) {
        SCOPED_TRACE(cwd.empty() ? "in the issue folder" : "without the article file");
        const std::string failure =
            cwd.empty() ? ""
                        : "vtx: VTX2.DAT: cannot read the articles: No such file or directory; "
                          "see ";
        PtySession s(vtx_options({.cwd = cwd}));
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
        s.press(Key::Right);
        s.press(Key::Escape);
        ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
        s.press(Key::Escape);
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        const std::string outside = text_outside_altscreen(s.raw());
        EXPECT_EQ(outside.substr(0, 9), "vantorix ") << outside;
        const std::string after = outside.substr(outside.find('\n') + 1);
        const std::string log = s.home() + "/state/vtx/vtx.log\n";
        EXPECT_EQ(after, failure.empty() ? "" : failure + log) << outside;
        EXPECT_EQ(s.raw().find("can't read"), std::string::npos);
    }
}

// Ctrl-Z gives the terminal back to the shell while the reader is stopped; "fg" brings
// back the screen it left and the keys work again. (Under a job-control shell: the
// kernel does not stop a process group with no parent in its session.)
TEST(TerminalRestore, SuspendAndContinue) {
    REQUIRE_VTX();
    PtySession s(
        {.program = "/bin/bash",
         .args = {"-c", "set -m; \"$0\"; echo \"suspended rc=$?\"; read x; fg", vtx_binary()},
         .cwd = issue_dir()});
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    s.press(Key::Down);
    s.wait_quiet(200ms);
    const std::string menu = screen_cells(s);

    s.send("\x1a");
    ASSERT_TRUE(s.wait_for([&] {
        return !s.altscreen() && s.screen_text().find("suspended") != std::string::npos;
    })) << s.dump();
    EXPECT_NE(s.screen_text().find("suspended rc=148"), std::string::npos)
        << s.dump();  // 128 + SIGTSTP
    EXPECT_TRUE(s.cursor().visible);
    const termios t = s.tty_modes();
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);

    s.send("\r");  // the shell's "fg"
    ASSERT_TRUE(s.wait_for([&] { return s.altscreen() && screen_cells(s) == menu; })) << s.dump();
    s.press(Key::Up);
    EXPECT_TRUE(s.wait_for([&] { return screen_cells(s) != menu; })) << s.dump();
}

// Started with standard error closed (`vtx 2>&-`), the reader waits as quietly as ever:
// nothing else may take descriptor 2 and be written over by the log. Its one line still
// reaches the log, and it ends as usual.
TEST(TerminalRestore, StandardErrorClosedAtStart) {
    REQUIRE_VTX();
    PtySession s(
        {.program = "/bin/sh", .args = {"-c", "exec \"$0\" 2>&-", lone_vtx_binary()}, .cwd = "~"});
    ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
    s.wait_quiet(200ms);
    // Waiting for a key costs nothing; a wait that never sleeps takes the whole second.
    const double before = cpu_seconds(s.pid());
    s.pump(1s);
    const double used = cpu_seconds(s.pid()) - before;
    EXPECT_GE(before, 0);
    EXPECT_LT(used, 0.2) << "seconds of CPU in one idle second";
    s.send("n");
    expect_answers_and_exits(s);
    EXPECT_EQ(s.log_text(), "vtx: VTX2.DAT: cannot read the articles: No such file or directory\n");
}

// Every signal whose default action ends the program gives the terminal back first, and
// the program then dies of it.
TEST(TerminalRestore, EveryEndingSignalRestoresTheTerminal) {
    REQUIRE_VTX();
    rlimit no_core{0, 0};  // the crash signals' cores are not what this is about
    rlimit saved{};
    getrlimit(RLIMIT_CORE, &saved);
    no_core.rlim_max = saved.rlim_max;
    setrlimit(RLIMIT_CORE, &no_core);
    for (int sig : {SIGQUIT, SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
                    SIGPROF, SIGPOLL, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
        SCOPED_TRACE(std::to_string(sig) + " " + strsignal(sig));
        PtySession s(vtx_options({.cwd = "~"}));
        ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
        s.wait_quiet(100ms);
        ASSERT_TRUE(s.altscreen());
        kill(s.pid(), sig);
        expect_ended_by(s, sig);
        expect_restored(s);
    }
    setrlimit(RLIMIT_CORE, &saved);
}

// SIGPIPE and SIGXFSZ, which the program's own writes can raise, do not end it: a write
// that raised one fails, and the reader goes on. Under `ulimit -f 0` its log line is such
// a write.
TEST(TerminalRestore, WriteSignalsDoNotEndTheReader) {
    REQUIRE_VTX();
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(sig));
        PtySession s(vtx_options());
        ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
        kill(s.pid(), sig);
        s.pump(100ms);
        ASSERT_FALSE(s.exited()) << "status " << *s.status();
        s.send("n");
        expect_answers_and_exits(s);
    }
    SCOPED_TRACE("ulimit -f 0");
    PtySession s({.program = "/bin/sh",
                  .args = {"-c", "ulimit -f 0 && exec \"$0\"", lone_vtx_binary()},
                  .cwd = "~"});
    ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
    s.send("n");
    expect_answers_and_exits(s);
    EXPECT_EQ(s.log_text(), "");
}

// Stopped by SIGSTOP (no handler runs) while the shell puts the terminal back in its
// normal mode, then continued: the reader takes its key mode back, so keys arrive one by
// one and unechoed, and the screen is whole again.
TEST(TerminalRestore, StoppedAndContinuedTakesItsKeysBack) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    const std::string menu = screen_cells(s);
    const termios raw = s.tty_modes();
    kill(s.pid(), SIGSTOP);
    ASSERT_TRUE(s.wait_for([&] { return s.stopped(); })) << "not stopped";
    termios cooked = raw;
    cooked.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
    cooked.c_iflag |= ICRNL;
    s.set_tty_modes(cooked);
    kill(s.pid(), SIGCONT);
    ASSERT_TRUE(s.wait_for([&] { return !(s.tty_modes().c_lflag & (ICANON | ECHO)); }))
        << "still in the shell's mode";
    ASSERT_TRUE(s.wait_for([&] { return screen_cells(s) == menu; })) << s.dump();
    s.press(Key::Down);
    ASSERT_TRUE(s.wait_for([&] { return screen_cells(s) != menu; })) << s.dump();
    EXPECT_EQ(s.screen_text().find("^["), std::string::npos) << s.dump();
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    expect_restored(s);
}

// A terminal whose restoring takes more than a few hundred bytes gets all of them from a
// signal too: here the alternate screen is left only at the end of a long rmcup.
TEST(TerminalRestore, LongRestoreSequenceSentWhole) {
    REQUIRE_VTX();
    const Scratch d;
    std::string rmcup;
    for (int i = 0; i < 300; ++i)
        rmcup += "\\E[m";
    rmcup += "\\E[?1049l";
    std::ofstream(d / "long.src") << "vtx-long-restore|restores in many bytes,\n\trmcup=" << rmcup
                                  << ", use=xterm-256color,\n";
    const std::string tic = "tic -x -o '" + (d / "terminfo").string() + "' '" +
                            (d / "long.src").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
    PtySession s(vtx_options(
        {.term = "vtx-long-restore", .env = {{"TERMINFO", (d / "terminfo").string()}}}));
    ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
    s.wait_quiet(100ms);
    kill(s.pid(), SIGTERM);
    expect_ended_by(s, SIGTERM);
    expect_restored(s);
}

// Keys typed on one terminal and the screen on another (`vtx > /dev/pts/B` typed on A):
// the keys' terminal is put in key mode and gets its own modes back at the end; the
// screen comes and goes on the other.
TEST(TerminalRestore, KeysAndScreenOnDifferentTerminals) {
    REQUIRE_VTX();
    PtySession screen({.program = "/bin/sleep", .args = {"60"}});
    PtySession keys({.program = "/bin/sh",
                     .args = {"-c", "exec \"$0\" >\"$1\"", vtx_binary(), screen.device()},
                     .cwd = issue_dir()});
    ASSERT_TRUE(screen.wait_for_text("Choice: ")) << screen.dump();
    EXPECT_TRUE(keys.wait_for([&] { return !(keys.tty_modes().c_lflag & (ICANON | ECHO)); }))
        << "the keys' terminal is still in the shell's mode";
    keys.send("n");
    ASSERT_TRUE(screen.wait_for([&] { return main_menu_shown(screen); })) << screen.dump();
    screen.wait_quiet(100ms);
    keys.press(Key::Escape);
    ASSERT_TRUE(screen.wait_for_row(24, "Press ESC to continue!")) << screen.dump();
    keys.press(Key::Escape);
    const auto st = keys.wait_exit();
    ASSERT_TRUE(st) << keys.dump();
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << "status " << *st;
    screen.pump(200ms);
    EXPECT_FALSE(screen.altscreen());
    EXPECT_TRUE(text_outside_altscreen(screen.raw()).starts_with("vantorix ")) << screen.dump();
    const termios t = keys.tty_modes();
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_iflag & ICRNL);
    EXPECT_EQ(keys.raw(), "") << "nothing is written to the keys' terminal";
}

// Where the terminal cannot be driven the reader says in one line what is wrong and
// fails, leaving the terminal as it was.
TEST(TerminalRestore, RefusesATerminalItCannotDrive) {
    REQUIRE_VTX();
    struct Case {
        const char* name;
        Options options;
        const char* says;
    };
    const Case cases[] = {
        {"TERM=dumb", vtx_options({.term = "dumb"}), "terminal type 'dumb' cannot move the cursor"},
        {"no TERM", vtx_options({.env = {{"TERM", ""}}}), "TERM is not set"},
        {"TERM of 100,000 characters", vtx_options({.term = std::string(100000, 'x')}), "too long"},
        {"TERM with control characters", vtx_options({.term = "vt\x1b[31m\nred"}),
         "is not a terminal type's name"},
        {"input not a terminal",
         {.program = "/bin/sh",
          .args = {"-c", "exec \"$0\" </dev/null", vtx_binary()},
          .cwd = issue_dir()},
         "standard input is not a terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession s(c.options);
        const auto st = s.wait_exit();
        ASSERT_TRUE(st) << s.dump();
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) != 0) << "status " << *st;
        EXPECT_EQ(s.raw().find('\x1b'), std::string::npos) << s.raw();
        EXPECT_EQ(s.raw().substr(0, 5), "vtx: ") << s.raw();
        EXPECT_NE(s.raw().find(c.says), std::string::npos) << s.raw();
        EXPECT_EQ(s.raw().find("database"), std::string::npos) << s.raw();
        EXPECT_LT(s.raw().size(), 200u);
        EXPECT_EQ(s.raw().find('\n'), s.raw().size() - 1) << s.raw();
        EXPECT_TRUE(s.tty_modes().c_lflag & ICANON);
    }
}

// A terminal type terminfo lacks is drawn with a built-in description, said in the log:
// xterm-256color's for the xterm family and today's emulators, 8 ANSI colours and no
// alternate screen for any other name.
TEST(TerminalRestore, UnknownTerminalTypesRunWithABuiltInDescription) {
    REQUIRE_VTX();
    struct Case {
        const char* term;
        bool palette_256;
        bool alternate_screen;
    };
    for (const Case& c :
         {Case{"xterm-vtxtest", true, true}, Case{"no-such-terminal", false, false}}) {
        SCOPED_TRACE(c.term);
        PtySession s(vtx_options({.term = c.term}));
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
        EXPECT_EQ(s.altscreen(), c.alternate_screen);
        const TerminalCell highlight = s.cell(8, 33);  // the first entry, highlighted
        EXPECT_EQ(highlight.bg.index >= 16, c.palette_256);
        EXPECT_EQ(highlight.dos_bg(), dos::LightGrey);
        const std::string log = s.log_text();
        EXPECT_NE(log.find(std::string("'") + c.term + "'"), std::string::npos) << log;
        EXPECT_NE(log.find("ncurses-term"), std::string::npos) << log;
        s.press(Key::Escape);
        ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
        s.press(Key::Escape);
        const auto st = s.wait_exit();
        ASSERT_TRUE(st) << s.dump();
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << "status " << *st;
    }
}

// Whatever size the kernel reports, up to 65535 each way, the program carries on with
// bounded memory, and comes back whole when the terminal is 80x25 again.
TEST(TerminalSize, AnySizeTheKernelReports) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    const std::pair<int, int> sizes[] = {{3000, 3000}, {10000, 10000}, {32767, 1},  {1, 32767},
                                         {30, 40000},  {65535, 65535}, {32768, 80}, {25, 32768},
                                         {0, 0},       {0, 65535},     {65535, 0}};
    for (auto [rows, cols] : sizes) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        s.set_window_size(rows, cols);
        s.wait_quiet(200ms);
        expect_alive_and_bounded(s);
    }
    expect_answers_and_exits(s);
}

// A storm of resizes between 0x0 and 65535x65535 leaves the program answering.
TEST(TerminalSize, ResizeStorm) {
    REQUIRE_VTX();
    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t r = seed >> 8;
        switch (r % 4) {
        case 0: return 0;
        case 1: return 65535;
        default: return static_cast<int>(r % 65536);
        }
    };
    for (int i = 0; i < 400; ++i) {
        s.set_window_size(next(), next());
        s.pump(1ms);
    }
    s.wait_quiet(300ms);
    expect_alive_and_bounded(s);
    expect_answers_and_exits(s);
}

// Started on a terminal of any size the program takes it, rather than refusing it.
TEST(TerminalSize, StartsAtAnySize) {
    REQUIRE_VTX();
    for (auto [rows, cols] :
         {std::pair{30, 40000}, std::pair{65535, 65535}, std::pair{32768, 100}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        PtySession s(vtx_options({.window_rows = rows, .window_cols = cols}));
        s.wait_quiet(300ms);
        expect_alive_and_bounded(s);
        EXPECT_TRUE(s.altscreen());
        s.resize(25, 80);
        ASSERT_TRUE(s.wait_for([&] { return prompt_at_origin(s); })) << s.dump();
    }
}

// A crash, whatever its signal, still gives the terminal back; the program then dies of
// that signal, with the core dump the signal makes.
TEST(TerminalRestore, CrashesRestoreTheTerminal) {
    REQUIRE_VTX();
    // Cores go to the temporary home the session removes, where the system writes them
    // there at all.
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    const rlimit saved = core;
    core.rlim_cur = std::min<rlim_t>(core.rlim_max, 512u << 20);
    setrlimit(RLIMIT_CORE, &core);
    std::ifstream pattern_file("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(pattern_file, pattern);
    const bool cores_here = core.rlim_cur >= (512u << 20) && !pattern.empty() &&
                            pattern[0] != '|' && pattern.find('/') == std::string::npos;

    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        PtySession s(vtx_options({.cwd = "~"}));
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
        kill(s.pid(), sig);
        const int st = expect_ended_by(s, sig);
        if (cores_here) {
            EXPECT_TRUE(WCOREDUMP(st));
        }
        expect_restored(s);
    }
    setrlimit(RLIMIT_CORE, &saved);
}

// Output stopped, by Ctrl-S or by another program's tcflow (which turning flow control
// off does not restart), holds back neither SIGTERM nor the terminal's restoring.
TEST(TerminalRestore, SigtermWhileOutputIsStopped) {
    REQUIRE_VTX();
    struct Case {
        const char* what;
        void (*stop)(PtySession& s);
    };
    const Case cases[] = {
        {"Ctrl-S", [](PtySession& s) { s.send("\x13"); }},
        {"tcflow",
         [](PtySession& s) {
             const int fd = open(s.device().c_str(), O_RDWR | O_NOCTTY);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(tcflow(fd, TCOOFF), 0);
             close(fd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtySession s(vtx_options());
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
        c.stop(s);
        s.pump(100ms);
        s.press(Key::Right);  // output the program now cannot send
        s.pump(200ms);
        kill(s.pid(), SIGTERM);
        expect_ended_by(s, SIGTERM);
        expect_restored(s);
    }
}

// Whatever the steps, the screen is what a full repaint of it shows: scrolled rows,
// kept colours and cursor moves add up to the right cells, with and without margins, at
// every colour depth, and without back-colour erase.
TEST(TerminalOutput, StepsLeaveWhatAFullRepaintShows) {
    REQUIRE_VTX();
    struct Case {
        const char* term;
        int rows, cols;
    };
    const Case cases[] = {{"xterm-256color", 25, 80}, {"xterm-256color", 31, 100},
                          {"xterm-16color", 25, 80},  {"xterm", 25, 80},
                          {"vt100", 25, 80},          {"screen", 25, 80}};
    std::string first_shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.rows) + "x" +
                     std::to_string(c.cols));
        PtySession s(vtx_options({.rows = c.rows, .cols = c.cols, .term = c.term}));
        ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
        s.send("n");
        ASSERT_TRUE(s.wait_for_text("Frostbyte 1994")) << s.dump();  // the menu's first entry
        s.wait_quiet(300ms);
        s.press(Key::Enter);
        s.wait_quiet(200ms);
        for (Key k :
             {Key::Down, Key::Down, Key::Down, Key::PageDown, Key::Up, Key::Up, Key::PageDown,
              Key::PageDown, Key::PageUp, Key::Down, Key::End, Key::Up, Key::Home, Key::Down}) {
            s.press(k);
            s.wait_quiet(50ms);
        }
        s.wait_quiet(200ms);
        const std::string stepped = s.screen_text() + screen_cells(s);
        kill(s.pid(), SIGWINCH);  // same size: the whole screen is sent again
        s.wait_quiet(300ms);
        EXPECT_EQ(s.screen_text() + screen_cells(s), stepped) << s.dump();
        // And every colour terminal shows the same glyphs (a monochrome one draws those its
        // attributes cannot show, like black on black, as blanks).
        if (std::string(c.term) == "vt100") continue;
        std::string shown;
        const auto [r0, c0] = s.origin();
        for (int r = 0; r < 25; ++r)
            shown += s.text(r0 + r, c0, 80) + "\n";
        if (first_shown.empty()) first_shown = shown;
        EXPECT_EQ(shown, first_shown);
    }
}

// The scroll region the reader's steps leave set is the whole screen again once the
// program has ended, by Escape or by a signal: what the shell prints next scrolls the
// whole terminal.
TEST(TerminalRestore, ScrollRegionIsWholeAfterReading) {
    REQUIRE_VTX();
    for (bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "SIGTERM in the reader" : "Escape to the end");
        PtySession s(
            {.program = "/bin/bash",
             .args = {"-c", "\"$0\"; for i in $(seq 1 40); do echo line$i; done", vtx_binary()},
             .cwd = issue_dir()});
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
        s.press(Key::Enter);
        s.wait_quiet(200ms);
        for (int i = 0; i < 3; ++i) {
            s.press(Key::Down);
            s.wait_quiet(50ms);
        }
        if (by_signal) {
            // The reader is the shell's child; the shell goes on when it has died.
            std::ifstream children("/proc/" + std::to_string(s.pid()) + "/task/" +
                                   std::to_string(s.pid()) + "/children");
            pid_t reader = 0;
            children >> reader;
            ASSERT_GT(reader, 0);
            kill(reader, SIGTERM);
            ASSERT_TRUE(s.wait_exit()) << s.dump();
        } else {
            s.press(Key::Escape);
            ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
            s.press(Key::Escape);
            ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
            s.press(Key::Escape);
            ASSERT_TRUE(s.wait_exit()) << s.dump();
        }
        EXPECT_FALSE(s.altscreen());
        EXPECT_EQ(s.row_text(24).substr(0, 6), "line40") << s.dump();
        EXPECT_EQ(s.row_text(23).substr(0, 6), "line39") << s.dump();
        EXPECT_FALSE(s.scrollback().empty()) << s.dump();
    }
}

// On a terminal that takes direct colour the 16 colours are the exact VGA values; on one
// of 256 colours they stay palette colours.
TEST(TerminalOutput, ExactVgaColoursOnDirectColourTerminals) {
    REQUIRE_VTX();
    static constexpr std::uint8_t kVga[16][3] = {
        {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    struct Case {
        const char* name;
        Options options;
        bool direct;
    };
    const Case cases[] = {
        {"COLORTERM=truecolor", vtx_options({.env = {{"COLORTERM", "truecolor"}}}), true},
        {"COLORTERM=24bit", vtx_options({.env = {{"COLORTERM", "24bit"}}}), true},
        {"TERM=xterm-direct", vtx_options({.term = "xterm-direct"}), true},
        {"TERM=xterm-256color", vtx_options(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession s(c.options);
        ASSERT_TRUE(start_to_menu(s)) << s.dump();
        std::set<int> seen;
        for (int r = 1; r <= 25; ++r)
            for (int col = 1; col <= 80; ++col) {
                const TerminalCell cell = s.cell(r, col);
                for (auto [colour, n] :
                     {std::pair{cell.fg, cell.dos_fg()}, std::pair{cell.bg, cell.dos_bg()}}) {
                    EXPECT_EQ(colour.index == -1, c.direct) << r << "," << col;
                    if (!c.direct) continue;
                    EXPECT_EQ(std::make_tuple(colour.r, colour.g, colour.b),
                              std::make_tuple(kVga[n][0], kVga[n][1], kVga[n][2]))
                        << r << "," << col << " colour " << n;
                    seen.insert(n);
                }
            }
        if (c.direct) {
            EXPECT_GE(seen.size(), 4u);
        }
    }
}

#ifdef VTX_OVERFLOW_DRIVER
// A crash by stack overflow, where no stack is left for a handler but the one set aside
// for it, gives the terminal back and dies of SIGSEGV.
TEST(TerminalRestore, StackOverflowRestoresTheTerminal) {
    PtySession s({.program = VTX_OVERFLOW_DRIVER, .cwd = "~"});
    ASSERT_TRUE(s.wait_for_text("overflow ahead")) << s.dump();
    EXPECT_TRUE(s.altscreen());
    s.send("x");
    expect_ended_by(s, SIGSEGV);
    expect_restored(s);
}
#endif
