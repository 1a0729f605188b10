#pragma once
// What every installed or unpacked reader is put through: the prompt, the first article
// opened and its text seen, back to the menu, out through the exit screen.
#include <string>

#include "pty_session.hpp"

namespace install_test {

// Article 1 as its source has it: the title, and a line of its text (UTF-8, as the
// terminal shows it).
struct Article {
    std::string title, line;
};
Article first_article();

// With `answer`, answers the prompt with "n"; otherwise expects the command line to have
// answered it. Then opens the first entry, waits for `title` and `line`, and leaves with
// Escape three times (see leave). Records failures with gtest.
void read_and_leave(e2e::PtySession& s, const Article& article, bool answer = true);

// From the main menu: Escape, Escape on the exit screen; the reader must end with
// status 0 and the closing line outside the alternate screen.
void leave(e2e::PtySession& s);

}  // namespace install_test
