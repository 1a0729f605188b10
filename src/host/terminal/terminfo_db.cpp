/*
 * Finds a compiled terminfo entry on disk and turns it into an object that answers queries by
 * capability name. look_up_entry() builds the folder list from the environment, reads candidate
 * files whole and hands their bytes to Entry::parse(), which walks them front to back with a
 * bounds-checked Reader. Strings are kept as positions into the entry's own copy of the bytes, so
 * an Entry can be copied or moved without anything to repair. Queries try the fixed tables of
 * standard names first and the entry's extended names after.
 */
#include "host/terminal/terminfo_db.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace terminal {

namespace {

// The standard capabilities the reader uses, at their place in the compiled format's
// sections (the order of ncurses' Caps, which every compiled entry follows).
struct Standard {
    std::string_view name;
    int index;
};
constexpr Standard kFlags[] = {{"am", 1}, {"xenl", 4}, {"gn", 6},
                               {"hc", 7}, {"ccc", 27}, {"bce", 28}};
constexpr Standard kNumbers[] = {{"cols", 0}, {"lines", 2}, {"colors", 13}};
constexpr Standard kStrings[] = {
    {"bel", 1},     {"cr", 2},      {"csr", 3},    {"clear", 5},  {"el", 6},     {"hpa", 8},
    {"cup", 10},    {"civis", 13},  {"cub1", 14},  {"cnorm", 16}, {"cuf1", 17},  {"cvvis", 20},
    {"blink", 26},  {"bold", 27},   {"smcup", 28}, {"smir", 31},  {"rev", 34},   {"rmacs", 38},
    {"sgr0", 39},   {"rmcup", 40},  {"rmir", 42},  {"ich1", 52},  {"kdch1", 59}, {"kcud1", 61},
    {"kf1", 66},    {"kf10", 67},   {"kf2", 68},   {"kf3", 69},   {"kf4", 70},   {"kf5", 71},
    {"kf6", 72},    {"kf7", 73},    {"kf8", 74},   {"kf9", 75},   {"khome", 76}, {"kich1", 77},
    {"kcub1", 79},  {"knp", 81},    {"kpp", 82},   {"kcuf1", 83}, {"kcuu1", 87}, {"rmkx", 88},
    {"ich", 108},   {"indn", 109},  {"cub", 111},  {"cuf", 112},  {"rin", 113},  {"vpa", 127},
    {"ind", 129},   {"ri", 130},    {"kb2", 141},  {"kcbt", 148}, {"smam", 151}, {"rmam", 152},
    {"kend", 164},  {"kf11", 216},  {"kf12", 217}, {"op", 297},   {"oc", 298},   {"initc", 299},
    {"setaf", 359}, {"setab", 360},
};

// The -1 for a name outside the table sends flag(), number() and string() on to the extended
// capabilities, so a standard name missing from these tables would be sought there instead.
int standard_index(const Standard* table, std::size_t n, std::string_view name) {
    for (std::size_t i = 0; i < n; ++i)
        if (table[i].name == name) return table[i].index;
    return -1;
}

// What term(5) calls the legacy format (16-bit numbers) and the one with 32-bit numbers.
constexpr int kMagic16 = 0432, kMagic32 = 01036;
// ncurses reads no entry larger than this.
constexpr std::size_t kMaxEntry = 32768;

// Reads little-endian values off the entry's bytes, keeping to them.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }

