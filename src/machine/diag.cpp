#include "machine/diag.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "machine/format.hpp"

namespace machine::diag {

namespace {

bool stamps = false;

std::vector<std::string>& kept() {
    static std::vector<std::string> list;
    return list;
}

void write_line(std::string text) {
    text.insert(0, "vtx: ");
    if (stamps) text.insert(0, stamp(::time(nullptr), static_cast<int>(::getpid())) + " ");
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
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    write_line(std::move(text));
}

const std::vector<std::string>& failures() { return kept(); }

void stamped(bool on) { stamps = on; }

std::string stamp(long long t, int pid) {
    const auto when = static_cast<time_t>(t);
    tm local{};
    char date[32] = "";
    if (::localtime_r(&when, &local) == nullptr ||
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return std::to_string(pid);
    const int east = static_cast<int>(local.tm_gmtoff / 60) % (24 * 60);  // minutes
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", east < 0 ? '-' : '+', std::abs(east) / 60,
                  std::abs(east) % 60);
    return std::string(date) + zone + " " + std::to_string(pid);
}

}  // namespace machine::diag
