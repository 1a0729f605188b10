#pragma once
// Diagnostics: one line for each failure the screen does not show, such as a data file
// that cannot be read or music that cannot start. The line goes to standard error, which
// a host that owns the terminal sends to its log.
namespace machine::diag {

// Writes "vtx: " and the formatted text as one line, in a single write (standard error
// is unbuffered, so the line goes out whole).
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace machine::diag