    // The cast to a signed 16-bit type is what makes absent values negative: bytes FF FF give -1
    // and FE FF give -2. Past the end it returns 0 and leaves ok() false, so callers can read
    // several fields and check once.
    int short_at() {
        if (!has(2)) return 0;
        const auto lo = static_cast<unsigned char>(bytes_[at_]);
        const auto hi = static_cast<unsigned char>(bytes_[at_ + 1]);
        at_ += 2;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    // Numbers alone change width with the format; counts and string offsets go through short_at()
    // in both.
    int number(bool wide) {
        if (!wide) return short_at();
        if (!has(4)) return 0;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes_[at_ + static_cast<std::size_t>(i)]);
        at_ += 4;
        return static_cast<std::int32_t>(v);
    }
    // An overrun gives an empty view and does not move the position, so loops over the result
    // simply do nothing until the caller looks at ok().
    std::string_view take(std::size_t n) {
        if (!has(n)) return {};
        const std::string_view s = bytes_.substr(at_, n);
        at_ += n;
        return s;
    }
    // Sections start on an even byte.
    void even() {
        if (at_ % 2 != 0) take(1);
    }
    bool at_end() const { return at_ >= bytes_.size(); }

private:
    // ok_ is never set back to true: after one overrun later reads fail too, even those that would
    // fit. The subtraction cannot wrap, because at_ advances only by amounts checked here.
    bool has(std::size_t n) {
        if (bytes_.size() - at_ < n) ok_ = false;
        return ok_;
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Where in `bytes` the string at `offset` of the table that starts at `table_at` and
// holds `table_size` bytes begins, when it ends with a NUL inside the table; -1 for a
// negative offset (absent, cancelled) or one that leads outside.
int string_at(std::string_view bytes, std::size_t table_at, std::size_t table_size, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= table_size) return -1;
    const std::size_t at = table_at + static_cast<std::size_t>(offset);
    // Without a NUL, find() gives npos, which fails the comparison below like a NUL beyond the
    // table. With table_at 100, table_size 10 and offset 4, the string starts at 104 and its NUL
    // must be at 109 or before.
    const std::size_t end = bytes.find('\0', at);
    return end < table_at + table_size ? static_cast<int>(at) : -1;
}

// The counts come from the file as signed 16-bit values, so this refuses negative ones before they
// are cast to size_t and keeps the vectors small.
bool usable_count(int n) { return n >= 0 && n <= 4096; }

}  // namespace

