// The pseudo-terminal session: forkpty, a libvterm screen fed with the child's output,
// keys encoded by libvterm's keyboard, and the child's exit status.
#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <vterm.h>
}

#include "machine/cp437.hpp"

namespace e2e {

// This and the two lookups below return a path that a build macro fixes at compile time, or an
// empty string when the build defines no such macro. An empty issue_dir() passed on as
// Options::cwd makes the session start in its own temporary home.
std::string vtx_binary() {
#ifdef VTX_BINARY
    return VTX_BINARY;
#else
    return {};
#endif
}

std::string lone_vtx_binary() {
#ifdef VTX_LONE_BINARY
    return VTX_LONE_BINARY;
#else
    return {};
#endif
}

std::string issue_dir() {
#ifdef VTX_ISSUE_DIR
    return VTX_ISSUE_DIR;
#else
    return {};
#endif
}

namespace {

struct Rgb {
    int r, g, b;
};

// The VGA text palette, in DOS colour order.
constexpr std::array<Rgb, 16> kVga = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// ANSI palette index 0-15 (black red green yellow blue magenta cyan white, then the
// bright ones) to the DOS colour of the same meaning.
constexpr std::array<int, 16> kAnsiToDos = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Picks the entry with the smallest squared RGB distance. best_d starts at -1 as "nothing measured
// yet", and the strict comparison keeps the lower index on a tie. For 200,0,0 the distance to
// entry 4 is 30 squared, 900, and to entry 12 it is 17475, so the answer is 4.
int nearest_vga(int r, int g, int b) {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = r - kVga[i].r, dg = g - kVga[i].g, db = b - kVga[i].b;
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

// A cell holds a base character and any combining ones, ended by a zero. libvterm marks the right
// half of a double-width character with -1, which is no code point and must not reach append_utf8.
// A cell without text gives one space, so every column adds something to a row's text.
std::string cell_chars(const VTermScreenCell& c) {
    std::string s;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
        if (c.chars[i] == static_cast<std::uint32_t>(-1)) break;
        machine::append_utf8(s, c.chars[i]);
    }
    return s.empty() ? " " : s;
}

int dos_mods(unsigned mods) {
    int m = VTERM_MOD_NONE;
    if (mods & kShift) m |= VTERM_MOD_SHIFT;
    if (mods & kAlt) m |= VTERM_MOD_ALT;
    if (mods & kCtrl) m |= VTERM_MOD_CTRL;
    return m;
}

VTermKey vterm_key(Key k) {
    switch (k) {
    case Key::Up: return VTERM_KEY_UP;
    case Key::Down: return VTERM_KEY_DOWN;
    case Key::Left: return VTERM_KEY_LEFT;
    case Key::Right: return VTERM_KEY_RIGHT;
    case Key::Home: return VTERM_KEY_HOME;
    case Key::End: return VTERM_KEY_END;
    case Key::PageUp: return VTERM_KEY_PAGEUP;
    case Key::PageDown: return VTERM_KEY_PAGEDOWN;
    case Key::Insert: return VTERM_KEY_INS;
    case Key::Delete: return VTERM_KEY_DEL;
    case Key::Enter: return VTERM_KEY_ENTER;
    case Key::Escape: return VTERM_KEY_ESCAPE;
    case Key::Tab: return VTERM_KEY_TAB;
    case Key::Backspace: return VTERM_KEY_BACKSPACE;
    default:
        // Function keys are numbered by their distance from F1, so F1 gives 1 and the key three
        // places on gives 4. This needs the function keys to stand in order in Key, and a new key
        // of another kind needs its own case above.
        return static_cast<VTermKey>(
            VTERM_KEY_FUNCTION(static_cast<int>(k) - static_cast<int>(Key::F1) + 1));
    }
}

// Takes DECRQSS's reports (DCS ... ST) out of the terminal's replies.
void drop_status_reports(std::string& reply) {
    // Each round removes one report with its two-byte terminator, and the search then starts
    // afresh. In "A", ESC P, "xy", ESC \, "B" the report starts at 1 and its terminator at 5, so 6
    // bytes go and "AB" is left. A report without a terminator is cut to the end of the string.
    for (std::size_t at; (at = reply.find("\x1bP")) != std::string::npos;) {
        const std::size_t end = reply.find("\x1b\\", at + 2);
        reply.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses "rgb:R/G/B" with 1 to 4 hex digits a component, scaled to 0-255.
bool parse_xcolor(std::string_view spec, Rgb& out) {
    if (spec.substr(0, 4) != "rgb:") return false;
    spec.remove_prefix(4);
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        auto slash = spec.find('/');
        std::string_view p = spec.substr(0, slash);
        if (p.empty() || p.size() > 4) return false;
        unsigned v = 0;
        for (char ch : p) {
            int d = hex_digit(ch);
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        // The largest value that this many digits can hold: 15 for one digit, 65535 for four.
        // Adding half of it before dividing rounds to the nearest step, so "8" gives 136 and
        // "8000" gives 128.
        unsigned max = (1u << (4 * p.size())) - 1;
        parts[i] = static_cast<int>((v * 255 + max / 2) / max);
        if (i < 2) {
            if (slash == std::string_view::npos) return false;
            spec.remove_prefix(slash + 1);
        }
    }
    // Written only once all three parts have parsed, so a failed parse leaves the caller's colour
    // untouched.
    out = {parts[0], parts[1], parts[2]};
    return true;
}

}  // namespace

// Default colours count as light grey on black. An index below 16 is translated by table, so ANSI
// red, 1, becomes DOS 4. The rest, including entries that cell() reports with index -1 because the
// program redefined them, are matched by their RGB value.
int dos_colour(const Colour& c, bool foreground) {
    if (c.is_default) return foreground ? 7 : 0;
    if (c.index >= 0 && c.index < 16) return kAnsiToDos[c.index];
    return nearest_vga(c.r, c.g, c.b);
}

// The libvterm side: the terminal, its screen, and the callbacks that report to the
// session (properties, scroll-back, replies to the child, palette changes).
struct PtySession::VT {
    PtySession* owner;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    // libvterm hands over encoded keys and replies to queries through the same output callback, so
    // both gather here. press() and type_char() take the bytes straight after encoding a key, and
    // read_available() takes the replies after each block of output.
    std::string to_child;                  // replies and key bytes not yet written
    // The colours that OSC 104 goes back to. The session's constructor overwrites the first 16
    // when the test supplies a palette of its own, so a reset then restores the test's colours and
    // not libvterm's.
    std::array<VTermColor, 256> defaults;  // palette before the program changed it
    // While an entry is marked here, cell() reports its colour by RGB with index -1, since the
    // number no longer says what the user sees.
    std::array<bool, 256> custom{};        // entries the program redefined
    std::vector<std::string> palette;      // the user's 16 colours as answered, or none

    // libvterm is given this object's address, so the object must stay where it was built. The
    // callbacks are set before the reset because the reset already reports properties through
    // them. The session's vt_ is not assigned yet at that moment, so set_prop() may touch plain
    // flags only. The default palette is read after the reset.
    explicit VT(PtySession* o, int rows, int cols) : owner(o) {
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        state = vterm_obtain_state(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_set_callbacks(screen, &kScreenCallbacks, this);
        vterm_screen_set_unrecognised_fallbacks(screen, &kFallbacks, this);
        vterm_output_set_callback(vt, &VT::output, this);
        vterm_screen_reset(screen, 1);
        for (int i = 0; i < 256; ++i)
            vterm_state_get_palette_color(state, i, &defaults[i]);
    }
    ~VT() { vterm_free(vt); }

    static void output(const char* s, std::size_t len, void* user) {
        static_cast<VT*>(user)->to_child.append(s, len);
    }
    // The value is a union, so each property must be read through the member of its own type: a
    // boolean for the first three, a number for the cursor shape. Returning 1 tells libvterm that
    // the change is accepted.
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<VT*>(user);
        if (prop == VTERM_PROP_ALTSCREEN || prop == VTERM_PROP_CURSORVISIBLE ||
            prop == VTERM_PROP_CURSORBLINK)
            self->owner->set_prop(prop, val->boolean);
        if (prop == VTERM_PROP_CURSORSHAPE) self->owner->set_prop(prop, val->number);
        return 1;
    }
    // Called with a line that scrolls off the top. Trailing blanks are trimmed, so an empty screen
    // line arrives in the session as an empty string, while blanks at the start and in the middle
    // stay.
    static int sb_pushline(int cols, const VTermScreenCell* cells, void* user) {
        std::string line;
        for (int i = 0; i < cols; ++i)
            line += cell_chars(cells[i]);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        static_cast<VT*>(user)->owner->push_line(std::move(line));
        return 1;
    }
    // xterm's palette operations, which libvterm leaves to us: OSC 4 sets entries,
    // OSC 104 resets them.
    static int osc(const char* command, std::size_t len, void* user) {
        auto* self = static_cast<VT*>(user);
        // The callback gets a pointer and a length, not a terminated string, hence the view.
        // Returning 0 further down leaves every other OSC command to libvterm as not handled.
        std::string_view cmd(command, len);
        if (cmd == "104" || cmd.substr(0, 4) == "104;") {
            for (int i = 0; i < 256; ++i) {
                vterm_state_set_palette_color(self->state, i, &self->defaults[i]);
                self->custom[i] = false;
            }
            return 1;
        }
        if (cmd.substr(0, 2) != "4;") return 0;
        cmd.remove_prefix(2);
        // The rest is a list of index and colour pairs. "1;rgb:ff/00/00;2;?" sets entry 1 to
        // 255,0,0 and then asks for entry 2. An index without a colour after it ends the loop.
        while (!cmd.empty()) {
            auto semi = cmd.find(';');
            if (semi == std::string_view::npos) break;
            int index = std::atoi(std::string(cmd.substr(0, semi)).c_str());
            cmd.remove_prefix(semi + 1);
            auto next = cmd.find(';');
            // A query is answered only for the first 16 entries and only when the test supplied a
            // palette; otherwise the program gets no answer, as from a terminal that does not know
            // the request. The answer repeats the test's own spelling of the colour.
            if (cmd.substr(0, next) == "?" && index >= 0 && index < 16 && !self->palette.empty())
                self->to_child += "\x1b]4;" + std::to_string(index) + ";" +
                                  self->palette[static_cast<std::size_t>(index)] + "\x1b\\";
            Rgb rgb;
            if (index >= 0 && index < 256 && parse_xcolor(cmd.substr(0, next), rgb)) {
                VTermColor c;
                vterm_color_rgb(&c, rgb.r, rgb.g, rgb.b);
                vterm_state_set_palette_color(self->state, index, &c);
                self->custom[index] = true;
            }
            if (next == std::string_view::npos) break;
            cmd.remove_prefix(next + 1);
        }
        return 1;
    }

    // xterm's window operations, of which only the size request is looked at.
    static int csi(const char* leader, const long args[], int argcount, const char* intermed,
                   char command, void* user) {
        // Accepts just CSI 8 ; rows ; columns t, with the height before the width. CSI_ARG strips
        // the flag bit that libvterm keeps in each argument, so the raw value must not be
        // compared.
        if (command != 't' || leader != nullptr || intermed != nullptr || argcount != 3 ||
            CSI_ARG(args[0]) != 8)
            return 0;
        static_cast<VT*>(user)->owner->size_requested(static_cast<int>(CSI_ARG(args[1])),
                                                      static_cast<int>(CSI_ARG(args[2])));
        return 1;
    }

    // libvterm keeps the pointer to this table and to the one below and does not copy them, so
    // both must outlive every terminal; static storage sees to that. A null entry means that the
    // event is not wanted.
    static constexpr VTermScreenCallbacks kScreenCallbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &VT::settermprop,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = &VT::sb_pushline,
        .sb_popline = nullptr,
    };
    static constexpr VTermParserCallbacks kFallbacks = {
        .text = nullptr,
        .control = nullptr,
        .escape = nullptr,
        .csi = &VT::csi,
        .osc = &VT::osc,
        .dcs = nullptr,
        .resize = nullptr,
    };
};

PtySession::PtySession(Options o)
    : rows_(o.rows), cols_(o.cols), honours_size_request_(o.honours_size_request) {
    // mkdtemp replaces the X's in place, so the template must be a writable array. Each session
    // gets its own directory for home and state, which keeps the logs of different sessions apart.
    char tmpl[] = "/tmp/vtx-e2e-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    home_ = tmpl;
    std::filesystem::create_directories(home_ + "/state");

    // The clean environment, then the test's changes.
    std::map<std::string, std::string> env;
    const char* path = std::getenv("PATH");
    env["PATH"] = path ? path : "/usr/local/bin:/usr/bin:/bin";
    env["TERM"] = o.term;
    env["LANG"] = "C.UTF-8";
    env["HOME"] = home_;
    env["XDG_STATE_HOME"] = home_ + "/state";
    env["SDL_AUDIODRIVER"] = "dummy";
    for (auto& [k, v] : o.env) {
        // An empty value removes the variable altogether instead of setting it to nothing, which
        // is how a test takes away one of the defaults above.
        if (v.empty())
            env.erase(k);
        else
            env[k] = v;
    }
    std::vector<std::string> env_strings;
    for (auto& [k, v] : env)
        env_strings.push_back(k + "=" + v);
    // The pointers are taken only after the last string is in place: growing the vector moves its
    // strings, and a short string's characters move with it. The same holds for argv below. All of
    // this is ready before the fork, so the child has little left to do.
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings{o.program};
    argv_strings.insert(argv_strings.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string cwd = (o.cwd.empty() || o.cwd == "~") ? home_ : o.cwd;

    vt_ = std::make_unique<VT>(this, rows_, cols_);
    replies_ = o.replies;
    // Fed to the screen as if it were output, so that the terminal already has the user's cursor
    // style when the program starts. The change reaches set_prop() in the usual way and leaves no
    // trace in raw_.
    if (o.cursor_style > 0) {
        const std::string decscusr = "\x1b[" + std::to_string(o.cursor_style) + " q";
        vterm_input_write(vt_->vt, decscusr.data(), decscusr.size());
    }
    // A palette of any other length is ignored. The custom flags stay false here because these are
    // the user's colours and not the program's, so cells drawn with them still report their index.
    if (o.palette.size() == 16) {
        vt_->palette = o.palette;
        for (int i = 0; i < 16; ++i) {
            Rgb rgb{};
            if (!parse_xcolor(o.palette[static_cast<std::size_t>(i)], rgb))
                throw std::runtime_error("bad palette colour " + o.palette[std::size_t(i)]);
            vterm_color_rgb(&vt_->defaults[static_cast<std::size_t>(i)],
                            static_cast<uint8_t>(rgb.r), static_cast<uint8_t>(rgb.g),
                            static_cast<uint8_t>(rgb.b));
            vterm_state_set_palette_color(vt_->state, i, &vt_->defaults[std::size_t(i)]);
        }
    }

    // The size the kernel tells the program can be made to differ from the size of the emulated
    // screen; without an override both are the same.
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(o.window_rows > 0 ? o.window_rows : rows_);
    ws.ws_col = static_cast<unsigned short>(o.window_cols > 0 ? o.window_cols : cols_);
    started_ = Clock::now();
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) {
        // A test runner started in the background may have left SIGINT ignored; the
        // child must see signals as a program started from a shell does.
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGTSTP, SIGTTIN,
                        SIGTTOU, SIGCHLD, SIGALRM})
            signal(sig, SIG_DFL);
        // The signal mask also survives execve, so a signal blocked in the test runner would stay
        // blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (chdir(cwd.c_str()) != 0) {
            // Standard error is the pseudo-terminal by now, so the message shows up in the test's
            // own screen dump. _exit is used because exit would run the test runner's exit
            // handlers and flush its copied buffers a second time.
            std::fprintf(stderr, "e2e: chdir %s: %s\r\n", cwd.c_str(), std::strerror(errno));
            _exit(126);
        }
        // No search along PATH takes place, so the program must be given as a path. A relative one
        // is resolved after the chdir, from the new working directory.
        execve(argv[0], argv.data(), envp.data());
        std::fprintf(stderr, "e2e: exec %s: %s\r\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    // Without close-on-exec a program started by a later session would inherit this master and
    // keep the terminal from hanging up when the session closes it. Non-blocking mode is what lets
    // send() and read_available() see EAGAIN instead of getting stuck.
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
    // A set status_ means the child has been reaped and its number may already belong to another
    // process, so it must not be signalled. Otherwise it gets SIGTERM and two seconds, during
    // which wait_exit() goes on reading so that a child blocked on output can finish, and then
    // SIGKILL.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGTERM);
        if (!wait_exit(2s)) {
            kill(pid_, SIGKILL);
            int st;
            waitpid(pid_, &st, 0);
        }
    }
    if (fd_ >= 0) close(fd_);
    std::error_code ec;
    // The overload with an error code does not report a failed removal by an exception, which must
    // not leave a destructor.
    std::filesystem::remove_all(home_, ec);
}

