// mkthink: turns a readable think source into think files.
//   mkthink <source.txt> <output file> [<output file> ...]
// Every output gets the same image. A line "include <file>" stands for that
// file's text (named from the including file's folder), so a character's
// source takes the generic nodes and adds its own: a list named again goes
// on where it ended.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/kit/ThinkWriter.h"

namespace {

constexpr int kMaxIncludeDepth = 8;

bool ReadSource(const std::filesystem::path& path, int depth, std::string* out, std::string* error) {
    if (depth > kMaxIncludeDepth) {
        *error = path.string() + ": includes nested too deep";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path.string();
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, name;
        if (words >> word && word == "include") {
            if (!(words >> name)) {
                *error = path.string() + ": include names no file";
                return false;
            }
            if (!ReadSource(path.parent_path() / name, depth + 1, out, error)) return false;
            continue;
        }
        *out += line;
        *out += '\n';
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkthink <source.txt> <output file> [...]\n");
        return 2;
    }
    std::string text, error;
    if (!ReadSource(argv[1], 0, &text, &error)) {
        std::fprintf(stderr, "mkthink: %s\n", error.c_str());
        return 1;
    }
    kit::ThinkSource source;
    if (!kit::ParseThinkSource(text, &source, &error)) {
        // Line numbers count the source with its includes in place.
        std::fprintf(stderr, "mkthink: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const kit::Bytes bytes = kit::WriteThinkFile(source);
    for (int i = 2; i < argc; ++i)
        if (!kit::WriteFile(argv[i], bytes)) {
            std::fprintf(stderr, "mkthink: cannot write %s\n", argv[i]);
            return 1;
        }
    return 0;
}
