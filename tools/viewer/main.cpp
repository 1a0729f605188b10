// VTX0.DAT, the picture viewer: shows one 256-colour PCX picture on the terminal
// and ends at the next key.
//
//   VTX0.DAT [-SUPPRESS] [-Q] [-M WIDTHxHEIGHTxCOLOURS] PICTURE
//
// -M names the video mode the picture was drawn for; the picture is shown as that mode
// filled a 4:3 monitor. -SUPPRESS leaves out the caption line under the picture. -Q
// (quiet) is taken for the reader's sake; the viewer makes no sound anyway.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pcx/pcx.hpp"
#include "posix/posix.hpp"
#include "render.hpp"

namespace {

constexpr off_t kLargestFile = 64 << 20;  // far beyond any 8192x8192 picture

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// The terminal while the picture is up; the signal handlers read these.
int in_fd = -1, out_fd = -1;
termios saved_mode;
volatile sig_atomic_t screen_taken = 0;
volatile sig_atomic_t resized = 0;

// Gives the terminal back as it was; safe in a signal handler.
void GiveBack(int when) {
    if (!screen_taken) return;
    screen_taken = 0;
    posix::write_all(out_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
    tcsetattr(in_fd, when, &saved_mode);
}

void OnFatalSignal(int sig) {
    GiveBack(TCSANOW);
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnResize(int) { resized = 1; }

void InstallSignals() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnFatalSignal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(sig, &sa, nullptr);
    sa.sa_handler = OnResize;  // no SA_RESTART: the wait wakes up to redraw
    sigaction(SIGWINCH, &sa, nullptr);
}

// Raw keys, no echo, no signals from the keyboard: any key, Ctrl-C too, ends the show.
bool TakeTerminal() {
    if (tcgetattr(in_fd, &saved_mode) != 0) return false;
    termios raw = saved_mode;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | INLCR | IGNCR);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    InstallSignals();
    if (tcsetattr(in_fd, TCSANOW, &raw) != 0) return false;
    screen_taken = 1;
    posix::write_all(out_fd, kEnterScreen, sizeof kEnterScreen - 1);
    return true;
}

bool OpenTerminal() {
    // The controlling terminal, whatever standard input and output were pointed at.
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty >= 0) {
        in_fd = out_fd = tty;
        return true;
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        in_fd = STDIN_FILENO;
        out_fd = STDOUT_FILENO;
        return true;
    }
    return false;
}

void TerminalSize(int& cols, int& rows) {
    winsize ws{};
    if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
    } else {
        cols = 80;
        rows = 24;
    }
}

// Reads the picture file whole; on failure says why in `error`. Only a regular file is
// read, and opening never waits (a FIFO with no writer would block an ordinary open).
bool ReadFile(const char* path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::string why;
    std::FILE* f = posix::open_data_file(path, &why);
    if (f == nullptr) {
        error = "cannot open: " + why;
        return false;
    }
    struct stat st {};
    bool ok = fstat(fileno(f), &st) == 0;
    if (!ok)
        error = std::string("cannot read: ") + std::strerror(errno);
    else if (st.st_size > kLargestFile)
        ok = false, error = "file too large for a picture";
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        // A file that shrank while read is judged by what was there.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    }
    std::fclose(f);
    return ok;
}

struct Options {
    bool suppress = false;
    std::optional<viewer::Mode> mode;
    const char* picture = nullptr;
};

int Usage() {
    std::fprintf(stderr, "usage: VTX0.DAT [-SUPPRESS] [-Q] [-M WIDTHxHEIGHTxCOLOURS] PICTURE\n");
    return 2;
}

void Draw(const pcx::Image& image, const viewer::Mode& mode, const Options& opt,
          viewer::Depth depth) {
    int cols, rows;
    TerminalSize(cols, rows);
    if (depth == viewer::Depth::None) {
        posix::write_all(out_fd,
                         "\x1b[2J\x1b[HThis terminal cannot show colour pictures. Press any key.");
        return;
    }
    const int picture_rows = opt.suppress || rows < 2 ? rows : rows - 1;
    std::string out = viewer::frame(image, mode, cols, picture_rows, depth);
    if (picture_rows < rows) {
        char caption[160];
        std::snprintf(caption, sizeof caption,
                      "\x1b[0m\x1b[%d;1H\x1b[2K %.100s  %dx%dx%d  any key ends", rows, opt.picture,
                      mode.width, mode.height, mode.colours);
        out += caption;
    }
    posix::write_all(out_fd, out);
}

// Waits for a key, redrawing when the terminal changes size. The rest of a key's
// sequence (an arrow is three bytes) is read too, so none of it reaches the program
// that gets the terminal next.
void WaitForKey(const std::function<void()>& redraw) {
    for (;;) {
        if (resized) {
            resized = 0;
            redraw();
        }
        pollfd p{in_fd, POLLIN, 0};
        const int n = poll(&p, 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (!(p.revents & POLLIN)) return;  // hung up
        char b;
        const ssize_t r = read(in_fd, &b, 1);
        if (r < 0 && errno == EINTR) continue;
        break;
    }
    for (int i = 0; i < 16; ++i) {
        pollfd p{in_fd, POLLIN, 0};
        if (poll(&p, 1, 30) <= 0 || !(p.revents & POLLIN)) break;
        char rest[64];
        if (read(in_fd, rest, sizeof rest) <= 0) break;
    }
}

// A picture that cannot be shown: the reason goes to standard error in one line (the
// reader's log, when the reader started us), and on the terminal, which waits for a key
// as after a picture, so that the message is read before the reader's menu returns.
int Refuse(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    if (!OpenTerminal() || !TakeTerminal()) return 1;
    const auto draw = [&] {
        posix::write_all(out_fd, "\x1b[2J\x1b[H" + message + "\r\n\r\nPress any key.");
    };
    draw();
    WaitForKey(draw);
    GiveBack(TCSAFLUSH);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-SUPPRESS") {
            opt.suppress = true;
        } else if (a == "-Q") {
        } else if (a == "-M") {
            if (++i >= argc) return Usage();
            opt.mode = viewer::parse_mode(argv[i]);
            if (!opt.mode) {
                std::fprintf(stderr,
                             "VTX0.DAT: bad video mode \"%s\" (want WIDTHxHEIGHTxCOLOURS)\n",
                             argv[i]);
                return 2;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage();
        } else if (!opt.picture) {
            opt.picture = argv[i];
        } else {
            return Usage();
        }
    }
    if (!opt.picture) return Usage();

    std::vector<std::uint8_t> bytes;
    std::string error;
    pcx::Image image;
    if (!ReadFile(opt.picture, bytes, error))
        return Refuse(std::string(opt.picture) + ": picture cannot be shown: " + error);
    if (!pcx::decode(bytes, image, error))
        return Refuse(std::string(opt.picture) + ": damaged picture: " + error);
    bytes = {};
    const viewer::Mode mode = opt.mode.value_or(viewer::Mode{image.width, image.height, 256});

    if (!OpenTerminal()) {
        std::fprintf(stderr, "%s: no terminal to show the picture on\n", opt.picture);
        return 1;
    }
    const viewer::Depth depth = viewer::colour_depth(std::getenv("COLORTERM"), std::getenv("TERM"));
    if (!TakeTerminal()) {
        std::fprintf(stderr, "%s: cannot set up the terminal: %s\n", opt.picture,
                     std::strerror(errno));
        return 1;
    }
    Draw(image, mode, opt, depth);
    WaitForKey([&] { Draw(image, mode, opt, depth); });
    GiveBack(TCSAFLUSH);
    return 0;
}