std::string PtySession::raw_log_text() const {
    std::ifstream in(home_ + "/state/vtx/vtx.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string PtySession::log_text() const { return unstamped(raw_log_text(), pid_); }

std::string unstamped(const std::string& log, pid_t pid) {
    // With a positive pid only stamps carrying that very number are removed, so lines written by
    // another process keep theirs and stand out in a comparison. With 0 or less any number
    // matches.
    const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d )" +
                           (pid > 0 ? std::to_string(pid) : std::string("\\d+")) + " ");
    std::istringstream in(log);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, stamp)) line.erase(0, static_cast<std::size_t>(m.length()));
        out += line;
        // getline reaches the end of input on a last line without a newline, so a newline is put
        // back only where the log had one.
        if (!in.eof()) out += '\n';
    }
    return out;
}

void PtySession::size_requested(int rows, int cols) {
    size_requests_.emplace_back(rows, cols);
    // Called from inside libvterm's parser, so the size is only noted here; read_available()
    // applies it once vterm_input_write has returned. Every request is recorded above, also when
    // the session does not honour it.
    if (honours_size_request_ && rows > 0 && cols > 0) pending_size_ = {rows, cols};
}

int PtySession::unread_input() const {
    // Opens the program's side of the terminal to ask how many input bytes wait there unread.
    // O_NOCTTY keeps the test runner from gaining a controlling terminal by it. The result is -1
    // when the device cannot be opened or asked.
    const int slave = open(device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int n = -1;
    if (slave >= 0 && ioctl(slave, FIONREAD, &n) != 0) n = -1;
    if (slave >= 0) close(slave);
    return n;
}

void PtySession::set_prop(int prop, int value) {
    if (prop == VTERM_PROP_ALTSCREEN) altscreen_ = value != 0;
    if (prop == VTERM_PROP_CURSORVISIBLE) cursor_visible_ = value != 0;
    if (prop == VTERM_PROP_CURSORBLINK) cursor_blinking_ = value != 0;
    if (prop == VTERM_PROP_CURSORSHAPE)
        cursor_underline_ = value == VTERM_PROP_CURSORSHAPE_UNDERLINE;
}

void PtySession::send(std::string_view bytes) {
    // One deadline covers the whole string, and what is not written by then is dropped without a
    // report. A full input queue gives EAGAIN; reading then may send replies through a nested call
    // of this function, so these can land between two parts of a long string.
    auto end = Clock::now() + kDeadline;
    while (!bytes.empty() && Clock::now() < end) {
        ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            read_available(5);  // the child may be blocked writing to us
        } else {
            return;  // the child is gone
        }
    }
}

