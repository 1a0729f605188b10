// The article loader: fields, rows, the row count, failures and hostile files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "article_file.hpp"
#include "common/datafile.hpp"
#include "machine/conio.hpp"
#include "menu/menu.hpp"
#include "shell/vtx.hpp"
#include "support/program_state.hpp"
#include "support/test_host.hpp"
#include "viewers/article.hpp"

using namespace testing_host;
using article_file::Padded;
using article_file::Record;
using article_file::Row;
using article_file::Stream;

namespace {

struct LoaderFixture : ProgramTest {
    void SetUp() override { article = 3; }
};

// Article 3 starts at offset 0, so its record is the file from its second byte on.
std::string Article3(const std::string& record) { return std::string(1, '\0') + record; }

// Every row of Buffer: the listed ones as given (padded with spaces), all others blank.
void ExpectRows(const std::vector<std::string>& rows, const std::string& label) {
    for (int r = 0; r < 200; ++r) {
        const std::string want = Padded(r < static_cast<int>(rows.size()) ? rows[r] : "", 81);
        ASSERT_EQ(Row(r), want) << label << ": row " << r;
    }
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

std::string Lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += 'L';
        text += std::to_string(i);
        text += "\r\n";
    }
    return text;
}

TEST_F(LoaderFixture, TextRows) {
    struct Case {
        std::string name, text;
        int lastline;
        std::vector<std::string> rows;
    };
    const std::string a80 = Repeat('a', 80), a81 = Repeat('a', 81);
    const std::string a75 = Repeat('a', 75), a76 = Repeat('a', 76), a78 = Repeat('a', 78);
    const Case cases[] = {
        {"crlf, no closing line end", "ab\r\ncd", 1, {"ab", "cd"}},
        {"crlf, closing line end", "ab\r\ncd\r\n", 2, {"ab", "cd"}},
        {"empty text", "", 1, {}},
        {"no line end at all", "just one row", 1, {"just one row"}},
        {"line feed alone keeps the column", "ab\ncd\nef\n", 3, {"ab", "  cd", "    ef"}},
        {"carriage return overwrites", "abcdef\rXY\r\n", 1, {"XYcdef"}},
        {"lone carriage returns", "abc\r\r\rZ", 1, {"Zbc"}},
        {"tab skips five", "\tx\r\n", 1, {"     x"}},
        {"tab reaching column 80 stays", a75 + "\tz\r\n", 2, {a75 + "     z", ""}},
        {"tab past column 80 wraps (76)", a76 + "\tz", 1, {a76, "z"}},
        {"tab at column 78 wraps", a78 + "\tz", 1, {a78, "z"}},
        {"line of 80", a80 + "\r\nb\r\n", 2, {a80, "b"}},
        {"line of 81 leaves an empty row", a81 + "\r\nb\r\n", 3, {a81, "", "b"}},
        {"longer line goes on in the next row", Repeat('a', 85) + "\r\n", 2, {a81, "aaaa"}},
        {"NUL and 26 are characters",
         std::string("x\0y\x1Az", 5),
         1,
         {std::string("x\0y\x1Az", 5)}},
        {"250 lines cut at 200", Lines(250), 200, {}},
    };
    for (const auto& c : cases) {
        Stream file(Article3(Record("T", "A", c.text)));
        ASSERT_EQ(ReadInArticle(), 1) << c.name;
        EXPECT_EQ(lastline, c.lastline) << c.name;
        if (c.name.starts_with("250")) {
            for (int r = 0; r < 200; ++r)
                ASSERT_EQ(Row(r), Padded('L' + std::to_string(r + 1), 81)) << "row " << r;
        } else {
            ExpectRows(c.rows, c.name);
        }
    }
}

// The loader stops reading at the 200th row: the stream stands right after it.
TEST_F(LoaderFixture, StopsReadingAfterTheLastRow) {
    const std::string head = Article3(Record("T", "A", ""));
    Stream file(head.substr(0, head.size() - 1) + Lines(250) + "\xFF");
    ASSERT_EQ(ReadInArticle(), 1);
    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(head.size() - 1 + Lines(200).size()));
}

