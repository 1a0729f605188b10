#pragma once
// Article files for tests: records placed at the built-in offsets in memory, opened as
// the program's article stream.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/datafile.hpp"
#include "common/textoff.hpp"
#include "shell/vtx.hpp"
#include "viewers/article.hpp"

namespace article_file {

// A record as the loader reads it from the byte after the offset on.
inline std::string Record(std::string_view title, std::string_view author, std::string_view text,
                          char end = '\xFF') {
    std::string r(title);
    r += end;
    r += author;
    r += end;
    r += text;
    r += end;
    return r;
}

// File bytes with `record` placed after the unread byte at article `n`'s offset.
inline void Place(std::string& file, int n, const std::string& record) {
    const std::size_t at = static_cast<std::size_t>(TextOff[n - 1]) + 1;
    if (file.size() < at + record.size()) file.resize(at + record.size(), '\0');
    file.replace(at, record.size(), record);
}

// Where a test article file lives. A memory stream refuses seeks past its end, where
// a real file allows them, so tests of offsets beyond the end use a file.
enum class Backing { Memory, File };

// Holds `bytes` as `dfp` for the life of the object, and puts the previous stream back
// afterwards.
class Stream {
public:
    explicit Stream(std::string bytes, Backing backing = Backing::Memory)
        : bytes_(std::move(bytes)), saved_(dfp) {
        // fmemopen cannot open an empty buffer either.
        if (backing == Backing::File || bytes_.empty()) {
            stream_ = std::tmpfile();
            if (stream_ &&
                (std::fwrite(bytes_.data(), 1, bytes_.size(), stream_) != bytes_.size() ||
                 std::fflush(stream_) != 0)) {
                std::fclose(stream_);
                stream_ = nullptr;
            }
        } else {
            stream_ = fmemopen(bytes_.data(), bytes_.size(), "rb");
        }
        if (!stream_) throw std::runtime_error("cannot open the test article stream");
        dfp = stream_;
    }
    ~Stream() {
        std::fclose(stream_);
        dfp = saved_;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    std::FILE* get() const { return stream_; }

private:
    std::string bytes_;
    std::FILE* saved_;
    std::FILE* stream_;
};

// A fresh folder under the temporary directory, removed with its contents afterwards.
class TempDir {
public:
    TempDir() {
        std::string path = (std::filesystem::temp_directory_path() / "vtx-files-XXXXXX").string();
        if (!mkdtemp(path.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = path;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Ends the test program when the code under test is still reading after a minute: a
// reader that never stops must fail its test rather than hang the suite.
struct HangGuard {
    HangGuard() { alarm(60); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// Row r of Buffer as a string of 81 characters.
inline std::string Row(int r) { return std::string(Buffer[r], 81); }
inline std::string Padded(std::string_view s, std::size_t width) {
    std::string out(s);
    out.resize(width, ' ');
    return out;
}

}  // namespace article_file
