// Hostile files around the reader: FIFOs and devices named like its data files, and a
// log path that points somewhere else. The reader answers, runs to its closing line and
// gives the terminal back; what the paths point at stays as it was.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vtx_session.hpp"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Logs are read without the stamps that start their lines.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return unstamped({std::istreambuf_iterator<char>(in), {}});
}

void make_fifo(const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << p; }

// The reader started in `cwd` with the scratch folder's "state" as its state folder (made
// here), and any further environment.
Options reader_in(const Scratch& d, const fs::path& cwd,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    fs::create_directories(d / "state");
    env.emplace_back("XDG_STATE_HOME", (d / "state").string());
    return vtx_options({.cwd = cwd.string(), .env = std::move(env)});
}

// Answers the prompt, waits for the main menu, leaves through the exit screen, and checks
// that the reader ended normally with the terminal back as it was.
void run_through(PtySession& s, const std::string& answer) {
    ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
    s.send(answer);
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); }, kDeadline + 2s)) << s.dump();
    s.wait_quiet(100ms);
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for_row(24, "Press ESC to continue!")) << s.dump();
    s.press(Key::Escape);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value()) << s.dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_FALSE(s.altscreen());
    EXPECT_TRUE(s.cursor().visible);
    const termios t = s.tty_modes();
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
    const std::string closing = text_outside_altscreen(s.raw());
    EXPECT_TRUE(closing.starts_with("vantorix ")) << closing;
}

}  // namespace

