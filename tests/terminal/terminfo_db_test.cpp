// Our own reading of the terminfo database beside ncurses' over every entry this
// machine has: the same capabilities, and the same bytes out of the %-notation.
#include "host/terminal/terminfo_db.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/terminal/terminfo.hpp"

// Last: term.h names the capabilities as macros (`lines` among them).
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#undef lines

namespace {

namespace fs = std::filesystem;

// Every capability the reader reads, standard and extended; the keys' come from the key
// table itself, so a key added there is checked here too.
std::vector<const char*> string_names() {
    std::vector<const char*> names = {
        "cup",   "vpa",   "hpa",   "cuf",   "cuf1",  "cub",  "cub1", "cr",    "csr",   "ind",
        "indn",  "ri",    "rin",   "clear", "el",    "sgr0", "op",   "bold",  "blink", "rev",
        "setaf", "setab", "civis", "cnorm", "cvvis", "Ss",   "Se",   "initc", "oc",    "smcup",
        "rmcup", "rmkx",  "bel",   "rmir",  "rmacs", "smam", "rmam", "smir",  "ich1",  "ich",
    };
    for (const vt::TerminfoKey& k : vt::KeyTable::terminfo_keys())
        names.push_back(k.name);
    return names;
}
const char* const kFlags[] = {"am", "xenl", "gn", "hc", "ccc", "bce", "RGB", "Tc"};
const char* const kNumbers[] = {"cols", "lines", "colors"};

// The names of every entry in the system's database, each once.
std::vector<std::string> every_type() {
    std::set<std::string> names;
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(dir, ec))
            if (f.is_regular_file()) names.insert(f.path().filename().string());
    }
    return {names.begin(), names.end()};
}

