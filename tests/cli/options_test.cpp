// The command line as the parser reads it: what runs, with which options, and what
// stops with which status.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "front/options.hpp"

using front::Answer;

namespace {

front::Parsed Parse(std::vector<std::string> args) {
    std::vector<const char*> argv{"vtx"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return front::parse_options(static_cast<int>(argv.size() - 1), argv.data());
}

}  // namespace

TEST(CommandLine, OptionsThatRun) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> issue;
        Answer answer;
        bool resize = true;
    };
    const Case cases[] = {
        {{}, std::nullopt, Answer::Ask},
        {{"--music"}, std::nullopt, Answer::Music},
        {{"--silent"}, std::nullopt, Answer::Silent},
        {{"--silent", "--silent"}, std::nullopt, Answer::Silent},
        {{"--issue", "some dir"}, "some dir", Answer::Ask},
        {{"--issue=some dir"}, "some dir", Answer::Ask},
        // The folder is taken whole, whatever it looks like.
        {{"--issue", "-dash"}, "-dash", Answer::Ask},
        {{"--issue", "--silent"}, "--silent", Answer::Ask},
        {{"--issue=a=b", "--music"}, "a=b", Answer::Music},
        {{"--issue", "one", "--issue", "two"}, "two", Answer::Ask},
        {{"--silent", "--"}, std::nullopt, Answer::Silent},
        {{"--no-resize"}, std::nullopt, Answer::Ask, false},
        {{"--no-resize", "--music"}, std::nullopt, Answer::Music, false},
    };
    for (const auto& c : cases) {
        const std::string name = ::testing::PrintToString(c.args);
        const front::Parsed p = Parse(c.args);
        ASSERT_TRUE(p.run) << name << ": " << p.err;
        EXPECT_EQ(p.options.issue, c.issue) << name;
        EXPECT_EQ(p.options.answer, c.answer) << name;
        EXPECT_EQ(p.options.resize, c.resize) << name;
        EXPECT_EQ(p.out + p.err, "") << name;
    }
}

// The first option that ends the program decides: help and version print to standard
// output with status 0, a bad option prints its line and the hint to standard error
// with status 2, and nothing after it is looked at.
TEST(CommandLine, OptionsThatStop) {
    const std::string hint = "Try 'vtx --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"--help"}, 0, front::usage_text(), ""},
        {{"-h", "--bogus"}, 0, front::usage_text(), ""},
        {{"--music", "-hV"}, 0, front::usage_text(), ""},
        {{"--version"}, 0, "vtx " VTX_VERSION "\n", ""},
        {{"-V", "-h"}, 0, "vtx " VTX_VERSION "\n", ""},
        {{"--bogus", "--help"}, 2, "", "vtx: unrecognized option '--bogus'\n" + hint},
        {{"--hel"}, 2, "", "vtx: unrecognized option '--hel'\n" + hint},
        {{"--music=yes"}, 2, "", "vtx: option '--music' doesn't allow an argument\n" + hint},
        {{"-x"}, 2, "", "vtx: invalid option -- 'x'\n" + hint},
        {{"-hx"}, 0, front::usage_text(), ""},
        {{"-xh"}, 2, "", "vtx: invalid option -- 'x'\n" + hint},
        {{"--issue"}, 2, "", "vtx: option '--issue' requires an argument\n" + hint},
        // An empty folder name is a missing argument too.
        {{"--issue="}, 2, "", "vtx: option '--issue' requires an argument\n" + hint},
        {{"--issue", ""}, 2, "", "vtx: option '--issue' requires an argument\n" + hint},
        // Options are known by their whole names only, also where one would be missing
        // or unwanted.
        {{"--iss", "x"}, 2, "", "vtx: unrecognized option '--iss'\n" + hint},
        {{"--iss"}, 2, "", "vtx: unrecognized option '--iss'\n" + hint},
        {{"--mus=yes"}, 2, "", "vtx: unrecognized option '--mus'\n" + hint},
        {{"--no-resize=1"}, 2, "", "vtx: option '--no-resize' doesn't allow an argument\n" + hint},
        {{"--silent", "stray", "--help"}, 2, "", "vtx: unexpected argument 'stray'\n" + hint},
        {{"issue"}, 2, "", "vtx: unexpected argument 'issue'\n" + hint},
        {{"-"}, 2, "", "vtx: unexpected argument '-'\n" + hint},
        {{"--", "--help"}, 2, "", "vtx: unexpected argument '--help'\n" + hint},
        {{"--music", "--silent"},
         2,
         "",
         "vtx: --music and --silent cannot be used together\n" + hint},
    };
    for (const auto& c : cases) {
        const std::string name = ::testing::PrintToString(c.args);
        const front::Parsed p = Parse(c.args);
        EXPECT_FALSE(p.run) << name;
        EXPECT_EQ(p.status, c.status) << name;
        EXPECT_EQ(p.out, c.out) << name;
        EXPECT_EQ(p.err, c.err) << name;
    }
}
