/*
 * Formats messages and writes each to standard error as one line, while failures are also
 * collected in a list without duplicates for the host to read later.
 */
#include "machine/diag.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "machine/format.hpp"

namespace machine::diag {

namespace {

Stamp stamper = nullptr;

// A local static exists from the first call on, even one made during static initialisation.
std::vector<std::string>& kept() {
    static std::vector<std::string> list;
    return list;
}

void write_line(std::string text) {
    text.insert(0, "vtx: ");
    // Inserted after the prefix, so the stamp ends up in front of it.
    if (stamper != nullptr) text.insert(0, stamper() + " ");
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void line(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    const int n = machine::vformat(text, format, args);
    va_end(args);
    if (n >= 0) write_line(std::move(text));
}

void failure(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    const int n = machine::vformat(text, format, args);
    va_end(args);
    if (n < 0) return;
    auto& list = kept();
    // Compares the text without stamp or prefix; a repeat is still written.
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    write_line(std::move(text));
}

const std::vector<std::string>& failures() { return kept(); }

void stamped(Stamp stamp) { stamper = stamp; }

}  // namespace machine::diag
