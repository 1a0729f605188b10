// The command line, read the way GNU programs read theirs: long options with their
// argument after a blank or an "=", bundled short flags, "--" ending the options.
#include "front/options.hpp"

#include <string_view>

#ifndef VTX_VERSION
#error "VTX_VERSION must be defined by the build"
#endif

namespace front {

namespace {

constexpr std::string_view kHint = "Try 'vtx --help' for more information.\n";

// `run` keeps its default of false here, so main prints the two texts and leaves with `status`
// instead of starting the reader.
Parsed Finish(int status, std::string out, std::string err = {}) {
    Parsed p;
    p.status = status;
    p.out = std::move(out);
    p.err = std::move(err);
    return p;
}

Parsed UsageError(const std::string& line) {
    return Finish(kExitUsage, {}, "vtx: " + line + "\n" + std::string(kHint));
}

}  // namespace

std::string usage_text() {
    return "Usage: vtx [OPTION]...\n"
           "Read issue ten of the text-mode disk magazine vantorix in this terminal\n"
           "(80 columns and 25 rows or more).\n"
           "\n"
           "Options:\n"
           "  --issue DIR    read the issue in folder DIR instead of the installed one\n"
           "  --music        answer the start-up question with yes: play the music\n"
           "  --silent       answer the start-up question with no: no music\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "\n"
           "Keys:\n"
           "  start-up question  y music, n silence\n"
           "  main menu          Left Right another menu, Up Down an entry,\n"
           "                     Enter or Space open the article, Esc leave\n"
           "  reader             Up Down a line, PgUp PgDn a page, Home End the top\n"
           "                     and the end, Esc back to the menu\n"
           "  exit screen        Esc end the program\n"
           "\n"
           "Messages go to $XDG_STATE_HOME/vtx/vtx.log (~/.local/state/vtx/vtx.log).\n";
}

std::string version_text() { return "vtx " VTX_VERSION "\n"; }

// Arguments are taken from left to right, and the first one that settles the matter returns at
// once: "--help --bogus" prints the help with status 0, while "--bogus --help" is a usage error.
// When --issue is repeated, the last folder stands.
Parsed parse_options(int argc, const char* const argv[]) {
    Parsed p;
    bool music = false, silent = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The program takes no operands, so a plain word is an error, as is whatever follows "--".
        // The size test refuses an empty argument and a lone "-", and has to come before arg[0] is
        // read.
        if (options_ended || arg.size() < 2 || arg[0] != '-')
            return UsageError("unexpected argument '" + std::string(arg) + "'");
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg.substr(0, 2) == "--") {
            // Without an "=", find gives npos and substr then takes the whole argument as the
            // name.
            const std::size_t eq = arg.find('=');
            const std::string_view name = arg.substr(0, eq);
            const bool has_value = eq != std::string_view::npos;
            if (name == "--issue") {
                if (has_value) {
                    // "--issue=" stores an empty string, which still counts as a folder given:
                    // main checks that name and does not fall back to the installed issue.
                    p.options.issue = std::string(arg.substr(eq + 1));
                } else if (i + 1 < argc) {
                    p.options.issue = argv[++i];  // taken whole, a leading dash included
                } else {
                    return UsageError("option '--issue' requires an argument");
                }
                continue;
            }
            const bool known =
                name == "--help" || name == "--version" || name == "--music" || name == "--silent";
            // Tested before the value, so "--bogus=1" is reported as the unknown option '--bogus'
            // and not as one that takes no argument.
            if (!known) return UsageError("unrecognized option '" + std::string(name) + "'");
            if (has_value)
                return UsageError("option '" + std::string(name) + "' doesn't allow an argument");
            if (name == "--help") return Finish(0, usage_text());
            if (name == "--version") return Finish(0, version_text());
            (name == "--music" ? music : silent) = true;
            continue;
        }
        // Each branch returns, so only the first letter is ever looked at: "-hV" prints the help,
        // and "-xh" complains about x.
        for (const char flag : arg.substr(1)) {
            if (flag == 'h') return Finish(0, usage_text());
            if (flag == 'V') return Finish(0, version_text());
            return UsageError(std::string("invalid option -- '") + flag + "'");
        }
    }
    // Checked only after the loop, so the order of the two does not matter and "--music --silent
    // --help" still prints the help.
    if (music && silent) return UsageError("--music and --silent cannot be used together");
    p.options.answer = music ? Answer::Music : silent ? Answer::Silent : Answer::Ask;
    p.run = true;
    return p;
}

}  // namespace front
