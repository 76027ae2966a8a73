// krtdis: prints a compiled action script as source text.
//   krtdis <object.kro> [<output.krt>]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/krtc/KroDisasm.h"

// Exit codes are 2 for a wrong argument count, 1 for a file error or a malformed image, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: krtdis <object.kro> [<output.krt>]\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "krtdis: cannot open %s\n", argv[1]);
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text, error;
    bool ok = krtc::Disassemble(bytes, text, error);
    // The text goes out before ok is looked at, so a malformed image still leaves its readable
    // part.
    if (argc == 3) {
        std::ofstream out(argv[2], std::ios::binary);
        out << text;
        if (!out) {
            std::fprintf(stderr, "krtdis: cannot write %s\n", argv[2]);
            return 1;
        }
    } else {
        std::fputs(text.c_str(), stdout);
    }
    if (!ok) {
        std::fprintf(stderr, "krtdis: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