TEST_F(LoaderFixture, TitleAndAuthor) {
    struct Case {
        std::string name, record, title, author;
        std::string row0;
    };
    const std::string t31 = "A title of exactly thirty-one c";
    const std::string t40 = "A title of forty characters, nine too ma";
    const Case cases[] = {
        {"31 characters", Record(t31, "Me", "x"), t31, "Me", "x"},
        {"40 characters keep 31", Record(t40, "Me", "x"), t40.substr(0, 31), "Me", "x"},
        {"end byte at once",
         "\xFF"
         "Author\xFFtext\xFF",
         "", "Author", "text"},
        {"0xFA then 0xFF",
         "Title\xFA"
         "Author\xFFtext\xFA",
         "Title", "Author", "text"},
        {"0xFF then 0xFA",
         "Title\xFF"
         "Author\xFAtext\xFF",
         "Title", "Author", "text"},
        {"line breaks stored",
         "a\r\nb\tc\xFF"
         "x\xFF",
         "a\r\nb\tc", "x", ""},
        {"file ends in the title", "Only a tit", "Only a tit", "", ""},
        {"file ends in the author",
         "T\xFF"
         "Auth",
         "T", "Auth", ""},
    };
    for (const auto& c : cases) {
        Stream file(Article3(c.record));
        ASSERT_EQ(ReadInArticle(), 1) << c.name;
        EXPECT_EQ(std::string(Title, 31), Padded(c.title, 31)) << c.name;
        EXPECT_EQ(std::string(Author, 31), Padded(c.author, 31)) << c.name;
        EXPECT_EQ(Row(0), Padded(c.row0, 81)) << c.name;
        EXPECT_EQ(lastline, 1) << c.name;
    }
}

TEST_F(LoaderFixture, EveryArticleAtItsOffset) {
    std::string bytes;
    for (int n = 1; n <= 10; ++n)
        article_file::Place(bytes, n,
                            Record("Title " + std::to_string(n), "By " + std::to_string(n),
                                   "Body " + std::to_string(n) + "\r\n"));
    Stream file(bytes);
    for (int n : {4, 1, 10, 3, 2, 9, 5, 8, 6, 7}) {
        article = n;
        ASSERT_EQ(ReadInArticle(), 1);
        EXPECT_EQ(std::string(Title, 31), Padded("Title " + std::to_string(n), 31));
        EXPECT_EQ(std::string(Author, 31), Padded("By " + std::to_string(n), 31));
        EXPECT_EQ(Row(0), Padded("Body " + std::to_string(n), 81));
        EXPECT_EQ(lastline, 1);
    }
}

// Past the end of a real file the seek succeeds and every field reads the end.
TEST_F(LoaderFixture, OffsetPastTheEndLoadsBlank) {
    Stream file(std::string("\0short file", 11), article_file::Backing::File);
    article = 1;
    EXPECT_EQ(ReadInArticle(), 1);
    EXPECT_EQ(std::string(Title, 31), Padded("", 31));
    EXPECT_EQ(std::string(Author, 31), Padded("", 31));
    EXPECT_EQ(lastline, 1);
    ExpectRows({}, "past the end");
}

// Failure: blank buffers, the main menu with the error over it, colour left at 15.
void ExpectLoadError(const char* label) {
    EXPECT_EQ(lastline, 0) << label;
    ExpectRows({}, label);
    EXPECT_EQ(std::string(Title, 31), Padded("", 31)) << label;
    EXPECT_EQ(row_text(1, 1, 27), "ERROR: cannot find article!") << label;
    EXPECT_EQ(attr_at(1, 1), 0x8C) << label;
    EXPECT_EQ(attr_at(7, 1), 0x8C) << label;
    EXPECT_EQ(attr_at(8, 1), 0x0C) << label;
    EXPECT_EQ(machine::state().attr, 0x0F) << label;
    // The message's line feed went down a row without a carriage return.
    EXPECT_EQ(machine::state().cursor_x, 28) << label;
    EXPECT_EQ(machine::state().cursor_y, 2) << label;
    // The tool bar of the redrawn main menu stands on row 2.
    EXPECT_EQ(row_text(2, TBLOCX[0], TBLOCX[0] + 1), "\xFA\xFA") << label;
}

