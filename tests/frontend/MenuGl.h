// The headless GL device that the menu tests draw on: an offscreen window at
// the fixed render size (or another client size), the shared primitives and
// text system, a sprite batch, the kit's window skin with the windows (and,
// when asked, the cockpit fonts) drawing through that batch. Frame draws the
// scene tree over a clear colour, reads the pixels back and saves a PNG.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "text/CockpitFont.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "frontend/widgets/Window.h"
#include "platform/os.h"
#include "tests/frontend/FrontendTestSupport.h"

namespace fetest {

struct MenuGlOptions {
    const char* name = "menu";
    uint32_t clear = 0xFF000000u;
    uint32_t clientWidth = 1280, clientHeight = 768;
    uint32_t sprites = 2048;
    bool cockpitFonts = false;  // the cockpit fonts draw through the batch too
};

class MenuGl {
public:
    static constexpr uint32_t kW = 1280, kH = 768;

    explicit MenuGl(const MenuGlOptions& options = {}) : options_(options) {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!window.RegisterAndCreate(nullptr, static_cast<int>(options.clientWidth),
                                      static_cast<int>(options.clientHeight), false, options.name, options.name, 0))
            return;
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = options.clientWidth, init.clientHeight = options.clientHeight;
        init.renderWidth = kW, init.renderHeight = kH;
        init.shadowSize = 64;
        if (!graphic.Init(init) || !NextShader::InitSystem(graphic.Device(), true)) return;
        if (CNextPrimitive::InitShared(graphic.Device()) != 0 || InitTextSystem(&graphic) != 1) return;
        batch = CNextSpriteManager::Create(&graphic, options.sprites);
        if (!batch || !BuildKitSkin(&graphic)) return;
        kdcs::scn::SetWindowSpriteManager(batch);
        if (options.cockpitFonts) SetCockpitSpriteManager(batch);
        graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
        ok = true;
    }
    ~MenuGl() {
        if (options_.cockpitFonts) SetCockpitSpriteManager(nullptr);
        kdcs::scn::SetWindowSpriteManager(nullptr);
        kdcs::scn::ReleaseWindowSkin();
        if (batch) batch->Release();
        ReleaseTextSystem();
        CNextPrimitive::ReleaseShared();
        graphic.Release();
        NextShader::ReleasePool();
    }
    MenuGl(const MenuGl&) = delete;
    MenuGl& operator=(const MenuGl&) = delete;

    // A frame drawn and dropped: text scenes empty their queues on a draw.
    void Draw(CNextScene& head) {
        graphic.BeginFrame();
        head.DrawAll(&graphic);
        graphic.EndFrame();
    }
    std::vector<uint8_t> Frame(CNextScene& head, const std::string& png) {
        std::vector<uint8_t> pixels;
        graphic.BeginFrame();
        graphic.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, options_.clear, 1.0f, 0);
        head.DrawAll(&graphic);
        gfx::Surface* target = graphic.MainTarget().color.surface;
        EXPECT_TRUE(graphic.Device()->ReadPixels(target, pixels));
        EXPECT_TRUE(gfx::SaveScreenshot(graphic.Device(), target, plat::CurrentDirectory() + "/" + png));
        graphic.EndFrame();
        return pixels;
    }

    NextWindow window;
    CNextGraphic graphic;
    CNextSpriteManager* batch = nullptr;
    bool ok = false;

private:
    MenuGlOptions options_;
};

}  // namespace fetest
