// mkpalettes: writes the fighter effect's two palette maps into a folder.
//   mkpalettes <output folder>
#include <cstdio>
#include <string>

#include "tools/kit/FighterPalettes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkpalettes <output folder>\n");
        return 2;
    }
    // Both maps are built before either is written, and the table pairs each with its file name.
    const struct {
        const char* name;
        kit::Bytes bytes;
    } files[] = {{"paletteanime.dds", kit::PaletteAnimeDds()}, {"afterimage.dds", kit::AfterImagePaletteDds()}};
    for (const auto& f : files) {
        const std::string path = std::string(argv[1]) + "/" + f.name;
        // An empty map is refused before WriteFile runs, so no empty file replaces an older one;
        // the run then ends with 1.
        if (f.bytes.empty() || !kit::WriteFile(path, f.bytes)) {
            std::fprintf(stderr, "mkpalettes: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
