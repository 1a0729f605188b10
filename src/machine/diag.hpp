#pragma once
// Diagnostics: one line for each failure the screen does not show, such as a data file
// that cannot be read or music that cannot start. The line goes to standard error, which
// a host that owns the terminal sends to its log.
#include <string>
#include <vector>

namespace machine::diag {

// Writes "vtx: " and the formatted text as one line, in a single write (standard error
// is unbuffered, so the line goes out whole). Once stamped(true), the line starts with
// the local time (ISO 8601, to the second, with the offset from UTC) and the process id:
// "2027-01-02T09:15:04+01:00 4711 vtx: ...".
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As line(), and the text is kept (once, however often it comes) among the failures a
// host tells the user about when the program has ended.
void failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string>& failures();

// Whether lines carry the time and the process id: a host writing them to a log shared by
// several sessions wants them told apart.
void stamped(bool on);

// The stamp line() puts first, for a time `t` (seconds since the epoch) and process `pid`.
std::string stamp(long long t, int pid);

}  // namespace machine::diag
