// The text system on GL under the headless video driver: glyphs of the
// sample font drawn where the font places them, in the text colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "text/BitmapFont.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "tests/engine/test_gfx_util.h"
#include "tools/kit/FontWriter.h"

namespace {

TEST(TextGl, GlyphDrawsFromTheAtlas) {
    gfxtest::GlContext gl;
    ASSERT_TRUE(gl.Open(128, 64)) << gl.error;
    CNextGraphic g;
    NextGraphicInit init;
    init.renderWidth = 128;
    init.renderHeight = 64;
    init.shadowSize = 64;
    ASSERT_TRUE(g.InitOnDevice(std::move(gl.device), init));
    ASSERT_TRUE(NextShader::InitSystem(g.Device(), false));
    ASSERT_EQ(1, InitTextSystem(&g));

    const kit::MessageFontFiles files = kit::MakeMessageFont(16);
    INextTex* tex = g.TexManager()->LoadFromMemory(files.texture.data(), files.texture.size(), "font", false);
    ASSERT_NE(nullptr, tex);
    BitmapFont font;
    ASSERT_EQ(0, font.Load(tex, files.glyphs.data(), files.glyphs.size()));

    gfx::Device* d = g.Device();
    g.BeginFrame();
    d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
    // An "I" then an "A": each glyph's ink lies within its own advance from
    // the pen, in the text colour, and nothing is drawn past the last one.
    const float advanceI = font.MeasureWidth(u"I"), advanceIA = font.MeasureWidth(u"IA");
    ASSERT_GT(advanceI, 2.0f);
    ASSERT_LT(advanceI, 8.0f) << "a narrow capital";
    font.Draw(&g, 32, 16, 0xFFFFFF00u, u"IA", 0);
    std::vector<uint8_t> px;
    ASSERT_TRUE(d->ReadPixels(g.MainTarget().color.surface, px));
    g.EndFrame();
    auto litIn = [&](uint32_t x0, uint32_t x1) {
        int lit = 0;
        for (uint32_t y = 16; y < 16 + 17; ++y)
            for (uint32_t x = x0; x < x1; ++x) lit += gfxtest::Near(0xFFFFFF00u, gfxtest::PixelAt(px, 128, x, y), 60);
        return lit;
    };
    const uint32_t splitAt = 32 + static_cast<uint32_t>(advanceI);
    EXPECT_GE(litIn(32, splitAt), 8) << "the I's stem";
    EXPECT_GE(litIn(splitAt, 32 + static_cast<uint32_t>(advanceIA)), 12) << "the A";
    EXPECT_EQ(0, litIn(32 + static_cast<uint32_t>(advanceIA) + 1, 128)) << "nothing after the text";
    const uint32_t outside = gfxtest::PixelAt(px, 128, 80, 40);
    EXPECT_TRUE(gfxtest::Near(0xFF000000u, outside, 2)) << gfxtest::Hex(outside);

    tex->Release();
    font.Clear();
    ReleaseTextSystem();
    g.Release();
    NextShader::ReleasePool();
}

}  // namespace
