// mkcombo: writes the combo counter's texture "combocount.dds" into a folder.
//   mkcombo <output folder>
#include <cstdio>
#include <string>

#include "tools/kit/ComboArt.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkcombo <output folder>\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/combocount.dds";
    const kit::Bytes dds = kit::ComboArtDds();
    if (dds.empty() || !kit::WriteFile(path, dds)) {
        std::fprintf(stderr, "mkcombo: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