// A FIFO named like the article file or the music module is refused at once, as a file
// that cannot be read, and the log says so; a FIFO or a device at the log's path is left
// alone and the reader runs without a log.
TEST(SpecialFiles, RefusedAtOnceNeverWaitedOn) {
    REQUIRE_VTX();
    struct Case {
        const char* name;
        std::function<void(const Scratch&)> make;  // in the current folder and the state folder
        std::string answer;
        std::string log_line;  // expected in the log; empty: no log at all
    };
    const Case cases[] = {
        {"FIFO as the article file", [](const Scratch& d) { make_fifo(d / "VTX2.DAT"); }, "n",
         "vtx: VTX2.DAT: cannot read the articles: not a regular file (a FIFO)\n"},
        {"link to /dev/zero as the article file",
         [](const Scratch& d) { fs::create_symlink("/dev/zero", d / "VTX2.DAT"); }, "n",
         "vtx: VTX2.DAT: cannot read the articles: not a regular file (a device)\n"},
        {"FIFO as the music module",
         [](const Scratch& d) {
             fs::copy_file(issue_dir() + "/VTX2.DAT", d / "VTX2.DAT");
             make_fifo(d / "VTX1.DAT");
         },
         "y",
         "vtx: no music: VTX1.DAT: cannot read the module: not a regular file (a FIFO) (sound "
         "start-up result 4)\n"},
        {"FIFO at the log's path",
         [](const Scratch& d) {
             fs::create_directories(d / "state/vtx");
             make_fifo(d / "state/vtx/vtx.log");
         },
         "n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch d;
        c.make(d);
        PtySession s(reader_in(d, d.dir));
        run_through(s, c.answer);
        const fs::path log = d / "state/vtx/vtx.log";
        if (c.log_line.empty()) {
            EXPECT_TRUE(fs::is_fifo(log));
            EXPECT_FALSE(fs::exists(d / "state/vtx/vtx.log.1"));
        } else {
            EXPECT_NE(read_file(log).find(c.log_line), std::string::npos) << read_file(log);
        }
    }
}

// The log never follows a symbolic link, never writes into a file that is not its own,
// and keeps the previous session's log as vtx.log.1. Started without the article file,
// the reader has one line to log.
TEST(SessionLog, WritesOnlyItsOwnFileAndKeepsTheLastOne) {
    REQUIRE_VTX();
    const std::string kLine =
        "vtx: VTX2.DAT: cannot read the articles: No such file or directory\n";
    const std::string kPrecious = "a file the log must never touch\n";
    struct Case {
        const char* name;
        std::function<void(const Scratch&)> make;
        std::function<void(const Scratch&)> check;
    };
    // The log's name given to another file, by a symbolic link or as a second name: that
    // file keeps its bytes, and the name is left as it was.
    const auto log_names_precious = [&](bool hard) {
        return [&, hard](const Scratch& d) {
            std::ofstream(d / "precious") << kPrecious;
            fs::create_directories(d / "state/vtx");
            if (hard)
                fs::create_hard_link(d / "precious", d / "state/vtx/vtx.log");
            else
                fs::create_symlink(d / "precious", d / "state/vtx/vtx.log");
        };
    };
    const auto precious_untouched = [&](bool hard) {
        return [&, hard](const Scratch& d) {
            EXPECT_EQ(read_file(d / "precious"), kPrecious);
            EXPECT_EQ(fs::is_symlink(d / "state/vtx/vtx.log"), !hard);
            EXPECT_EQ(fs::hard_link_count(d / "precious"), hard ? 2u : 1u);
            EXPECT_FALSE(fs::exists(d / "state/vtx/vtx.log.1"));
        };
    };
    const Case cases[] = {
        {"the log a link to another file", log_names_precious(false), precious_untouched(false)},
        {"the log a second name of another file", log_names_precious(true),
         precious_untouched(true)},
        {"the log's folder a link to another folder",
         [&](const Scratch& d) {
             fs::create_directories(d / "elsewhere");
             fs::create_symlink(d / "elsewhere", d / "state/vtx");
         },
         [&](const Scratch& d) { EXPECT_TRUE(fs::is_empty(d / "elsewhere")); }},
        {"the previous session's log",
         [&](const Scratch& d) {
             fs::create_directories(d / "state/vtx");
             std::ofstream(d / "state/vtx/vtx.log") << "the previous session\n";
             std::ofstream(d / "state/vtx/vtx.log.1") << "the one before\n";
         },
         [&](const Scratch& d) {
             EXPECT_EQ(read_file(d / "state/vtx/vtx.log.1"), "the previous session\n");
             EXPECT_EQ(read_file(d / "state/vtx/vtx.log"), kLine);
         }},
        {"the previous session's log empty: the one before it kept",
         [&](const Scratch& d) {
             fs::create_directories(d / "state/vtx");
             std::ofstream(d / "state/vtx/vtx.log").flush();
             std::ofstream(d / "state/vtx/vtx.log.1") << "the one before\n";
         },
         [&](const Scratch& d) {
             EXPECT_EQ(read_file(d / "state/vtx/vtx.log.1"), "the one before\n");
             EXPECT_EQ(read_file(d / "state/vtx/vtx.log"), kLine);
         }},
        {"no log yet", [&](const Scratch&) {},
         [&](const Scratch& d) {
             EXPECT_EQ(read_file(d / "state/vtx/vtx.log"), kLine);
             EXPECT_EQ(fs::status(d / "state/vtx").permissions() & fs::perms::all,
                       fs::perms::owner_all);
             EXPECT_FALSE(fs::exists(d / "state/vtx/vtx.log.1"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch d;
        fs::create_directories(d / "state");
        fs::create_directories(d / "cwd");
        c.make(d);
        PtySession s(reader_in(d, d / "cwd"));
        run_through(s, "n");
        c.check(d);
    }
}

// Readers started one after another while the first still runs all write the one log
// (none renames a log another reader still writes, so none is lost); the next reader to
// start once they have all ended keeps their log as vtx.log.1.
TEST(SessionLog, RunningReadersShareTheLog) {
    REQUIRE_VTX();
    const std::string kLine =
        "vtx: VTX2.DAT: cannot read the articles: No such file or directory\n";
    Scratch d;
    fs::create_directories(d / "cwd");
    std::vector<std::unique_ptr<PtySession>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(std::make_unique<PtySession>(reader_in(d, d / "cwd")));
        PtySession& s = *readers.back();
        ASSERT_TRUE(s.wait_for_text("Choice: ")) << s.dump();
        s.send("n");
        ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    }
    const fs::path log = d / "state/vtx/vtx.log";
    EXPECT_EQ(read_file(log), kLine + kLine + kLine);
    EXPECT_FALSE(fs::exists(d / "state/vtx/vtx.log.1"));
    for (auto& s : readers) {
        s->wait_quiet(100ms);
        s->press(Key::Escape);
        ASSERT_TRUE(s->wait_for_row(24, "Press ESC to continue!")) << s->dump();
        s->press(Key::Escape);
        ASSERT_TRUE(s->wait_exit()) << s->dump();
    }
    PtySession next(reader_in(d, d / "cwd"));
    run_through(next, "n");
    EXPECT_EQ(read_file(d / "state/vtx/vtx.log.1"), kLine + kLine + kLine);
    EXPECT_EQ(read_file(log), kLine);
}

// Run as root with another user's HOME or XDG_STATE_HOME (sudo -E, su -m), the reader
// makes nothing in that user's folders: it runs without a log instead.
TEST(SessionLog, NothingMadeInAnotherUsersFolders) {
    REQUIRE_VTX();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: only root can be handed a home it does not own";
    const uid_t other = 65534;  // nobody
    struct Case {
        const char* name;
        std::vector<std::string> owned;  // folders of the other user's, made first
        std::vector<std::pair<std::string, std::string>> env;
        std::string untouched;  // the folder that must stay as it was
    };
    const Case cases[] = {
        {"HOME without .local", {"home"}, {{"HOME", "home"}, {"XDG_STATE_HOME", ""}}, "home"},
        {"HOME with .local/state",
         {"home", "home/.local", "home/.local/state"},
         {{"HOME", "home"}, {"XDG_STATE_HOME", ""}},
         "home/.local/state"},
        {"XDG_STATE_HOME", {"state"}, {{"XDG_STATE_HOME", "state"}}, "state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch d;
        fs::create_directories(d / "cwd");
        for (const std::string& f : c.owned) {
            fs::create_directories(d / f);
            ASSERT_EQ(chown((d / f).c_str(), other, other), 0);
        }
        std::vector<std::pair<std::string, std::string>> env;
        for (const auto& [k, v] : c.env)
            env.emplace_back(k, v.empty() ? v : (d / v).string());
        PtySession s(vtx_options({.cwd = (d / "cwd").string(), .env = env}));
        run_through(s, "n");
        EXPECT_TRUE(fs::is_empty(d / c.untouched)) << c.untouched;
    }
}

// Under $HOME the folders of the usual layout may be links of the user's own (dotfile
// managers make them); the log then lands where they lead, and only our folder must not
// be a link.
TEST(SessionLog, FollowsTheUsersOwnLinksAboveItsFolder) {
    REQUIRE_VTX();
    Scratch d;
    fs::create_directories(d / "home");
    fs::create_directories(d / "dotfiles/local");
    fs::create_directories(d / "cwd");
    fs::create_symlink(d / "dotfiles/local", d / "home/.local");
    PtySession s(vtx_options({.cwd = (d / "cwd").string(),
                              .env = {{"HOME", (d / "home").string()}, {"XDG_STATE_HOME", ""}}}));
    run_through(s, "n");
    EXPECT_EQ(read_file(d / "dotfiles/local/state/vtx/vtx.log"),
              "vtx: VTX2.DAT: cannot read the articles: No such file or directory\n");
}

// Music that cannot start: the reader goes on in silence with its screens as ever, and
// the log says why in one line: the device or the module file, and the reason.
TEST(SessionLog, MusicThatCannotStartLeavesOneLine) {
    REQUIRE_VTX();
    struct Case {
        const char* name;
        std::string driver;
        std::function<void(const Scratch&)> make;
        std::string line_start;
    };
    const auto with_articles = [](const Scratch& d) {
        fs::copy_file(issue_dir() + "/VTX2.DAT", d / "VTX2.DAT");
    };
    const Case cases[] = {
        {"no audio device", "vtx-no-such-audio",
         [&](const Scratch& d) {
             with_articles(d);
             fs::copy_file(issue_dir() + "/VTX1.DAT", d / "VTX1.DAT");
         },
         "vtx: no music: no audio output: "},
        {"no module file", "dummy", with_articles,
         "vtx: no music: VTX1.DAT: cannot read the module: No such file or directory"},
        {"a module the kit refuses", "dummy",
         [&](const Scratch& d) {
             with_articles(d);
             std::ofstream(d / "VTX1.DAT") << std::string(5000, 'x');
         },
         "vtx: no music: VTX1.DAT: module refused: not a ProTracker module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch d;
        c.make(d);
        PtySession s(reader_in(d, d.dir, {{"SDL_AUDIODRIVER", c.driver}}));
        run_through(s, "y");
        const std::string log = read_file(d / "state/vtx/vtx.log");
        EXPECT_TRUE(log.starts_with(c.line_start)) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("(sound start-up result "), std::string::npos) << log;
        // After the closing line, the same failure once, and where the log is.
        const std::string outside = text_outside_altscreen(s.raw());
        const std::string after = outside.substr(outside.find('\n') + 1);
        EXPECT_EQ(after, log.substr(0, log.size() - 1) + "; see " +
                             (d / "state/vtx/vtx.log").string() + "\n")
            << outside;
    }
}

// Each line the reader writes to the log starts with the local time, to the second with
// the offset from UTC, and its process id, so that sessions sharing a log are told apart.
TEST(SessionLog, LinesStartWithTheTimeAndTheProcess) {
    REQUIRE_VTX();
    Scratch d;
    PtySession s(reader_in(d, d.dir, {{"TZ", "UTC-05:30"}}));
    const auto before = std::chrono::system_clock::now();
    run_through(s, "n");
    const auto after = std::chrono::system_clock::now();
    std::ifstream in(d / "state/vtx/vtx.log");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const std::regex form(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\+05:30 (\d+) vtx: .*)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    EXPECT_EQ(m[7].str(), std::to_string(s.pid()));
    std::tm local{};
    local.tm_year = std::stoi(m[1]) - 1900, local.tm_mon = std::stoi(m[2]) - 1;
    local.tm_mday = std::stoi(m[3]), local.tm_hour = std::stoi(m[4]);
    local.tm_min = std::stoi(m[5]), local.tm_sec = std::stoi(m[6]);
    // The time read back as UTC, less the offset.
    const auto at = std::chrono::system_clock::from_time_t(timegm(&local)) - 5h - 30min;
    EXPECT_LE(std::chrono::floor<std::chrono::seconds>(before), at) << line;
    EXPECT_LE(at, after) << line;
}

// The log's folders are made as needed, XDG_STATE_HOME itself included, each with mode
// 0700; where no log can be written, the end says so and why.
TEST(SessionLog, MadeWhereMissingAndSaidWhereImpossible) {
    REQUIRE_VTX();
    {
        Scratch d;
        const fs::path state = d / "home/.local/state";
        PtySession s(
            vtx_options({.cwd = d.dir.string(), .env = {{"XDG_STATE_HOME", state.string()}}}));
        run_through(s, "n");
        EXPECT_EQ(read_file(state / "vtx/vtx.log"),
                  "vtx: VTX2.DAT: cannot read the articles: No such file or directory\n");
        for (const fs::path& p : {d / "home", d / "home/.local", state, state / "vtx"})
            EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
    }
    {
        Scratch d;
        std::ofstream(d / "a file") << "x";
        const fs::path state = d / "a file/state";
        PtySession s(
            vtx_options({.cwd = issue_dir(), .env = {{"XDG_STATE_HOME", state.string()}}}));
        run_through(s, "n");
        const std::string outside = text_outside_altscreen(s.raw());
        EXPECT_EQ(outside.substr(outside.find('\n') + 1),
                  "vtx: no log was written: cannot make or open the folder " + state.string() +
                      "/vtx: Not a directory\n")
            << outside;
    }
}
