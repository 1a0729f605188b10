// The command line, read by getopt_long as GNU programs read theirs: long options with
// their argument after a blank or an "=", bundled short flags, "--" ending the options.
#include "front/options.hpp"

#include <getopt.h>

#include <string_view>

#ifndef VTX_VERSION
#error "VTX_VERSION must be defined by the build"
#endif

namespace front {

namespace {

// Ends each message UsageError builds, after the line that says what was wrong.
constexpr std::string_view kHint = "Try 'vtx --help' for more information.\n";

// Builds a result that tells the caller to print and leave: `run` keeps its default of false and
// `options` stays untouched, so only the status and the two texts count.
Parsed Finish(int status, std::string out, std::string err = {}) {
    Parsed p;
    p.status = status;
    p.out = std::move(out);
    p.err = std::move(err);
    return p;
}

// Puts the whole message in `err` and leaves `out` empty, so a bad command line writes nothing to
// standard output.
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
           "  --no-resize    never ask a terminal smaller than 80x25 to grow\n"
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

// The three pieces are joined as adjacent literals, so the build has to define VTX_VERSION as a
// quoted string.
std::string version_text() { return "vtx " VTX_VERSION "\n"; }

// Arguments are taken from left to right, and the first help, version or faulty option returns at
// once. "--help --bogus" therefore prints the help, while "--bogus --help" is a usage error.
Parsed parse_options(int argc, const char* const argv[]) {
    // Starting at 256 keeps the long options' values clear of every character getopt_long can
    // return, such as 'h', '?' or ':'. It also lets `optopt >= kIssue` tell a long option from a
    // short one.
    enum : int { kIssue = 256, kMusic, kSilent, kNoResize, kHelp, kVersion };
    static constexpr option kLong[] = {
        {"issue", required_argument, nullptr, kIssue},
        {"music", no_argument, nullptr, kMusic},
        {"silent", no_argument, nullptr, kSilent},
        {"no-resize", no_argument, nullptr, kNoResize},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    Parsed p;
    bool music = false, silent = false;
    // "+": the options end at the first argument that is not one; ":": a missing
    // argument is told from an unknown option. Errors are ours to word (opterr).
    // optind 0 starts afresh, whatever an earlier parse left.
    opterr = 0;
    optind = 0;
    auto* args = const_cast<char* const*>(argv);  // never permuted, with "+"
    for (;;) {
        // The index of the argument about to be read, noted before the call because getopt_long
        // moves optind on. While optind is still 0 the first argument read is argv[1].
        const int at = optind == 0 ? 1 : optind;
        int index = -1;
        const int c = getopt_long(argc, args, "+:hV", kLong, &index);
        if (c == -1) break;
        const std::string_view arg = at < argc ? argv[at] : "";
        // Cuts the value off for the comparison and the messages: "--issue=abc" becomes "--issue".
        // An argument without "=" stays whole, since substr accepts npos as its length.
        const std::string_view name = arg.substr(0, arg.find('='));
        // A long option is taken only by its whole name, never an abbreviation.
        const bool failed = c == '?' || c == ':';
        // The table entry getopt_long matched, if any. When it reports an error, the loop below
        // finds the entry through the value left in optopt. Short options leave this null and so
        // skip the name check.
        const option* taken = index >= 0 ? &kLong[index] : nullptr;
        for (const option& o : kLong)
            if (failed && optopt >= kIssue && o.val == optopt) taken = &o;
        // getopt_long accepts unique abbreviations: "--iss abc" matches the entry "issue", but
        // "--iss" differs from "--issue" and is refused here.
        if (taken != nullptr && name != "--" + std::string(taken->name))
            return UsageError("unrecognized option '" + std::string(name) + "'");
        switch (c) {
        case 'h':
        case kHelp: return Finish(0, usage_text());
        case 'V':
        case kVersion: return Finish(0, version_text());
        case kIssue:
            // Catches "--issue=" and an empty argument after a blank, which getopt_long both
            // counts as an argument given.
            if (*optarg == '\0') return UsageError("option '--issue' requires an argument");
            p.options.issue = std::string(optarg);  // taken whole, a leading dash included
            break;
        case kMusic: music = true; break;
        case kSilent: silent = true; break;
        case kNoResize: p.options.resize = false; break;
        case ':': return UsageError("option '" + std::string(name) + "' requires an argument");
        default:
            // Three errors arrive as '?': a known long option given a value ("--music=1") leaves
            // its own value in optopt, an unknown short flag leaves its character, and an unknown
            // long option leaves 0.
            if (optopt >= kIssue)
                return UsageError("option '" + std::string(name) + "' doesn't allow an argument");
            if (optopt != 0)
                return UsageError(std::string("invalid option -- '") + static_cast<char>(optopt) +
                                  "'");
            return UsageError("unrecognized option '" + std::string(name) + "'");
        }
    }
    // With "+" parsing stops at the first plain argument, and "--" is stepped over, so whatever
    // remains from optind on is an operand, and the program takes none.
    if (optind < argc) return UsageError("unexpected argument '" + std::string(argv[optind]) + "'");
    // Tested after the loop so that the order of the two flags makes no difference.
    if (music && silent) return UsageError("--music and --silent cannot be used together");
    p.options.answer = music ? Answer::Music : silent ? Answer::Silent : Answer::Ask;
    // Set only once every check has passed; each earlier return leaves it false.
    p.run = true;
    return p;
}

}  // namespace front