std::optional<Entry> Entry::parse(std::string_view bytes) {
    if (bytes.size() > kMaxEntry) return std::nullopt;
    Reader r(bytes);
    // A file shorter than two bytes reads as 0 here, which is neither magic number, so it is
    // refused without a separate check.
    const int magic = r.short_at();
    if (magic != kMagic16 && magic != kMagic32) return std::nullopt;
    const bool wide = magic == kMagic32;
    const int names_size = r.short_at(), flag_count = r.short_at(), number_count = r.short_at(),
              string_count = r.short_at(), table_size = r.short_at();
    if (!r.ok() || names_size <= 0 || !usable_count(flag_count) || !usable_count(number_count) ||
        !usable_count(string_count) || table_size < 0)
        return std::nullopt;

    Entry e;
    const std::string_view names = r.take(static_cast<std::size_t>(names_size));
    e.names_ = std::string(names.substr(0, std::min(names.find('\0'), names.size())));
    for (const char b : r.take(static_cast<std::size_t>(flag_count)))
        e.flags_.push_back(b == 1);
    r.even();
    for (int i = 0; i < number_count; ++i) {
        // Absent (-1) and cancelled (-2) both become -1, the one value number() uses for "none".
        const int v = r.number(wide);
        e.numbers_.push_back(v < 0 ? -1 : v);
    }
    // The offsets come before the table they point into, so they are held until the table's start
    // is known and its full size has been checked.
    std::vector<int> offsets;
    offsets.reserve(static_cast<std::size_t>(string_count));
    for (int i = 0; i < string_count; ++i)
        offsets.push_back(r.short_at());
    const std::size_t table_at = r.at();
    r.take(static_cast<std::size_t>(table_size));
    if (!r.ok()) return std::nullopt;
    // The copy has the same layout as `bytes`, so positions found in one hold in the other. It
    // must be made before the extended part below, which calls e.view().
    e.bytes_ = std::string(bytes);
    for (const int offset : offsets)
        e.strings_.push_back(
            string_at(bytes, table_at, static_cast<std::size_t>(table_size), offset));

    // The extended capabilities, where tic wrote any: their values, then their names.
    r.even();
    // This test has to come before any look at ok(): when the table ends the file on an odd byte,
    // even() has just failed for want of a padding byte, and the entry is still complete.
    if (r.at_end()) return e;
    const int ext_flags = r.short_at(), ext_numbers = r.short_at(), ext_strings = r.short_at();
    r.short_at();  // how many strings the table holds: the values' and the names'
    const int ext_table_size = r.short_at();
    if (!r.ok() || !usable_count(ext_flags) || !usable_count(ext_numbers) ||
        !usable_count(ext_strings) || ext_table_size < 0)
        return e;  // what tic wrote before stands
    // Built apart from the entry and moved in at the end, so each early return below leaves the
    // standard capabilities usable and the extended list empty.
    std::vector<Extended> ext;
    for (const char b : r.take(static_cast<std::size_t>(ext_flags)))
        ext.push_back({-1, Extended::Kind::Flag, b == 1 ? 1 : 0});
    r.even();
    for (int i = 0; i < ext_numbers; ++i) {
        const int v = r.number(wide);
        ext.push_back({-1, Extended::Kind::Number, v < 0 ? -1 : v});
    }
    std::vector<int> value_offsets, name_offsets;
    for (int i = 0; i < ext_strings; ++i)
        value_offsets.push_back(r.short_at());
    for (int i = 0; i < ext_flags + ext_numbers + ext_strings; ++i)
        name_offsets.push_back(r.short_at());
    const std::size_t ext_at = r.at(), ext_size = static_cast<std::size_t>(ext_table_size);
    r.take(ext_size);
    if (!r.ok()) return e;
    // The names follow the last of the values' strings.
    std::size_t names_at = 0;
    // Finds where the values end, since name offsets count from there and not from the table's
    // start. Values "abc" at offset 0 and "de" at 4 give max(0+3+1, 4+2+1) = 7, so a name offset
    // of 0 means byte 7 of the table. Absent values take no room and are passed over.
    for (const int offset : value_offsets) {
        const int at = string_at(bytes, ext_at, ext_size, offset);
        if (at >= 0)
            names_at = std::max(names_at, static_cast<std::size_t>(offset) + e.view(at).size() + 1);
        ext.push_back({-1, Extended::Kind::String, at});
    }
    names_at = std::min(names_at, ext_size);
    // The names are stored for flags, then numbers, then strings, the order in which `ext` was
    // filled, so one index serves both lists.
    for (std::size_t i = 0; i < ext.size(); ++i) {
        ext[i].name_at = string_at(bytes, ext_at + names_at, ext_size - names_at, name_offsets[i]);
        if (ext[i].name_at < 0) return e;  // names that cannot be read: none is trusted
    }
    e.extended_ = std::move(ext);
    return e;
}

// `at` must be a position string_at() accepted; a -1 cast to size_t would make substr() throw, so
// callers test for it first.
std::string_view Entry::view(int at) const {
    const std::string_view rest = std::string_view(bytes_).substr(static_cast<std::size_t>(at));
    return rest.substr(0, rest.find('\0'));
}

const Entry::Extended* Entry::extended(std::string_view name) const {
    for (const Extended& x : extended_)
        if (view(x.name_at) == name) return &x;
    return nullptr;
}

// An entry may hold fewer flags than the table's index, as trailing ones can be left out; such a
// flag counts as false.
bool Entry::flag(std::string_view name) const {
    const int i = standard_index(kFlags, std::size(kFlags), name);
    if (i >= 0)
        return static_cast<std::size_t>(i) < flags_.size() && flags_[static_cast<std::size_t>(i)];
    const Extended* x = extended(name);
    return x != nullptr && x->kind == Extended::Kind::Flag && x->number == 1;
}

