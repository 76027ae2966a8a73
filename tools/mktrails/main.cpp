// mktrails: writes the weapon trails' texture pack into a folder.
//   mktrails <output folder>
#include <cstdio>
#include <string>

#include "tools/kit/TrailPackWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mktrails <output folder>\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/track_effect.bin";
    const kit::Bytes bytes = kit::TrailPack();
    if (bytes.empty() || !kit::WriteFile(path, bytes)) {
        std::fprintf(stderr, "mktrails: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
