// The assassin's feather sprays: sets born along the emitter's path and
// renewed as they die, a single burst for an interval of 0, the charge
// spray's scaled hold range, and the end that lets the last ones fall.
#include <gtest/gtest.h>

#include <cmath>

#include "chara_effects/CharaEffectFactories.h"
#include "effects/EffectScene.h"
#include "tests/effects/EffectTestUtil.h"

using namespace fxtest;

namespace {

// Entry 0 the spray ("3"), entry 1 the charge spray ("10").
std::shared_ptr<const EffectSetDesc> FeatherSet() {
    // The order matters: the tests ask for an effect by its position here, 0 or 1, while the
    // entry's name decides which spray is made.
    kit::EffectSetBuilder b;
    b.AddPlain2D("3", 0, 4.0f, 4.0f);
    b.AddPlain2D("10", 0, 4.0f, 4.0f);
    return b.Build();
}

// Words not given are filled with -1, which leaves the effect's default in place; 0 is a real
// value, as the interval test shows. Takes at most four words. Returns null if nothing was made or
// the effect is of another type, so callers assert on it first.
FeatherSpreadEffect* Spray(Fx& fx, int32_t n, std::initializer_list<float> words) {
    EffectEvent e = fx.Event(n);
    int i = 0;
    for (float w : words) e.exParam[i++] = w;
    for (; i < 4; ++i) e.exParam[i] = -1.0f;
    return dynamic_cast<FeatherSpreadEffect*>(fx.Make(e));
}

// Looks at every particle slot, living or not, but only at position and velocity; the sway rate is
// checked separately where it matters.
bool Finite(const FlowerSpreadEffectScene& s) {
    for (const auto& p : s.Particles())
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(p.position[i]) || !std::isfinite(p.velocity[i])) return false;
    return true;
}

}  // namespace

TEST(FeatherSpray, SetsRenewUntilTheEndThenTheLastOnesFall) {
    RegisterCharaEffectModules();
    Fx fx(FeatherSet(), 4);
    FeatherSpreadEffect* spray = Spray(fx, 0, {1.0f, 1.0f, 2.0f, 0.0f});
    ASSERT_NE(nullptr, spray);
    FlowerSpreadEffectScene& s = *spray->GetSpreadScene();
    // The second word is the interval and the third the feathers in a set. A longest hold of 40
    // frames at interval 1, plus two, gives 42 sets, and with 2 feathers each 84 particles.
    EXPECT_EQ(int32_t((40.0f + 0.0f) / 1.0f + 2.0f), s.SetCount()) << "enough sets for the longest hold";
    EXPECT_EQ(s.SetCount() * 2, int32_t(s.Particles().size()));
    // 150 frames is far longer than 42 sets started one frame apart can last without reuse, so
    // feathers still alive afterwards show that sets are being renewed.
    for (int i = 0; i < 150; ++i) {
        spray->position[0] += 0.3f;  // the emitter moves: feathers go out sideways
        fx.Frame();
    }
    EXPECT_TRUE(spray->IsRunning());
    EXPECT_GT(s.LiveParticles(), 0) << "new sets keep coming";
    EXPECT_GT(s.quadCount, 0);
    EXPECT_TRUE(Finite(s));
    spray->RequestEnd();
    // The limit of 200 makes a spray that never ends fail the check below instead of hanging the
    // test.
    int frames = 0;
    while (spray->IsRunning() && frames < 200) fx.Frame(), ++frames;
    EXPECT_FALSE(spray->IsRunning()) << "it ends once its last feathers are gone";
    EXPECT_GT(frames, 1) << "not at once: the living ones finish";
}

TEST(FeatherSpray, AnIntervalOfZeroIsOneBurst) {
    RegisterCharaEffectModules();
    Fx fx(FeatherSet(), 4);
    // Interval 0 with 5 feathers gives one set of 5; the fourth word is left at its default.
    FeatherSpreadEffect* spray = Spray(fx, 0, {1.0f, 0.0f, 5.0f});
    ASSERT_NE(nullptr, spray);
    FlowerSpreadEffectScene& s = *spray->GetSpreadScene();
    EXPECT_EQ(1, s.SetCount());
    EXPECT_EQ(5, int32_t(s.Particles().size()));
    int most = 0, frames = 0;
    // RequestEnd is not called here: the spray has to stop by itself once its only set has died.
    while (spray->IsRunning() && frames < 300) {
        fx.Frame();
        ++frames;
        most = std::max(most, s.LiveParticles());
    }
    EXPECT_GT(most, 0) << "the burst flies";
    EXPECT_LE(most, 5) << "never renewed";
    EXPECT_FALSE(spray->IsRunning()) << "it ends with its burst";
}

TEST(FeatherSpray, AStillEmitterGivesOnlyTheBaseVelocity) {
    RegisterCharaEffectModules();
    Fx fx(FeatherSet(), 4);
    FeatherSpreadEffect* spray = Spray(fx, 0, {1.0f, 1.0f, 2.0f, 0.0f});
    ASSERT_NE(nullptr, spray);
    const float x = spray->position[0];
    fx.Frame();
    fx.Frame();
    const FlowerSpreadEffectScene& s = *spray->GetSpreadScene();
    // Counting the feathers that pass the filter guards the check: with none born, the loop would
    // compare nothing and still succeed.
    int born = 0;
    for (const auto& p : s.Particles())
        if (p.life >= 0 && p.birth < 1.0f) {
            ++born;
            EXPECT_NEAR(x, p.position[0], 0.05f) << "no sideways push, no start offset";
        }
    EXPECT_GT(born, 0);
    EXPECT_TRUE(Finite(s));
}

TEST(ChargeFeatherSpray, AHundredthOfTheHoldStaysAFrameAndNoNaN) {
    RegisterCharaEffectModules();
    Fx fx(FeatherSet(), 4);
    // The fourth word scales the hold range, whose defaults are 10 and 25. Times 0.01 they become
    // 0.1 and 0.25, which both cut down to 0; only the upper end is raised to 1.
    FeatherSpreadEffect* spray = Spray(fx, 1, {0.0f, 1.0f, 2.0f, 0.01f});
    ASSERT_NE(nullptr, dynamic_cast<ChargeFeatherSpreadEffect*>(spray));
    const FlowerSpreadEffectScene& s = *spray->GetSpreadScene();
    EXPECT_EQ(0, s.I(7));
    EXPECT_EQ(1, s.I(8)) << "25 x 0.01 is kept at one frame";
    EXPECT_EQ(0, s.I(21)) << "random directions";
    for (int i = 0; i < 60; ++i) fx.Frame();
    EXPECT_TRUE(Finite(s));
    // Finite does not cover the sway rate, so it is tested here, after 60 frames with the shortest
    // hold range.
    for (const auto& p : s.Particles()) EXPECT_TRUE(std::isfinite(p.swayRate));
    // The defaults of the charge spray.
    FeatherSpreadEffect* plain = Spray(fx, 1, {});
    // With no words given all four are -1, so slots 7 and 8 hold the unscaled range of 10 to 25.
    ASSERT_NE(nullptr, plain);
    const FlowerSpreadEffectScene& d = *plain->GetSpreadScene();
    EXPECT_EQ(10, d.I(7));
    EXPECT_EQ(25, d.I(8));
    EXPECT_EQ(0, d.I(9));
    EXPECT_FLOAT_EQ(0.2f, d.F(11));
    EXPECT_FLOAT_EQ(1.0f, d.F(6));
}
