// The post effects' three textures served through the loader from a
// temporary archive, as the game finds them in "data/common".
#pragma once

#include "tests/support/ServedArchive.h"
#include "tools/kit/DistortionTextures.h"

namespace posttest {

class DistortionArchive {
public:
    // With textures false the archive holds none of them.
    bool Start(bool textures = true) {
        if (textures)
            for (const kit::NamedFile& f : kit::DistortionTextureFiles())
                if (!served_.Add("data/common/" + f.name, f.bytes)) return false;
        return served_.Add("data/common/other.bin", kit::Bytes{1, 2, 3}) && served_.Start();
    }

private:
    kdtest::ServedArchive served_{"post"};
};

}  // namespace posttest
