#pragma once
// Runs a program in a pseudo-terminal and keeps a libvterm screen of everything it
// writes, so a test reads the cells as a user's xterm would show them.
//
//   e2e::PtySession s({.program = e2e::vtx_binary(), .cwd = e2e::issue_dir()});
//   ASSERT_TRUE(s.wait_for_text("Choice: "));
//   s.send("n");
//   s.press(e2e::Key::Down);
//   EXPECT_EQ(s.cell(8, 33).dos_bg(), 7);
//
// Rows and columns count from 1, row first, on the terminal's own grid (on a terminal
// larger than 80x25 the program's screen is offset; see origin()). Every wait pumps the
// child's output into the screen; nothing is read in the background, so the screen only
// changes inside send/press/wait/pump calls. Waits have generous deadlines: a slow
// shared machine must not fail a test, and a wait that times out returns false.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

inline constexpr Millis kDeadline = 10s;

// Where CMake put the reader and its issue folder (empty when not built).
std::string vtx_binary();
std::string issue_dir();
// A copy of the reader with no issue folder beside it: it reads the directory it is
// started in.
std::string lone_vtx_binary();

struct Options {
    std::string program{};            // path of the executable
    std::vector<std::string> args{};  // argv[1..]
    std::string cwd{};                // working directory; "" or "~": the temp home
    int rows = 25, cols = 80;
    // When set, the size the kernel reports at start instead of rows x cols, for sizes
    // too large for a screen model; the model stays rows x cols.
    int window_rows = 0, window_cols = 0;
    std::string term = "xterm-256color";
    // Whether the terminal takes xterm's request to set its size (CSI 8;rows;cols t), as
    // xterm and most emulators do, by resizing itself; libvterm alone ignores it.
    bool honours_size_request = false;
    // Added to (or, with an empty value, removed from) the clean environment, which
    // holds PATH, TERM, LANG=C.UTF-8, HOME and XDG_STATE_HOME (both in a fresh temp
    // folder that is removed afterwards) and SDL_AUDIODRIVER=dummy.
    std::vector<std::pair<std::string, std::string>> env{};
    // The terminal as the user had it, and what it answers. libvterm answers the device
    // attributes (DA1) and DECRQSS; `cursor_style` is DECSCUSR's parameter set before the
    // program starts (0: libvterm's own, a blinking block). `palette`, when given, is the
    // terminal's 16 colours ("rgb:rrrr/gggg/bbbb"), shown and answered to OSC 4 queries
    // as spelt here.
    enum class Replies { All, NoStatus, None };  // None: not even DA1
    Replies replies = Replies::All;
    int cursor_style = 0;
    std::vector<std::string> palette{};
};

// A terminal colour as libvterm holds it: a palette index, an RGB value, or the
// terminal's default colour; rgb is always filled in.
struct Colour {
    bool is_default = false;
    int index = -1;  // palette index, -1 for a direct RGB colour
    std::uint8_t r = 0, g = 0, b = 0;
};

// A log's text without the time and process id the reader starts each of its lines
// with; with `pid` above 0, only the stamps of that process are taken off.
std::string unstamped(const std::string& log, pid_t pid = 0);

// The DOS colour number 0-15 nearest to a terminal colour. Palette entries 0-15 map by
// their ANSI meaning (1 red is DOS 4), the rest by the nearest VGA RGB value. The
// terminal's default foreground counts as 7 and its default background as 0.
int dos_colour(const Colour& c, bool foreground);

// One cell of the terminal's screen as libvterm holds it (not the machine's
// character-and-attribute cell: what the terminal ended up showing).
struct TerminalCell {
    std::string text;  // UTF-8; " " for an empty cell
    Colour fg, bg;     // bold text in a base colour (0-7) reads as its bright form (8-15)
    bool bold = false, blink = false, reverse = false;
    // DOS colour numbers of what is seen, reverse video taken into account.
    int dos_fg() const { return dos_colour(reverse ? bg : fg, !reverse); }
    int dos_bg() const { return dos_colour(reverse ? fg : bg, reverse); }
};

struct Cursor {
    int row = 1, col = 1;
    bool visible = true;
    // The style the program set (DECSCUSR); a steady block until it sets one.
    bool underline = false, blinking = false;
};

// Named keys, encoded by libvterm exactly as xterm sends them, following the cursor-key
// and keypad modes the program set (so Up is "\x1b[A" or "\x1bOA" as xterm would send).
enum class Key {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    Enter,
    Escape,
    Tab,
    Backspace,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};
enum Mod : unsigned { kNoMod = 0, kShift = 1, kAlt = 2, kCtrl = 4 };

// Raw byte forms, for tests that want the exact bytes on the wire.
namespace keys {
inline constexpr std::string_view Up = "\x1b[A", Down = "\x1b[B", Right = "\x1b[C", Left = "\x1b[D",
                                  Enter = "\r", Escape = "\x1b", CtrlC = "\x03";
inline std::string alt(char c) { return std::string("\x1b") + c; }
}  // namespace keys

