// The program on a real terminal: the command line read and the issue folder entered
// before anything else, then the sound kit's timer wired to the machine's waits and the
// reader on the terminal host. The terminal is restored before main returns; the exit
// routines the sound kit registered run after that, once each.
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
    if (answer != front::Answer::Ask) console::push_key(answer == front::Answer::Music ? 'y' : 'n');
    return vtx_main();
}

}  // namespace

int main(int argc, char** argv) {
    const front::Parsed parsed = front::parse_options(argc, argv);
    if (!parsed.run) {
        std::fputs(parsed.out.c_str(), stdout);
        std::fputs(parsed.err.c_str(), stderr);
        return parsed.status;
    }
    const front::Options& options = parsed.options;

    // The reader opens its files by their plain names, so the issue folder becomes the
    // current directory. Without a folder named or installed beside the program, the
    // files are looked for in the directory the program was started in.
    std::string folder;
    if (options.issue) {
        folder = *options.issue;
        const std::string problem = front::issue_folder_problem(folder);
        if (!problem.empty()) {
            std::fprintf(stderr, "vtx: %s\n", problem.c_str());
            return front::kExitUsage;
        }
    } else {
        folder = front::issue_beside(front::own_path());
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "vtx: cannot enter the issue folder '%s': %s\n", folder.c_str(),
                     std::strerror(errno));
        return front::kExitUsage;
    }

    answer = options.answer;
    tsOnPeriodChange(console::set_timer_period);
    return terminal::run_on_terminal("vtx", ReaderWithAnswer);
}
