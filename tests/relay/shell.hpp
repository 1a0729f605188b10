#pragma once
// Small helpers for tests and benchmarks that drive other programs through a shell.
#include <filesystem>
#include <string>

namespace relay {

// `s` quoted for sh.
std::string shell_quoted(const std::string& s);
// Runs a sh command line; its standard output.
std::string shell_output(const std::string& command);
// The program's absolute path on PATH (then in the ':'-separated `more`), or "".
std::string find_program(const std::string& name, const std::string& more = "");
// A file's bytes, "" when it cannot be read.
std::string file_text(const std::filesystem::path& file);

}  // namespace relay
