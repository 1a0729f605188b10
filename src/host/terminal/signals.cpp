#include "host/terminal/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace terminal::signals {

namespace {

// Requests to end, and crashes: both put the terminal back and then end the program
// as the signal does by default (a crash still leaves its core dump).
constexpr int kFatal[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                          SIGBUS, SIGFPE,  SIGILL, SIGABRT};
constexpr int kAll[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,
                        SIGFPE, SIGILL,  SIGABRT, SIGTSTP, SIGCONT, SIGWINCH};

// Everything a handler touches is plain data, set up before the handlers can use it.
volatile sig_atomic_t armed = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
int tty = -1;
int wake = -1;
char restore_bytes[512];
std::size_t restore_len = 0;
termios shell_mode{};
termios prog_mode{};
struct sigaction previous[std::size(kAll)];
bool installed = false;

// A stack of its own for the handlers, so that a crash by stack overflow is handled too.
alignas(16) char handler_stack[64 * 1024];
bool own_stack = false;

// Writes what it can, giving up once the terminal has taken nothing for about a second:
// a handler must never hang on a terminal that does not read.
void write_bounded(int fd, const char* p, std::size_t n) {
    int stalls = 0;
    while (n > 0 && stalls < 10) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            stalls = 0;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return;
        pollfd pfd{fd, POLLOUT, 0};
        if (::poll(&pfd, 1, 100) <= 0) ++stalls;
    }
}

// Output held by Ctrl-S is let go first (the terminal restarts output when flow control
// is turned off), and the terminal is written without blocking, so neither can keep the
// program from ending.
void put_back_terminal() {
    const int saved = errno;
    const int flags = fcntl(tty, F_GETFL);
    if (flags >= 0) fcntl(tty, F_SETFL, flags | O_NONBLOCK);
    termios flowing = shell_mode;
    flowing.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(tty, TCSANOW, &flowing);
    tcflow(tty, TCOON);
    write_bounded(tty, restore_bytes, restore_len);
    tcsetattr(tty, TCSANOW, &shell_mode);
    if (flags >= 0) fcntl(tty, F_SETFL, flags);  // the description is shared with the shell
    errno = saved;
}

// Blocks every handled signal while the handlers' data changes.
class Blocked {
public:
    Blocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kAll)
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~Blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    Blocked(const Blocked&) = delete;
    Blocked& operator=(const Blocked&) = delete;

private:
    sigset_t old_;
};

void wake_host() {
    const char c = 0;
    [[maybe_unused]] ssize_t r = ::write(wake, &c, 1);  // a full pipe already wakes it
}

// Takes the default action of `sig` now: the exit status then tells the shell what
// ended the program.
void die_of(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void on_fatal(int sig) {
    if (armed) put_back_terminal();
    die_of(sig);
}

void on_stop(int sig) {
    const int saved = errno;
    const bool was_armed = armed;
    if (was_armed) put_back_terminal();
    die_of(sig);  // stops here until SIGCONT
    struct sigaction again {};
    again.sa_handler = on_stop;
    sigemptyset(&again.sa_mask);
    again.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &again, nullptr);
    if (was_armed && armed) tcsetattr(tty, TCSADRAIN, &prog_mode);  // no echo while we redraw
    continued = 1;
    wake_host();
    errno = saved;
}

void on_continue(int) {
    const int saved = errno;
    continued = 1;
    wake_host();
    errno = saved;
}

void on_resize(int) {
    const int saved = errno;
    resized = 1;
    wake_host();
    errno = saved;
}

}  // namespace

void install(int wake_fd) {
    wake = wake_fd;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t ours{};
        ours.ss_sp = handler_stack;
        ours.ss_size = sizeof handler_stack;
        own_stack = sigaltstack(&ours, nullptr) == 0;
    }
    for (std::size_t i = 0; i < std::size(kAll); ++i) {
        const int sig = kAll[i];
        sigaction(sig, nullptr, &previous[i]);
        const bool fatal = std::find(std::begin(kFatal), std::end(kFatal), sig) != std::end(kFatal);
        if ((fatal || sig == SIGTSTP) && previous[i].sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = fatal            ? on_fatal
                        : sig == SIGTSTP ? on_stop
                        : sig == SIGCONT ? on_continue
                                         : on_resize;
        sigemptyset(&sa.sa_mask);
        for (int s : kAll)
            sigaddset(&sa.sa_mask, s);  // one handler at a time
        sa.sa_flags = SA_RESTART | SA_ONSTACK;
        sigaction(sig, &sa, nullptr);
    }
    installed = true;
}

void uninstall() {
    if (!installed) return;
    armed = 0;
    for (std::size_t i = 0; i < std::size(kAll); ++i)
        sigaction(kAll[i], &previous[i], nullptr);
    if (own_stack) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        own_stack = false;
    }
    installed = false;
}

void arm(int tty_fd, const std::string& restore, const termios& shell, const termios& prog) {
    armed = 0;
    tty = tty_fd;
    restore_len = std::min(restore.size(), sizeof restore_bytes);
    std::memcpy(restore_bytes, restore.data(), restore_len);
    shell_mode = shell;
    prog_mode = prog;
    armed = 1;
}

void update_restore(const std::string& restore) {
    Blocked blocked;
    restore_len = std::min(restore.size(), sizeof restore_bytes);
    std::memcpy(restore_bytes, restore.data(), restore_len);
}

void disarm() { armed = 0; }
void rearm() {
    if (tty >= 0) armed = 1;
}

bool take_resize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

bool take_continue() {
    if (!continued) return false;
    continued = 0;
    return true;
}

}  // namespace terminal::signals
