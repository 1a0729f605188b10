#pragma once
// Signals while the host terminal is up. Fatal signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// and the crashes SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) put the terminal back from
// the handler itself, with async-signal-safe calls only, and then take their default
// action. SIGTSTP puts it back and stops; SIGCONT and SIGWINCH
// wake the host's poll through a pipe so it can take the terminal back or redraw.
#include <termios.h>

#include <string>

namespace terminal::signals {

// Installs the handlers (before the terminal library starts, so it leaves these signals
// to us); they do nothing to the terminal until arm(). Signals ignored at start stay
// ignored.
void install(int wake_fd);
// Puts back the actions found at install().
void uninstall();

// From now on the handlers restore the terminal on `tty_fd`: they write `restore` and set
// `shell`; after a stop they set `prog` again.
void arm(int tty_fd, const std::string& restore, const termios& shell, const termios& prog);
// The terminal is in its normal state (handed to a child, or closing): handlers leave it be.
void disarm();
// The restore bytes changed (the terminal's size did).
void update_restore(const std::string& restore);
void rearm();

// True once after each resize / continue since the last call.
bool take_resize();
bool take_continue();

}  // namespace terminal::signals
