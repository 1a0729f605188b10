// terminfo's %-notation (terminfo(5), "Parameterized Strings"): a small stack machine
// over integer parameters, as tparm runs it.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/terminal/terminfo.hpp"

namespace terminal {

namespace {

// Bounded at both ends: a push beyond 32 values is dropped and a pop from an empty stack gives 0,
// so a malformed string yields odd output but never an index outside the array.
class Machine {
public:
    void push(int v) {
        if (depth_ < stack_.size()) stack_[depth_++] = v;
    }
    int pop() { return depth_ > 0 ? stack_[--depth_] : 0; }

private:
    std::array<int, 32> stack_{};
    std::size_t depth_ = 0;
};

// Where the skipped part of a condition ends: just past the %e (when `to_else`) or the
// %; that closes it, at the same depth.
std::size_t skip_branch(std::string_view s, std::size_t i, bool to_else) {
    // Counts the conditions opened inside the skipped part, so that only the %e or %; belonging to
    // the condition being skipped ends the search.
    int depth = 0;
    while (i < s.size()) {
        if (s[i++] != '%' || i >= s.size()) continue;
        const char c = s[i++];
        if (c == '\'') {
            // Steps over the character and its closing quote, so that %';' is not taken for the
            // end of a condition.
            i += 2;  // %'c'
        } else if (c == '{') {
            while (i < s.size() && s[i] != '}')
                ++i;
            ++i;
        } else if (c == '?') {
            ++depth;
        } else if (c == ';') {
            // The old depth is tested: at 0 this %; closes our own condition, which also ends a
            // search for %e when the condition has no else part.
            if (depth-- == 0) return i;
        } else if (c == 'e' && to_else && depth == 0) {
            return i;
        }
    }
    // For an unterminated condition this is at or past the end of the string; the caller's loop
    // test then stops the expansion.
    return i;
}

bool is_format_char(char c) {
    return c == '-' || c == '+' || c == '#' || c == ' ' || c == '.' || (c >= '0' && c <= '9');
}

}  // namespace

// One pass over the string: plain characters are copied, % codes work the stack. For example
// ESC[%i%p1%d;%p2%dH with 4 and 9 gives ESC[5;10H. An empty string expands to an empty one, which
// the emitter's move_string reads as a move the terminal does not have.
std::string expand(const std::string& cap, int p1, int p2, int p3, int p4) {
    const std::string_view s(cap);
    std::array<int, 9> param{p1, p2, p3, p4, 0, 0, 0, 0, 0};
    // Made anew for each call, so a value stored with %P lasts only to the end of this string.
    // Upper and lower case letters share the same 26 slots.
    std::array<int, 26> vars{};
    Machine m;
    // A string without %p is termcap's style: its parameters are popped in order.
    if (s.find("%p") == std::string_view::npos)
        for (int i = 3; i >= 0; --i)
            m.push(param[static_cast<std::size_t>(i)]);
    std::string out;
    bool incremented = false;
    for (std::size_t i = 0; i < s.size();) {
        const char ch = s[i++];
        if (ch != '%') {
            out += ch;
            continue;
        }
        if (i >= s.size()) break;  // a lone % at the end says nothing
        const char c = s[i++];
        switch (c) {
        case '%': out += '%'; break;
        case 'c': {
            const int v = m.pop();
            out += v == 0 ? '\x80' : static_cast<char>(v);  // as curses does: never a NUL
            break;
        }
        case 's': m.pop(); break;  // no parameter here is a string
        // The string it would measure is a popped number here, so its length is given as 0;
        // pushing it keeps the stack in step for the codes after it.
        case 'l': m.pop(), m.push(0); break;
        case 'p':
            if (i < s.size() && s[i] >= '1' && s[i] <= '9')
                m.push(param[static_cast<std::size_t>(s[i] - '1')]);
            // The character after %p is consumed even when it is no digit from 1 to 9, so it does
            // not leak into the output.
            ++i;
            break;
        case 'P':
        case 'g':
            if (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'))) {
                const char v = s[i];
                int& var = vars[static_cast<std::size_t>((v >= 'a' ? v - 'a' : v - 'A'))];
                if (c == 'P')
                    var = m.pop();
                else
                    m.push(var);
            }
            ++i;
            break;
        case '\'':
            if (i < s.size()) m.push(static_cast<unsigned char>(s[i]));
            i += 2;
            break;
        case '{': {
            int v = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9')
                v = v * 10 + (s[i++] - '0');
            if (i < s.size() && s[i] == '}') ++i;
            m.push(v);
            break;
        }
        case '+':
        case '-':
        case '*':
        case '/':
        case 'm':
        case '&':
        case '|':
        case '^':
        case '=':
        case '>':
        case '<':
        case 'A':
        case 'O': {
            // The right operand is on top of the stack, so b has to be popped first: %p1%p2%- is
            // p1 minus p2.
            const int b = m.pop(), a = m.pop();
            // Sums, differences and products are taken unsigned, where overflow wraps instead of
            // being undefined.
            const auto ua = static_cast<unsigned>(a), ub = static_cast<unsigned>(b);
            int r = 0;
            switch (c) {
            case '+': r = static_cast<int>(ua + ub); break;
            case '-': r = static_cast<int>(ua - ub); break;
            case '*': r = static_cast<int>(ua * ub); break;
            // Division by zero and INT_MIN / -1 would both trap or be undefined; they give 0, here
            // and for the remainder.
            case '/': r = b != 0 && !(a == INT_MIN && b == -1) ? a / b : 0; break;
            case 'm': r = b != 0 && !(a == INT_MIN && b == -1) ? a % b : 0; break;
            case '&': r = a & b; break;
            case '|': r = a | b; break;
            case '^': r = a ^ b; break;
            case '=': r = a == b; break;
            case '>': r = a > b; break;
            case '<': r = a < b; break;
            case 'A': r = a != 0 && b != 0; break;
            case 'O': r = a != 0 || b != 0; break;
            default: break;
            }
            m.push(r);
            break;
        }
        case '!': m.push(m.pop() == 0); break;
        case '~': m.push(~m.pop()); break;
        case 'i':
            // Turns 0-based rows and columns into the 1-based ones many terminals want. The flag
            // makes a second %i in the same string do nothing.
            if (!incremented) ++param[0], ++param[1], incremented = true;
            break;
        case '?': break;
        case 't':
            // A false condition resumes after its %e, where the else part may hold another
            // condition and %t; that is how else-if chains work. In
            // %?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%;m the value 12 fails the first test,
            // passes the second and gives 94m.
            if (m.pop() == 0) i = skip_branch(s, i, true);
            break;
        // Reached only by running off the end of a branch that was taken, so everything up to the
        // closing %; is skipped, further else-ifs included.
        case 'e': i = skip_branch(s, i, false); break;
        case ';': break;
        default: {
            // %[[:]flags][width[.precision]][doxX]: printf's, of one popped number.
            std::size_t at = i - 1;
            // The colon lets a format begin with - or +, which right after the % would be read as
            // subtraction or addition.
            if (c == ':') ++at;
            std::size_t end = at;
            while (end < s.size() && end - at < 8 && is_format_char(s[end]))
                ++end;
            if (end >= s.size() ||
                (s[end] != 'd' && s[end] != 'o' && s[end] != 'x' && s[end] != 'X'))
                break;  // not a code of the notation: dropped, as tparm does
            std::string format = "%";
            format.append(s.substr(at, end - at)).append(1, s[end]);
            char buf[64];
            const int n = std::snprintf(buf, sizeof buf, format.c_str(), m.pop());
            // snprintf returns the length it wanted, which a large width can push beyond the
            // buffer, so the count is cut to what buf really holds.
            if (n > 0) out.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
            i = end + 1;
            break;
        }
        }
    }
    return out;
}

}  // namespace terminal