int Entry::number(std::string_view name) const {
    const int i = standard_index(kNumbers, std::size(kNumbers), name);
    if (i >= 0)
        return static_cast<std::size_t>(i) < numbers_.size() ? numbers_[static_cast<std::size_t>(i)]
                                                             : -1;
    const Extended* x = extended(name);
    return x != nullptr && x->kind == Extended::Kind::Number ? x->number : -1;
}

// The view points into bytes_, so it lasts no longer than this Entry; copy the text to keep it. A
// capability that is present but empty gives an empty view, distinct from nullopt.
std::optional<std::string_view> Entry::string(std::string_view name) const {
    const int i = standard_index(kStrings, std::size(kStrings), name);
    if (i >= 0) {
        if (static_cast<std::size_t>(i) >= strings_.size() ||
            strings_[static_cast<std::size_t>(i)] < 0)
            return std::nullopt;
        return view(strings_[static_cast<std::size_t>(i)]);
    }
    const Extended* x = extended(name);
    if (x == nullptr || x->kind != Extended::Kind::String || x->number < 0) return std::nullopt;
    return view(x->number);
}

namespace {

// The whole of a file of at most kMaxEntry bytes; false where it cannot be read.
bool read_small_file(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    // Checked on the open descriptor, so the type and size belong to the very file that is read,
    // even if the path is replaced meanwhile.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::size_t>(st.st_size) <= kMaxEntry;
    if (ok) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // read() may return fewer bytes than asked for, or be interrupted by a signal, so it is
        // repeated. If the file has shrunk since fstat(), `out` is cut to what came.
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    return ok;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr const char* kSystemFolders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// The folders looked in, in order.
std::vector<std::string> database_folders() {
    std::vector<std::string> dirs;
    // A folder named twice keeps its first, higher-priority place and is searched once; empty
    // names are dropped.
    const auto add = [&dirs](std::string d) {
        if (!d.empty() && std::find(dirs.begin(), dirs.end(), d) == dirs.end())
            dirs.push_back(std::move(d));
    };
    if (const char* own = std::getenv("TERMINFO"); own != nullptr) add(own);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        add(std::string(home) + "/.terminfo");
    if (const char* listed = std::getenv("TERMINFO_DIRS"); listed != nullptr) {
        const std::string_view all(listed);
        // `<=` lets the loop see an empty last element: "/a:" gives "/a" and then, at position 3,
        // the system folder. A variable that is set but empty likewise gives the system folder.
        for (std::size_t at = 0; at <= all.size();) {
            const std::size_t end = std::min(all.find(':', at), all.size());
            const std::string_view d = all.substr(at, end - at);
            if (d.empty())
                add("/usr/share/terminfo");
            else
                add(std::string(d));
            at = end + 1;
        }
    }
    for (const char* d : kSystemFolders)
        add(d);
    return dirs;
}

}  // namespace

Lookup look_up_entry(std::string_view term) {
    Lookup found;
    // The name becomes part of a path, so it must be a single plain file name. `database` is set
    // although no folder was looked at, so that a refused name is not taken for a missing
    // database.
    if (term.empty() || term == "." || term == ".." || term.find('/') != std::string_view::npos ||
        term.find('\0') != std::string_view::npos || term.size() > 255)
        return found.database = true, found;
    // Two digits and the NUL; the cast keeps a byte of 0x80 or more from being sign-extended into
    // more digits. For "xterm" the files tried in a folder are x/xterm and 78/xterm.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& dir : database_folders()) {
        if (!is_directory(dir)) continue;
        found.database = true;
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
            std::string path = dir;
            path.append("/").append(sub).append("/").append(term);
            std::string bytes;
            if (!read_small_file(path, bytes)) continue;
            found.entry = Entry::parse(bytes);
            if (found.entry) return found;
            // The search goes on after a damaged file, and the mark stays if a later one parses,
            // so `damaged` can be true beside a good entry; test `entry` first.
            found.damaged = true;
        }
    }
    return found;
}

}  // namespace terminal
