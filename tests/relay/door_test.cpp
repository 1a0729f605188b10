// The public door of deploy/ssh/ through a real sshd on 127.0.0.1: anyone logs in with
// no key and no password and gets the reader; no command, shell, forwarding or
// environment of the client's gets through; an idle session ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>

#include "door_server.hpp"
#include "shell.hpp"
#include "vtx_session.hpp"

namespace {

using namespace e2e;
using relay::DoorServer;
using relay::shell_quoted;

std::string door_reader() { return vtx_binary() + " --silent"; }

Options door_options(const DoorServer& door, std::vector<std::string> more = {}) {
    Options o;
    o.program = "/usr/bin/ssh";
    o.args = door.client_args();
    o.args.insert(o.args.end() - 1, more.begin(), more.end());
    o.env = {{"COLORTERM", "truecolor"}, {"SSH_AUTH_SOCK", ""}};
    return o;
}

// Runs ssh to its end with no terminal (at most 60 s); its output and exit status.
struct SshRun {
    std::string out;
    int status;
};
SshRun run_ssh(const DoorServer& door, const std::vector<std::string>& more,
               const std::string& command = "") {
    std::vector<std::string> args = door.client_args();
    args.erase(std::find(args.begin(), args.end(), "-tt"));
    args.insert(args.end() - 1, more.begin(), more.end());
    std::string line = "SSH_AUTH_SOCK= timeout 60 /usr/bin/ssh";
    for (const auto& a : args)
        line.append(" ").append(shell_quoted(a));
    if (!command.empty()) line.append(" ").append(shell_quoted(command));
    const std::string out = relay::shell_output(line + " </dev/null 2>&1; echo \"exit=$?\"");
    const auto at = out.rfind("exit=");
    return {out.substr(0, at), at == std::string::npos ? -1 : std::stoi(out.substr(at + 5))};
}

class Door : public ::testing::Test {
protected:
    void start(const std::string& idle = "10m") {
        if (vtx_binary().empty()) GTEST_SKIP() << "the reader is not built yet";
        door_ = std::make_unique<DoorServer>(scratch_.dir, door_reader(), idle);
        if (!door_->why_not().empty()) GTEST_SKIP() << door_->why_not();
    }
    Scratch scratch_;
    std::unique_ptr<DoorServer> door_;
};

TEST_F(Door, LoginWithNoKeyNorPasswordReachesThePrompt) {
    start();
    if (IsSkipped()) return;
    PtySession s(door_options(*door_));
    ASSERT_TRUE(s.wait_for_text("Choice: ", 30s)) << s.dump() << door_->log_text();
    EXPECT_NE(door_->log_text().find("Accepted none for vtx"), std::string::npos)
        << door_->log_text();
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for_text("Press ESC to continue!")) << s.dump();
    s.wait_quiet(100ms);
    s.press(Key::Escape);
    const auto status = s.wait_exit(15s);
    ASSERT_TRUE(status.has_value()) << s.dump();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "ssh status " << *status;
    EXPECT_EQ(not_given_back(s), "");
}

// What a client may ask for besides a terminal, and what the door answers.
TEST_F(Door, RefusesCommandsSubsystemsAndForwarding) {
    start();
    if (IsSkipped()) return;
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string command;
        std::string says;  // in the client's output
    };
    const Case cases[] = {
        // The reader runs instead, finds no terminal and ends.
        {"a command", {}, "id; echo door-open", "standard input is not a terminal"},
        // sshd gives a subsystem no standard error: the reader's reason is not seen.
        {"a subsystem", {"-s"}, "sftp", ""},
        // The channel a local forwarding (-L, -D) opens for each connection.
        {"stdio forwarding",
         {"-W", "127.0.0.1:" + std::to_string(door_->port())},
         "",
         "administratively prohibited"},
        {"remote forwarding",
         {"-o", "ExitOnForwardFailure=yes", "-R", "127.0.0.1:0:127.0.0.1:1", "-N"},
         "",
         "remote port forwarding failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SshRun r = run_ssh(*door_, c.options, c.command);
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("uid="), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("door-open"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("SSH-2.0"), std::string::npos) << "forwarded to sshd\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

// With a terminal, a shell and a command alike get the reader; when it ends the
// connection ends, with no shell behind it.
TEST_F(Door, GivesTheReaderForAShellOrACommand) {
    start();
    if (IsSkipped()) return;
    for (const std::string command : {"", "/bin/sh -i"}) {
        SCOPED_TRACE(command.empty() ? "a shell" : command);
        Options o = door_options(*door_);
        if (!command.empty()) o.args.push_back(command);
        PtySession s(o);
        ASSERT_TRUE(s.wait_for_text("Choice: ", 30s)) << s.dump() << door_->log_text();
        s.send(std::string(keys::CtrlC));
        const auto status = s.wait_exit(15s);
        ASSERT_TRUE(status.has_value()) << s.dump();
        s.send("echo door-open\r");
        s.pump(200ms);
        EXPECT_EQ(s.raw().find("door-open"), std::string::npos) << s.dump();
        EXPECT_EQ(s.screen_text().find("$ "), std::string::npos) << s.dump();
    }
}

// Of the client's environment only COLORTERM (and TERM, with the terminal) reaches the
// reader.
TEST_F(Door, PassesOnlyTermAndColorterm) {
    start();
    if (IsSkipped()) return;
    Options o = door_options(
        *door_, {"-o", "SetEnv=LD_PRELOAD=/tmp/door.so VTX_DOOR_TEST=1", "-o", "SendEnv=LANG"});
    o.env.emplace_back("LANG", "C.door-test");
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_text("Choice: ", 30s)) << s.dump() << door_->log_text();
    const auto readers = door_->readers();
    ASSERT_EQ(readers.size(), 1u);
    const auto env = relay::environment_of(readers[0]);
    std::string all;
    for (const auto& v : env)
        all += v + "\n";
    const auto has = [&](const std::string& v) {
        return std::find(env.begin(), env.end(), v) != env.end();
    };
    EXPECT_TRUE(has("COLORTERM=truecolor")) << all;
    EXPECT_TRUE(has("TERM=xterm-256color")) << all;
    for (const char* leak : {"LD_PRELOAD=", "VTX_DOOR_TEST=", "LANG=C.door-test"})
        EXPECT_EQ(all.find(leak), std::string::npos) << leak << " got through\n" << all;
}

// A reader left alone is closed by the idle limit, with the client's terminal given
// back, and nothing of the session stays.
TEST_F(Door, IdleSessionEnds) {
    start("3s");
    if (IsSkipped()) return;
    PtySession s(door_options(*door_));
    ASSERT_TRUE(s.wait_for_text("Choice: ", 30s)) << s.dump() << door_->log_text();
    ASSERT_EQ(door_->readers().size(), 1u);
    const auto status = s.wait_exit(60s);
    ASSERT_TRUE(status.has_value()) << "still connected after a minute idle\n" << s.dump();
    const termios t = s.tty_modes();
    EXPECT_TRUE((t.c_lflag & ECHO) && (t.c_lflag & ICANON)) << "ssh left its terminal raw";
    const auto deadline = Clock::now() + 15s;
    while (!door_->readers().empty() && Clock::now() < deadline)
        s.pump(100ms);
    EXPECT_TRUE(door_->readers().empty()) << "the reader still runs";
}

}  // namespace
