#pragma once
// An article's body line as the reader lays it out: a tab moves on five columns over
// blanks, the rest of the row is blank.
#include <cstddef>
#include <string>

namespace testing_host {

inline std::string reader_row(const std::string& line, std::size_t width) {
    std::string row(width, ' ');
    std::size_t x = 0;
    for (char c : line) {
        if (c == '\t')
            x += 5;
        else if (x < row.size())
            row[x++] = c;
    }
    return row;
}

}  // namespace testing_host
