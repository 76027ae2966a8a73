// "window.bin" from arbitrary bytes: a skin is built only when it passes its
// checks, and windows of every style then open, lay out and close with it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/NextGraphic.h"
#include "frontend/widgets/Window.h"
#include "fuzz/NullGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> image(data, data + size);
    if (kdcs::scn::BuildWindowSkin(FuzzNullGraphic(), image.data(), image.size())) {
        for (int style = 0; style < kdcs::scn::kWindowStyles; ++style) {
            kdcs::scn::IWindow* w = kdcs::scn::ZQWindow::Create(nullptr, nullptr, 0, style, style & 1);
            if (!w) continue;
            w->OpenAt(640, 384, 10 + 40 * style, 300 - 30 * style);
            auto* task = static_cast<kdcs::scn::ZQWindow*>(w);
            for (int i = 0; i < 7; ++i) task->Step();
            w->Close();
            for (int i = 0; i < 7; ++i) task->Step();
            delete task;
        }
    }
    kdcs::scn::ReleaseWindowSkin();
    return 0;
}