std::string PtySession::press(Key key, unsigned mods) {
    // The bytes depend on the modes the program has set: Down is ESC [ B normally and ESC O B with
    // application cursor keys on. So a key is encoded at the moment it is pressed, and the bytes
    // sent are returned. The second clear is needed because a moved-from string has no specified
    // content.
    vt_->to_child.clear();
    vterm_keyboard_key(vt_->vt, vterm_key(key), static_cast<VTermModifier>(dos_mods(mods)));
    std::string bytes = std::move(vt_->to_child);
    vt_->to_child.clear();
    send(bytes);
    return bytes;
}

std::string PtySession::type_char(char32_t ch, unsigned mods) {
    vt_->to_child.clear();
    vterm_keyboard_unichar(vt_->vt, ch, static_cast<VTermModifier>(dos_mods(mods)));
    std::string bytes = std::move(vt_->to_child);
    vt_->to_child.clear();
    send(bytes);
    return bytes;
}

void PtySession::interrupt() { send(keys::CtrlC); }

void PtySession::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    // The emulated screen changes first, because setting the window size makes the kernel send
    // SIGWINCH and the program's redraw must meet a screen of the new size.
    vterm_set_size(vt_->vt, rows, cols);
    set_window_size(rows, cols);
}

void PtySession::set_window_size(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(fd_, TIOCSWINSZ, &ws);
}

