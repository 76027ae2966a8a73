// mkdistortion: writes the post effects' three textures into a folder.
//   mkdistortion <output folder>
#include <cstdio>
#include <string>

#include "tools/kit/DistortionTextures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdistortion <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const kit::NamedFile& f : kit::DistortionTextureFiles()) {
        if (f.bytes.empty() || !kit::WriteFile(dir + "/" + f.name, f.bytes)) {
            std::fprintf(stderr, "mkdistortion: cannot write %s/%s\n", dir.c_str(), f.name.c_str());
            return 1;
        }
    }
    return 0;
}
