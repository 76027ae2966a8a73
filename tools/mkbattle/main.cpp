// mkbattle: the battle's sample data, written into a data tree at the paths
// the game reads them from:
//   data/camera.bin         the fight camera's motions
//   data/common/button.dds  the button icons
//   data/common/secmn.bin   the common sound bank
//   data/common/gyunbg/gyunbg.nxb  the speed-line background
//   data/common/blur.dds    the screen blur's direction field
//   data/common/trkey.dds   the training key display's icons
//   data/common/zanzotex.bin  the after-image ribbons' textures
#include <cstdio>
#include <string>

#include "tools/kit/AfterImageArt.h"
#include "tools/kit/Kit.h"
#include "tools/kit/ScreenFxArt.h"
#include "tools/kit/TrainingKeyArt.h"
#include "tools/mkbattle/BattleArt.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkbattle <root>\n");
        return 2;
    }
    const std::string root = argv[1];
    const struct {
        const char* path;
        kit::Bytes bytes;
    } files[] = {
        {"data/camera.bin", kit::CameraBin()},
        {"data/common/button.dds", kit::ButtonIconsDds()},
        {"data/common/secmn.bin", kit::CommonSoundBank()},
        {"data/common/gyunbg/gyunbg.nxb", kit::SpeedLineBackgroundModel()},
        {"data/common/blur.dds", kit::BlurFieldDds()},
        {"data/common/trkey.dds", kit::TrainingKeyDds()},
        {"data/common/zanzotex.bin", kit::AfterImageTexturePack()},
    };
    for (const auto& f : files) {
        if (f.bytes.empty() || !kit::WriteFile(root + "/" + f.path, f.bytes)) {
            std::fprintf(stderr, "mkbattle: cannot write %s/%s\n", root.c_str(), f.path);
            return 1;
        }
    }
    return 0;
}