void PtySession::reap() {
    if (status_ || pid_ <= 0) return;
    int st;
    // Does not block, and stores the status just once: a child can be waited for only one time,
    // which is why the line above returns early when the status is known.
    if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = st;
}

// Reads what the child wrote within `timeout_ms` (then anything more already there),
// feeds it to the screen and passes the terminal's replies back.
void PtySession::read_available(int timeout_ms) {
    // The terminal can close before the child can be reaped. The sleep of at most 5 ms keeps the
    // waiting loops from spinning, as there is nothing left to poll.
    if (eof_) {
        reap();
        if (timeout_ms > 0 && !status_)
            usleep(static_cast<useconds_t>(std::min(timeout_ms, 5)) * 1000);
        return;
    }
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r > 0) {
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0) {
                // The time of the newest chunk is what wait_quiet() measures from.
                chunks_.push_back({Clock::now(), static_cast<std::size_t>(n)});
                raw_.append(buf, static_cast<std::size_t>(n));
                vterm_input_write(vt_->vt, buf, static_cast<std::size_t>(n));
                vterm_screen_flush_damage(vt_->screen);
                if (pending_size_) {
                    const auto [rows, cols] = *pending_size_;
                    pending_size_.reset();
                    resize(rows, cols);
                }
                if (!vt_->to_child.empty()) {
                    // Moved into a local first because send() may come back into this function,
                    // which uses to_child itself. The filters work on this copy, so a test can
                    // silence the status reports or all replies without changing what the screen
                    // shows.
                    std::string reply = std::move(vt_->to_child);
                    vt_->to_child.clear();
                    if (replies_ == Options::Replies::NoStatus) drop_status_reports(reply);
                    if (replies_ == Options::Replies::None) reply.clear();
                    send(reply);
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            eof_ = true;  // EIO: every slave side is closed
            break;
        }
    }
    reap();
}

