// The Debian package: its control fields and contents, and the reader unpacked from it
// run in the pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "reading.hpp"
#include "support/temp_dir.hpp"
#include "vtx_session.hpp"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

const std::string kDeb = VTX_TEST_DEB;

// Standard output of a command line of our own, without the shell's quoting trouble:
// every path here is one this test made.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string Field(const std::string& name) {
    std::string v = Output("dpkg-deb -f '" + kDeb + "' " + name);
    while (!v.empty() && v.back() == '\n')
        v.pop_back();
    return v;
}

}  // namespace

TEST(Package, ControlFields) {
    ASSERT_TRUE(fs::is_regular_file(kDeb)) << kDeb;
    EXPECT_EQ(Field("Package"), "vtx");
    EXPECT_EQ(Field("Version"), VTX_VERSION);
    EXPECT_EQ(Field("Architecture"), VTX_DEB_ARCH);
    // The linked libraries, found by dpkg-shlibdeps (libstdc++ for the picture viewer;
    // the reader has it linked in), and SDL2 and libxmp, which are opened only when music
    // is chosen. No curses: the reader reads terminfo itself.
    const std::string depends = Field("Depends");
    EXPECT_EQ(depends.find("libtinfo"), std::string::npos) << depends;
    for (const char* lib : {"libsdl2-2.0-0", "libxmp4", "libc6", "libstdc++6"})
        EXPECT_NE(depends.find(lib), std::string::npos) << lib << " missing from: " << depends;
    // The descriptions of today's terminal emulators.
    EXPECT_EQ(Field("Recommends"), "ncurses-term");
}

// The reader as packaged loads the C library alone at start: not the C++ runtime (it is
// linked in), libxmp or SDL2 (opened when music is chosen), nor curses (terminfo is
// read by our own code). Each would lengthen every start-up.
TEST(Package, ReaderStartsWithoutTheLibrariesItCanDoWithout) {
    testing_host::TempDir dir("vtx-needed");
    const std::string vtx = (fs::path(dir.path) / "vtx").string();
    Output("dpkg-deb --fsys-tarfile '" + kDeb + "' | tar -xOf - ./usr/bin/vtx > '" + vtx + "'");
    const std::string dynamic = Output("readelf -d '" + vtx + "'");
    ASSERT_NE(dynamic.find("[libc.so.6]"), std::string::npos) << dynamic;
    std::string needed;
    for (std::size_t at = dynamic.find("(NEEDED)"); at != std::string::npos;
         at = dynamic.find("(NEEDED)", at + 1)) {
        const std::size_t open = dynamic.find('[', at), close = dynamic.find(']', open);
        const std::string lib = dynamic.substr(open + 1, close - open - 1);
        if (lib != "libc.so.6" && lib.rfind("ld-linux", 0) != 0) needed += lib + " ";
    }
    EXPECT_EQ(needed, "") << dynamic;
}

TEST(Package, Contents) {
    const std::string list = Output("dpkg-deb -c '" + kDeb + "'");
    for (const char* path :
         {"./usr/bin/vtx", "./usr/lib/vtx/issue/VTX0.DAT", "./usr/lib/vtx/issue/VTX1.DAT",
          "./usr/lib/vtx/issue/VTX2.DAT", "./usr/lib/vtx/issue/VTX12.DAT",
          "./usr/share/man/man1/vtx.1.gz", "./usr/share/applications/vtx.desktop",
          "./usr/share/icons/hicolor/48x48/apps/vtx.png", "./usr/share/doc/vtx/copyright",
          "./usr/share/doc/vtx/changelog.gz"})
        EXPECT_NE(list.find(std::string(path) + "\n"), std::string::npos) << path << "\n" << list;
}

// Unpacked into a root of its own and started from elsewhere, with the question answered
// on the command line.
TEST(Package, UnpackedReaderRuns) {
    testing_host::TempDir root("vtx-unpacked");
    Output("dpkg-deb -x '" + kDeb + "' '" + root.path.string() + "'");
    const fs::path vtx = root.path / "usr/bin/vtx";
    ASSERT_TRUE(fs::is_regular_file(vtx));
    PtySession s({.program = vtx.string(), .args = {"--silent"}, .cwd = "~"});
    ASSERT_TRUE(s.wait_for_text("QUIETLY starting vtx...")) << s.dump();
    install_test::read_and_leave(s, install_test::first_article(), false);
}
