// A graphic on the null device, made once per harness process: texture
// makers and layouts run on it without a GL context.
#pragma once

#include "engine/NextGraphic.h"

inline CNextGraphic* FuzzNullGraphic() {
    static CNextGraphic* graphic = [] {
        auto* g = new CNextGraphic;
        NextGraphicInit init;
        init.renderWidth = init.renderHeight = 64;
        init.shadowSize = 64;
        g->InitOnDevice(gfx::CreateNullDevice(64, 64), init);
        return g;
    }();
    return graphic;
}
