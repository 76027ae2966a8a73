// mkfighter: writes the sample fighter's model, motion pack and sound banks
// into a data tree, each at the path the fighter's resource loader reads it from.
//   mkfighter <tree root>
#include <cstdio>
#include <string>

#include "tools/mkfighter/SampleFighter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkfighter <tree root>\n");
        return 2;
    }
    const std::string root = argv[1];
    for (const fighter::OutputFile& f : fighter::Files()) {
        if (!kit::WriteFile(root + "/" + f.path, f.bytes)) {
            std::fprintf(stderr, "mkfighter: cannot write %s/%s\n", root.c_str(), f.path.c_str());
            return 1;
        }
    }
    return 0;
}
