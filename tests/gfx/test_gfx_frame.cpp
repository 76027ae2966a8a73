// A whole frame through the graphics context under the headless video
// driver: drawn offscreen through an effect, copied into back buffers of
// other aspect ratios, read back, and saved as PNG in the test's build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/NextGraphic.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"

namespace {

constexpr uint32_t kGreen = 0xFF00C000u, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

struct Frame {
    NextWindow window;
    CNextGraphic graphic;
    NextShader effect;
    std::vector<uint8_t> back;
    uint32_t bw = 0, bh = 0;

    // A green frame with a red one-pixel border and a blue marker in its
    // top-left quarter, copied to the back buffer.
    bool Run(uint32_t rw, uint32_t rh, int windowW, int windowH, const char* shot) {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!window.RegisterAndCreate(nullptr, windowW, windowH, false, "frame", "frame", 0)) return false;
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = static_cast<uint32_t>(windowW);
        init.clientHeight = static_cast<uint32_t>(windowH);
        init.renderWidth = rw;
        init.renderHeight = rh;
        init.renderFormat = gfx::Format::X8R8G8B8;
        init.shadowSize = 64;
        if (!graphic.Init(init) || !NextShader::InitSystem(graphic.Device(), true)) return false;
        NextEffectDesc desc = {{},
                               {{"Flat",
                                 {{"P0", gfxtest::kColorVS, gfxtest::kColorFS,
                                   {{gfx::RS::ZEnable, 0}, {gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}},
                                   {}}}}}};
        if (effect.CreateFromMemory(desc) != 0) return false;
        gfx::VertexDecl* decl = graphic.Device()->CreateVertexDecl(gfxtest::kColorDecl);
        gfx::Device* d = graphic.Device();

        // A view's first viewport starts at 640 x 480; the game's camera sets
        // it to the render size.
        graphic.Views()->views[0].CurrentViewport() =
            gfx::Viewport{0, 0, static_cast<int32_t>(rw), static_cast<int32_t>(rh), 0.0f, 1.0f};
        graphic.BeginFrame();
        d->Clear(gfx::kClearTarget | gfx::kClearZ, kRed, 1.0f, 0);
        d->SetVertexDecl(decl);
        uint32_t passes = 0;
        effect.Begin(&passes);
        effect.BeginPass(0);
        auto fill = gfxtest::Quad(1, 1, static_cast<float>(rw - 1), static_cast<float>(rh - 1), kGreen);
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, fill.data(), sizeof fill[0]);
        auto mark = gfxtest::Quad(static_cast<float>(rw) / 8, static_cast<float>(rh) / 8, static_cast<float>(rw) / 4,
                                  static_cast<float>(rh) / 4, kBlue);
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, mark.data(), sizeof mark[0]);
        effect.EndPass();
        effect.End();
        d->SetVertexDecl(nullptr);
        decl->Release();
        graphic.EndFrame();
        graphic.CopyToBackBuffer();

        gfx::Surface* bb = d->GetRenderTarget(0);
        bw = bb->Width();
        bh = bb->Height();
        bool ok = d->ReadPixels(bb, back);
        if (ok && shot) ok = gfx::SaveScreenshot(d, bb, shot);
        bb->Release();
        graphic.Present();
        return ok;
    }
    uint32_t At(uint32_t x, uint32_t y) const { return gfxtest::PixelAt(back, bw, x, y); }
    ~Frame() {
        effect.Release();
        NextShader::ReleasePool();
        graphic.Release();
    }
};

TEST(GfxFrame, WideFrameOnAFourThreeBackBufferIsLetterboxed) {
    Frame f;
    ASSERT_TRUE(f.Run(1280, 720, 1024, 768, "gfx_letterbox.png"));
    EXPECT_EQ(0, f.graphic.Create(&f.window, 640, 480, gfx::Format::X8R8G8B8, false, false, 0, 0))
        << "a second Create returns 0";
    EXPECT_EQ(1024u, f.graphic.BackBufferWidth()) << "and changes nothing";
    ASSERT_EQ(1024u, f.bw);
    ASSERT_EQ(768u, f.bh);
    EXPECT_TRUE(plat::FileExists("gfx_letterbox.png")) << "the screenshot of the frame";
    for (uint32_t x : {0u, 512u, 1023u}) {
        EXPECT_EQ(0xFF000000u, f.At(x, 0)) << "bar above, x " << x;
        EXPECT_EQ(0xFF000000u, f.At(x, 95)) << "bar above ends at row 95, x " << x;
        EXPECT_TRUE(gfxtest::Near(kGreen, f.At(x, 96))) << "image from row 96, x " << x << ": " << gfxtest::Hex(f.At(x, 96));
        EXPECT_TRUE(gfxtest::Near(kGreen, f.At(x, 671))) << "image to row 671, x " << x << ": " << gfxtest::Hex(f.At(x, 671));
        EXPECT_EQ(0xFF000000u, f.At(x, 672)) << "bar below, x " << x;
        EXPECT_EQ(0xFF000000u, f.At(x, 767)) << "x " << x;
    }
    // The one-pixel border is left out by the inset source rectangle.
    for (uint32_t y : {96u, 400u, 671u}) {
        EXPECT_TRUE(gfxtest::Near(kGreen, f.At(0, y), 8)) << "left edge, row " << y << ": " << gfxtest::Hex(f.At(0, y));
        EXPECT_TRUE(gfxtest::Near(kGreen, f.At(1023, y), 8)) << "right edge, row " << y;
    }
    // The marker sits in the top-left of the image: (160..320) x (90..180)
    // of the frame, scaled by 0.8 and moved down by the bar.
    EXPECT_TRUE(gfxtest::Near(kBlue, f.At(190, 96 + 110))) << gfxtest::Hex(f.At(190, 96 + 110));
    EXPECT_TRUE(gfxtest::Near(kGreen, f.At(1024 - 190, 768 - 96 - 110)));
}

TEST(GfxFrame, FourThreeFrameOnAWideBackBufferIsPillarboxed) {
    Frame f;
    ASSERT_TRUE(f.Run(1024, 768, 1280, 720, "gfx_pillarbox.png"));
    ASSERT_EQ(1280u, f.bw);
    for (uint32_t y : {0u, 360u, 719u}) {
        EXPECT_EQ(0xFF000000u, f.At(0, y)) << "bar left, row " << y;
        EXPECT_EQ(0xFF000000u, f.At(159, y)) << "bar left ends at column 159, row " << y;
        EXPECT_EQ(0xFF000000u, f.At(1120, y)) << "bar right from column 1120, row " << y;
        EXPECT_EQ(0xFF000000u, f.At(1279, y));
    }
    EXPECT_TRUE(gfxtest::Near(kGreen, f.At(640, 360)));
    // The image keeps the 4:3 shape: 960 by 720.
    EXPECT_NE(0xFF000000u, f.At(160, 360));
    EXPECT_NE(0xFF000000u, f.At(1119, 360));
}

}  // namespace
