#pragma once
// A fresh folder under the temporary directory for one test, removed with everything in
// it when the test is done.
#include <filesystem>

namespace testing_host {

struct TempDir {
    explicit TempDir(const char* name);  // the folder is named after `name`
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

}  // namespace testing_host
