// PCX decoding and encoding. The file comes from outside: every size is checked before
// it is used, and nothing is read past the end of the buffer.
#include "pcx/pcx.hpp"

#include <algorithm>

namespace pcx {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 1 + 256 * 3;  // marker, then 256 triples
constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr int kLongestRun = 63;

// Reads a 16-bit value, low byte first: 0x40 0x01 gives 320. The caller makes sure that at + 1
// lies inside the buffer.
unsigned Word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<unsigned>(b[at]) | static_cast<unsigned>(b[at + 1]) << 8;
}

void PutWord(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

bool Fail(std::string& error, const char* what) {
    error = what;
    return false;
}

}  // namespace

// Works in three stages: header and palette checks, unpacking into a scratch buffer, then filling
// `out`. Every failure is returned before the last stage, so `out` keeps its old contents.
bool decode(std::span<const std::uint8_t> file, Image& out, std::string& error) {
    // An empty file passes this test and is reported as too short by the next one.
    if (!file.empty() && file[0] != 0x0A) return Fail(error, "not a PCX picture");
    if (file.size() < kHeaderSize) return Fail(error, "too short to be a PCX picture");
    const unsigned version = file[1], encoding = file[2], bits = file[3], planes = file[65];
    if (version != 5 || bits != 8 || planes != 1)
        return Fail(error, "not a 256-colour PCX picture");
    if (encoding != 1) return Fail(error, "not run-length coded");

    const unsigned xmin = Word(file, 4), ymin = Word(file, 6);
    const unsigned xmax = Word(file, 8), ymax = Word(file, 10);
    // The corners are inclusive, so 0 to 319 is 320 pixels. Refusing reversed corners first keeps
    // the unsigned subtraction from wrapping.
    if (xmax < xmin || ymax < ymin) return Fail(error, "bad picture size in the header");
    const unsigned width = xmax - xmin + 1, height = ymax - ymin + 1;
    if (width > kMaxSide || height > kMaxSide) return Fail(error, "picture too large");
    const unsigned line_bytes = Word(file, 66);
    // A line may be longer than the picture is wide, as with 6 bytes for 5 pixels; the limit
    // leaves one spare byte on the widest line.
    if (line_bytes < width || line_bytes > kMaxSide + 1)
        return Fail(error, "bad line length in the header");

    // The size test comes first because the marker's index and the data length below are both
    // unsigned subtractions from the file size.
    if (file.size() < kHeaderSize + kPaletteSize ||
        file[file.size() - kPaletteSize] != kPaletteMarker)
        return Fail(error, "no 256-colour palette at the end");

    const std::span<const std::uint8_t> data =
        file.subspan(kHeaderSize, file.size() - kHeaderSize - kPaletteSize);
    // Padding is coded in the stream too, so it counts here. With 320-byte lines and 200 rows the
    // total is 64000, and fewer than 2030 data bytes are refused.
    const std::size_t total = static_cast<std::size_t>(line_bytes) * height;
    // Two bytes give at most 63 pixels: a stream this short cannot fill the picture, and
    // a lying header must not make us allocate for it.
    if (data.size() / 2 * kLongestRun + kLongestRun < total)
        return Fail(error, "picture data cut short");

    // Runs may cross line ends (some writers do that), so the lines are decoded as one
    // stream and cut apart afterwards.
    std::vector<std::uint8_t> lines(total);
    std::size_t at = 0, filled = 0;
    while (filled < total) {
        if (at >= data.size()) return Fail(error, "picture data cut short");
        std::uint8_t b = data[at++];
        std::size_t count = 1;
        // Both top bits set mean a count in the low six bits and a value in the next byte: 0xC5
        // 0x07 gives five 7s. A count of zero writes nothing but still uses up two bytes, so the
        // loop ends.
        if ((b & kRunFlag) == kRunFlag) {
            count = b & 0x3F;
            if (at >= data.size()) return Fail(error, "picture data cut short");
            b = data[at++];
        }
        // The last run may reach past the picture; the excess is dropped to stay within `lines`.
        count = std::min(count, total - filled);
        std::fill_n(lines.begin() + static_cast<std::ptrdiff_t>(filled), count, b);
        filled += count;
    }

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    // Takes the first `width` bytes of each line and leaves the padding behind.
    for (std::size_t y = 0; y < height; ++y)
        std::copy_n(lines.begin() + static_cast<std::ptrdiff_t>(y * line_bytes), width,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(y * width));
    const std::size_t pal = file.size() - kPaletteSize + 1;
    for (std::size_t i = 0; i < 256; ++i)
        out.palette[i] = {file[pal + 3 * i], file[pal + 3 * i + 1], file[pal + 3 * i + 2]};
    return true;
}

// Expects at least one pixel each way and width * height entries in `pixels`.
std::vector<std::uint8_t> encode(const Image& image) {
    const unsigned width = static_cast<unsigned>(image.width);
    const unsigned line_bytes = (width + 1) & ~1u;  // lines are an even number of bytes
    std::vector<std::uint8_t> out(kHeaderSize, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The inclusive right and bottom corners; left and top stay 0 from the zeroed header.
    PutWord(out, 8, width - 1);
    PutWord(out, 10, static_cast<unsigned>(image.height) - 1);
    PutWord(out, 12, 72);
    PutWord(out, 14, 72);
    out[65] = 1;
    PutWord(out, 66, line_bytes);
    PutWord(out, 68, 1);  // colour palette

    // Reused for each row. The copy overwrites only `width` bytes, so an odd width's padding byte
    // stays 0.
    std::vector<std::uint8_t> line(line_bytes, 0);
    for (int y = 0; y < image.height; ++y) {
        std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width, width,
                    line.begin());
        for (std::size_t x = 0; x < line_bytes;) {
            std::size_t run = 1;
            // The count has six bits, so 100 equal bytes go out as runs of 63 and 37.
            while (x + run < line_bytes && run < kLongestRun && line[x + run] == line[x])
                ++run;
            // A single byte of 0xC0 or more needs a count as well, or decode would take it for
            // one: 0xC5 alone becomes 0xC1 0xC5.
            if (run > 1 || (line[x] & kRunFlag) == kRunFlag)
                out.push_back(static_cast<std::uint8_t>(kRunFlag | run));
            out.push_back(line[x]);
            x += run;
        }
    }
    out.push_back(kPaletteMarker);
    for (const Rgb& c : image.palette) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

}  // namespace pcx
