// The reader served as an ssh account's forced command, through a real OpenSSH server
// on 127.0.0.1: a login with a terminal, the prompt, the menu, the way out, and the
// reader's end when the connection drops.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "shell.hpp"
#include "ssh_server.hpp"
#include "vtx_session.hpp"

namespace {

using namespace e2e;
using relay::shell_quoted;
using relay::SshServer;

// The forced command: the reader on the built issue, its pid left in the scratch
// folder and its log kept there, off the account's home.
std::string force_command(const Scratch& scratch) {
    return "echo $$ > " + shell_quoted((scratch / "reader.pid").string()) +
           "; XDG_STATE_HOME=" + shell_quoted((scratch / "state").string()) + " exec " +
           shell_quoted(vtx_binary()) + " --issue " + shell_quoted(issue_dir());
}

Options ssh_options(const SshServer& server) {
    Options o;
    o.program = "/usr/bin/ssh";
    o.args = server.client_args();
    o.env = {{"COLORTERM", "truecolor"}};
    return o;
}

pid_t reader_pid(const Scratch& scratch) {
    std::ifstream in(scratch / "reader.pid");
    pid_t pid = -1;
    in >> pid;
    return pid;
}

// The process's state letter from /proc (R, S, T stopped, Z zombie), or 0 when gone.
char state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line((std::istreambuf_iterator<char>(stat)), {});
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

// The process is gone, or a zombie its parent has yet to reap.
bool ended(pid_t pid) { return state(pid) == '\0' || state(pid) == 'Z'; }

// A throwaway server whose forced command is the reader, and a client logged in to it
// with a terminal, at the reader's menu.
class Ssh : public ::testing::Test {
protected:
    void SetUp() override {
        if (vtx_binary().empty()) GTEST_SKIP() << "the reader is not built yet";
        server_ = std::make_unique<SshServer>(scratch_.dir, force_command(scratch_));
        if (!server_->why_not().empty()) GTEST_SKIP() << server_->why_not();
        s_ = std::make_unique<PtySession>(ssh_options(*server_));
        ASSERT_TRUE(s_->wait_for_text("Choice: ", 20s)) << s_->dump() << server_->log_text();
        ASSERT_TRUE(start_to_menu(*s_)) << s_->dump();
    }
    Scratch scratch_;
    std::unique_ptr<SshServer> server_;
    std::unique_ptr<PtySession> s_;
};

TEST_F(Ssh, LoginPromptMenuAndOut) {
    PtySession& s = *s_;
    // COLORTERM went through: the menu comes in direct colour.
    const auto [r0, c0] = s.origin();
    EXPECT_EQ(s.cell(r0 + 1, c0 + 11).fg.index, -1) << "the tool bar's colour is a palette entry";

    // Ctrl-Z: a forced command has no shell to resume it, and is not stopped.
    s.send("\x1a");
    s.wait_quiet(500ms);
    EXPECT_NE(state(reader_pid(scratch_)), 'T') << "the reader stopped with no shell to resume it";
    EXPECT_TRUE(main_menu_shown(s)) << s.dump();
    const std::string before = screen_cells(s);
    s.press(Key::Down);
    s.wait_quiet(300ms);
    EXPECT_NE(screen_cells(s), before) << "Down did nothing after Ctrl-Z\n" << s.dump();
    s.press(Key::Up);
    s.wait_quiet(300ms);

    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for_text("Press ESC to continue!")) << s.dump();
    s.wait_quiet(100ms);
    s.press(Key::Escape);
    const auto status = s.wait_exit(15s);
    ASSERT_TRUE(status.has_value()) << s.dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "ssh status " << *status;
    EXPECT_NE(s.screen_text().find("issue ten"), std::string::npos) << s.dump();
    EXPECT_FALSE(s.altscreen());
}

// A dropped connection hangs up the session's terminal: the reader ends on SIGHUP
// rather than staying behind.
TEST_F(Ssh, ReaderEndsWhenTheConnectionDrops) {
    PtySession& s = *s_;
    const pid_t reader = reader_pid(scratch_);
    ASSERT_GT(reader, 0);
    ASSERT_FALSE(ended(reader));

    kill(s.pid(), SIGKILL);
    const auto deadline = Clock::now() + 10s;
    while (!ended(reader) && Clock::now() < deadline)
        s.pump(50ms);
    EXPECT_TRUE(ended(reader)) << "the reader still runs after the connection dropped";
}

}  // namespace
