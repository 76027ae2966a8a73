// The Souryo's shots, win and appearance effects and the scorch smoke on the
// null device: fades, the super shot's speed, shrink and emitters.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/CharaModelEffects.h"
#include "tests/effects/EffectTestUtil.h"
#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/PooledEffectArt.h"

using namespace fxtest;

namespace {

// Entry 0 a model keyed `key`, entry 1 a plain 2D effect the emitters spawn.
std::shared_ptr<const EffectSetDesc> SouryoSet(const char* key, int32_t length = 0) {
    EffectSetBuilder b;
    b.AddPlain3D(key, length, 1.0f);
    b.AddPlain2D("", 8, 8, 8);
    EffectModelDef& d = b.Entry(0).models[0];
    d.motionFrames = {30.0f, 20.0f};
    return b.Build();
}

template <class T>
T* Make(Fx& fx, int32_t fadeIn = -1, int32_t length = -1, int32_t fadeOut = -1, int32_t facing = 1) {
    EffectEvent e = fx.Event(0);
    e.fadeIn = fadeIn, e.fadeOut = fadeOut, e.facing = facing;
    if (length >= 0) e.timeSwitch = 1, e.length = length;
    return dynamic_cast<T*>(fx.Make(e));
}

// Frames until the effect's elapsed count is n.
void RunTo(Fx& fx, EffectTaskBase& e, int32_t n) {
    for (int i = 0; i < 1000 && e.GetElapsed() < n; ++i) fx.Frame();
}

}  // namespace

TEST(SouryoShot, AFadeOutOfZeroBecomesOneAndItsLastFrameTurnsToHitOver) {
    RegisterCharaEffectModules();
    Fx fx(SouryoSet("0"), 2);
    auto* shot = Make<SoFly1Effect>(fx, 0, 10, 0);
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(1, shot->GetFadeOut());
    bool hitOver = false;
    for (int i = 0; i < 30 && fx.owner->effects.Count() > 0; ++i) {
        fx.Frame();
        hitOver = hitOver || shot->actionKey == ActionKey("HitOver");
    }
    EXPECT_TRUE(hitOver) << "its last frame switches it to HitOver";
    EXPECT_EQ(0, fx.owner->effects.Count()) << "and it ends";
    // Fading out at rate 0.5: alpha 0.25.
    Fx fx2(SouryoSet("1"), 2);
    auto* fading = Make<SoFly1Effect>(fx2, 0, 0, 10);
    ASSERT_NE(nullptr, fading);
    RunTo(fx2, *fading, 5);
    ASSERT_FLOAT_EQ(0.5f, fading->GetFadeOutRate());
    fading->OnFlyStep();
    EXPECT_FLOAT_EQ(0.25f, fading->GetAlpha0());
}

TEST(SouryoSuperShot, SpeedsUpToItsTopAndShrinksInHitOver) {
    RegisterCharaEffectModules();
    Fx fx(SouryoSet("4"), 2);
    auto* shot = Make<SoSuperFlyEffect>(fx, 0, 100, -1, 0);
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(20, shot->GetFadeOut());
    shot->acceleration = 0.1f, shot->topSpeed = 1.0f, shot->velocity[0] = 0.0f;
    for (int i = 0; i < 10; ++i) shot->OnFlyStep();
    EXPECT_NEAR(-1.0f, shot->velocity[0], 1e-5f);
    shot->OnFlyStep();
    EXPECT_NEAR(-1.0f, shot->velocity[0], 1e-5f) << "and stays there";
    // HitOver: the first frame asks for the end, later ones shrink.
    shot->ChangeAction(ActionKey("HitOver"));
    shot->firstFrameCountdown = 1;
    shot->OnHitOverAction();
    ASSERT_TRUE(shot->IsFadingOut());
    shot->firstFrameCountdown = 0;
    RunTo(fx, *shot, shot->GetTotalFrames() - 10);
    ASSERT_FLOAT_EQ(0.5f, shot->GetFadeOutRate());
    shot->OnHitOverAction();
    float s[3];
    shot->GetScale(&s[0], &s[1], &s[2]);
    EXPECT_FLOAT_EQ(0.625f, s[0]);
    RunTo(fx, *shot, shot->GetTotalFrames());
    shot->OnHitOverAction();
    shot->GetScale(&s[0], &s[1], &s[2]);
    EXPECT_FLOAT_EQ(0.5f, s[1]) << "half size at the end of the fade-out";
}

