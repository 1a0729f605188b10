#pragma once
// Diagnostics: one line for each failure the screen does not show, such as a data file
// that cannot be read or music that cannot start. The line goes to standard error, which
// a host that owns the terminal sends to its log.
#include <string>
#include <vector>

namespace machine::diag {

// Writes "vtx: " and the formatted text as one line, in a single write (standard error
// is unbuffered, so the line goes out whole), after the stamp a host set, if any.
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As line(), and the text is kept (once, however often it comes) among the failures a
// host tells the user about when the program has ended.
void failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string>& failures();

// What each line starts with from now on (and a blank), such as the time and the process
// id that tell apart the sessions sharing a log; nullptr: nothing.
using Stamp = std::string (*)();
void stamped(Stamp stamp);

}  // namespace machine::diag
