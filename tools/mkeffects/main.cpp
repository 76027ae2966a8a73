// mkeffects: writes the sample effect sets, the common one and the sample
// fighter's, under both data roots of a staging folder.
//   mkeffects <staging data folder>
#include <cstdio>
#include <string>

#include "tools/kit/EffectSetWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkeffects <staging data folder>\n");
        return 2;
    }
    struct Set {
        const char* folder;
        kit::EffectSetBuilder (*make)();
    };
    const Set sets[] = {{"common", &kit::EffectSetBuilder::SampleCommon}, {"yusya", &kit::EffectSetBuilder::SampleFighter}};
    for (const Set& s : sets) {
        kit::EffectSetFiles files;
        std::string error;
        if (!kit::WriteEffectSet(s.make(), &files, &error)) {
            std::fprintf(stderr, "mkeffects: %s: %s\n", s.folder, error.c_str());
            return 1;
        }
        for (const char* root : {"effect", "effect_eng"}) {
            const std::string folder = std::string(argv[1]) + "/" + root + "/" + s.folder;
            if (!files.WriteTo(folder)) {
                std::fprintf(stderr, "mkeffects: cannot write %s\n", folder.c_str());
                return 1;
            }
        }
    }
    return 0;
}
