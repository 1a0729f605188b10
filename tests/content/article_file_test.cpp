// The built article file holds issue ten's ten articles where the reader looks for
// them, and the reader loads each as its source gives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/datafile.hpp"
#include "common/textoff.hpp"
#include "machine/cp437.hpp"
#include "menu/menu.hpp"
#include "shell/vtx.hpp"
#include "support/reader_row.hpp"
#include "support/test_host.hpp"
#include "viewers/article.hpp"

namespace {

struct Source {
    std::string name, title, author;
    std::vector<std::string> body;  // code page 437
};

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A character that code page 437 lacks fails the test under the name in `where`, but the empty
// string returned lets the run go on.
std::string ToCp437(const std::string& utf8, const std::string& where) {
    const std::optional<std::string> bytes = machine::utf8_to_cp437(utf8);
    EXPECT_TRUE(bytes.has_value()) << where;
    return bytes.value_or("");
}

// The source of article `n`: "NN-name.txt" in the articles folder.
std::optional<Source> Find(int n) {
    char prefix[8];
    // Two digits and the dash keep the numbers apart: 1 looks for "01-" and 10 for "10-".
    std::snprintf(prefix, sizeof prefix, "%02d-", n);
    for (const auto& entry : std::filesystem::directory_iterator(VTX_ARTICLE_SOURCES)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".txt")) continue;
        std::string text = ReadAll(entry.path());
        // A UTF-8 byte order mark would otherwise become part of the title.
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // getline leaves the carriage return of a CRLF ending, which would count as a
            // character of the line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        // at() throws on a source of fewer than two lines instead of reading past the end.
        Source s{name, ToCp437(lines.at(0), name), ToCp437(lines.at(1), name), {}};
        // The body starts at the fourth line; the third is skipped whatever it holds, and blank
        // lines after it count as body rows.
        for (std::size_t i = 3; i < lines.size(); ++i)
            s.body.push_back(ToCp437(lines[i], name));
        return s;
    }
    return std::nullopt;
}

// A body line as a reader row of 81 cells.
std::string AsRow(const std::string& line) { return testing_host::reader_row(line, 81); }

// Also cuts: a string longer than n loses its tail.
std::string Padded(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// Each article is checked twice: as raw bytes at its offset in the file, then through
// ReadInArticle, which takes the number from the global `article` and leaves its result in Title,
// Author, Buffer and lastline.
TEST(ArticleFile, HoldsEveryArticleAtItsOffset) {
    const std::string file = ReadAll(VTX_ARTICLE_FILE);
    ASSERT_FALSE(file.empty()) << VTX_ARTICLE_FILE << " is missing or empty";

    testing_host::TestHost host;
    std::FILE* saved = dfp;
    dfp = std::fopen(VTX_ARTICLE_FILE, "rb");
    ASSERT_NE(dfp, nullptr);

    for (int n = 1; n <= 10; ++n) {
        const std::optional<Source> src = Find(n);
        ASSERT_TRUE(src.has_value()) << "no source for article " << n;
        const std::string& name = src->name;

        // The title starts right after the unread byte at the offset.
        const std::size_t at = static_cast<std::size_t>(TextOff[n - 1]) + 1;
        // substr throws when it starts beyond the end, so a bad offset is caught here as a plain
        // failure.
        ASSERT_LE(at + src->title.size(), file.size()) << name;
        // The extra byte is the 0xFF that ends the title; without it a longer title with the same
        // beginning would pass.
        EXPECT_EQ(file.substr(at, src->title.size() + 1), src->title + "\xFF") << name;

        // Articles count from 1 but TextOff from 0, so article 1 has its offset in TextOff[0].
        article = n;
        ASSERT_EQ(ReadInArticle(), 1) << name;
        EXPECT_EQ(std::string(Title, 31), Padded(src->title, 31)) << name;
        EXPECT_EQ(std::string(Author, 31), Padded(src->author, 31)) << name;
        // Stops the test on a mismatch because the loop below indexes the source body by lastline
        // and would run past its end if lastline were larger.
        ASSERT_EQ(lastline, static_cast<int>(src->body.size())) << name;
        for (int r = 0; r < lastline; ++r)
            ASSERT_EQ(std::string(Buffer[r], 81), AsRow(src->body[static_cast<std::size_t>(r)]))
                << name << ", body line " << r + 1;
    }
    std::fclose(dfp);
    dfp = saved;
}

}  // namespace