bool PtySession::wait_for(const std::function<bool()>& pred, Millis deadline) {
    auto end = Clock::now() + deadline;
    for (;;) {
        // Tested before the deadline, so a condition that already holds succeeds even with no time
        // left, and the last read still counts. Reads are cut into slices of at most 20 ms so that
        // the child's exit is noticed soon.
        if (pred()) return true;
        if (eof_ && status_) return false;  // nothing can change any more
        auto left = std::chrono::duration_cast<Millis>(end - Clock::now()).count();
        if (left <= 0) return false;
        read_available(static_cast<int>(std::min<long long>(left, 20)));
    }
}

bool PtySession::wait_for_text(std::string_view text, Millis deadline) {
    return wait_for([&] { return screen_text().find(text) != std::string::npos; }, deadline);
}

bool PtySession::wait_for_row(int row, std::string_view text, Millis deadline) {
    return wait_for([&] { return row_text(row).find(text) != std::string::npos; }, deadline);
}

bool PtySession::wait_quiet(Millis quiet, Millis deadline) {
    auto start = Clock::now();
    auto end = start + deadline;
    for (;;) {
        // Silence before the call does not count: it is measured from the call or from the newest
        // output, whichever is later, so the wait lasts at least `quiet` unless the deadline comes
        // first.
        auto last = chunks_.empty() ? start : std::max(start, chunks_.back().at);
        auto now = Clock::now();
        if (now - last >= quiet) return true;
        if (now >= end) return false;
        auto until = std::min(last + quiet, end);
        // The conversion rounds down, so with 0.4 ms left it gives 0; the extra millisecond avoids
        // a run of polls that do not wait.
        auto ms = std::chrono::duration_cast<Millis>(until - now).count() + 1;
        read_available(static_cast<int>(ms));
    }
}

