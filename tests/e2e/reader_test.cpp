// The reader in an xterm: an article opened from the menu, scrolled by line, page and
// to either end, its percentage read off the screen, and Escape back to the menu.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/textoff.hpp"
#include "support/reader_row.hpp"
#include "vtx_session.hpp"

using namespace e2e;

namespace {

// Article 1 as the built article file holds it: title, author and body lines.
struct Article {
    std::string title, author;
    std::vector<std::string> lines;
};

Article LoadArticle1() {
    std::ifstream in(issue_dir() + "/VTX2.DAT", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    Article a;
    std::size_t at = static_cast<std::size_t>(TextOff[0]) + 1;
    const auto field = [&] {
        std::string f;
        while (at < file.size() && file[at] != '\xFF' && file[at] != '\xFA')
            f += file[at++];
        ++at;
        return f;
    };
    a.title = field();
    a.author = field();
    const std::string text = field();
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        a.lines.push_back(text.substr(start, end - start));
    return a;
}

// A body line as the reader shows it in 80 columns, as the terminal shows it.
std::string Shown(const std::string& line) {
    return cp437_to_utf8(testing_host::reader_row(line, 80));
}

std::string Percent(int line, int last) {
    const int p = last > 14 && line == 14 ? 0 : 100 * line / last;
    char s[8];
    std::snprintf(s, sizeof s, "%3d", p);
    return s;
}

TEST(Reader, OpenScrollAndLeave) {
    REQUIRE_VTX();
    const Article art = LoadArticle1();
    const int last = static_cast<int>(art.lines.size());
    ASSERT_GT(last, 40) << "article 1 is the long one";

    PtySession s(vtx_options());
    ASSERT_TRUE(start_to_menu(s)) << s.dump();
    const auto [r0, c0] = s.origin();
    const auto at = [&, r0 = r0, c0 = c0](int row, int col, int len) {
        return s.text(r0 + row - 1, c0 + col - 1, len);
    };
    // The view for bottom line `line`: its percentage, and the first and last line shown.
    const auto shows = [&](int line) {
        return s.wait_for([&] {
            return at(23, 71, 3) == Percent(line, last) &&
                   at(6, 1, 80) == Shown(art.lines[line - 14]) &&
                   at(19, 1, 80) == Shown(art.lines[line - 1]);
        });
    };

    s.press(Key::Enter);
    ASSERT_TRUE(shows(14)) << s.dump();
    EXPECT_EQ(at(22, 15, 31), cp437_to_utf8(art.title + std::string(31 - art.title.size(), ' ')));
    EXPECT_EQ(at(23, 15, 31), cp437_to_utf8(art.author + std::string(31 - art.author.size(), ' ')));
    EXPECT_EQ(s.cell(r0 + 5, c0).dos_fg(), dos::LightBlue);
    EXPECT_FALSE(s.cursor().visible);

    struct Step {
        Key key;
        int line;
    };
    const Step steps[] = {
        {Key::Down, 15},     {Key::Down, 16},     {Key::Up, 15},
        {Key::PageDown, 28}, {Key::PageDown, 41}, {Key::PageUp, 28},
        {Key::End, last},    {Key::Up, last - 1}, {Key::Home, 14},
    };
    for (const auto& st : steps) {
        s.press(st.key);
        ASSERT_TRUE(shows(st.line)) << "after a key, line " << st.line << "\n" << s.dump();
    }

    s.press(Key::Escape);
    ASSERT_TRUE(s.wait_for([&] { return main_menu_shown(s); })) << s.dump();
    EXPECT_FALSE(s.exited());
}

}  // namespace
