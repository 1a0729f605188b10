// The host terminal: the emulated screen painted through the terminal's terminfo
// description, keys read as raw bytes and decoded ourselves, and the terminal put back on
// every way out.
#include "host/terminal/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal/answers.hpp"
#include "host/terminal/charset.hpp"
#include "host/terminal/linux_console.hpp"
#include "host/terminal/log.hpp"
#include "host/terminal/present.hpp"
#include "host/terminal/screen.hpp"
#include "host/terminal/signals.hpp"
#include "host/terminal/terminfo.hpp"
#include "host/vt/keydecoder.hpp"
#include "machine/conio.hpp"
#include "machine/diag.hpp"
#include "machine/machine.hpp"
#include "posix/posix.hpp"

namespace terminal {

namespace {

namespace sig = signals;
using vt::KeyDecoder, machine::kColumns, machine::kRows, machine::Machine;

std::uint64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

// How long a terminal asked to grow is given to do it.
constexpr std::uint64_t kGrowWaitMs = 300;

// xterm's window operation that sets the text area's size; tmux and GNU screen ignore it.
std::string size_request(int rows, int cols) {
    return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
}

// `text` with every control (C0, DEL, C1, in UTF-8 or as a raw byte) and every byte
// that is not part of a whole UTF-8 character as '?': names from the environment can
// hold anything.
std::string shown(const std::string& text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = p[i];
        std::size_t n = b < 0x80                ? 1
                        : b >= 0xC2 && b < 0xE0 ? 2
                        : b >= 0xE0 && b < 0xF0 ? 3
                        : b >= 0xF0 && b < 0xF5 ? 4
                                                : 0;
        for (std::size_t k = 1; k < n; ++k)
            if (i + k >= text.size() || (p[i + k] & 0xC0) != 0x80) n = 0;
        const bool control = b < 0x20 || b == 0x7F || (n == 2 && b == 0xC2 && p[i + 1] < 0xA0);
        if (n == 0 || control) {
            out += '?';
            i += n == 0 ? 1 : n;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

// Inside tmux or GNU screen, whose windows cannot be resized from within.
bool in_multiplexer() {
    const char* term = std::getenv("TERM");
    const bool named = term != nullptr &&
                       (std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0);
    return named || std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
}

class Terminal final : public TerminalHost {
public:
    Terminal(Machine& machine, const Settings& settings, Clock clock)
        : machine_(machine), settings_(settings), clock_(std::move(clock)) {}
    ~Terminal() override;

    bool start(std::string& error);

    void look_for_keys() override;
    void wait_for_key() override;
    void sleep_ms(std::uint32_t ms) override;
    std::uint64_t now_ms() override { return clock_.now_ms(); }
    int run_program(const char* path, const char* const argv[]) override;

private:
    void release_terminal();
    void reclaim_terminal();
    // Reads keys and signals until `deadline` (UINT64_MAX: none), or, when
    // `until_key`, until a key byte is queued. Looks once when the deadline has passed.
    void wait(std::uint64_t deadline, bool until_key);
    void read_keys();
    void handle_wakeups();
    void take_back();
    void follow_size();
    void hang_up();
    // On a terminal smaller than the screen: asks it once to grow, and waits briefly.
    void ask_to_grow();
    // At the end: the size found at the start asked back, if the terminal grew as asked.
    void give_size_back();
    bool message_shown() const { return !present::layout_for(screen_.cols(), screen_.rows()).fits; }

    // Presents the screen when it changed and pacing allows; `waiting`: the program is
    // about to wait, so show it now.
    void maybe_present(bool waiting);
    void present_frame();

    // What the signal handlers write: the terminal's modes set back (a child's too) and
    // the terminal restored.
    std::string handler_restore() const {
        return screen_.reset_string() + screen_.restore_string();
    }

    // The questions for what the end must give back, "" where none are asked; from
    // then on the answers are taken out of the keys for kAnswersLateMs.
    std::string ask_terminal();
    // Takes the answers out of `n` bytes read, appending the keys among them to `keys`;
    // the restore then gives back what was answered.
    void take_answers(const std::uint8_t* bytes, std::size_t n, std::string& keys);
    void take_keys(const std::uint8_t* bytes, std::size_t n, std::uint64_t now);

    void to_log();
    void to_tty();
    void tell_failures() const;
    // Takes the terminal into the program's mode and screen, `before` written first
    // (`now`: at once; otherwise with the next frame); puts it back.
    void enter(const std::string& before = {}, bool now = true);
    // `ending`: the program's normal end, the closing text to follow.
    void put_back(bool ending = false);

    Machine& machine_;
    const Settings settings_;
    Clock clock_;
    Screen screen_;
    bool started_ = false;            // the screen is up; the closing text is ours to write
    bool entered_ = false;            // the terminal is in the program's mode and screen
    int tty_out_ = -1, tty_in_ = -1;  // private dups of the terminal
    int saved_stdout_ = -1, saved_stderr_ = -1, log_fd_ = -1;
    std::string log_path_, log_problem_;  // the log's name; why it is not written
    int pipe_[2] = {-1, -1};
    bool released_ = false;
    Glyphs glyphs_{};
    // The terminal keys come from (standard input) in the shell's mode and in our key
    // mode; the screen goes to standard output, which is usually the same terminal.
    termios shell_mode_{}, prog_mode_{};
    bool one_terminal_ = true;

    // The terminal must be repainted whole, whatever the machine's frame says.
    bool full_ = true;
    int shown_cols_ = -1, shown_rows_ = -1;  // terminal size last drawn for
    present::Pacer pacer_;
    int found_rows_ = 0, found_cols_ = 0;  // the size at the start, when asked to grow
    int asked_rows_ = 0, asked_cols_ = 0;

    // The terminal's answers are read out of its input until the last one came, or until
    // kAnswersLateMs after they were asked for.
    static constexpr std::uint64_t kAnswersLateMs = 3000;
    AnswerReader answers_;
    std::uint64_t answers_until_ = 0;  // 0: nothing more is taken for an answer

    KeyDecoder decoder_{[this](std::uint8_t b) { machine_.keys.push(b); }};
};

bool Terminal::start(std::string& error) {
    if (!isatty(STDIN_FILENO))
        return error = "standard input is not a terminal (over ssh: ssh -t HOST vtx)", false;
    if (!isatty(STDOUT_FILENO)) return error = "standard output is not a terminal", false;

    // On a Linux console, what its font draws; the glyphs then in the locale's codeset.
    const linux_console::Glyphs drawn = linux_console::glyphs_for_terminal(STDOUT_FILENO);
    std::string codeset;
    glyphs_ = glyphs_for_locale(codeset, drawn.table);
    Description description = describe_terminal(std::getenv("TERM"));
    if (!description.error.empty()) return error = description.error, false;
    termios screen_mode{};
    if (tcgetattr(STDIN_FILENO, &shell_mode_) != 0 || tcgetattr(STDOUT_FILENO, &screen_mode) != 0)
        return error = "cannot read the terminal's settings", false;
    struct stat in_st {
    }, out_st{};
    one_terminal_ = fstat(STDIN_FILENO, &in_st) != 0 || fstat(STDOUT_FILENO, &out_st) != 0 ||
                    in_st.st_rdev == out_st.st_rdev;
    // Keys one at a time without echo; Ctrl-C, Ctrl-Z and Ctrl-S keep working.
    prog_mode_ = shell_mode_;
    prog_mode_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    prog_mode_.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    prog_mode_.c_cc[VMIN] = 1;
    prog_mode_.c_cc[VTIME] = 0;

    tty_out_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    tty_in_ = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (tty_out_ < 0 || tty_in_ < 0 || pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return error = std::string("cannot set up the terminal: ") + std::strerror(errno), false;

    const bool onlcr = (screen_mode.c_oflag & OPOST) && (screen_mode.c_oflag & ONLCR);
    screen_.start(tty_out_, description.caps, glyphs_, onlcr);
    follow_size();

    // The handlers restore the terminal from before its first change to after the last
    // restore byte: a signal at any moment in between finds it armed.
    sig::install(pipe_[1]);
    sig::arm({.key_fd = tty_in_,
              .key_shell = shell_mode_,
              .key_prog = prog_mode_,
              .screen_fd = tty_out_,
              .same = one_terminal_},
             handler_restore());
    // The questions go ahead of the screen's first bytes, and nothing waits for their
    // answers: the terminal answers them in order, so what it answers is what it had
    // before the reader set anything, however late the answers come (over ssh, a round
    // trip). Until they come, a restore gives back the terminal's own (Se, oc). Both go
    // out with the program's first frame, in one write.
    enter(ask_terminal(), false);

    decoder_ =
        KeyDecoder([this](std::uint8_t b) { machine_.keys.push(b); }, std::move(description.keys));

    log_fd_ = log::open_session_log(log_path_, log_problem_);
    saved_stdout_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    saved_stderr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    to_log();
    machine::diag::stamped(log::stamp_now);
    ask_to_grow();
    for (const std::string& note : {description.note, drawn.note})
        if (!note.empty()) machine::diag::line("%s", note.c_str());

    started_ = true;
    machine_.host = this;
    return true;
}

std::string Terminal::ask_terminal() {
    // The answers come on the screen's terminal: asked only where keys come from it too.
    std::string questions = one_terminal_ ? screen_.questions() : std::string();
    if (!questions.empty()) answers_until_ = clock_.now_ms() + kAnswersLateMs;
    return questions;
}

void Terminal::take_answers(const std::uint8_t* bytes, std::size_t n, std::string& keys) {
    for (std::size_t i = 0; i < n; ++i)
        answers_.feed(bytes[i], keys);
    if (answers_.fenced()) {
        answers_.finish(keys);
        answers_until_ = 0;
    } else {
        answers_.settle(keys);  // a lone ESC at the end of a read is the Escape key
    }
    screen_.take_answers(answers_.given());
    sig::update_restore(handler_restore());
}

// Keys as read; while answers may still come, they are taken out first.
void Terminal::take_keys(const std::uint8_t* bytes, std::size_t n, std::uint64_t now) {
    if (answers_until_ == 0) {
        for (std::size_t i = 0; i < n; ++i)
            decoder_.feed(bytes[i], now);
        return;
    }
    std::string keys;
    if (now < answers_until_) {
        take_answers(bytes, n, keys);
    } else {  // too late for an answer: what is held back is keys too
        answers_.finish(keys);
        answers_until_ = 0;
        keys.append(reinterpret_cast<const char*>(bytes), n);
    }
    for (char c : keys)
        decoder_.feed(static_cast<std::uint8_t>(c), now);
}

Terminal::~Terminal() {
    if (machine_.host == this) machine_.host = nullptr;
    if (entered_ && !released_) put_back(started_);
    sig::disarm();
    sig::uninstall();
    to_tty();
    for (int fd : {tty_out_, tty_in_, saved_stdout_, saved_stderr_, log_fd_, pipe_[0], pipe_[1]})
        if (fd >= 0) ::close(fd);
    machine::diag::stamped(nullptr);
    if (!started_) return;
    const machine::Frame f = machine_.frame();
    posix::write_all(STDOUT_FILENO,
                     present::closing_text(f.cells, f.cursor_x, f.cursor_y, glyphs_));
    tell_failures();
}

// What went wrong unseen, told where the user looks once the screen is gone: one line
// each on standard error, with where the log has more.
void Terminal::tell_failures() const {
    std::string text;
    if (!log_problem_.empty()) text += "vtx: no log was written: " + shown(log_problem_) + "\n";
    const std::string more = log_problem_.empty() ? "; see " + shown(log_path_) : "";
    for (const std::string& failure : machine::diag::failures())
        text += "vtx: " + shown(failure) + more + "\n";
    posix::write_all(STDERR_FILENO, text);
}

void Terminal::to_log() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(log_fd_, STDOUT_FILENO);
    dup2(log_fd_, STDERR_FILENO);
}

void Terminal::enter(const std::string& before, bool now) {
    tcsetattr(tty_in_, TCSADRAIN, &prog_mode_);  // answers to `before` are not echoed
    screen_.queue(before + screen_.enter_string());
    if (now) screen_.flush();
    screen_.forget();
    entered_ = true;
}

void Terminal::put_back(bool ending) {
    sig::putting_back();
    screen_.flush();
    if (ending) give_size_back();
    posix::write_all(tty_out_, ending ? screen_.ending_string() : screen_.restore_string());
    tcsetattr(tty_in_, TCSADRAIN, &shell_mode_);
}

void Terminal::to_tty() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_stdout_ >= 0) dup2(saved_stdout_, STDOUT_FILENO);
    if (saved_stderr_ >= 0) dup2(saved_stderr_, STDERR_FILENO);
}

// ---- presenting ----

void Terminal::maybe_present(bool waiting) {
    if (released_) return;
    const bool changed = full_ || machine_.frame_changed();
    const std::uint64_t now = clock_.now_ms();
    if (!pacer_.due(changed, waiting, now)) return;
    present_frame();
    pacer_.presented(now);
}

void Terminal::present_frame() {
    const int cols = screen_.cols(), rows = screen_.rows();
    if (cols != shown_cols_ || rows != shown_rows_) {
        shown_cols_ = cols;
        shown_rows_ = rows;
        full_ = true;
    }
    const machine::Frame f = machine_.frame();
    const present::Layout at = present::layout_for(cols, rows);
    if (!at.fits) {
        // The program carries on and keys keep queueing; the screen returns on a resize.
        if (full_) screen_.show_message(present::too_small_message(cols, rows));
    } else {
        if (full_) screen_.forget();
        // The whole screen goes to the painter, which keeps what the terminal shows and
        // sends only what differs from it.
        const Cursor cursor{std::clamp(f.cursor_y, 1, kRows) - 1,
                            std::clamp(f.cursor_x, 1, kColumns) - 1,
                            f.cursor_type == _NOCURSOR      ? CursorShape::Hidden
                            : f.cursor_type == _SOLIDCURSOR ? CursorShape::Solid
                                                            : CursorShape::Normal};
        screen_.paint(f.cells, at.top, at.left, cursor);
    }
    full_ = false;
    if (f.bells != machine_.shown_frame().bells) screen_.sound_bell();
    machine_.mark_shown(f);
    screen_.flush();
}

// ---- input and waiting ----

void Terminal::look_for_keys() {
    maybe_present(false);
    wait(0, false);
}

// Sleeps in poll with no time-out: only a key, a signal (a resize, a continue) or the
// pause that makes a lone ESC a key wakes it.
void Terminal::wait_for_key() {
    maybe_present(true);
    wait(UINT64_MAX, true);
}

void Terminal::sleep_ms(std::uint32_t ms) {
    maybe_present(true);
    wait(clock_.now_ms() + ms, false);
}

void Terminal::wait(std::uint64_t deadline, bool until_key) {
    for (;;) {
        const std::uint64_t now = clock_.now_ms();
        // Wake for the deadline, and for the end of the pause that makes a lone ESC a key.
        std::uint64_t wake = std::min(deadline, decoder_.deadline());
        if (until_key && machine_.keys.waiting()) wake = now;
        const int ms = wake == UINT64_MAX ? -1
                       : wake <= now      ? 0
                                     : static_cast<int>(std::min<std::uint64_t>(wake - now, 60000));

        // Keys are read as they come; the key queue drops those it has no room for.
        pollfd fds[2] = {{pipe_[0], POLLIN, 0}, {tty_in_, POLLIN, 0}};
        const int n = clock_.poll(fds, released_ ? 1 : 2, ms);
        if (n > 0 && (fds[0].revents & POLLIN)) {
            char drain[64];
            while (::read(pipe_[0], drain, sizeof drain) > 0) {
            }
        }
        handle_wakeups();
        if (n > 0 && !released_) {
            if (fds[1].revents & POLLIN)
                read_keys();
            else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
                hang_up();
        }
        decoder_.expire(clock_.now_ms());

        if (until_key && machine_.keys.waiting()) return;
        if (clock_.now_ms() >= deadline) return;
    }
}

void Terminal::read_keys() {
    std::uint8_t buf[512];
    const ssize_t n = ::read(tty_in_, buf, sizeof buf);
    if (n == 0) hang_up();
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        hang_up();
    }
    if (n <= 0) return;
    // Keys typed while the message hides the screen would act unseen: they are dropped
    // (answers to the start-up questions are still taken out first).
    if (message_shown()) {
        if (answers_until_ != 0 && clock_.now_ms() < answers_until_) {
            std::string dropped;
            take_answers(buf, static_cast<std::size_t>(n), dropped);
        }
        decoder_.reset();
        return;
    }
    take_keys(buf, static_cast<std::size_t>(n), clock_.now_ms());
}

void Terminal::handle_wakeups() {
    if (sig::take_continue() && !released_) take_back();
    if (sig::take_resize() && !released_) {
        follow_size();
        full_ = true;
        present_frame();
    }
}

// Any size the terminal reports (up to 65535 each way) is taken: only the 80x25 screen
// is kept, so nothing grows with the terminal.
void Terminal::follow_size() {
    winsize ws{};
    if (ioctl(tty_out_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == screen_.rows() && ws.ws_col == screen_.cols()) return;
    screen_.set_size(ws.ws_row, ws.ws_col);
    if (started_) sig::update_restore(handler_restore());
}

void Terminal::ask_to_grow() {
    const int rows = screen_.rows(), cols = screen_.cols();
    if (!settings_.ask_to_grow || rows <= 0 || cols <= 0 || !message_shown() || in_multiplexer())
        return;
    found_rows_ = rows, found_cols_ = cols;
    asked_rows_ = std::max(rows, kRows), asked_cols_ = std::max(cols, kColumns);
    posix::write_all(tty_out_, size_request(asked_rows_, asked_cols_));
    const std::uint64_t deadline = clock_.now_ms() + kGrowWaitMs;
    for (std::uint64_t now = clock_.now_ms(); message_shown() && now < deadline;
         now = clock_.now_ms()) {
        pollfd fd{pipe_[0], POLLIN, 0};
        if (clock_.poll(&fd, 1, static_cast<int>(deadline - now)) > 0) {
            char drain[64];
            while (::read(pipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (sig::take_resize()) follow_size();
    }
    // The handlers' restore bytes follow the size (follow_size leaves them until started).
    if (screen_.rows() != rows || screen_.cols() != cols) sig::update_restore(handler_restore());
}

// Only when the terminal still has the size it was asked for: a size the user chose
// meanwhile is left alone.
void Terminal::give_size_back() {
    winsize ws{};
    if (found_rows_ == 0 || ioctl(tty_out_, TIOCGWINSZ, &ws) != 0) return;
    if (ws.ws_row == asked_rows_ && ws.ws_col == asked_cols_)
        posix::write_all(tty_out_, size_request(found_rows_, found_cols_));
}

// After a stop, or whatever else sent SIGCONT: the terminal may have been put back in
// its normal state meanwhile (the handler has set the key mode again already); enter
// the screen again and repaint everything.
void Terminal::take_back() {
    tcsetattr(tty_in_, TCSADRAIN, &prog_mode_);
    posix::write_all(tty_out_, screen_.enter_string());
    screen_.forget();
    follow_size();
    full_ = true;
    present_frame();
}

// The terminal is gone. Nothing can be shown or read any more: end as a hang-up does.
void Terminal::hang_up() {
    sig::disarm();
    to_tty();
    std::signal(SIGHUP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGHUP);
    std::_Exit(128 + SIGHUP);
}

// ---- handing the terminal to a child program ----

// The child has the terminal for its run and ends with the program: a signal that ends
// the program ends the child first and then gives the terminal back.
int Terminal::run_program(const char* path, const char* const argv[]) {
    if (!posix::is_executable_file(path)) return -1;
    // The picture viewer takes direct colour from COLORTERM; where this terminal type
    // cannot show it (GNU screen inside a truecolor emulator, say) it is not passed on.
    std::vector<const char*> env;
    if (!screen_.direct_colour()) {
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "COLORTERM=", 10) != 0) env.push_back(*e);
        env.push_back(nullptr);
    }
    release_terminal();
    const pid_t pid = sig::start_child([&] {
        return posix::start_program(path, argv, &sig::child_defaults(),
                                    env.empty() ? nullptr : env.data());
    });
    // Armed again as the child ends, before it is reaped: whatever it left the terminal
    // in is put back by a signal from then on.
    const int code = pid > 0 ? posix::wait_program(pid,
                                                   [] {
                                                       sig::rearm();
                                                       sig::child_ended();
                                                   })
                             : -1;
    if (pid <= 0) sig::rearm();
    reclaim_terminal();
    return code;
}

void Terminal::release_terminal() {
    if (released_) return;
    maybe_present(true);
    put_back();
    sig::disarm();
    to_tty();
    // The program run meanwhile has the terminal, but what it has to say on standard
    // error goes to the log, as the reader's own diagnostics do.
    if (log_fd_ >= 0) dup2(log_fd_, STDERR_FILENO);
    released_ = true;
}

// The child may have left the terminal in any mode: they are all set again, the line
// discipline's by enter() and the terminal's own by the reset string.
void Terminal::reclaim_terminal() {
    if (!released_) return;
    released_ = false;
    to_log();
    posix::write_all(tty_out_, screen_.reset_string());
    enter();
    decoder_.reset();
    follow_size();
    full_ = true;
    present_frame();
}

}  // namespace

Clock monotonic_clock() { return {.now_ms = monotonic_ms}; }

std::unique_ptr<TerminalHost> TerminalHost::open(Machine& machine, std::string& error,
                                                 const Settings& settings, Clock clock) {
    auto t = std::make_unique<Terminal>(machine, settings, std::move(clock));
    if (!t->start(error)) return nullptr;
    return t;
}

int run_on_terminal(const char* name, int (*program)(), const Settings& settings) {
    // The machine outlives main: exit routines registered meanwhile may still use it.
    static Machine machine;
    set_current(&machine);
    std::string error;
    auto terminal = TerminalHost::open(machine, error, settings);
    if (!terminal) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 1;
    }
    const int rc = program();
    terminal.reset();
    return rc;
}

}  // namespace terminal