std::optional<int> PtySession::wait_exit(Millis deadline) {
    auto end = Clock::now() + deadline;
    // Waits for the end of output as well as for the exit, so that the last bytes written are on
    // the screen when a test looks. The result is the raw wait status, to be read with WIFEXITED
    // and its kin, and is empty when the child is still running at the deadline.
    while (!(status_ && eof_)) {
        auto left = std::chrono::duration_cast<Millis>(end - Clock::now()).count();
        if (left <= 0) break;
        read_available(static_cast<int>(std::min<long long>(left, 20)));
        // A grandchild holding the terminal open must not keep us waiting for EOF.
        if (status_ && !eof_) {
            wait_quiet(200ms, std::chrono::duration_cast<Millis>(end - Clock::now()));
            break;
        }
    }
    return status_;
}

void PtySession::pump(Millis d) {
    auto end = Clock::now() + d;
    for (;;) {
        auto left = std::chrono::duration_cast<Millis>(end - Clock::now()).count();
        if (left <= 0) return;
        read_available(static_cast<int>(left));
    }
}

TerminalCell PtySession::cell(int row, int col) const {
    VTermScreenCell c{};
    // Rows and columns count from 1 here and from 0 in libvterm.
    vterm_screen_get_cell(vt_->screen, VTermPos{row - 1, col - 1}, &c);
    TerminalCell out;
    out.text = cell_chars(c);
    auto convert = [&](VTermColor vc, bool brighten) {
        Colour col;
        col.is_default = VTERM_COLOR_IS_DEFAULT_FG(&vc) || VTERM_COLOR_IS_DEFAULT_BG(&vc);
        // Bold text in one of the 8 base colours shows in its bright form, as in xterm,
        // the Linux console and PuTTY.
        if (brighten && !col.is_default && VTERM_COLOR_IS_INDEXED(&vc) && vc.indexed.idx < 8)
            vterm_color_indexed(&vc, static_cast<std::uint8_t>(vc.indexed.idx + 8));
        if (VTERM_COLOR_IS_INDEXED(&vc)) {
            // The index must be taken before the conversion below, which overwrites the colour
            // with its RGB form.
            col.index = vc.indexed.idx;
            // A redefined entry is read by the colour the program gave it.
            if (vt_->custom[col.index]) col.index = -1;
        }
        vterm_screen_convert_color_to_rgb(vt_->screen, &vc);
        col.r = vc.rgb.red;
        col.g = vc.rgb.green;
        col.b = vc.rgb.blue;
        return col;
    };
    // Only the foreground brightens: bold text in index 1 reports 9, which dos_colour() turns into
    // 12, while a background of index 1 stays 4. Reverse video is passed on as a flag and the two
    // colours are not swapped here.
    out.fg = convert(c.fg, c.attrs.bold);
    out.bg = convert(c.bg, false);
    out.bold = c.attrs.bold;
    out.blink = c.attrs.blink;
    out.reverse = c.attrs.reverse;
    return out;
}

