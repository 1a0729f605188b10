// The article packer: what it accepts, what it refuses and why, and where it puts
// each record.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/textoff.hpp"
#include "pack.hpp"

using packer::Article;

namespace {

// Checks the packer at two levels: parse_article, pack_issue and their helpers called directly,
// then the built tool run through the shell. Source makes UTF-8 article text for parse_article and
// for the files given to the tool, and Errors returns the messages from parsing such text. Issue
// skips parsing and builds ten Article values with exact record sizes for the layout tests.
// Expected places come from TextOff, so the tests follow the same offset table the reader uses.
std::string Source(const std::string& title, const std::string& author,
                   const std::vector<std::string>& body) {
    std::string s = title + "\n" + author + "\n\n";
    for (const auto& line : body)
        s += line + "\n";
    return s;
}

std::vector<std::string> Errors(const std::string& utf8) {
    std::vector<std::string> errors;
    packer::parse_article(3, "03-test.txt", utf8, errors);
    return errors;
}

// Ten articles whose records are `sizes[n - 1]` bytes long (0: a small one).
std::vector<Article> Issue(const std::vector<std::size_t>& sizes = {}) {
    // Sizes may name fewer than ten articles; one beyond the end of the list is treated like 0 and
    // gets a small record. A size given must be at least the title, author and three end bytes, or
    // the unsigned subtraction below wraps.
    std::vector<Article> issue;
    for (int n = 1; n <= 10; ++n) {
        Article a;
        a.number = n;
        a.source = (n < 10 ? "0" : "") + std::to_string(n) + "-a.txt";
        a.title = "Title " + std::to_string(n);
        a.author = "Author";
        const std::size_t want = n <= static_cast<int>(sizes.size()) ? sizes[n - 1] : 0;
        if (want) {
            // Title, author, three end bytes, and lines of 60 characters plus CR LF; a
            // last shorter line, or a longer title, makes up the rest exactly.
            std::size_t left = want - (a.title.size() + a.author.size() + 3);
            // One leftover byte cannot be a line, since CR LF alone takes two, so the title
            // absorbs it. Article 5 at 699 bytes leaves 699 - 16 = 683, which is 11 * 62 + 1: the
            // title becomes "Title 5+" and 11 full lines remain.
            if (left % 62 == 1) {
                a.title += '+';
                --left;
            }
            for (; left >= 62; left -= 62)
                a.lines.push_back(std::string(60, 'x'));
            // What is left is 0 or 2 to 61 here, so the subtraction cannot wrap. Article 2 at 1324
            // bytes leaves 1308: 21 full lines and a last one of 4 characters plus CR LF.
            if (left) a.lines.push_back(std::string(left - 2, 'x'));
        } else {
            a.lines = {"line one", "line two"};
        }
        issue.push_back(a);
    }
    return issue;
}

TEST(Packer, ConvertsToCodePage437) {
    std::vector<std::string> errors;
    // The input mixes a byte order mark, CR LF and bare LF. The mark must vanish, both line ends
    // must be accepted, and the record must come out with CR LF throughout. The bullet operator
    // U+2219 becomes 0xF9, unlike the middle dot, which is refused below.
    const Article a =
        packer::parse_article(3, "03-test.txt",
                              "\xEF\xBB\xBFTh\xC3\xA9 \xE2\x96\x91\r\nMe \xE2\x88\x99 you\r\n\r\n"
                              "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\tok \xE2\x80\xA2\n\n",
                              errors);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(a.title, "Th\x82 \xB0");
    EXPECT_EQ(a.author, "Me \xF9 you");
    ASSERT_EQ(a.lines.size(), 2u);
    EXPECT_EQ(a.lines[0], "\xDA\xC4\xBF\tok \x07");  // a bell glyph in the body is a glyph
    // The second of the two closing line feeds ends an empty line, which is kept as a body line
    // and not trimmed.
    EXPECT_EQ(a.lines[1], "");
    EXPECT_EQ(packer::record_bytes(a),
              "Th\x82 \xB0\xFFMe \xF9 you\xFF\xDA\xC4\xBF\tok \x07\r\n\r\n\xFF");
}

TEST(Packer, RefusesWhatTheReaderCannotShow) {
    struct Case {
        std::string name, source, message;
    };
    // Both strings sit exactly on their limit, so one more character goes over it, and they are
    // accepted unchanged at the end of the test.
    const std::string t31(31, 'T'), l79(79, 'x');
    const Case cases[] = {
        {"title of 32", Source(t31 + "T", "A", {"x"}), ":1: title is 32 characters, over 31"},
        {"author of 40", Source("T", std::string(40, 'A'), {"x"}),
         ":2: author is 40 characters, over 31"},
        {"body line of 80", Source("T", "A", {l79 + "x"}), ":4: line is 80 columns, over 79"},
        {"tab counts five", Source("T", "A", {"\t" + std::string(75, 'x')}),
         ":4: line is 80 columns"},
        {"middle dot is an end byte", Source("T \xC2\xB7 U", "A", {"x"}),
         ":1: character 3: U+00B7 is an end byte"},
        {"no-break space is an end byte",
         Source("T", "A",
                {"a\xC2\xA0"
                 "b"}),
         ":4: character 2: U+00A0 is an end byte"},
        {"outside the code page", Source("T", "A", {"\xE4\xB8\xAD"}),
         ":4: character 1: U+4E2D is not in code page 437"},
        {"emoji", Source("T", "A \xF0\x9F\x98\x80", {"x"}),
         ":2: character 3: U+1F600 is not in code page 437"},
        {"raw control character",
         Source("T", "A",
                {"a\x01"
                 "b"}),
         ":4: character 2: U+0001 is a control character"},
        {"bell glyph in a title", Source("T\xE2\x80\xA2", "A", {"x"}),
         ":1: character 2: U+2022 would act as a control code"},
        {"tab in a title", Source("T\tU", "A", {"x"}), ":1: character 2: U+0009 is a tab"},
        {"circle glyph reads as a tab", Source("T", "A", {"\xE2\x97\x8B"}),
         ":4: character 1: U+25CB would be read as a tab"},
        {"note glyph reads as a line end", Source("T", "A", {"\xE2\x99\xAA"}),
         ":4: character 1: U+266A would be read as a line end"},
        {"broken UTF-8", Source("T", "A", {"a\xC3"}), ":4: character 2: not valid UTF-8"},
        {"overlong UTF-8", Source("T", "A", {"\xC0\xAF"}), ":4: character 1: not valid UTF-8"},
        {"line 3 not empty", "T\nA\nbody\n", ":3: must be empty"},
        {"too short", "T\nA\n", "needs a title, an author and an empty line"},
        {"201 lines", Source("T", "A", std::vector<std::string>(201, "x")),
         "body has 201 lines, the reader shows 200"},
    };
    for (const auto& c : cases) {
        const auto errors = Errors(c.source);
        // When this fails the list is empty or has at least two entries, so errors[1] exists
        // whenever it is read.
        ASSERT_EQ(errors.size(), 1u) << c.name << (errors.empty() ? "" : ": " + errors[1]);
        EXPECT_NE(errors[0].find("03-test.txt"), std::string::npos) << c.name;
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << c.name << ": " << errors[0];
    }
    // The limits themselves are fine, and so are 200 lines.
    EXPECT_TRUE(Errors(Source(t31, t31, {l79, "\t" + std::string(74, 'x')})).empty());
    // Together with the 201-line case this fixes the limit at exactly 200.
    EXPECT_TRUE(Errors(Source("T", "A", std::vector<std::string>(200, "x"))).empty());
}

TEST(Packer, RecordsAtTheirOffsets) {
    std::vector<std::string> errors;
    std::vector<packer::SlotUse> table;
    const auto issue = Issue();
    const std::string file = packer::pack_issue(issue, errors, &table);
    ASSERT_TRUE(errors.empty()) << errors.front();
    for (const Article& a : issue) {
        const std::string record = packer::record_bytes(a);
        // The byte at the offset itself is not part of the record, hence the + 1. The same skipped
        // byte enters the file size below.
        EXPECT_EQ(file.substr(static_cast<std::size_t>(TextOff[a.number - 1]) + 1, record.size()),
                  record)
            << "article " << a.number;
    }
    EXPECT_EQ(file.size(),
              static_cast<std::size_t>(TextOff[0]) + 1 + packer::record_bytes(issue[0]).size());
    // The table lists the records in file order: article 3 first, article 1 last.
    ASSERT_EQ(table.size(), 10u);
    // Article numbers in order of position: 3 stands at offset 0, while 2 and 1 come after 10.
    const int order[] = {3, 4, 5, 6, 7, 8, 9, 10, 2, 1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(table[static_cast<std::size_t>(i)].number, order[i]);
    EXPECT_EQ(table[9].slot, -1);
    const std::string text = packer::format_table(table);
    EXPECT_NE(text.find("      3       0    655"), std::string::npos) << text;
}

TEST(Packer, SlotSizes) {
    // Indexed by article number minus one. The -1 for article 1 means no limit, as no record
    // follows it.
    const long slots[] = {-1, 1324, 655, 1140, 698, 806, 2008, 1542, 1088, 806};
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(packer::slot_size(n), slots[n - 1]) << n;
}

// A record that fills its slot fits; one byte more fails, naming the article and the
// excess. Article 1 comes last and has no limit.
TEST(Packer, OverTheSlot) {
    for (int n = 2; n <= 10; ++n) {
        const auto slot = static_cast<std::size_t>(packer::slot_size(n));
        for (std::size_t extra : {0u, 1u, 57u}) {
            std::vector<std::size_t> sizes(10, 0);
            sizes[static_cast<std::size_t>(n - 1)] = slot + extra;
            std::vector<std::string> errors;
            const auto issue = Issue(sizes);
            // Guards the helper: if Issue missed the wanted size, the checks below would test the
            // wrong boundary.
            ASSERT_EQ(packer::record_bytes(issue[static_cast<std::size_t>(n - 1)]).size(),
                      slot + extra);
            packer::pack_issue(issue, errors);
            if (extra == 0) {
                EXPECT_TRUE(errors.empty()) << n << ": " << errors.front();
                continue;
            }
            ASSERT_EQ(errors.size(), 1u) << n;
            const std::string want = "article " + std::to_string(n) + " (" + issue[n - 1].source +
                                     "): " + std::to_string(slot + extra) + " bytes, " +
                                     std::to_string(extra) + " bytes over its slot of " +
                                     std::to_string(slot);
            EXPECT_EQ(errors[0], want);
        }
    }
    std::vector<std::string> errors;
    // 12000 bytes is far beyond the largest slot, 2008, so this passes only because article 1 is
    // unlimited.
    packer::pack_issue(Issue({12000}), errors);
    EXPECT_TRUE(errors.empty());
}

TEST(Packer, MissingAndDoubledArticles) {
    auto issue = Issue();
    // Index 4 is article 5. With a second article 1 added, the issue still has ten entries, so a
    // mere count would not notice. The messages are expected in article order, although the double
    // stands last in the list.
    issue.erase(issue.begin() + 4);
    issue.push_back(issue[0]);
    issue.back().source = "01-again.txt";
    std::vector<std::string> errors;
    packer::pack_issue(issue, errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "article 1: two sources, 01-a.txt and 01-again.txt");
    EXPECT_EQ(errors[1], "article 5: no source 05-*.txt");
}

TEST(Packer, ArticleNumbersFromFileNames) {
    struct Case {
        const char* name;
        int number;
    };
    // A name needs two digits, a hyphen and the .txt ending; folders before it are ignored.
    // Anything else gives -1, such as "1-short.txt" with its single digit.
    const Case cases[] = {{"01-frostbyte.txt", 1}, {"10-mail.txt", 10},  {"dir/07-x.txt", 7},
                          {"1-short.txt", -1},     {"01_under.txt", -1}, {"01-x.md", -1},
                          {"CMakeLists.txt", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(packer::article_number_of(c.name), c.number) << c.name;
}

// The tool itself: on any problem it says what and exits non-zero, writing nothing.
TEST(PackerTool, FailsWithoutWriting) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char dir[] = "/tmp/vtx-packer-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    std::vector<std::string> files;
    for (int n = 1; n <= 10; ++n) {
        const std::string name = d + "/" + (n < 10 ? "0" : "") + std::to_string(n) + "-t.txt";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the tool runs. Article 5 gets 20 lines of 60 characters: 5 + 6 + 3 + 20 * 62 = 1254
        // bytes, 556 over 698.
        std::ofstream(name) << Source("Title", "Author",
                                      n == 5 ? std::vector<std::string>(20, std::string(60, 'y'))
                                             : std::vector<std::string>{"x"});
        files.push_back(name);
    }
    const std::string out = d + "/VTX2.DAT", log = d + "/log";
    std::string cmd = std::string(VTX_PACKER) + " -o " + out;
    for (const auto& f : files)
        cmd += " " + f;
    const int status = std::system((cmd + " 2>" + log).c_str());
    // system() returns a wait status, not the exit code, so it is unpacked first; a tool killed by
    // a signal would stop the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text,
              "vtx_packer: article 5 (05-t.txt): 1254 bytes, 556 bytes over its slot of 698\n");
    struct stat st {};
    EXPECT_NE(stat(out.c_str(), &st), 0);

    // Fixed, the same call writes the file.
    std::ofstream(files[4]) << Source("Title", "Author", {"x"});
    EXPECT_EQ(std::system((cmd + " 2>" + log).c_str()), 0);
    EXPECT_EQ(stat(out.c_str(), &st), 0);
    // The last record is article 1: "Title" 5, "Author" 6, three end bytes and "x" with CR LF 3
    // make 17, after the skipped byte.
    EXPECT_EQ(st.st_size, TextOff[0] + 1 + 17);
    std::system(("rm -rf " + d).c_str());
}

// A file it cannot read or write is named with the reason.
TEST(PackerTool, SaysWhyAFileCannotBeReadOrWritten) {
    char dir[] = "/tmp/vtx-packer-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    std::string sources;
    for (int n = 1; n <= 10; ++n) {
        const std::string name = d + "/" + (n < 10 ? "0" : "") + std::to_string(n) + "-t.txt";
        std::ofstream(name) << Source("Title", "Author", {"x"});
        sources += " " + name;
    }
    struct Case {
        std::string args, says;
    };
    // The ten sources are good in both cases, so the only trouble is the path under the folder
    // "missing", which is never created: first an eleventh source, then the output file.
    const Case cases[] = {
        {" -o " + d + "/VTX2.DAT" + sources + " " + d + "/missing/11-t.txt",
         "vtx_packer: " + d + "/missing/11-t.txt: cannot read: No such file or directory\n"},
        {" -o " + d + "/missing/VTX2.DAT" + sources,
         "vtx_packer: cannot write " + d + "/missing/VTX2.DAT: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const std::string log = d + "/log";
        const int status = std::system((std::string(VTX_PACKER) + c.args + " 2>" + log).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream in(log);
        // The whole log is compared, so an additional message would fail the case too.
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), c.says) << c.args;
    }
    std::system(("rm -rf " + d).c_str());
}

}  // namespace
