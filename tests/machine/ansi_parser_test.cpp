// The ANSI parser alone: bytes in, a log of what it reported out.
#include <gtest/gtest.h>

#include <string>

#include "machine/ansi.hpp"

namespace {

// Logs prints as the byte itself, executed controls as <hex>, sequences as
// CSI<marker>(p1,p2,...)<final> with empty parameters left empty.
class Recorder : public machine::ansi::Actions {
public:
    std::string log;

    void print(std::uint8_t glyph) override { log.push_back(static_cast<char>(glyph)); }
    void execute(std::uint8_t control) override {
        static const char* hex = "0123456789ABCDEF";
        log += '<';
        log += hex[control >> 4];
        log += hex[control & 15];
        log += '>';
    }
    void csi(const machine::ansi::Sequence& seq) override {
        log += "CSI";
        if (seq.marker != 0) log.push_back(static_cast<char>(seq.marker));
        log += '(';
        for (int i = 0; i < seq.count; ++i) {
            if (i > 0) log += ',';
            if (seq.params[static_cast<std::size_t>(i)] >= 0)
                log += std::to_string(seq.params[static_cast<std::size_t>(i)]);
        }
        log += ')';
        log.push_back(static_cast<char>(seq.final));
    }
};

std::string parse(const std::string& bytes) {
    Recorder r;
    machine::ansi::Parser p(r);
    p.feed(bytes.data(), bytes.size());
    return r.log;
}

TEST(AnsiParser, Sequences) {
    struct Case {
        std::string in, out;
    };
    const std::string ones = [] {
        std::string s = "\033[";
        for (int i = 1; i <= 20; ++i)
            s += std::to_string(i) + ";";
        return s + "m";
    }();
    const Case cases[] = {
        // Ground: five controls act, every other byte is a glyph, CP437 high bytes included.
        {"ab", "ab"},
        {"\a\b\t\n\r", "<07><08><09><0A><0D>"},
        {std::string("\0\x01\x0C\x18\x1A\x7F\x80\x9B\xFA\xFF", 10),
         std::string("\0\x01\x0C\x18\x1A\x7F\x80\x9B\xFA\xFF", 10)},
        // Parameters.
        {"\033[m", "CSI()m"},
        {"\033[0;m", "CSI(0,)m"},
        {"\033[;5H", "CSI(,5)H"},
        {"\033[1;33;44m", "CSI(1,33,44)m"},
        {"\033[007A", "CSI(7)A"},
        {"\033[99999999999A", "CSI(9999)A"},
        {"\033[" + std::string(5000, '9') + "C", "CSI(9999)C"},
        {ones, "CSI(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)m"},
        // Private markers only lead.
        {"\033[=7h", "CSI=(7)h"},
        {"\033[?7l", "CSI?(7)l"},
        {"\033[>c", "CSI>()c"},
        {"\033[1?7hX", "X"},
        // Malformed or unsupported: consumed up to the final byte.
        {"\033[1 qX", "X"},
        {"\033[3:4mX", "X"},
        {"\033[\xB0\xB1mX", "X"},
        // Two-byte escapes and their intermediates.
        {"\033cX", "X"},
        {"\033(BX", "X"},
        {"\033#8X", "X"},
        {"\033\xC4X", "X"},
        // Control strings end at BEL or ST; ESC inside one starts a new sequence.
        {"\033]0;title\aX", "X"},
        {"\033]0;title\033\\X", "X"},
        {"\033P1;2|data\033\\X", "X"},
        {"\033_apc\033[2JX", "CSI(2)JX"},
        {"\033]0;\n\r\tX\033\\Y", "Y"},
        // CAN and SUB cancel; ESC restarts; a control inside a sequence still acts.
        {"\033[12\x18X", "X"},
        {"\033[12\x1AX", "X"},
        {"\033[12\033[3A", "CSI(3)A"},
        {"\033[1\r\n2H", "<0D><0A>CSI(12)H"},
        {"\033[1\x01\x7F"
         "2H",
         "CSI(12)H"},
        {"\033\033\033[B", "CSI()B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.in), c.out) << "input: " << ::testing::PrintToString(c.in);
}

TEST(AnsiParser, SequenceSplitAcrossFeedsAndReset) {
    Recorder r;
    machine::ansi::Parser p(r);
    const std::string parts[] = {"\033", "[", "1", "2;", "3", "4H"};
    for (const auto& part : parts)
        p.feed(part.data(), part.size());
    EXPECT_EQ(r.log, "CSI(12,34)H");
    EXPECT_EQ(p.state(), machine::ansi::State::ground);

    r.log.clear();
    p.feed("\033[5", 3);
    EXPECT_EQ(p.state(), machine::ansi::State::csi_param);
    p.reset();
    p.feed("A", 1);
    EXPECT_EQ(r.log, "A");
}

TEST(AnsiParser, ParamFallback) {
    machine::ansi::Sequence s;
    s.count = 2;
    s.params = {-1, 0};
    EXPECT_EQ(s.param(0, 1), 1);  // empty
    EXPECT_EQ(s.param(1, 1), 0);  // given as 0
    EXPECT_EQ(s.param(2, 1), 1);  // absent
}

}  // namespace
