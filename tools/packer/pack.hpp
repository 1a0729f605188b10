#pragma once
// The article packer: turns the issue's article sources (UTF-8 text, title on line 1,
// author on line 2, an empty line 3, the body from line 4) into the article file, each
// record at its built-in offset. Problems are collected as messages, not thrown, so one
// run reports every article that needs fixing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace packer {

// Articles reached from the menus: the menu tables' entries, numbered across the menus.
// A new menu entry raises it, with a slot in TextOff and a source named by its number.
constexpr int kArticles = 10;
constexpr std::size_t kFieldMax = 31;
constexpr std::size_t kLineMax = 79;
constexpr std::size_t kLinesMax = 200;

// One article, converted to code page 437.
struct Article {
    int number = 0;
    std::string source;              // file name, for messages
    std::string title, author;       // code page 437
    std::vector<std::string> lines;  // body lines, code page 437, without line ends
};

// The article number of a source named "NN-anything.txt", or -1.
int article_number_of(std::string_view file_name);

// Reads an article source. Appends a message per problem; the article is usable only
// when no message was added.
Article parse_article(int number, const std::string& source, std::string_view utf8,
                      std::vector<std::string>& errors);

// Title, end byte, author, end byte, the body with CR LF line ends, end byte.
std::string record_bytes(const Article& a);

// Bytes a record may take, after the unread byte at its offset: up to the next
// record's offset. -1 for the record that comes last in the file.
long slot_size(int number);

struct SlotUse {
    int number;
    std::int32_t offset;
    long slot;  // -1: unlimited
    std::size_t used;
    std::size_t lines;
    std::string source;
};

// Lays out all ten articles (given in any order) into the article file. Appends a
// message for a missing or doubled article and for every record over its slot; the
// result is meaningful only when no message was added.
std::string pack_issue(const std::vector<Article>& articles, std::vector<std::string>& errors,
                       std::vector<SlotUse>* table = nullptr);

// The slot-use table as text, in file order.
std::string format_table(const std::vector<SlotUse>& table);

}  // namespace packer
