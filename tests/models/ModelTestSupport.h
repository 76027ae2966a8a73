// A graphics context with the shared mesh effect for the model tests, on the
// null device or on the headless GL device, with a camera looking at the
// origin from -z.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/NextGraphic.h"
#include "engine/NextMesh.h"
#include "engine/NextModel.h"
#include "tools/kit/ModelWriter.h"

namespace modeltest {

struct Scene {
    NextWindow window;
    CNextGraphic graphic;
    bool ok = false;

    // An orthographic camera 4 units wide centred on (0, 1) with gl, or a
    // perspective one from (0, 0, -5) on the null device.
    explicit Scene(bool gl, uint32_t size = 256) {
        NextGraphicInit init;
        init.renderWidth = init.renderHeight = size;
        init.clientWidth = init.clientHeight = size;
        init.shadowSize = 64;
        if (gl) {
            if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
            if (!window.RegisterAndCreate(nullptr, static_cast<int>(size), static_cast<int>(size), false, "models",
                                          "models", 0))
                return;
            init.window = &window;
            if (!graphic.Init(init)) return;
        } else if (!graphic.InitOnDevice(gfx::CreateNullDevice(size, size), init)) {
            return;
        }
        if (!NextShader::InitSystem(graphic.Device(), true) || !CNextAffMesh::CreateShared(&graphic)) return;
        CNextView& v = graphic.Views()->views[0];
        v.aspect = 1.0f;
        if (gl) {
            v.orthographic = 1;
            v.orthoWidth = v.orthoHeight = 4.0f;
            v.eye = {0, 1, -5};
            v.target = {0, 1, 0};
        } else {
            v.eye = {0, 0, -5};
            v.target = {0, 0, 0};
        }
        v.Apply(true);
        v.CurrentViewport() = gfx::Viewport{0, 0, static_cast<int32_t>(size), static_cast<int32_t>(size), 0.0f, 1.0f};
        graphic.Views()->current = 0;
        ok = true;
    }
    ~Scene() {
        CNextAffMesh::DestroyShared();
        NextShader::ReleasePool();
        graphic.Release();
    }
    gfx::Device* Device() { return graphic.Device(); }
};

inline int Build(CNextAffModelManager& model, CNextGraphic* g, const kit::Bytes& bytes) {
    return model.CreateFromNxb(g, 0, bytes.data(), bytes.size());
}

}  // namespace modeltest
