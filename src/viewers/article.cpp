// The article buffers and the loader that fills them from the article file.
#include "viewers/article.hpp"

#include <cstdio>
#include <cstring>

#include "common/datafile.hpp"
#include "common/text.hpp"
#include "machine/conio.hpp"
#include "menu/draw.hpp"
#include "menu/menu.hpp"

char Buffer[200][81];
char Title[31];
char Author[31];
int lastline = 0;

namespace {

constexpr int kRows = 200;
constexpr int kLastColumn = 80;  // rows are 81 characters wide: columns 0 to 80
constexpr int kFieldWidth = 31;
constexpr int kTabWidth = 5;
constexpr int kEndOfField = -1;

// The most bytes a record can hold that all reach the buffers: a title and an author of
// 31 characters, each with its end byte, and 200 rows of 81 characters, each ended by a
// carriage return and a line feed, then the text's end byte. Reading stops there as at
// the end of the file, so no content (a title that never ends, a sparse file of zeros,
// a line that keeps returning to its start) keeps the loader reading.
constexpr long kRecordLimit = 2 * (kFieldWidth + 1) + kRows * (kLastColumn + 1 + 2) + 1;

// Reads a record byte by byte. Either end byte ends a field; so does the end of the
// file, a read error (a directory opened as the article file fails every read) or the
// end of what a record can hold, after which every later field reads as empty without
// touching the stream again.
struct RecordReader {
    std::FILE* stream;
    bool at_end = false;
    long left = kRecordLimit;

    int next() {
        if (at_end) return kEndOfField;
        const int b = left-- > 0 ? std::getc(stream) : EOF;
        if (b == EOF) {
            at_end = true;
            return kEndOfField;
        }
        if (b == 0xFF || b == 0xFA) return kEndOfField;
        return b;
    }
};

// Title and author: the first 31 characters are kept, the rest read and dropped.
void ReadField(RecordReader& in, char (&field)[kFieldWidth]) {
    int stored = 0;
    for (int b = in.next(); b != kEndOfField; b = in.next())
        if (stored < kFieldWidth) field[stored++] = static_cast<char>(b);
}

// The text, into rows of 81 cells. Carriage return goes back to column 0 of the same
// row (so what follows overwrites it), line feed goes down a row in the same column.
// Returns the row being filled when the text ended: the count of completed rows.
int ReadText(RecordReader& in) {
    int x = 0, y = 0;
    for (int b = in.next(); b != kEndOfField; b = in.next()) {
        if (b == '\r') {
            x = 0;
            continue;
        }
        if (b == '\n') {
            ++y;
        } else if (b == '\t') {
            x += kTabWidth;
            if (x > kLastColumn) {
                x = 0;
                ++y;
            }
        } else {
            Buffer[y][x] = static_cast<char>(b);
            if (++x > kLastColumn) {
                x = 0;
                ++y;
            }
        }
        if (y >= kRows) break;
    }
    return y;
}

// Puts the main menu back and says so over it; the menu stays usable.
void ShowLoadError() {
    DrawMainMenu();
    gotoxy(1, 1);
    ShowError("cannot find article!\n");
}

}  // namespace

void ClearBuffer() {
    std::memset(Buffer, ' ', sizeof Buffer);
    std::memset(Title, ' ', sizeof Title);
    std::memset(Author, ' ', sizeof Author);
    lastline = 0;
}

int ReadInArticle() {
    ClearBuffer();
    // An article number no menu gives, no article file, or a record the file cannot be
    // positioned at: not found. No state of a failed or finished load carries over.
    if (!SeekRecord(article)) {
        ShowLoadError();
        return -1;
    }

    RecordReader in{dfp};
    ReadField(in, Title);
    ReadField(in, Author);
    const int rows = ReadText(in);
    lastline = rows == 0 ? 1 : rows;

    NormalText();
    return 1;
}
