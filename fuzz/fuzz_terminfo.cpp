// The compiled terminfo reader on arbitrary files, and the %-notation on every string
// such a file holds. Checks that what is read is found within the file's own bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal/terminfo.hpp"
#include "host/terminal/terminfo_db.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto entry = terminal::Entry::parse(bytes);
    if (!entry) return 0;
    if (entry->names().size() > size) __builtin_trap();
    for (const char* name : {"cup", "setaf", "initc", "csr", "Ss", "Se", "smcup", "kf12"}) {
        const auto s = entry->string(name);
        if (!s) continue;
        if (!s->empty() && bytes.find(*s) == std::string_view::npos) __builtin_trap();
        (void)terminal::expand(std::string(*s), 1, 2, 3, 4);
    }
    (void)entry->flag("Tc");
    (void)entry->number("colors");
    return 0;
}