TEST(SouryoSuperShot, EmittersSpawnEveryPeriodAndNotWhileFrozen) {
    RegisterCharaEffectModules();
    Fx fx(SouryoSet("4"), 2);
    auto* shot = Make<SoSuperFlyEffect>(fx);
    ASSERT_NE(nullptr, shot);
    shot->position[1] = 12.0f;
    shot->SetUpEmitter(1.0f, 1.0f, 3.0f, 1.0f);
    shot->SetUpEmitter(4.0f, 1.0f, 1.0f, 0.0f);   // no such slot
    shot->SetUpEmitter(-1.0f, 1.0f, 1.0f, 0.0f);  // nor this
    EXPECT_EQ(0, shot->emitters[0].active + shot->emitters[2].active + shot->emitters[3].active);
    std::vector<int32_t> counts;
    for (int i = 0; i < 7; ++i) {
        fx.Frame();
        counts.push_back(shot->effects.Count());
    }
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 2, 2, 2, 3}), counts) << "the first late update, then every third";
    EffectListForEach(shot->effects, [&](IEffect& e) {
        float x, y, z;
        e.GetPosition(&x, &y, &z);
        EXPECT_EQ(0.0f, y) << "flag bit 0 spawns at height 0";
    });
    const int32_t counter = shot->emitters[1].counter;
    shot->SetFreeze(10);
    for (int i = 0; i < 5; ++i) fx.Frame();
    EXPECT_EQ(3, shot->effects.Count()) << "no spawn while frozen";
    EXPECT_EQ(counter, shot->emitters[1].counter) << "nor a counter step";
    // A period below 1 is held at 1.
    shot->SetUpEmitter(2.0f, 1.0f, 0.25f, 0.0f);
    EXPECT_EQ(1, shot->emitters[2].period);
}

TEST(SouryoModels, WinAndSmokeAlphaCurves) {
    RegisterCharaEffectModules();
    {
        Fx fx(SouryoSet("6"), 2);
        auto* win = Make<SouryoWinEffect>(fx);
        ASSERT_NE(nullptr, win);
        EXPECT_EQ(10, win->GetFadeIn());
        RunTo(fx, *win, 5);
        win->StepEffect();
        EXPECT_FLOAT_EQ(0.5f, win->GetAlpha0());
        RunTo(fx, *win, 10);
        win->StepEffect();
        EXPECT_FLOAT_EQ(1.0f, win->GetAlpha0());
    }
    Fx fx(SouryoSet("15"), 15);
    auto* smoke = dynamic_cast<YusyaKurokogeSmoke*>([&] {
        EffectEvent e = fx.Event(0);
        e.fadeIn = 10, e.fadeOut = 10, e.timeSwitch = 1, e.length = 20;
        return fx.Make(e);
    }());
    ASSERT_NE(nullptr, smoke);
    struct Point {
        int32_t elapsed;
        float alpha;
    };
    for (const Point& p : {Point{5, 0.85f}, Point{9, 0.73f}, Point{20, 0.73f}, Point{30, 0.7f}, Point{35, 0.35f}}) {
        RunTo(fx, *smoke, p.elapsed);
        smoke->StepEffect();
        EXPECT_NEAR(p.alpha, smoke->GetAlpha0(), 1e-5f) << "elapsed " << p.elapsed;
    }
}

TEST(SouryoModels, TheAppearanceSwitchesToItsSecondClipOnceAtTheFadeOut) {
    RegisterCharaEffectModules();
    Fx fx(SouryoSet("11"), 2);
    auto* appear = Make<SouryoAppearYusyaEffect>(fx, 0, 10, 10);
    ASSERT_NE(nullptr, appear);
    appear->velocity[0] = 0.3f;
    RunTo(fx, *appear, 9);
    EXPECT_EQ(0, appear->switched);
    RunTo(fx, *appear, 11);
    EXPECT_EQ(1, appear->switched);
    EXPECT_EQ(1, appear->GetMotionNo());
    EXPECT_EQ(0.0f, appear->velocity[0]);
}

TEST(SouryoModels, TheKitsSouryoSetMakesEachClass) {
    RegisterCharaEffectModules();
    kit::EffectSetBuilder b = kit::SampleSouryoSet();
    kit::AddSouryoModelEntries(b);
    Fx fx(b.Build(), 2);
    for (int32_t n : {0, 1, 2, 3}) EXPECT_NE(nullptr, dynamic_cast<SoFly1Effect*>(fx.Make(n))) << n;
    EXPECT_NE(nullptr, dynamic_cast<SoSuperFlyEffect*>(fx.Make(4)));
    EXPECT_NE(nullptr, dynamic_cast<SouryoWinEffect*>(fx.Make(6)));
    auto* appear = dynamic_cast<SouryoAppearYusyaEffect*>(fx.Make(11));
    ASSERT_NE(nullptr, appear);
    EXPECT_EQ(2, appear->GetInstance()->GetMotionCount()) << "with its leaving clip";
}
