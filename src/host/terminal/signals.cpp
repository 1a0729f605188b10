#include "host/terminal/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace terminal::signals {

namespace {

// What a handled signal does while the terminal is up.
enum class Kind : unsigned char {
    None,      // left alone
    End,       // puts the terminal back, then the default action: the program ends
    Stop,      // SIGTSTP: puts the terminal back and stops; takes it back after
    Continue,  // SIGCONT: the key mode again, and the screen repainted
    Resize,    // SIGWINCH: the screen redrawn for the new size
    Ignore,    // SIGPIPE, SIGXFSZ: the write that raised it fails instead
};

// Every signal whose default action ends the process is an End; the rest keep theirs.
Kind kind_of(int sig) {
    switch (sig) {
    case SIGTSTP: return Kind::Stop;
    case SIGCONT: return Kind::Continue;
    case SIGWINCH: return Kind::Resize;
    case SIGPIPE:
    case SIGXFSZ: return Kind::Ignore;
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGALRM:
    case SIGTERM:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGSYS:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
        return Kind::End;
    default: return sig >= SIGRTMIN && sig <= SIGRTMAX ? Kind::End : Kind::None;
    }
}

// Everything a handler touches is plain data or a lock-free atomic, set up before the
// handlers can use it. A handler may run on any of the process's threads (the sound
// library's among them), so the restore bytes are published as a whole.
volatile sig_atomic_t armed = 0;
volatile sig_atomic_t leaving = 0;  // armed, but the key mode is not set again
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t child = 0;
int wake = -1;
Terminals terms;

// The restore bytes, in two slots: one published for the handlers, the other written by
// update_restore. While a handler runs the bytes are left as they are.
std::array<std::string, 2> restore_slots;
std::atomic<int> published{0};
std::atomic<int> handlers_running{0};

std::array<bool, NSIG> ours{};  // our handler (or our SIG_IGN) is installed
std::array<struct sigaction, NSIG> previous{};
sigset_t handled;
sigset_t defaults_for_child;
bool installed = false;

// A stack of its own for the handlers, so that a crash by stack overflow is handled too.
alignas(16) char handler_stack[64 * 1024];
bool own_stack = false;

// Counts a handler as running for as long as it is in scope.
class Running {
public:
    Running() { handlers_running.fetch_add(1); }
    ~Running() { handlers_running.fetch_sub(1); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// Writes what it can, giving up once the terminal has taken nothing for about a second:
// a handler must never hang on a terminal that does not read. When the terminal has
// stopped reading, the output queued for it (the rest of a frame) is thrown away at
// the first stall, so that the restore is what it reads once it reads again.
void write_bounded(int fd, const char* p, std::size_t n) {
    int stalls = 0;
    bool discarded = false;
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
        if (::poll(&pfd, 1, 100) > 0) continue;
        ++stalls;
        if (!discarded) tcflush(fd, TCOFLUSH);
        discarded = true;
    }
}

// Output held by Ctrl-S is let go first (the terminal restarts output when flow control
// is turned off), and the screen is written without blocking, so neither can keep the
// program from ending. The keys' terminal gets the shell's modes back; a screen on
// another terminal keeps the modes it has.
void put_back_terminal() {
    const int saved = errno;
    const int fd = terms.screen_fd;
    termios original = terms.key_shell;
    if (!terms.same) tcgetattr(fd, &original);
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    termios flowing = original;
    flowing.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(fd, TCSANOW, &flowing);
    tcflow(fd, TCOON);
    const std::string& restore = restore_slots[static_cast<std::size_t>(published.load())];
    write_bounded(fd, restore.data(), restore.size());
    tcsetattr(fd, TCSANOW, &original);
    if (flags >= 0) fcntl(fd, F_SETFL, flags);  // the description is shared with the shell
    if (!terms.same) tcsetattr(terms.key_fd, TCSANOW, &terms.key_shell);
    errno = saved;
}

void set_key_mode() { tcsetattr(terms.key_fd, TCSADRAIN, &terms.key_prog); }

void wake_host() {
    const char c = 0;
    [[maybe_unused]] ssize_t r = ::write(wake, &c, 1);  // a full pipe already wakes it
}

// Ends the child program: asked first, as a terminal's hang-up or a kill would, then
// killed when it is still there after a second.
void end_child(int sig) {
    const pid_t pid = child;
    if (pid <= 0) return;
    ::kill(pid, sig == SIGHUP ? SIGHUP : SIGTERM);
    for (int i = 0; i < 20; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) {
            child = 0;
            return;
        }
        const timespec tick{0, 50L * 1000 * 1000};
        ::nanosleep(&tick, nullptr);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    child = 0;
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
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void on_end(int sig) {
    const Running running;
    const bool had_child = child > 0;
    end_child(sig);
    if ((armed || had_child) && terms.screen_fd >= 0) put_back_terminal();
    die_of(sig);
}

void on_stop(int sig) {
    const Running running;
    const int saved = errno;
    const bool was_armed = armed;
    if (was_armed) put_back_terminal();
    die_of(sig);  // stops here until SIGCONT
    struct sigaction again {};
    again.sa_handler = on_stop;
    again.sa_mask = handled;
    again.sa_flags = SA_RESTART | SA_ONSTACK;
    sigaction(SIGTSTP, &again, nullptr);
    if (was_armed && armed && !leaving) set_key_mode();  // no echo while we redraw
    continued = 1;
    wake_host();
    errno = saved;
}

// Whoever stopped us (SIGSTOP, a debugger, a shell's job control) may have put the
// terminal back in its normal mode meanwhile.
void on_continue(int) {
    const int saved = errno;
    if (armed && !leaving) set_key_mode();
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

// Blocks every handled signal in this thread while it lives.
class Blocked {
public:
    Blocked() { pthread_sigmask(SIG_BLOCK, &handled, &old_); }
    ~Blocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    Blocked(const Blocked&) = delete;
    Blocked& operator=(const Blocked&) = delete;

private:
    sigset_t old_;
};

}  // namespace

void install(int wake_fd) {
    wake = wake_fd;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t alt{};
        alt.ss_sp = handler_stack;
        alt.ss_size = sizeof handler_stack;
        own_stack = sigaltstack(&alt, nullptr) == 0;
    }
    sigemptyset(&handled);
    sigemptyset(&defaults_for_child);
    for (int sig = 1; sig < NSIG; ++sig)
        if (kind_of(sig) != Kind::None) sigaddset(&handled, sig);
    // One call per signal sets ours and reads what was there; a signal that turns out to
    // have been ignored gets that back at once. Blocked meanwhile, such a signal cannot
    // reach our handler in between, and setting SIG_IGN again discards it.
    const Blocked blocked;
    for (int sig = 1; sig < NSIG; ++sig) {
        const auto i = static_cast<std::size_t>(sig);
        ours[i] = false;
        const Kind kind = kind_of(sig);
        if (kind == Kind::None) continue;
        struct sigaction sa {};
        sa.sa_mask = handled;  // one handler at a time
        sa.sa_flags = SA_RESTART | SA_ONSTACK;
        switch (kind) {
        case Kind::End: sa.sa_handler = on_end; break;
        case Kind::Stop: sa.sa_handler = on_stop; break;
        case Kind::Continue: sa.sa_handler = on_continue; break;
        case Kind::Resize: sa.sa_handler = on_resize; break;
        case Kind::Ignore:
            sa.sa_handler = SIG_IGN;
            sigaddset(&defaults_for_child, sig);
            break;
        case Kind::None: break;
        }
        if (sigaction(sig, &sa, &previous[i]) != 0) continue;
        ours[i] = true;
        // A signal ignored at start (nohup, a shell's trap '' ...) stays ignored.
        if (kind != Kind::Continue && kind != Kind::Resize && previous[i].sa_handler == SIG_IGN) {
            ours[i] = sigaction(sig, &previous[i], nullptr) != 0;
            sigdelset(&defaults_for_child, sig);
        }
    }
    installed = true;
}

void uninstall() {
    if (!installed) return;
    armed = 0;
    for (int sig = 1; sig < NSIG; ++sig)
        if (ours[static_cast<std::size_t>(sig)])
            sigaction(sig, &previous[static_cast<std::size_t>(sig)], nullptr);
    if (own_stack) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        own_stack = false;
    }
    installed = false;
}

void arm(const Terminals& terminals, const std::string& restore) {
    const Blocked blocked;
    armed = 0;
    leaving = 0;
    terms = terminals;
    update_restore(restore);
    armed = 1;
}

void update_restore(const std::string& restore) {
    if (handlers_running.load() > 0) return;
    const int spare = 1 - published.load();
    restore_slots[static_cast<std::size_t>(spare)] = restore;
    published.store(spare);
}

void putting_back() { leaving = 1; }
void disarm() { armed = 0; }
void rearm() {
    leaving = 0;
    if (terms.screen_fd >= 0) armed = 1;
}

pid_t start_child(const std::function<pid_t()>& spawn) {
    const Blocked blocked;
    const pid_t pid = spawn();
    if (pid > 0) child = pid;
    return pid;
}

void child_ended() { child = 0; }

const sigset_t& child_defaults() { return defaults_for_child; }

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
