// The text system on GL under the headless video driver: a glyph of the
// sample font drawn where the font places it, in the text colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/BitmapFont.h"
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
    // 'A' (65, bits 0 and 6): the atlas fills the cell's top-left block and
    // leaves the block beside it empty.
    font.Draw(&g, 32, 16, 0xFFFFFF00u, u"A", 0);
    std::vector<uint8_t> px;
    ASSERT_TRUE(d->ReadPixels(g.MainTarget().color.surface, px));
    g.EndFrame();
    const uint32_t lit = gfxtest::PixelAt(px, 128, 32 + 4, 16 + 2);
    const uint32_t dark = gfxtest::PixelAt(px, 128, 32 + 11, 16 + 3);
    const uint32_t outside = gfxtest::PixelAt(px, 128, 80, 40);
    EXPECT_TRUE(gfxtest::Near(0xFFFFFF00u, lit, 40)) << gfxtest::Hex(lit) << ": the glyph in the text colour";
    EXPECT_TRUE(gfxtest::Near(0xFF000000u, dark, 40)) << gfxtest::Hex(dark);
    EXPECT_TRUE(gfxtest::Near(0xFF000000u, outside, 2)) << gfxtest::Hex(outside);

    tex->Release();
    font.Clear();
    ReleaseTextSystem();
    g.Release();
    NextShader::ReleasePool();
}

}  // namespace