TEST_F(LoaderFixture, FailuresShowTheErrorOverTheMenu) {
    Stream file(Article3(Record("Loaded", "Before", "text\r\n")));
    ASSERT_EQ(ReadInArticle(), 1);

    dfp = nullptr;
    EXPECT_EQ(ReadInArticle(), -1);
    ExpectLoadError("no stream");

    // No menu leads to these; they are refused rather than read past the table.
    dfp = file.get();
    for (int n : {0, 13, -1}) {
        article = n;
        EXPECT_EQ(ReadInArticle(), -1);
        ExpectLoadError("article out of range");
    }
}

// A failed load, a load that met the end of the file, or a stream left anywhere by
// another reader: the next load starts afresh.
TEST_F(LoaderFixture, NothingCarriesOverBetweenLoads) {
    std::string bytes;
    article_file::Place(bytes, 4, Record("Four", "A4", "four\r\n"));
    article_file::Place(bytes, 1,
                        "One\xFF"
                        "A1\xFF"
                        "no end byte, the file ends");
    Stream file(bytes);

    article = 1;
    ASSERT_EQ(ReadInArticle(), 1);
    EXPECT_TRUE(std::feof(file.get()));

    article = 4;
    ASSERT_EQ(ReadInArticle(), 1);
    EXPECT_EQ(std::string(Title, 4), "Four");
    EXPECT_EQ(lastline, 1);

    dfp = nullptr;
    EXPECT_EQ(ReadInArticle(), -1);
    dfp = file.get();

    std::fseek(file.get(), 0, SEEK_END);
    std::fgetc(file.get());
    article = 1;
    ASSERT_EQ(ReadInArticle(), 1);
    EXPECT_EQ(std::string(Title, 3), "One");
    EXPECT_EQ(Row(0), Padded("no end byte, the file ends", 81));
}

TEST_F(LoaderFixture, SuccessPutsTheColoursBack) {
    Stream file(Article3(Record("T", "A", "x")));
    textcolor(14);
    textbackground(3);
    ASSERT_EQ(ReadInArticle(), 1);
    EXPECT_EQ(machine::state().attr, 0x07);
}

// A directory opened as the article file: every read fails, which ends each field.
TEST_F(LoaderFixture, DirectoryAsArticleFile) {
    char dir[] = "/tmp/vtx-article-dirXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::FILE* f = std::fopen(dir, "rb");
    ASSERT_NE(f, nullptr);
    dfp = f;
    for (int n = 1; n <= 12; ++n) {
        article = n;
        const int result = ReadInArticle();
        if (result == 1) {
            EXPECT_EQ(lastline, 1);
            EXPECT_EQ(std::string(Title, 31), Padded("", 31));
            ExpectRows({}, "directory");
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(lastline, 0);
        }
    }
    std::fclose(f);
    rmdir(dir);
}

