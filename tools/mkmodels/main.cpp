// mkmodels: writes the sample models and the bar's bending motion into a folder.
//   mkmodels <output folder>
#include <cstdio>
#include <string>

#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"

// Returns 2 for a wrong argument count, 1 for a failed file and 0 when all are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkmodels <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The four images are built in memory before the first write.
    const struct {
        const char* name;
        kit::Bytes bytes;
    } files[] = {
        {"cube.nxb", kit::TexturedCube()},
        {"bar.nxb", kit::SkinnedBar()},
        {"land.nxb", kit::LandPlane()},
        {"bend.nxa", kit::BendMotion()},
    };
    for (const auto& f : files) {
        // An empty image counts as a failure too; files written before it stay in the folder.
        if (f.bytes.empty() || !kit::WriteFile(dir + "/" + f.name, f.bytes)) {
            std::fprintf(stderr, "mkmodels: cannot write %s/%s\n", dir.c_str(), f.name);
            return 1;
        }
    }
    return 0;
}
