// vtx_packer: builds the article file from the article sources.
//   vtx_packer [--table] [-o VTX2.DAT] NN-name.txt ...
// Fails, writing nothing, when any article has a problem; every problem is listed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pack.hpp"

namespace {

// Why the last call failed, from errno.
std::string Reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

// The file is read in binary so that carriage returns and a byte order mark reach parse_article as
// they stand. An empty file counts as read and gives an empty text, which parse_article then
// refuses for having too few lines.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return static_cast<bool>(in) || in.eof();
}

// Writes beside the target and renames, so a failed run never leaves half a file.
bool WriteFile(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

int Usage() {
    std::cerr << "usage: vtx_packer [--table] [-o OUTPUT] NN-name.txt ...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool table = false;
    std::string output;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--table")
            table = true;
        else if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else
            sources.push_back(arg);
    }
    // The output name may be left out only with --table, which then checks the sources and prints
    // the table without writing a file.
    if (sources.empty() || (output.empty() && !table)) return Usage();

    std::vector<std::string> errors;
    std::vector<packer::Article> articles;
    for (const std::string& path : sources) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        const int number = packer::article_number_of(name);
        if (number < 0) {
            errors.push_back(name + ": not named NN-name.txt");
            continue;
        }
        std::string text;
        // Cleared so that Reason cannot report an error left over from an earlier call.
        errno = 0;
        if (!ReadFile(path, text)) {
            errors.push_back(path + ": cannot read: " + Reason());
            continue;
        }
        // An article with problems is still kept, so pack_issue does not also call its number
        // missing.
        articles.push_back(packer::parse_article(number, name, text, errors));
    }

    std::vector<packer::SlotUse> use;
    const std::string file = packer::pack_issue(articles, errors, &use);
    // Printed before the error check, so an author whose article is over its slot still sees the
    // figures.
    if (table) std::cout << packer::format_table(use);
    for (const std::string& e : errors)
        std::cerr << "vtx_packer: " << e << "\n";
    if (!errors.empty()) return 1;

    errno = 0;
    if (!output.empty() && !WriteFile(output, file)) {
        std::cerr << "vtx_packer: cannot write " << output << ": " << Reason() << "\n";
        return 1;
    }
    return 0;
}