// Content that never meets an end byte: the load stops at the end of what a record can
// hold (31 characters of title and of author with their end bytes, 200 rows of 81
// characters with their line ends, the text's end byte) as it stops at the end of the
// file. A sparse file or a file of zeros never keeps the reader reading.
TEST_F(LoaderFixture, NeverEndingContentStopsAtWhatTheArticleHolds) {
    constexpr long kRecord = 2 * (31 + 1) + 200 * (81 + 2) + 1;
    article_file::TempDir dir;
    const std::string sparse = dir / "sparse.dat";
    { std::ofstream(sparse).close(); }
    std::filesystem::resize_file(sparse, 200u << 20);  // 200 MB of zeros, no end byte
    const std::string returning = dir / "returning.dat";
    {
        std::string bytes = Article3(Record("T", "A", ""));
        bytes.pop_back();
        for (int i = 0; i < 100000; ++i)
            bytes += "x\r";  // a row rewritten for good
        std::ofstream(returning, std::ios::binary) << bytes;
    }
    struct Case {
        const char* name;
        std::string path;
        std::string title, author;
        long position;  // where the stream stands afterwards; -1: a device, not asked
    };
    const Case cases[] = {
        {"200 MB sparse file", sparse, std::string(31, '\0'), "", 1 + kRecord},
        {"/dev/zero", "/dev/zero", std::string(31, '\0'), "", -1},
        {"a row that keeps returning to its start", returning, "T", "A", 1 + kRecord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = std::fopen(c.path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        dfp = f;
        article = 3;
        {
            article_file::HangGuard guard;
            EXPECT_EQ(ReadInArticle(), 1);
        }
        EXPECT_EQ(std::string(Title, 31), Padded(c.title, 31));
        EXPECT_EQ(std::string(Author, 31), Padded(c.author, 31));
        EXPECT_EQ(lastline, 1);
        if (c.position >= 0) {
            EXPECT_EQ(std::ftell(f), c.position);
        }
        std::fclose(f);
    }
}

// The fullest record a packer writes loads whole: every row and the last character.
TEST_F(LoaderFixture, FullestRecordLoadsWhole) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += Repeat(static_cast<char>('A' + i % 26), 80) + "\r\n";
    Stream file(Article3(Record(Repeat('t', 31), Repeat('a', 31), text)));
    ASSERT_EQ(ReadInArticle(), 1);
    EXPECT_EQ(std::string(Title, 31), Repeat('t', 31));
    EXPECT_EQ(std::string(Author, 31), Repeat('a', 31));
    EXPECT_EQ(lastline, 200);
    EXPECT_EQ(Row(199), Padded(Repeat('R', 80), 81));  // row 199: 'A' + 199 % 26
}

// Files no packer wrote: every article loads into the buffers or fails cleanly.
TEST_F(LoaderFixture, HostileFiles) {
    std::string valid;
    for (int n = 1; n <= 10; ++n)
        article_file::Place(valid, n, Record("T", "A", Lines(40)));

    std::mt19937 random(1994);
    std::string noise(12000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());

    struct Case {
        std::string name, bytes;
        int zero_lastline;
    };
    const Case cases[] = {
        {"empty", "", 1},
        {"truncated in article 1", valid.substr(0, valid.size() - 100), 0},
        {"truncated in article 7", valid.substr(0, 4000), 0},
        {"zero-filled", std::string(20000, '\0'), 1},
        {"random", noise, 0},
        {"one huge line",
         std::string(1, '\0') +
             "T\xFF"
             "A\xFF" +
             std::string(200000, 'x'),
         200},
        {"endless line feeds",
         std::string(1, '\0') +
             "T\xFF"
             "A\xFF" +
             std::string(200000, '\n'),
         200},
        {"endless tabs",
         std::string(1, '\0') +
             "T\xFF"
             "A\xFF" +
             std::string(200000, '\t'),
         200},
        {"huge title", std::string(1, '\0') + std::string(100000, 'T'), 1},
    };
    for (const auto& c : cases) {
        Stream file(c.bytes, article_file::Backing::File);
        for (int n = 1; n <= 12; ++n) {
            article = n;
            ASSERT_EQ(ReadInArticle(), 1) << c.name << ", article " << n;
            ASSERT_GE(lastline, 1) << c.name;
            ASSERT_LE(lastline, 200) << c.name;
            if (n == 3 && c.zero_lastline) {
                EXPECT_EQ(lastline, c.zero_lastline) << c.name;
            }
        }
    }
}

}  // namespace
