// The built reader started without a terminal, as from a script: what each command line
// prints on which stream, and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Where the reader's standard output goes.
enum class Output {
    File,        // a file of the test's folder, read back
    Full,        // /dev/full: every write fails with "No space left on device"
    Closed,      // no descriptor 1 at all
    BrokenPipe,  // a pipe nobody reads, with SIGPIPE ignored as a shell's trap '' PIPE does
};

// Runs the reader with standard input from /dev/null and its two output streams in
// files of `dir` (standard output as `output` says).
Outcome Start(const fs::path& dir, const std::vector<std::string>& args,
              Output output = Output::File) {
    std::vector<char*> argv{const_cast<char*>(VTX_BINARY)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const fs::path out = dir / "stdout", err = dir / "stderr";
    std::ofstream(out, std::ios::trunc).close();
    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    switch (output) {
    case Output::File:
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case Output::Full: posix_spawn_file_actions_addopen(&fa, 1, "/dev/full", O_WRONLY, 0); break;
    case Output::Closed: posix_spawn_file_actions_addclose(&fa, 1); break;
    case Output::BrokenPipe:
        if (pipe(pipe_fds) != 0) return {};
        close(pipe_fds[0]);
        posix_spawn_file_actions_adddup2(&fa, pipe_fds[1], 1);
        break;
    }
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // An ignored signal stays ignored in the program started.
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    Outcome r;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, VTX_BINARY, &fa, nullptr, argv.data(), environ);
    sigaction(SIGPIPE, &saved, nullptr);
    posix_spawn_file_actions_destroy(&fa);
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    if (rc != 0) return r;
    int ws = 0;
    if (waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

struct CommandLineRun : ::testing::Test {
    testing_host::TempDir temp{"vtx-command-line"};
    const fs::path dir = temp.path;
    void SetUp() override {
        fs::create_directories(dir / "no article");
        std::ofstream(dir / "a file") << "x";
    }
};

}  // namespace

TEST_F(CommandLineRun, Table) {
    const std::string hint = "Try 'vtx --help' for more information.\n";
    const std::string d = dir.string();
    const std::string not_a_terminal =
        "vtx: standard input is not a terminal (over ssh: ssh -t HOST vtx)\n";
    enum Stream { Out, Err };
    struct Case {
        std::vector<std::string> args;
        Stream stream;
        std::string text;  // the whole of that stream; the other one stays empty
        int status;
    };
    const Case cases[] = {
        {{"--version"}, Out, "vtx " VTX_VERSION "\n", 0},
        {{"-V"}, Out, "vtx " VTX_VERSION "\n", 0},
        {{"--bogus"}, Err, "vtx: unrecognized option '--bogus'\n" + hint, 2},
        {{"-q"}, Err, "vtx: invalid option -- 'q'\n" + hint, 2},
        {{"--issue"}, Err, "vtx: option '--issue' requires an argument\n" + hint, 2},
        {{"stray"}, Err, "vtx: unexpected argument 'stray'\n" + hint, 2},
        {{"--music", "--silent"},
         Err,
         "vtx: --music and --silent cannot be used together\n" + hint,
         2},
        // A named folder is checked before the terminal is looked at: one line, status 2.
        {{"--issue", d + "/missing"},
         Err,
         "vtx: issue folder '" + d + "/missing' does not exist\n",
         2},
        {{"--issue", d + "/no article"},
         Err,
         "vtx: issue folder '" + d + "/no article' has no article file VTX2.DAT\n",
         2},
        {{"--issue=" + d + "/a file"}, Err, "vtx: '" + d + "/a file' is not a folder\n", 2},
        {{"--silent", "--issue="}, Err, "vtx: option '--issue' requires an argument\n" + hint, 2},
        // What is shown of a path cannot drive the terminal it is shown on.
        {{"--issue", d + "/\x1b]0;owned\x07\x1b[2J\r\xc2\x9b" + "31m\xff\xc3\xa9"},
         Err,
         "vtx: issue folder '" + d + "/?]0;owned??[2J???31m?\xc3\xa9' does not exist\n",
         2},
        // Good command lines get as far as the terminal, which a script does not have.
        {{}, Err, not_a_terminal, 1},
        {{"--music"}, Err, not_a_terminal, 1},
        {{"--silent"}, Err, not_a_terminal, 1},
        {{"--issue", VTX_ISSUE_DIR}, Err, not_a_terminal, 1},
    };
    for (const auto& c : cases) {
        const std::string name = ::testing::PrintToString(c.args);
        const Outcome r = Start(dir, c.args);
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(c.stream == Out ? r.out : r.err, c.text) << name;
        EXPECT_EQ(c.stream == Out ? r.err : r.out, "") << name;
    }
}

// The usage names every option, the keys of each screen and where the log goes.
TEST_F(CommandLineRun, HelpOnStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const Outcome r = Start(dir, {option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.err, "") << option;
        EXPECT_EQ(r.out.rfind("Usage: vtx [OPTION]...\n", 0), 0u) << r.out;
        for (const char* part : {"--issue DIR", "--music", "--silent", "--no-resize", "-h, --help",
                                 "-V, --version", "start-up question", "main menu", "reader",
                                 "exit screen", "PgUp", "Esc", "vtx/vtx.log"})
            EXPECT_NE(r.out.find(part), std::string::npos) << option << " lacks " << part;
    }
}

// --help and --version whose text is lost fail, as a write error, however it is lost.
TEST_F(CommandLineRun, LostOutputIsAnError) {
    struct Case {
        const char* name;
        Output output;
        std::string error;
    };
    const Case cases[] = {
        {"to /dev/full", Output::Full, "vtx: write error: No space left on device\n"},
        {"with standard output closed", Output::Closed, "vtx: write error: Bad file descriptor\n"},
        {"into a pipe nobody reads", Output::BrokenPipe, "vtx: write error: Broken pipe\n"},
    };
    for (const auto& c : cases)
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(option) + " " + c.name);
            const Outcome r = Start(dir, {option}, c.output);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.error);
        }
}

