// The program on a real terminal: the command line read and the issue folder entered
// before anything else, then the sound kit's timer wired to the machine's waits and the
// reader on the terminal host. The terminal is restored before main returns; the exit
// routines the sound kit registered run after that, once each.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "front/issue_folder.hpp"
#include "front/options.hpp"
#include "host/terminal/terminal.hpp"
#include "machine/conio.hpp"
#include "machine/keyboard.hpp"
#include "shell/vtx.hpp"
#include "sound/kit/timer.hpp"

namespace {

front::Answer answer = front::Answer::Ask;

// An answer given on the command line is the first key the prompt reads, as if it had
// been typed ahead: the prompt shows and waits exactly as it does for a key.
int ReaderWithAnswer() {
    if (answer != front::Answer::Ask) machine::push_key(answer == front::Answer::Music ? 'y' : 'n');
    return vtx_main();
}

// Standard input, output and error closed when we start are opened on /dev/null before
// anything else can be given their numbers (a pipe or the log taken for standard error
// would be written by whatever writes there). They are opened the wrong way round, as
// the C library does for programs run with privileges, so that a use of them still
// fails: --help with standard output closed reports a write error. False when /dev/null
// cannot be opened.
bool KeepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int got = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (got != fd) return false;  // the lowest free number: `fd`, unless it failed
    }
    return true;
}

// Text for standard output, checked to have been written all the way.
bool WriteOut(const std::string& text) {
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 &&
           !std::ferror(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (!KeepStandardDescriptors()) return front::kExitFailure;
    const front::Parsed parsed = front::parse_options(argc, argv);
    if (!parsed.run) {
        if (!parsed.out.empty() && !WriteOut(parsed.out)) {
            const int err = errno;
            std::fprintf(stderr, "vtx: write error: %s\n", std::strerror(err));
            return front::kExitFailure;
        }
        std::fputs(parsed.err.c_str(), stderr);
        return parsed.status;
    }
    const front::Options& options = parsed.options;

    // The reader opens its files by their plain names, so the issue folder becomes the
    // current directory. Without a folder named or installed beside the program, the
    // files are looked for in the directory the program was started in. When the program
    // cannot read its own file (no /proc), the folder installed under the prefix the
    // build knows is taken.
    std::string folder;
    if (options.issue) {
        folder = *options.issue;
        const std::string problem = front::issue_folder_problem(folder);
        if (!problem.empty()) {
            std::fprintf(stderr, "vtx: %s\n", problem.c_str());
            return front::kExitUsage;
        }
    } else {
        const std::string self = front::own_path();
        folder = self.empty() ? front::issue_installed() : front::issue_beside(self);
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        const int err = errno;
        std::fprintf(stderr, "vtx: cannot enter the issue folder '%s': %s\n",
                     front::shown_path(folder).c_str(), std::strerror(err));
        return front::kExitUsage;
    }

    answer = options.answer;
    tsOnPeriodChange(machine::set_timer_period);
    return terminal::run_on_terminal("vtx", ReaderWithAnswer, {.ask_to_grow = options.resize});
}
