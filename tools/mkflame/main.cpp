// mkflame: writes the flame aura's atlas, gradation and noise textures into
// a folder.
//   mkflame <output folder>
#include <cstdio>
#include <string>

#include "tools/kit/FlameArt.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkflame <output folder>\n");
        return 2;
    }
    const struct {
        const char* name;
        kit::Bytes bytes;
    } files[] = {
        {"dnfire.dds", kit::FlameAtlasDds()},
        {"dnfiregrd.dds", kit::FlameGradationDds()},
        {"heatnoise.dds", kit::HeatNoiseDds()},
    };
    for (const auto& f : files) {
        const std::string path = std::string(argv[1]) + "/" + f.name;
        if (f.bytes.empty() || !kit::WriteFile(path, f.bytes)) {
            std::fprintf(stderr, "mkflame: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
