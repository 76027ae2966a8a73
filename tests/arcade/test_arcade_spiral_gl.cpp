// The new challenger's whirl on a headless GL device, read back: with no
// turn the captured layout comes back exactly as it was drawn, and with
// half a turn at the centre a point beside the centre reads the picture
// from the other side, while the screen's corners stay still.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arcade/MenuSpiral.h"
#include "engine/NextTex.h"
#include "frontend/menu/MenuSprite.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/frontend/MenuGl.h"
#include "tools/kit/TypeFace.h"

namespace {

constexpr uint32_t kW = fetest::MenuGl::kW;

// The menu device with the whirl's program and a picture of two halves:
// left red, right blue.
struct Gl : fetest::MenuGl {
    INextTex* picture = nullptr;

    Gl() : MenuGl(Options()) {
        if (!ok) return;
        ok = false;
        if (CreateSpiralShader(&graphic) != 1 || !HasSpiralShader()) return;
        kit::Picture p(256, 256, 0xFFFF0000u);
        p.FillRect(128, 0, 128, 256, 0xFF0000FFu);
        const kit::Bytes dds = p.ToDds();
        picture = graphic.TexManager()->LoadFromMemory(dds.data(), dds.size(), "halves", false);
        ok = picture != nullptr;
    }
    ~Gl() {
        if (picture) picture->Release();
        ReleaseSpiralShader();
    }
    static fetest::MenuGlOptions Options() {
        fetest::MenuGlOptions o;
        o.name = "spiral";
        o.sprites = 64;
        return o;
    }
};

// The screen's markers and one picture in the middle, optionally wrapped in
// the whirl as the new challenger places it (after the batch opens, and
// after the batch closes).
struct Layout {
    CNextSceneManager head;
    CMenuSpriteTop top;
    CMenuSpriteEnd end;
    CMenuSprite sprite;
    CMenuSpriteRect rect;
    CMenuSpriteTopSpiral topSpiral;
    CMenuSpriteEndSpiral endSpiral;
    Layout(Gl& gl, bool whirled) {
        top.SetManager(gl.batch);
        end.SetManager(gl.batch);
        sprite.SetManager(gl.batch);
        head.InsertByPriority(&top, 1);
        head.InsertByPriority(&sprite, 500);
        head.InsertByPriority(&end, 10000);
        for (CNextSprite* s : {static_cast<CNextSprite*>(&top), static_cast<CNextSprite*>(&end)}) s->SetEnabled(true);
        sprite.SetRect(&rect);
        sprite.SetShown(true);
        sprite.SetPosition(640, 384);
        sprite.SetAnime(0, gl.picture);
        if (!whirled) return;
        endSpiral.SetTop(&topSpiral);
        head.InsertByPriority(&topSpiral, 1);
        head.InsertByPriority(&endSpiral, 10000);
        topSpiral.SetEnabled(true);
        endSpiral.SetEnabled(true);
    }
    ~Layout() {
        for (CNextScene* s : {static_cast<CNextScene*>(&top), static_cast<CNextScene*>(&end),
                              static_cast<CNextScene*>(&sprite), static_cast<CNextScene*>(&topSpiral),
                              static_cast<CNextScene*>(&endSpiral)})
            s->Detach();
    }
};

uint32_t At(const std::vector<uint8_t>& px, int x, int y) {
    return gfxtest::PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

TEST(ArcadeSpiralGl, NoTurnGivesBackThePlainLayoutAndHalfATurnReadsTheOtherSide) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    Layout plainLayout(gl, false);
    const std::vector<uint8_t> plain = gl.Frame(plainLayout.head, "spiral_plain.png");
    ASSERT_EQ(0xFF0000FFu, At(plain, 700, 384) | 0xFF000000u) << gfxtest::Hex(At(plain, 700, 384));

    Layout whirl(gl, true);
    whirl.endSpiral.SetSpiralAmount(0.0f);
    const std::vector<uint8_t> still = gl.Frame(whirl.head, "spiral_none.png");
    EXPECT_TRUE(still == plain) << "no turn: the captured layout comes back texel for texel";

    // At 60 pixels from the centre the turn is amount x (1 - 60 / 746)^2.
    const float amount = 3.14159265f / ((1.0f - 60.0f / std::hypot(640.0f, 384.0f)) *
                                        (1.0f - 60.0f / std::hypot(640.0f, 384.0f)));
    whirl.endSpiral.SetSpiralAmount(amount);
    const std::vector<uint8_t> turned = gl.Frame(whirl.head, "spiral_half_turn.png");
    const uint32_t beside = At(turned, 700, 384) | 0xFF000000u;
    EXPECT_TRUE(gfxtest::Near(beside, 0xFFFF0000u, 8)) << "the right of the centre reads the left half: "
                                                       << gfxtest::Hex(beside);
    const uint32_t left = At(turned, 580, 384) | 0xFF000000u;
    EXPECT_TRUE(gfxtest::Near(left, 0xFF0000FFu, 8)) << gfxtest::Hex(left);
    EXPECT_EQ(At(plain, 2, 2), At(turned, 2, 2)) << "the corners stay still";
    EXPECT_EQ(At(plain, 1277, 765), At(turned, 1277, 765));
}

}  // namespace