std::string PtySession::row_text(int row) const { return text(row, 1, cols_); }

std::string PtySession::text(int row, int col, int len) const {
    std::string s;
    if (row < 1 || row > rows_) return s;
    // The length counts columns and not bytes, and the result is UTF-8, so a row of line-drawing
    // characters is longer than its width. A double-width character fills two columns but is added
    // once, hence the extra step. Columns past the right edge are left out.
    for (int c = col; c < col + len && c <= cols_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(vt_->screen, VTermPos{row - 1, c - 1}, &cell);
        s += cell_chars(cell);
        if (cell.width == 2) ++c;
    }
    return s;
}

std::string PtySession::screen_text() const {
    std::string s;
    // Rows keep their trailing blanks and are joined by newlines, so a search for text that wraps
    // onto the next row finds nothing.
    for (int r = 1; r <= rows_; ++r) {
        if (r > 1) s += '\n';
        s += row_text(r);
    }
    return s;
}

std::string PtySession::dump() const {
    std::ostringstream out;
    Cursor cur = cursor();
    out << (altscreen_ ? "alternate" : "normal") << " screen " << cols_ << "x" << rows_
        << ", cursor at row " << cur.row << " col " << cur.col
        << (cur.visible ? " (visible)" : " (hidden)") << "\n";
    for (int r = 1; r <= rows_; ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", r);
        out << num << row_text(r) << "|\n";
    }
    return out.str();
}

