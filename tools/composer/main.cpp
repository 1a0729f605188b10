// vtx_composer SOURCE OUTPUT: turns a module source into a ProTracker module.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "compose.hpp"

namespace {

// Why the last call failed, from errno.
std::string Reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vtx_composer SOURCE OUTPUT\n";
        return 2;
    }
    errno = 0;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot open: " << Reason() << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::uint8_t> module;
    try {
        module = composer::compose(text.str());
    } catch (const composer::SourceError& e) {
        std::cerr << argv[1] << ":" << e.line << ": " << e.what() << "\n";
        return 1;
    }
    // Write beside the target and rename, so a failed build leaves no half module.
    std::string temp = std::string(argv[2]) + ".part";
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(module.data()),
              static_cast<std::streamsize>(module.size()));
    out.close();
    if (!out || std::rename(temp.c_str(), argv[2]) != 0) {
        std::cerr << argv[2] << ": cannot write: " << Reason() << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
