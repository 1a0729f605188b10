// The built reader started without a terminal, as from a script: what each command line
// prints on which stream, and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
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

// Runs the reader with standard input from /dev/null and its two output streams in
// files of `dir`.
Outcome Start(const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(VTX_BINARY)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const fs::path out = dir / "stdout", err = dir / "stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome r;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, VTX_BINARY, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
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
    const std::string not_a_terminal = "vtx: standard input is not a terminal\n";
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
        {{"--silent", "--issue", ""}, Err, "vtx: issue folder '' does not exist\n", 2},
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
        for (const char* part : {"--issue DIR", "--music", "--silent", "-h, --help",
                                 "-V, --version", "start-up question", "main menu", "reader",
                                 "exit screen", "PgUp", "Esc", "vtx/vtx.log"})
            EXPECT_NE(r.out.find(part), std::string::npos) << option << " lacks " << part;
    }
}
