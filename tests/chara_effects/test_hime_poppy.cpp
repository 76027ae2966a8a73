// Hime's poppy: the strip's heights at each growth, the effect's growth and
// fade over its life, its shape words, and both sets that make it.
#include <gtest/gtest.h>

#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/HimePoppy.h"
#include "tests/effects/EffectTestUtil.h"
#include "tools/kit/CharaEffectArt.h"

using namespace fxtest;

TEST(HimePoppyScene, GrowsAnOpaqueStripWithAFadingTip) {
    HimePoppyScene s;
    // Tip length 2, width 10 and full height 15, the same values the effect uses by default.
    s.Start(2.0f, 10.0f, 15.0f, nullptr);
    struct Case {
        float growth, grown, tip;
    };
    // Growth is clamped to 0..1 and multiplied by 15. The tip adds 2 above that, but no more than
    // the grown height and never past 15: at 0.5, 7.5 + 2 = 9.5; at 0.1, only 1.5 + 1.5 = 3; at 1,
    // nothing is left to add.
    for (const Case c : {Case{0.0f, 0.0f, 0.0f}, Case{0.5f, 7.5f, 9.5f}, Case{0.1f, 1.5f, 3.0f}, Case{1.0f, 15.0f, 15.0f},
                         Case{2.0f, 15.0f, 15.0f}, Case{-1.0f, 0.0f, 0.0f}}) {
        s.Update(c.growth);
        EXPECT_FLOAT_EQ(c.grown, s.GrownHeight()) << c.growth;
        EXPECT_FLOAT_EQ(c.tip, s.TipTop()) << c.growth;
    }
    // The last case left the growth at 0, so it is set again before the vertices are read.
    s.Update(0.5f);
    // The colour stays white and only the alpha byte drops to 0, so the tip fades without
    // darkening.
    EXPECT_EQ(0x00FFFFFFu, s.vertices[0].colour) << "the tip's top is clear";
    EXPECT_EQ(0xFFFFFFFFu, s.vertices[2].colour) << "the strip is opaque";
    // Half the width of 10 lies on each side of the centre.
    EXPECT_FLOAT_EQ(-5.0f, s.vertices[4].x);
    EXPECT_FLOAT_EQ(5.0f, s.vertices[5].x);
    EXPECT_FLOAT_EQ(1.0f - 7.5f / 15.0f, s.vertices[2].v) << "the texture shows from its bottom edge";
    EXPECT_FLOAT_EQ(1.0f, s.vertices[4].v);
}

TEST(HimePoppy, GrowsOverItsFadeInAndFadesOut) {
    RegisterCharaEffectModules();
    Fx fx(kit::SampleHimeSet().Build(), 1);
    EffectEvent e = fx.Event(12);
    auto* poppy = dynamic_cast<HimePoppyEffect*>(fx.Make(e));
    ASSERT_NE(nullptr, poppy) << "Hime's 12 is the poppy";
    EXPECT_EQ(30, poppy->GetFadeIn());
    EXPECT_EQ(20, poppy->GetFadeOut());
    while (poppy->GetElapsed() < 15) fx.Frame();
    // At elapsed 15 the growth is still 14 / 30, about 0.467, which makes the strip 7 high out of
    // 15.
    EXPECT_NEAR(14.0f / 30.0f, poppy->growth, 1e-5f) << "the growth of the step before";
    EXPECT_NEAR(poppy->growth * 15.0f, poppy->poppy.GrownHeight(), 1e-4f);
    EXPECT_EQ(1, poppy->poppy.visible);
    while (poppy->GetElapsed() < 40) fx.Frame();
    // Elapsed 40 is past the 30 frames of fade-in, so the growth has stopped at 1.
    EXPECT_FLOAT_EQ(1.0f, poppy->growth);
    EXPECT_FLOAT_EQ(15.0f, poppy->poppy.GrownHeight());
    EXPECT_FLOAT_EQ(1.0f, poppy->GetAlpha0());
    // A fade-out only if the event gives the poppy a length.
    poppy->RequestEnd();
    // Ten frames is half of the 20-frame fade-out, so the alpha must lie strictly between 0 and 1.
    for (int i = 0; i < 10; ++i) fx.Frame();
    EXPECT_LT(poppy->GetAlpha0(), 1.0f);
    EXPECT_GT(poppy->GetAlpha0(), 0.0f);
    EXPECT_GT(fx.RunUntilGone(100), 0);
}

TEST(HimePoppy, ShapeWordsAndOdilesPoppy) {
    RegisterCharaEffectModules();
    Fx fx(kit::SampleHimeSet().Build(), 1);
    struct Case {
        // Copied to the event's first three words in the order tip length, width, height.
        float p[3];
        float tip, width, height;
    };
    const Case cases[] = {
        {{3.0f, 4.0f, 20.0f}, 3.0f, 4.0f, 20.0f},
        {{0.0f, 0.0f, 0.0f}, 2.0f, 10.0f, 15.0f},    // 0 keeps each default
        {{-1.0f, -6.0f, 0.0f}, 2.0f, -6.0f, 15.0f},  // a negative tip too; a negative width is taken
    };
    for (const Case& c : cases) {
        EffectEvent e = fx.Event(12);
        for (int i = 0; i < 3; ++i) e.exParam[i] = c.p[i];
        auto* poppy = dynamic_cast<HimePoppyEffect*>(fx.Make(e));
        ASSERT_NE(nullptr, poppy);
        EXPECT_FLOAT_EQ(c.tip, poppy->poppy.tipLength);
        EXPECT_FLOAT_EQ(c.width, poppy->poppy.width);
        EXPECT_FLOAT_EQ(c.height, poppy->poppy.height);
        poppy->Stop();
        fx.Frame();
    }
    // Odile's set names the poppy "7".
    kit::EffectSetBuilder b;
    // Seven other entries come first so that the one named "7" also sits at index 7, the number
    // given to Make below.
    for (int i = 0; i <= 7; ++i) b.AddPlain2D(i == 7 ? "7" : "", 20, 8.0f, 8.0f);
    Fx odile(b.Build(), 12);
    EXPECT_NE(nullptr, dynamic_cast<HimePoppyEffect*>(odile.Make(7)));
}
