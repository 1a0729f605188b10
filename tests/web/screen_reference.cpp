// The program on the headless test host, driven by a key script given step by step, as
// the reference screens for the web edition: each time the program waits for a key with
// nothing queued, the 25 displayed rows (glyph, attribute) and the cursor are written out
// and the next step's keys are queued. A last record follows once the program has ended.
//
//   screen_reference [--ascii] STEP...   each STEP the key bytes in hex, e.g. "6e" or "0048"
//
// With --ascii the run is the main menu alone with every entry bound to the ASCII screen
// action, as the terminal's test driver and the page's ascii mode run it.
//
// Prints one JSON object per line: {"video": "<8000 hex digits>", "cursor": {"x", "y",
// "shape"}, "ended": bool}. Runs in the built issue's folder, silent (no audio device).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "front/menu_only.hpp"
#include "machine/conio.hpp"
#include "machine/video.hpp"
#include "shell/vtx.hpp"
#include "support/test_host.hpp"
#include "viewers/ascii.hpp"

namespace {

bool parse_step(const char* text, std::vector<std::uint8_t>& bytes) {
    const std::string s(text);
    if (s.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = s.substr(i, 2);
        const long b = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') return false;
        bytes.push_back(static_cast<std::uint8_t>(b));
    }
    return !bytes.empty();
}

void dump(bool ended) {
    const std::uint8_t* video = machine::video_memory();
    std::string hex;
    hex.reserve(machine::kDisplayBytes * 2);
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < machine::kDisplayBytes; ++i) {
        hex.push_back(digits[video[i] >> 4]);
        hex.push_back(digits[video[i] & 15]);
    }
    const machine::ConsoleState& st = machine::state();
    std::printf("{\"video\":\"%s\",\"cursor\":{\"x\":%d,\"y\":%d,\"shape\":%d},\"ended\":%s}\n",
                hex.c_str(), st.cursor_x, st.cursor_y, st.cursor_type, ended ? "true" : "false");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<std::uint8_t>> steps;
    int first = 1;
    const bool ascii = argc > 1 && std::string(argv[1]) == "--ascii";
    if (ascii) ++first;
    for (int i = first; i < argc; ++i) {
        std::vector<std::uint8_t> bytes;
        if (!parse_step(argv[i], bytes)) {
            std::fprintf(stderr, "screen_reference: bad step \"%s\" (hex bytes wanted)\n", argv[i]);
            return 2;
        }
        steps.push_back(std::move(bytes));
    }
    if (chdir(VTX_ISSUE_DIR) != 0) {
        std::perror("screen_reference: " VTX_ISSUE_DIR);
        return 2;
    }
    // No audio device: music start-up finds no card and the reader goes on in silence,
    // as the screens do not depend on it.
    setenv("SDL_AUDIODRIVER", "vtx-reference-no-audio", 1);

    testing_host::TestHost host;
    std::size_t next = 0;
    std::function<void()> at_idle = [&] {
        dump(false);
        if (next == steps.size()) return;  // the script is used up: the host ends the run
        host.keys(steps[next++]);
        host.on_idle(at_idle);
    };
    host.on_idle(at_idle);
    try {
        ascii ? MenuWithEveryEntry(ShowAAscii) : vtx_main();
    } catch (const testing_host::ScriptExhausted&) {
        return 0;
    }
    dump(true);
    return 0;
}