bool PtySession::stopped() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat{std::istreambuf_iterator<char>(in), {}};
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain some, so the last closing one is looked for. In "12 (a) b) T 1" the letter is two
    // places after the second one. T is a process stopped by a signal, t one stopped by a tracer.
    const auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() &&
           (stat[paren + 2] == 'T' || stat[paren + 2] == 't');
}

termios PtySession::tty_modes() const {
    termios t{};
    tcgetattr(fd_, &t);  // the master reports the terminal's modes
    return t;
}

Colour PtySession::palette(int n) const {
    VTermColor vc;
    // Reads the entry as it stands now, including what the program set with OSC 4.
    vterm_state_get_palette_color(vt_->state, n, &vc);
    vterm_screen_convert_color_to_rgb(vt_->screen, &vc);
    return {false, n, vc.rgb.red, vc.rgb.green, vc.rgb.blue};
}

void PtySession::set_tty_modes(const termios& modes) { tcsetattr(fd_, TCSANOW, &modes); }

std::string PtySession::device() const {
    char name[64] = {};
    // Fills a buffer of our own instead of the shared one that ptsname uses. On failure the name
    // is empty, and unread_input() then fails to open it and gives -1.
    return ptsname_r(fd_, name, sizeof name) == 0 ? name : "";
}

Cursor PtySession::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vt_->state, &pos);
    // libvterm's state is asked for the position only, moved here to count from 1; visibility,
    // shape and blinking are the values last reported through set_prop().
    return {pos.row + 1, pos.col + 1, cursor_visible_, cursor_underline_, cursor_blinking_};
}

}  // namespace e2e