// Where the database is ours alone: nothing from the tester's home or environment.
class SystemDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"TERMINFO", "TERMINFO_DIRS"})
            if (const char* old = std::getenv(v)) saved_.emplace_back(v, old), unsetenv(v);
    }
    void TearDown() override {
        for (const auto& [k, v] : saved_)
            setenv(k.c_str(), v.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

std::string curses_string(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the value terminfo documents
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return "(absent)";
    return s;
}

std::string ours(const terminal::Entry& e, const char* name) {
    const auto s = e.string(name);
    return s ? std::string(*s) : "(absent)";
}

TEST_F(SystemDatabase, EveryEntryReadsAsCursesReadsIt) {
    const std::vector<std::string> types = every_type();
    ASSERT_GT(types.size(), 20U) << "no terminfo database to compare with";
    const std::vector<const char*> strings = string_names();
    int compared = 0;
    std::string wrong;
    for (const std::string& type : types) {
        int err = 0;
        if (setupterm(type.c_str(), -1, &err) != OK) continue;  // hardcopy, generic
        const terminal::Lookup found = terminal::look_up_entry(type);
        if (!found.entry) {
            wrong += type + ": not found\n";
            del_curterm(cur_term);
            continue;
        }
        const terminal::Entry& e = *found.entry;
        for (const char* name : strings)
            if (ours(e, name) != curses_string(name)) wrong += type + " " + name + "\n";
        for (const char* name : kFlags)
            if (e.flag(name) != (tigetflag(const_cast<char*>(name)) > 0))
                wrong += type + " " + name + "\n";
        // curses gives an entry without a size 80x24.
        for (const char* name : kNumbers) {
            const int n = tigetnum(const_cast<char*>(name)), mine = e.number(name);
            const std::string_view what(name);
            const int want = mine >= 0 ? mine : what == "cols" ? 80 : what == "lines" ? 24 : -1;
            if (want != (n < 0 ? -1 : n)) wrong += type + " " + name + "\n";
        }
        del_curterm(cur_term);
        ++compared;
    }
    EXPECT_EQ(wrong, "");
    EXPECT_GT(compared, 20);
}

// expand() against tparm for every parameterised string the reader sends, of every entry,
// with the parameters the reader gives them.
TEST_F(SystemDatabase, ParametersExpandAsCursesExpandsThem) {
    struct Use {
        const char* cap;
        std::vector<std::vector<int>> params;
    };
    const std::vector<Use> uses = {
        {"cup", {{0, 0}, {4, 7}, {24, 79}, {99, 299}}},
        {"vpa", {{0}, {24}}},
        {"hpa", {{0}, {79}}},
        {"cuf", {{1}, {40}}},
        {"cub", {{1}, {40}}},
        {"csr", {{0, 0}, {0, 24}, {3, 20}}},
        {"indn", {{1}, {12}}},
        {"rin", {{1}, {12}}},
        {"ich", {{1}}},
        {"setaf", {{0}, {7}, {8}, {15}, {16}, {231}, {255}, {0x123456}, {0xFFFFFF}}},
        {"setab", {{0}, {7}, {8}, {15}, {16}, {231}, {255}, {0x123456}, {0xFFFFFF}}},
        {"initc", {{0, 0, 0, 0}, {1, 1000, 500, 4}, {15, 1000, 1000, 1000}}},
        {"Ss", {{0}, {1}, {4}, {6}}},
    };
    int compared = 0;
    std::string wrong;
    for (const std::string& type : every_type()) {
        const terminal::Lookup found = terminal::look_up_entry(type);
        if (!found.entry) continue;
        for (const Use& u : uses) {
            const auto cap = found.entry->string(u.cap);
            if (!cap) continue;
            const std::string s(*cap);
            for (std::vector<int> p : u.params) {
                p.resize(4);
                const char* want = tiparm(s.c_str(), p[0], p[1], p[2], p[3]);
                const std::string got = terminal::expand(s, p[0], p[1], p[2], p[3]);
                if (want != nullptr && got != want)
                    wrong += type + " " + u.cap + " " + std::to_string(p[0]) + ": " + got +
                             " (curses: " + want + ")\n";
                ++compared;
            }
        }
    }
    EXPECT_EQ(wrong, "");
    EXPECT_GT(compared, 100);
}

// The notation's corners, which no entry of the database may use.
TEST(Expand, TheNotationsCorners) {
    struct Case {
        const char* cap;
        std::vector<int> p;
    };
    const Case cases[] = {
        {"%p1%p2%/%d", {7, 0}},  // division by nought: 0
        {"%p1%p2%m%d", {7, 0}},
        {"%p1%{2}%*%p2%-%d", {5, 3}},  // arithmetic in order
        {"%?%p1%{3}%>%tbig%e%p1%{1}%=%tone%eelse%;", {5}},
        {"%?%p1%{3}%>%tbig%e%p1%{1}%=%tone%eelse%;", {1}},
        {"%?%p1%{3}%>%tbig%e%p1%{1}%=%tone%eelse%;", {2}},
        {"%?%p1%t%?%p2%tA%eB%;%eC%;", {1, 0}},  // nested
        {"%p1%Pa%ga%ga%+%d", {21}},             // variables
        {"%'A'%p1%+%c", {1}},                   // a character constant, %c
        {"%p1%c", {0}},                         // %c of nought
        {"%i%p1%d;%p2%d", {0, 0}},              // %i once
        {"%d;%d", {3, 4}},                      // termcap's style: popped in order
        {"%p1%:-4d|%p1%#x|%p1%04o|%p1%2.2X", {10}},
        {"%p1%!%d%p1%~%d", {0}},
        {"%%%p1%d%%", {9}},
        {"%p1%d%", {1}},  // broken codes
        {"%{", {}},
        {"%?%t", {}},
    };
    for (const Case& c : cases) {
        std::vector<int> p = c.p;
        p.resize(4);
        const char* want = tiparm(c.cap, p[0], p[1], p[2], p[3]);
        EXPECT_EQ(terminal::expand(c.cap, p[0], p[1], p[2], p[3]), want ? want : "") << c.cap;
    }
}

// A file cut short or filled with rubbish is no entry, or one that holds what its bytes
// hold; never a read beyond them.
TEST(TerminfoFile, CutAndDamagedFilesAreReadSafely) {
    std::string whole;
    for (const char* path :
         {"/lib/terminfo/x/xterm-256color", "/usr/share/terminfo/x/xterm-256color"}) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            whole.assign(std::istreambuf_iterator<char>(in), {});
            break;
        }
    }
    ASSERT_FALSE(whole.empty());
    const auto full = terminal::Entry::parse(whole);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->string("cup").value_or(""), "\x1b[%i%p1%d;%p2%dH");
    EXPECT_TRUE(full->string("Ss"));  // an extended one
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const auto cut = terminal::Entry::parse(std::string_view(whole).substr(0, n));
        if (cut) {
            EXPECT_LE(cut->string("cup").value_or("").size(), n);
        }
    }
    std::string bad = whole;
    for (std::size_t i = 12; i < bad.size(); i += 7)
        bad[i] = static_cast<char>(0xFF);
    const auto damaged = terminal::Entry::parse(bad);
    if (damaged) (void)damaged->string("setaf");
    EXPECT_FALSE(terminal::Entry::parse("not a terminfo file"));
}

// A type whose name would lead out of the database is not looked for.
TEST_F(SystemDatabase, NamesThatLeadElsewhereAreNotLookedFor) {
    for (const char* name :
         {"..", ".", "x/../../etc/passwd", "../x/xterm", "/lib/terminfo/x/xterm"})
        EXPECT_FALSE(terminal::look_up_entry(name).entry) << name;
    EXPECT_TRUE(terminal::look_up_entry("xterm").entry);
}

}  // namespace
