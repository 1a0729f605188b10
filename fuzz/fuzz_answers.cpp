// The reader of the terminal's answers at start, on arbitrary terminal input. Byte 0xF5
// (never valid in UTF-8) stands for the end of a read. Checks that the keys handed on
// are the input's bytes in their order, all of them when the input has no ESC, and that
// what is taken for an answer is in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/terminal/answers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    terminal::AnswerReader reader;
    std::string keys, input;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xF5) {
            reader.settle(keys);
            continue;
        }
        input += static_cast<char>(data[i]);
        reader.feed(data[i], keys);
    }
    reader.finish(keys);
    // The keys are a subsequence of the input.
    std::size_t at = 0;
    for (char k : keys) {
        while (at < input.size() && input[at] != k)
            ++at;
        if (at == input.size()) __builtin_trap();
        ++at;
    }
    if (input.find('\x1b') == std::string::npos && keys != input) __builtin_trap();
    const terminal::Given& g = reader.given();
    if (g.cursor_style < -1 || g.cursor_style > 6) __builtin_trap();
    for (const std::string& spec : g.palette)
        for (char c : spec)
            if (c == '\x1b' || c == '\a' || c == ';') __builtin_trap();
    return 0;
}