// One read from the terminal: when it arrived and how many bytes it held.
struct Chunk {
    Clock::time_point at;
    std::size_t bytes;
};

class PtySession {
public:
    explicit PtySession(Options options);
    ~PtySession();  // ends a child still running (SIGTERM, then SIGKILL) and cleans up
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }  // just before the fork
    const std::string& home() const { return home_; }       // the temp HOME
    // $XDG_STATE_HOME/vtx/vtx.log, or "" when absent; log_text() without the time and
    // process id that start each line the reader wrote (a line stamped otherwise, as by
    // another process, keeps its stamp).
    std::string raw_log_text() const;
    std::string log_text() const;

    // Input. press() returns the bytes it sent.
    void send(std::string_view bytes);
    std::string press(Key key, unsigned mods = kNoMod);
    std::string type_char(char32_t ch, unsigned mods = kNoMod);  // Alt+x: ESC x
    void interrupt();  // Ctrl-C through the line discipline: SIGINT to the foreground

    // Sets the terminal size: the pty (the kernel sends SIGWINCH to the foreground
    // group) and the screen model.
    void resize(int rows, int cols);
    // Sets only the size the kernel reports (0 to 65535 each way) and signals the change;
    // the screen model keeps its size.
    void set_window_size(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Top-left cell of an 80x25 screen centred on this terminal.
    std::pair<int, int> origin() const { return {(rows_ - 25) / 2 + 1, (cols_ - 80) / 2 + 1}; }

    // Waiting. Each returns false when the deadline passed first.
    bool wait_for(const std::function<bool()>& pred, Millis deadline = kDeadline);
    bool wait_for_text(std::string_view text, Millis deadline = kDeadline);  // anywhere
    bool wait_for_row(int row, std::string_view text, Millis deadline = kDeadline);
    // Until no byte arrived for `quiet`; false when output never stopped in time.
    bool wait_quiet(Millis quiet = 300ms, Millis deadline = kDeadline);
    // Until the child ended and its output is drained; its wait status, or nothing.
    std::optional<int> wait_exit(Millis deadline = kDeadline);
    // Reads whatever arrives for `d`.
    void pump(Millis d);

    // The screen as it stands.
    std::string row_text(int row) const;                // whole row, UTF-8
    std::string text(int row, int col, int len) const;  // `len` cells from col
    std::string screen_text() const;                    // all rows, '\n' between
    std::string dump() const;  // screen_text with row numbers and the cursor, for messages
    TerminalCell cell(int row, int col) const;
    Cursor cursor() const;
    bool altscreen() const { return altscreen_; }
    // The line discipline's modes as the child left them (echo, canonical input, ...).
    termios tty_modes() const;
    // The colour palette entry n (0-255) holds now.
    Colour palette(int n) const;
    // Sets them, as a shell does when it takes the terminal back from a stopped job.
    void set_tty_modes(const termios& modes);
    // The terminal's device (/dev/pts/N), for a program to be pointed at it.
    std::string device() const;
    // Lines that scrolled off the top of the normal screen, oldest first.
    const std::vector<std::string>& scrollback() const { return scrollback_; }

    // The child.
    bool exited() const { return status_.has_value(); }
    bool stopped() const;  // stopped by a signal (Ctrl-Z), from /proc
    std::optional<int> status() const { return status_; }
    std::size_t bytes_written() const { return raw_.size(); }
    const std::string& raw() const { return raw_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }
    // Every size the child asked the terminal for (CSI 8;rows;cols t), as (rows, cols).
    const std::vector<std::pair<int, int>>& size_requests() const { return size_requests_; }
    // Bytes written to the child that it has not read yet.
    int unread_input() const;

private:
    struct VT;
    void read_available(int timeout_ms);
    void reap();
    void set_prop(int prop, int value);
    void push_line(std::string line) { scrollback_.push_back(std::move(line)); }
    void size_requested(int rows, int cols);

    std::unique_ptr<VT> vt_;
    Clock::time_point started_;
    pid_t pid_ = -1;
    int fd_ = -1;
    bool eof_ = false;
    int rows_, cols_;
    std::string home_;
    std::string raw_;
    std::vector<Chunk> chunks_;
    std::vector<std::string> scrollback_;
    std::vector<std::pair<int, int>> size_requests_;
    bool honours_size_request_ = false;
    std::optional<std::pair<int, int>> pending_size_;  // applied once libvterm returns
    std::optional<int> status_;
    bool altscreen_ = false;
    bool cursor_visible_ = true;
    bool cursor_underline_ = false, cursor_blinking_ = false;
    Options::Replies replies_ = Options::Replies::All;
};

// The DOS colour numbers, for reading tests.
namespace dos {
inline constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
                     LightGrey = 7, DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
                     LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;
}

}  // namespace e2e
