// The article packer's work: decoding, checking and laying out the records.
#include "pack.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/textoff.hpp"
#include "machine/cp437.hpp"

namespace packer {

namespace {

// record_bytes ends its fields with FF only; FA is here because Misread must refuse it as well.
constexpr unsigned char kEndFF = 0xFF, kEndFA = 0xFA;

// Code page 437 byte of a code point, or -1 when the code page has no such glyph or
// the code point is a control character other than tab.
int ToCp437(char32_t c) {
    // Control code points are turned away before the lookup, so a low byte that comes back for
    // anything but a typed tab stands for a graphic character, which Misread then judges by field.
    if ((c < 0x20 && c != '\t') || c == 0x7F) return -1;
    return machine::unicode_to_cp437(c);
}

std::string Hex(char32_t c) {
    char s[16];
    std::snprintf(s, sizeof s, "U+%04X", static_cast<unsigned>(c));
    return s;
}

enum class Field { Title, Author, Body };

// Bytes that would not show as their glyph where they stand: in the body the loader
// takes 9, 10 and 13 as tab and line ends; title and author go through console output,
// where bell, backspace, line feed and carriage return act instead of showing.
const char* Misread(Field f, int b, bool typed_tab) {
    // Tested first and for every field: a record stores no lengths, so an end byte inside the text
    // would cut the field short and shift what follows. The middle dot U+00B7 is such a case,
    // being FA in code page 437.
    if (b == kEndFA || b == kEndFF)
        return "is an end byte of the article file and would end the field"
               " (for a small dot use \xE2\x88\x99 U+2219)";
    if (f == Field::Body) {
        // Byte 9 can come from a real tab or from the circle U+25CB, which has that place in code
        // page 437. Only the code point tells them apart, hence the typed_tab argument.
        if (b == '\t' && !typed_tab) return "would be read as a tab";
        if (b == '\n' || b == '\r') return "would be read as a line end";
        return nullptr;
    }
    if (b == '\t') return "is a tab, which title and author cannot hold";
    if (b == 7 || b == 8 || b == '\n' || b == '\r') return "would act as a control code on screen";
    return nullptr;
}

// Converts one line of UTF-8 to code page 437, reporting each character it cannot take.
std::string Convert(std::string_view utf8, Field field, const std::string& where,
                    std::vector<std::string>& errors) {
    std::string out;
    std::size_t at = 0;  // characters started so far
    const auto report = [&](const std::string& what) {
        errors.push_back(where + ": character " + std::to_string(at) + ": " + what);
    };
    machine::Utf8Decoder decoder;
    for (std::size_t i = 0; i < utf8.size();) {
        // Counts a character on its first byte only; while a sequence is pending, further bytes
        // belong to the character already counted.
        if (!decoder.pending()) ++at;
        const auto result = decoder.feed(static_cast<std::uint8_t>(utf8[i]));
        // The index stays put so that the same byte is fed again as a new start, which relies on
        // the decoder having dropped the broken sequence. With bytes E2 41, the error is reported
        // for character 1 and 41 is then read as character 2.
        if (result == machine::Utf8Decoder::Result::Interrupted) {
            report("not valid UTF-8");  // the byte starts the next character
            continue;
        }
        ++i;
        if (result == machine::Utf8Decoder::Result::NeedMore) continue;
        if (result == machine::Utf8Decoder::Result::Invalid) {
            report("not valid UTF-8");
            continue;
        }
        const char32_t c = decoder.code_point();
        const int b = ToCp437(c);
        if (b < 0) {
            report(Hex(c) + (c < 0x20 || c == 0x7F ? " is a control character"
                                                   : " is not in code page 437"));
            continue;
        }
        if (const char* why = Misread(field, b, c == '\t')) {
            report(Hex(c) + " " + why);
            continue;
        }
        // Refused characters are left out, so the length and width checks in parse_article count
        // only what was converted, one byte to a character.
        out.push_back(static_cast<char>(b));
    }
    if (decoder.pending()) report("not valid UTF-8");  // cut short by the end of the line
    return out;
}

// Columns a body line takes in the reader: a tab moves on five columns.
std::size_t Width(std::string_view line) {
    // A tab adds a fixed five and does not align to a stop: "a", tab, "b" makes 7. The line must
    // already be converted, since each byte is taken as one character.
    std::size_t w = 0;
    for (char c : line)
        w += c == '\t' ? 5 : 1;
    return w;
}

// The lines are views into the text, which must outlive them. A final line feed opens no extra
// line, while empty lines between others are kept: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

int article_number_of(std::string_view file_name) {
    const std::size_t slash = file_name.find_last_of('/');
    if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
    // The length test must come first, as it makes the fixed positions and the suffix cut below
    // valid.
    if (file_name.size() < 4 || file_name[2] != '-') return -1;
    if (file_name[0] < '0' || file_name[0] > '9' || file_name[1] < '0' || file_name[1] > '9')
        return -1;
    if (file_name.substr(file_name.size() - 4) != ".txt") return -1;
    // "07-intro.txt" gives 7. "00-x.txt" gives 0, which passes here as a well-formed name and is
    // refused by pack_issue as out of range.
    return (file_name[0] - '0') * 10 + (file_name[1] - '0');
}

Article parse_article(int number, const std::string& source, std::string_view utf8,
                      std::vector<std::string>& errors) {
    Article a;
    a.number = number;
    a.source = source;
    // A UTF-8 byte order mark would otherwise be taken as the first character of the title.
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    const std::vector<std::string_view> lines = SplitLines(utf8);
    // Three lines are enough, so an article with an empty body passes: "A\nB\n\n" splits into "A",
    // "B" and "". Returning here keeps the fixed indexes below within the list.
    if (lines.size() < 3) {
        errors.push_back(source + ": needs a title, an author and an empty line before the body");
        return a;
    }
    const auto where = [&](std::size_t line) { return source + ":" + std::to_string(line); };

    // Limits are checked after conversion, so an accented letter that takes two bytes in UTF-8
    // counts as one character.
    a.title = Convert(lines[0], Field::Title, where(1), errors);
    a.author = Convert(lines[1], Field::Author, where(2), errors);
    if (a.title.size() > kFieldMax)
        errors.push_back(where(1) + ": title is " + std::to_string(a.title.size()) +
                         " characters, over " + std::to_string(kFieldMax));
    if (a.author.size() > kFieldMax)
        errors.push_back(where(2) + ": author is " + std::to_string(a.author.size()) +
                         " characters, over " + std::to_string(kFieldMax));
    // SplitLines has already removed a carriage return, so CR LF files pass, but a line holding
    // only spaces does not.
    if (!lines[2].empty()) errors.push_back(where(3) + ": must be empty");

    for (std::size_t n = 3; n < lines.size(); ++n) {
        std::string line = Convert(lines[n], Field::Body, where(n + 1), errors);
        if (Width(line) > kLineMax)
            errors.push_back(where(n + 1) + ": line is " + std::to_string(Width(line)) +
                             " columns, over " + std::to_string(kLineMax));
        a.lines.push_back(std::move(line));
    }
    if (a.lines.size() > kLinesMax)
        errors.push_back(source + ": body has " + std::to_string(a.lines.size()) +
                         " lines, the reader shows " + std::to_string(kLinesMax));
    return a;
}

// Beyond the text, a record costs three end bytes and two bytes per body line. Title "Hi", author
// "Me" and the single line "Yo" take 3 + 3 + 4 + 1 = 11 bytes.
std::string record_bytes(const Article& a) {
    std::string r = a.title;
    r.push_back(static_cast<char>(kEndFF));
    r += a.author;
    r.push_back(static_cast<char>(kEndFF));
    for (const std::string& line : a.lines) {
        r += line;
        r += "\r\n";
    }
    r.push_back(static_cast<char>(kEndFF));
    return r;
}

// Searches all offsets for the smallest one above this record's, because article numbers need not
// follow file order. The number must be 1 to kArticles, as it indexes TextOff unchecked.
long slot_size(int number) {
    const std::int32_t start = TextOff[number - 1];
    long next = -1;
    for (int n = 1; n <= kArticles; ++n) {
        const std::int32_t off = TextOff[n - 1];
        if (off > start && (next < 0 || off < next)) next = off;
    }
    // The byte at the offset itself is not part of the slot: offsets 100 and 150 leave 49 bytes,
    // 101 to 149.
    return next < 0 ? -1 : next - start - 1;
}

std::string pack_issue(const std::vector<Article>& articles, std::vector<std::string>& errors,
                       std::vector<SlotUse>* table) {
    // Points into the caller's articles without copying them; a null entry means no source has
    // been seen for that number.
    std::array<const Article*, kArticles> by_number{};
    for (const Article& a : articles) {
        if (a.number < 1 || a.number > kArticles) {
            char range[16];
            std::snprintf(range, sizeof range, "(01 to %02d)", kArticles);
            errors.push_back(a.source + ": no article " + std::to_string(a.number) +
                             " in this issue " + range);
            continue;
        }
        // A reference, so the assignment below fills the array entry. With two sources for one
        // number the first is kept.
        const Article*& slot = by_number[static_cast<std::size_t>(a.number - 1)];
        if (slot) {
            errors.push_back("article " + std::to_string(a.number) + ": two sources, " +
                             slot->source + " and " + a.source);
            continue;
        }
        slot = &a;
    }

    std::vector<int> order;
    for (int n = 1; n <= kArticles; ++n) {
        // A missing article is only reported; the others are still laid out, so their slot errors
        // show up in the same run.
        if (!by_number[static_cast<std::size_t>(n - 1)]) {
            char name[8];
            std::snprintf(name, sizeof name, "%02d", n);
            errors.push_back("article " + std::to_string(n) + ": no source " + name + "-*.txt");
            continue;
        }
        order.push_back(n);
    }
    // The layout loop appends by cutting the file at each offset, which works only when the
    // offsets rise.
    std::sort(order.begin(), order.end(),
              [](int a, int b) { return TextOff[a - 1] < TextOff[b - 1]; });

    std::string file;
    for (int n : order) {
        const Article& a = *by_number[static_cast<std::size_t>(n - 1)];
        const std::string record = record_bytes(a);
        const std::size_t at = static_cast<std::size_t>(TextOff[n - 1]);
        const long slot = slot_size(n);
        // The last record has slot -1 and no limit. An oversized one is reported but still placed,
        // so the table can show by how much it is over.
        if (slot >= 0 && record.size() > static_cast<std::size_t>(slot))
            errors.push_back("article " + std::to_string(n) + " (" + a.source +
                             "): " + std::to_string(record.size()) + " bytes, " +
                             std::to_string(record.size() - static_cast<std::size_t>(slot)) +
                             " bytes over its slot of " + std::to_string(slot));
        if (table)
            table->push_back({n, TextOff[n - 1], slot, record.size(), a.lines.size(), a.source});
        // The byte at the offset is never read; it and any gap are padding.
        if (file.size() < at + 1) file.resize(at + 1, '\0');
        // Replaces everything after the padding byte. A record that filled its slot ends just
        // before the next offset and is untouched; the tail of an oversized one is overwritten,
        // which is why the result counts only without errors.
        file.replace(at + 1, std::string::npos, record);
    }
    return file;
}

std::string format_table(const std::vector<SlotUse>& table) {
    std::string out = "article  offset   slot   used   free  use  lines  source\n";
    char row[256];
    // The last record has no slot, so its slot, free and use columns show dashes. Otherwise a slot
    // of 49 with 11 used prints 38 free and 22%, rounded down. The signed casts let an oversized
    // record show a negative free count and more than 100%.
    for (const SlotUse& s : table) {
        if (s.slot < 0)
            std::snprintf(row, sizeof row, "%7d %7d %6s %6zu %6s %4s %6zu  %s\n", s.number,
                          static_cast<int>(s.offset), "-", s.used, "-", "-", s.lines,
                          s.source.c_str());
        else
            std::snprintf(row, sizeof row, "%7d %7d %6ld %6zu %6ld %3ld%% %6zu  %s\n", s.number,
                          static_cast<int>(s.offset), s.slot, s.used,
                          s.slot - static_cast<long>(s.used),
                          static_cast<long>(s.used) * 100 / s.slot, s.lines, s.source.c_str());
        out += row;
    }
    return out;
}

}  // namespace packer
