#pragma once
// Signals while the host terminal is up. Every signal whose default action ends the
// process (requests to end such as SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM and the
// real-time signals, and the crashes SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS, ...) puts the terminal back from the handler itself, with async-signal-safe
// calls only, and then takes its default action. Output held by Ctrl-S is let go, and
// where the terminal has stopped reading, what is queued for it is thrown away, so that
// the restore is what it reads next. A child program running meanwhile is
// ended first. SIGPIPE and SIGXFSZ, which the program's own writes can raise, are
// ignored: those writes fail instead. SIGTSTP puts the terminal back and stops; SIGCONT
// sets the key mode again; both it and SIGWINCH wake the host's poll through a pipe so
// it can take the screen back or redraw.
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>

namespace terminal::signals {

// Installs the handlers (before the terminal library starts, so it leaves these signals
// to us); they do nothing to the terminal until arm(). Signals ignored at start stay
// ignored.
void install(int wake_fd);
// Puts back the actions found at install().
void uninstall();

// The terminals the handlers put back: the one keys come from, in the shell's mode and
// in the program's key mode, and the one the screen goes to (the same one, usually).
struct Terminals {
    int key_fd = -1;
    termios key_shell{}, key_prog{};
    int screen_fd = -1;
    termios screen_shell{};  // the screen's modes, when it is another terminal
    bool same = true;        // keys and screen are one terminal
};

// From now on the handlers restore the terminals: they write `restore` to the screen and
// set the shell's modes; after a stop or a continue they set the key mode again. Armed
// before the terminal's first change and disarmed after its last restore byte.
void arm(const Terminals& terminals, const std::string& restore);
// The terminal is being put back: handlers still restore it, but a stop or a continue
// no longer sets the key mode again. Until arm() or rearm().
void putting_back();
// The terminal is in its normal state (handed to a child, or closing): handlers leave it be.
void disarm();
// The restore bytes changed (the terminal's size did).
void update_restore(const std::string& restore);
void rearm();

// Starts a child program through `spawn` (which returns its process id, or -1) with the
// handled signals held off, so that no signal finds the child started but not known.
// Until child_ended(), a signal that ends the program ends the child first (SIGTERM,
// or SIGHUP for a hang-up; SIGKILL when it is still there a second later) and then
// puts the terminal back, whatever the child left it in.
pid_t start_child(const std::function<pid_t()>& spawn);
void child_ended();
// The signals a child must get back at their default actions: those ignored here that
// were not ignored when the program started.
const sigset_t& child_defaults();

// True once after each resize / continue since the last call.
bool take_resize();
bool take_continue();

}  // namespace terminal::signals