// A named folder that cannot be used is told for what it is: unreachable, a name too
// long, an article file that is there but cannot be read.
TEST_F(CommandLineRun, FolderProblemsNamedForWhatTheyAre) {
    const std::string d = dir.string();
    fs::create_directories(dir / "fifo");
    ASSERT_EQ(mkfifo((dir / "fifo/VTX2.DAT").c_str(), 0600), 0);
    fs::create_directories(dir / "closed/inner");
    std::ofstream(dir / "closed/inner/VTX2.DAT") << "x";
    fs::create_directories(dir / "unreadable");
    std::ofstream(dir / "unreadable/VTX2.DAT") << "x";
    fs::permissions(dir / "unreadable/VTX2.DAT", fs::perms::none);
    fs::permissions(dir / "closed", fs::perms::none);
    fs::create_directories(dir / "unentered");
    std::ofstream(dir / "unentered/VTX2.DAT") << "x";
    fs::permissions(dir / "unentered", fs::perms::owner_read | fs::perms::owner_write);
    const std::string long_name(300, 'x');
    struct Case {
        std::string folder, says;
        bool needs_permissions;  // root may read anything: only checked for other users
    };
    const Case cases[] = {
        {d + "/" + long_name,
         "vtx: issue folder '" + d + "/" + long_name.substr(0, 256 - d.size() - 1) +
             "...' cannot be opened: File name too long\n",
         false},
        {d + "/fifo",
         "vtx: issue folder '" + d +
             "/fifo': cannot read its article file VTX2.DAT: not a regular file (a FIFO)\n",
         false},
        {d + "/closed/inner",
         "vtx: issue folder '" + d + "/closed/inner' cannot be opened: Permission denied\n", true},
        {d + "/unentered",
         "vtx: issue folder '" + d + "/unentered' cannot be entered: Permission denied\n", true},
        {d + "/unreadable",
         "vtx: issue folder '" + d +
             "/unreadable': cannot read its article file VTX2.DAT: Permission denied\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.needs_permissions && geteuid() == 0) continue;
        const Outcome r = Start(dir, {"--issue", c.folder});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.says);
    }
    fs::permissions(dir / "closed", fs::perms::owner_all);
    fs::permissions(dir / "unentered", fs::perms::owner_all);
}
