// mkparticles: writes the sample particle pack into a folder.
//   mkparticles <output folder>
#include <cstdio>
#include <string>

#include "tools/kit/ParticlePackWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkparticles <output folder>\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/particle_pack.bin";
    const kit::Bytes bytes = kit::SampleParticlePack();
    if (bytes.empty() || !kit::WriteFile(path, bytes)) {
        std::fprintf(stderr, "mkparticles: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
