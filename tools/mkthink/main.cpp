// mkthink: turns a readable think source into think files.
//   mkthink <source.txt> <output file> [<output file> ...]
// Every output gets the same image (one generic source serves all characters).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/kit/ThinkWriter.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkthink <source.txt> <output file> [...]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkthink: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kit::ThinkSource source;
    std::string error;
    if (!kit::ParseThinkSource(text, &source, &error)) {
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
