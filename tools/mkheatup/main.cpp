// mkheatup: writes the heat-up aura's texture into a folder.
//   mkheatup <output folder>
#include <cstdio>
#include <string>

#include "tools/kit/HeatupArt.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkheatup <output folder>\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/heatupaura.dds";
    const kit::Bytes bytes = kit::HeatupAuraDds();
    if (bytes.empty() || !kit::WriteFile(path, bytes)) {
        std::fprintf(stderr, "mkheatup: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
