// The reader installed with cmake --install into a prefix, started from elsewhere.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/textoff.hpp"
#include "reading.hpp"
#include "support/temp_dir.hpp"
#include "vtx_session.hpp"

namespace fs = std::filesystem;
using namespace e2e;
using testing_host::TempDir;

namespace {

const fs::path kPrefix = VTX_TEST_PREFIX;
const fs::path kInstalled = kPrefix / VTX_INSTALL_BINDIR / "vtx";
const fs::path kIssue = kPrefix / VTX_INSTALL_ISSUEDIR;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Spill(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(InstalledReader, FilesInThePrefix) {
    EXPECT_TRUE(fs::is_regular_file(kInstalled));
    for (const char* name : {"VTX0.DAT", "VTX1.DAT", "VTX2.DAT", "VTX5.DAT", "VTX12.DAT"})
        EXPECT_TRUE(fs::is_regular_file(kIssue / name)) << name;
    const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    EXPECT_EQ(fs::status(kIssue / "VTX0.DAT").permissions() & exec, exec);
    EXPECT_EQ(fs::status(kIssue / "VTX2.DAT").permissions() & exec, fs::perms::none);
    for (const char* path :
         {"share/man/man1/vtx.1.gz", "share/applications/vtx.desktop",
          "share/icons/hicolor/48x48/apps/vtx.png", "share/icons/hicolor/128x128/apps/vtx.png",
          "share/doc/vtx/copyright", "share/doc/vtx/changelog.gz"})
        EXPECT_TRUE(fs::is_regular_file(kPrefix / path)) << path;
}

// Started in a folder with none of the issue's files, it finds the one installed with it.
TEST(InstalledReader, RunsFromAnUnrelatedDirectory) {
    PtySession s({.program = kInstalled.string(), .cwd = "~"});
    install_test::read_and_leave(s, install_test::first_article());
}

// Without /proc (a container, a chroot) the reader cannot read its own file; it then finds
// the issue folder under the prefix it was built for. Run in a mount namespace of its own
// where /proc is empty and the prefix's issue folder is this test's installed one (laid
// over the real folder tree, which stays untouched).
TEST(InstalledReader, FindsItsIssueWithoutProc) {
    const bool root = geteuid() == 0;
    const std::vector<std::string> unshare = {root ? "-m" : "-rm"};
    if (std::system((std::string("unshare ") + unshare[0] + " true >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no unshare, or no mount namespace may be made here";
    TempDir scratch("vtx-no-proc");
    const std::string script = R"(
        target=$1; issue=$2; scratch=$3; bin=$4
        top=$target
        while [ ! -d "$top" ]; do top=$(dirname "$top"); done
        { mount -t tmpfs none "$scratch" && mkdir "$scratch/upper" "$scratch/work" &&
          mount -t overlay overlay                 -o "lowerdir=$top,upperdir=$scratch/upper,workdir=$scratch/work" "$top" &&
          mkdir -p "$target" && mount --bind "$issue" "$target" &&
          mount -t tmpfs none /proc; } >/dev/null 2>&1 || { echo "no mounts here"; exit 99; }
        [ -e /proc/self/exe ] && { echo "/proc still there"; exit 99; }
        exec "$bin")";
    std::vector<std::string> args = unshare;
    for (const std::string& a : {std::string("sh"), std::string("-c"), script, std::string("sh"),
                                 std::string(VTX_CONFIGURED_ISSUE), kIssue.string(),
                                 scratch.path.string(), kInstalled.string()})
        args.push_back(a);
    PtySession s({.program = "/usr/bin/unshare", .args = args, .cwd = "~"});
    if (s.wait_for(
            [&] { return s.screen_text().find("Choice: ") != std::string::npos || s.exited(); }) &&
        s.exited()) {
        s.wait_exit();
        if (s.status() && WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == 99)
            GTEST_SKIP() << "cannot lay out the namespace: " << s.raw();
    }
    install_test::read_and_leave(s, install_test::first_article());
}

// A copy of the issue under a name a shell would trip over, named relative to the
// directory the reader starts in; the copy's own article is the one shown.
TEST(InstalledReader, IssueFolderNamedOnTheCommandLine) {
    TempDir base("vtx-issue-copy");
    const std::string name = "-odd 'issue' \"ten\" $HOME";
    fs::copy(kIssue, base.path / name, fs::copy_options::recursive);
    install_test::Article article = install_test::first_article();
    std::string data = Slurp(base.path / name / "VTX2.DAT");
    const std::size_t at = static_cast<std::size_t>(TextOff[0]) + 1;  // the title field
    ASSERT_EQ(data.compare(at, article.title.size(), article.title), 0);
    const std::string copied = std::string("Copied issue!!").substr(0, article.title.size());
    data.replace(at, copied.size(), copied);
    article.title.replace(0, copied.size(), copied);
    Spill(base.path / name / "VTX2.DAT", data);

    PtySession s(
        {.program = kInstalled.string(), .args = {"--issue", name}, .cwd = base.path.string()});
    install_test::read_and_leave(s, article);
}

// A named folder with damaged files behaves as a damaged installed one: music that
// will not load is left out, an article file cut short shows empty articles, and the
// reader goes on to its normal end.
TEST(InstalledReader, DamagedIssueFolderGoesOn) {
    TempDir base("vtx-issue-damaged");
    fs::copy(kIssue, base.path / "issue", fs::copy_options::recursive);
    Spill(base.path / "issue" / "VTX1.DAT", std::string(3000, '\x55'));
    Spill(base.path / "issue" / "VTX2.DAT", "VTX");
    PtySession s({.program = kInstalled.string(),
                  .args = {"--music", "--issue=" + (base.path / "issue").string()},
                  .cwd = "~"});
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); }, kDeadline + 3s)) << s.dump();
    s.wait_quiet(100ms);
    s.press(Key::Enter);
    ASSERT_TRUE(s.wait_for_text("Author:")) << s.dump();
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    install_test::leave(s);
}
