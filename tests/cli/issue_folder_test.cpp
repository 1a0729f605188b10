// Finding the issue folder from the program's own path, and checking a folder the user
// names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "front/issue_folder.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct IssueFolder : ::testing::Test {
    testing_host::TempDir temp{"vtx-issue-folder"};
    const fs::path root = temp.path;
    fs::path Folder(const fs::path& rel) {
        fs::create_directories(root / rel);
        return root / rel;
    }
    fs::path File(const fs::path& rel) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << "x";
        return root / rel;
    }
};

}  // namespace

TEST_F(IssueFolder, FoundBesideTheProgram) {
    // The build tree: the program and "issue" in one folder.
    const fs::path build = Folder("build/issue");
    EXPECT_EQ(front::issue_beside((root / "build/vtx").string()), build.string());
    // An installed prefix.
    const fs::path installed = Folder(fs::path("usr/bin") / VTX_ISSUE_FROM_BIN).lexically_normal();
    EXPECT_EQ(front::issue_beside((root / "usr/bin/vtx").string()), installed.string());
    // Both: the one beside the program wins.
    Folder("usr/bin/issue");
    EXPECT_EQ(front::issue_beside((root / "usr/bin/vtx").string()),
              (root / "usr/bin/issue").string());
}

TEST_F(IssueFolder, NoneBesideTheProgram) {
    Folder("alone");
    File("plain/issue");  // a file of that name is no folder
    EXPECT_EQ(front::issue_beside((root / "alone/vtx").string()), "");
    EXPECT_EQ(front::issue_beside((root / "plain/vtx").string()), "");
    EXPECT_EQ(front::issue_beside(""), "");
}

TEST_F(IssueFolder, OwnPathIsThisProgram) {
    const std::string self = front::own_path();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(fs::path(self).filename(), "test_cli");
}

TEST_F(IssueFolder, NamedFolderChecks) {
    const fs::path good = Folder("good 'one' -x");
    File("good 'one' -x/VTX2.DAT");
    Folder("empty");
    File("afile");
    Folder("dir-named/VTX2.DAT");
    EXPECT_EQ(front::issue_folder_problem(good.string()), "");
    const std::string r = root.string();
    EXPECT_EQ(front::issue_folder_problem(r + "/missing"),
              "issue folder '" + r + "/missing' does not exist");
    EXPECT_EQ(front::issue_folder_problem(""), "issue folder '' does not exist");
    EXPECT_EQ(front::issue_folder_problem(r + "/afile"), "'" + r + "/afile' is not a folder");
    EXPECT_EQ(front::issue_folder_problem(r + "/empty"),
              "issue folder '" + r + "/empty' has no article file VTX2.DAT");
    EXPECT_EQ(front::issue_folder_problem(r + "/dir-named"),
              "issue folder '" + r +
                  "/dir-named': cannot read its article file VTX2.DAT: not a regular file (a "
                  "directory)");
}

// What a path shows on a terminal: printable text and whole UTF-8 characters as they
// are, every control character and every stray byte as '?', and a long one cut.
TEST(ShownPath, NothingThatDrivesATerminal) {
    const struct {
        std::string path, shown;
    } cases[] = {
        {"/plain/path name", "/plain/path name"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x80"},
        {"a\x1b[2Jb\x07\x7f\n", "a?[2Jb???"},
        {"c1 \xc2\x9b"
         "1m \xc2\x85",
         "c1 ??1m ??"},
        {"cut \xe2\x82 end \xff", "cut ?? end ?"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong ?? ???"},
        {std::string(300, 'x'), std::string(256, 'x') + "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(front::shown_path(c.path), c.shown) << c.path;
}
