#pragma once
// The command line: argv in, either the options to run with or the text to print and the
// exit status to leave with. Nothing here touches the terminal or the file system.
#include <optional>
#include <string>

namespace front {

// The start-up question, left to the user or answered on the command line.
enum class Answer { Ask, Music, Silent };

struct Options {
    std::optional<std::string> issue;  // --issue DIR; none: the issue installed with the program
    Answer answer = Answer::Ask;
    bool resize = true;  // --no-resize: a small terminal is not asked to grow
};

// Exit statuses besides 0.
inline constexpr int kExitFailure = 1;  // no terminal to take over, or --help lost its text
inline constexpr int kExitUsage = 2;    // a bad command line or issue folder

struct Parsed {
    bool run = false;  // true: start the reader with `options`
    Options options;
    int status = 0;   // when not run: the exit status
    std::string out;  // when not run: text for standard output
    std::string err;  // when not run: text for standard error
};

Parsed parse_options(int argc, const char* const argv[]);

// The usage text of --help, and the name and version of --version.
std::string usage_text();
std::string version_text();

}  // namespace front
