// nextpack: packs a data tree into the game's two archives, lays out the
// files that the game reads from the disk, and generates the member index
// that the game compiles in.
//
//   nextpack --input <tree> --output <gamedir> --index-source <file.cpp> [--level N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/kit/ArchiveWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: nextpack --input <tree> --output <gamedir> --index-source <file.cpp> [--level N]\n");
    return 2;
}

bool ParseLevel(const char* text, int& level) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 9) return false;
    level = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output, indexSource;
    int level = kit::kDefaultLevel;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (std::strcmp(arg, "--input") == 0) input = value;
        else if (std::strcmp(arg, "--output") == 0) output = value;
        else if (std::strcmp(arg, "--index-source") == 0) indexSource = value;
        else if (std::strcmp(arg, "--level") == 0) {
            if (!ParseLevel(value, level)) return Usage();
        } else {
            return Usage();
        }
    }
    if (input.empty() || output.empty() || indexSource.empty()) return Usage();

    kit::TreePackResult result;
    if (!kit::PackTree(input, output, indexSource, level, result)) {
        std::fprintf(stderr, "nextpack: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("nextpack: %zu members packed, %zu files copied, %zu outputs changed\n", result.packed,
                result.copied, result.rewritten);
    return 0;
}
