// The article loader over any file contents and any article number, then the reader's
// drawing over every line the viewer can reach: the buffers are never overrun, the row
// count stays in range, and the view stays inside video memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/datafile.hpp"
#include "common/textoff.hpp"
#include "machine/conio.hpp"
#include "machine/machine.hpp"
#include "menu/menu.hpp"
#include "shell/vtx.hpp"
#include "viewers/article.hpp"
#include "viewers/reader.hpp"

// The first byte picks the article (1 to 12, and now and then one no menu gives) and
// whether the rest is the whole file or the record at that article's offset.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    machine::Machine machine;  // a fresh one for each input, with no host
    machine::set_current(&machine);
    machine.reset();

    const std::uint8_t pick = data[0];
    article = pick % 16 < 12 ? pick % 16 + 1 : pick % 16 - 13;  // 1..12, or -1..2
    const bool whole_file = pick & 0x80;

    std::vector<char> file;
    if (whole_file) {
        file.assign(data + 1, data + size);
    } else {
        const int n = article >= 1 && article <= 12 ? article : 1;
        file.assign(static_cast<std::size_t>(TextOff[n - 1]) + 1, '\0');
        file.insert(file.end(), data + 1, data + size);
    }
    if (file.empty()) file.push_back('\0');  // a memory stream needs one byte

    std::FILE* f = fmemopen(file.data(), file.size(), "rb");
    if (!f) return 0;
    dfp = f;
    const int result = ReadInArticle();
    if (result == 1) {
        if (lastline < 1 || lastline > 200) std::abort();
        // Every view the keys can reach: the whole text for a short article, else each
        // bottom line from 14 on.
        for (currentline = lastline < 14 ? lastline : 14; currentline <= lastline; ++currentline) {
            percent = 100 * currentline / lastline;
            DrawText();
            DrawPercent();
        }
    } else if (result != -1 || lastline != 0) {
        std::abort();
    }
    dfp = nullptr;
    std::fclose(f);
    return 0;
}
