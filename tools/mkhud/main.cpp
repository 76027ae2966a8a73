// mkhud: writes the battle HUD's packs "res_gauge.bin" and
// "res_gauge_nameplate_eng.bin" into a folder.
//   mkhud <output folder>
#include <cstdio>
#include <string>

#include "tools/kit/HudArt.h"

// Exit status 2 means a wrong argument count, 1 a pack that was empty or not written, 0 both
// written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkhud <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        kit::Bytes bytes;
    } packs[] = {{"res_gauge.bin", kit::HudGaugePack()}, {"res_gauge_nameplate_eng.bin", kit::HudNameplatePack()}};
    // Both packs are already built here; a failure on the second leaves the first on disk.
    for (const auto& pack : packs) {
        const std::string path = folder + "/" + pack.name;
        // The empty test comes first, so an empty pack never reaches WriteFile.
        if (pack.bytes.empty() || !kit::WriteFile(path, pack.bytes)) {
            std::fprintf(stderr, "mkhud: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
