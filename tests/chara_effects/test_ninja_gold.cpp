// The ninja's gold coin (its default fall and spin, bounces and lying
// still, its squared fade-out) and win receipt (the pendulum's pose and its
// rest on the floor), on the null device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/CharaModelEffects.h"
#include "tests/effects/EffectTestUtil.h"
#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/ProjectileSets.h"

using namespace fxtest;

namespace {

std::shared_ptr<const EffectSetDesc> OneModel(const char* key) {
    EffectSetBuilder b;
    b.AddPlain3D(key, 0, 0.5f, 0, 0xFFFFD040u);
    return b.Build();
}

template <class T>
T* MakeAt(Fx& fx, float x, float y, int32_t facing) {
    EffectEvent e = fx.Event(0);
    e.position[0] = x, e.position[1] = y;
    e.facing = facing;
    return dynamic_cast<T*>(fx.Make(e));
}

}  // namespace

TEST(NinjaGoldCoin, FallsAtTheDefaultGravityAndMovesTheWayItFaces) {
    RegisterCharaEffectModules();
    for (int32_t facing : {0, 1}) {
        Fx fx(OneModel("11"), 8);
        auto* coin = MakeAt<NinjaSpeGoldCoinEffect>(fx, 0.0f, 10.0f, facing);
        ASSERT_NE(nullptr, coin);
        EXPECT_FLOAT_EQ(NinjaSpeGoldCoinEffect::kDefaultGravity, coin->gravity);
        EXPECT_FLOAT_EQ(facing == 0 ? -0.5f : 0.5f, coin->velocity[0]);
        fx.Frame();
        fx.Frame();
        EXPECT_NEAR(facing == 0 ? -1.0f : 1.0f, coin->position[0], 1e-5f) << "0.5 a frame";
        EXPECT_NE(0.0f, coin->rotation[1]) << "it spins";
        EXPECT_EQ(60, coin->GetLength());
        EXPECT_EQ(30, coin->GetFadeOut());
    }
}

TEST(NinjaGoldCoin, BouncesOrLiesStill) {
    RegisterCharaEffectModules();
    Fx fx(OneModel("19"), 8);
    auto* coin = MakeAt<NinjaSpeGoldCoinEffect>(fx, 0.0f, 0.1f, 1);
    ASSERT_NE(nullptr, coin);
    struct Case {
        float y, vy;  // before the step
        float expectVx, expectVy, expectY;
    };
    const Case cases[] = {
        {0.1f, -0.10f, 0.5f * 0.65f, 0.0975f, 0.1f},  // -0.15 at the floor: up at 0.0975
        {0.02f, -0.02f, 0.0f, 0.0f, 0.0f},            // up at 0.0455 < 0.05: lies still
        {5.0f, -0.10f, 0.5f, -0.15f, 5.0f},           // still in the air
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},               // lying: stays lying
    };
    for (const Case& c : cases) {
        coin->position[1] = c.y;
        coin->velocity[0] = c.vy == 0.0f ? 0.0f : 0.5f, coin->velocity[1] = c.vy, coin->velocity[2] = 0.2f;
        coin->StepEffect();
        EXPECT_NEAR(c.expectVx, coin->velocity[0], 1e-6f) << c.y << " " << c.vy;
        EXPECT_NEAR(c.expectVy, coin->velocity[1], 1e-6f) << c.y << " " << c.vy;
        EXPECT_NEAR(c.expectY, coin->position[1], 1e-6f) << c.y << " " << c.vy;
    }
    // Its fade-out is squared.
    for (int i = 0; i < 65; ++i) fx.Frame();
    EXPECT_TRUE(coin->IsFadingOut());
    const float r = coin->GetFadeOutRate();
    coin->StepEffect();
    EXPECT_FLOAT_EQ(r * r, coin->GetAlpha0());
}

TEST(NinjaWinReceipt, SwingsThroughOnePeriodAndRestsOnTheFloor) {
    const float from[3] = {4.0f, 20.0f, 1.0f};
    float at[3], roll = 0.0f;
    constexpr float kPi = 3.14159265358979f;
    NinjaWinReceiptEffect::Pose(0.25f, from, 1, at, &roll);
    EXPECT_NEAR(kPi / 6.0f, roll, 1e-5f) << "the far end of its swing";
    EXPECT_NEAR(4.0f + 7.5f * 0.5f, at[0], 1e-4f);
    EXPECT_NEAR(20.0f * std::sin(0.75f * kPi / 2.0f) + 7.5f - 7.5f * std::cos(kPi / 6.0f), at[1], 1e-4f);
    NinjaWinReceiptEffect::Pose(0.25f, from, 0, at, &roll);
    EXPECT_NEAR(-kPi / 6.0f, roll, 1e-5f) << "mirrored";
    EXPECT_NEAR(4.0f - 3.75f, at[0], 1e-4f);
    NinjaWinReceiptEffect::Pose(1.0f, from, 1, at, &roll);
    EXPECT_NEAR(4.0f, at[0], 1e-4f);
    EXPECT_NEAR(0.0f, at[1], 1e-4f) << "exactly 0 high under its start";
    EXPECT_EQ(1.0f, at[2]);
    NinjaWinReceiptEffect::Pose(0.0f, from, 1, at, &roll);
    EXPECT_NEAR(20.0f, at[1], 1e-4f) << "it starts at its spawn point";

    RegisterCharaEffectModules();
    Fx fx(OneModel("16"), 8);
    auto* receipt = MakeAt<NinjaWinReceiptEffect>(fx, 4.0f, 20.0f, 1);
    ASSERT_NE(nullptr, receipt);
    EXPECT_EQ(NinjaWinReceiptEffect::kFadeIn, receipt->GetFadeIn());
    for (int i = 0; i < 245; ++i) fx.Frame();
    EXPECT_FLOAT_EQ(0.0f, receipt->position[1]);
    EXPECT_NEAR(4.0f, receipt->position[0], 1e-5f);
    const float x = receipt->position[0];
    for (int i = 0; i < 20; ++i) fx.Frame();
    EXPECT_EQ(x, receipt->position[0]) << "it moves no more";
}

TEST(NinjaGoldSet, TheKitsNinjaSetMakesTheCoinAndTheReceipt) {
    RegisterCharaEffectModules();
    kit::EffectSetBuilder b = kit::SampleProjectileSet(8);
    ASSERT_EQ(20, b.Count());
    Fx fx(b.Build(), 8);
    for (int32_t n : {11, 19}) {
        auto* coin = dynamic_cast<NinjaSpeGoldCoinEffect*>(fx.Make(n));
        ASSERT_NE(nullptr, coin) << n;
        EXPECT_EQ(2, coin->GetModel()->PartCount());
    }
    auto* receipt = dynamic_cast<NinjaWinReceiptEffect*>(fx.Make(16));
    ASSERT_NE(nullptr, receipt);
    EXPECT_EQ(4, receipt->GetModel()->PartCount());
}

namespace {

// Every entry a gold rush, so its effect number alone picks the coin count.
std::shared_ptr<const EffectSetDesc> RushSet() {
    EffectSetBuilder b;
    for (int i = 0; i <= 13; ++i) b.AddPlain3D("12", 0, 0.5f, 0, 0xFFFFD040u);
    return b.Build();
}

}  // namespace

TEST(NinjaGoldRush, ItsEffectNumberGivesTheCoins) {
    RegisterCharaEffectModules();
    Fx fx(RushSet(), 8);
    struct Case {
        int32_t number, coins;
    };
    for (const Case c : {Case{9, 25}, Case{12, 6}, Case{13, 5}, Case{10, 0}, Case{0, 0}}) {
        auto* rush = dynamic_cast<NinjaSpeGoldRushEffect*>(fx.Make(c.number));
        ASSERT_NE(nullptr, rush) << c.number;
        EXPECT_EQ(c.coins, rush->coinCount) << c.number;
        EXPECT_EQ(c.coins, rush->AliveCoins()) << c.number;
        for (int32_t n = 0; n < rush->coinCount; ++n) ASSERT_NE(nullptr, rush->coins[n].model) << "a copy of its model";
        fx.Frame();
        if (c.coins == 0) {
            EXPECT_FALSE(rush->IsRunning()) << "a rush without coins stops at its first step";
        } else {
            EXPECT_TRUE(rush->IsRunning());
            EXPECT_FALSE(rush->GetModel()->shown) << "only its coins are drawn";
            int shown = 0;
            for (int32_t n = 0; n < rush->coinCount; ++n) shown += rush->coins[n].model->Model().shown ? 1 : 0;
            EXPECT_EQ(c.coins, shown) << c.number;
        }
        while (rush->IsRunning()) rush->Stop();
        fx.Frame();
    }
}

TEST(NinjaGoldRush, CoinsFlyUpAndOutFadeAndAreGone) {
    RegisterCharaEffectModules();
    for (int32_t facing : {0, 1}) {
        Fx fx(RushSet(), 8);
        EffectEvent e = fx.Event(9);
        e.position[0] = 10.0f, e.position[1] = 5.0f;
        e.facing = facing;
        auto* rush = dynamic_cast<NinjaSpeGoldRushEffect*>(fx.Make(e));
        ASSERT_NE(nullptr, rush);
        const float sign = facing == 0 ? -1.0f : 1.0f;
        for (int32_t n = 0; n < rush->coinCount; ++n) {
            const NinjaSpeGoldRushEffect::Coin& c = rush->coins[n];
            EXPECT_GT(c.velocity[0] * sign, 0.0f) << "out the way it faces";
            EXPECT_GT(c.velocity[1], 0.0f) << "and up";
            const float speed = std::sqrt(c.velocity[0] * c.velocity[0] + c.velocity[1] * c.velocity[1] +
                                          c.velocity[2] * c.velocity[2]);
            EXPECT_GE(speed, 0.5f - 1e-4f);
            EXPECT_LE(speed, 3.0f + 1e-4f);
            EXPECT_NEAR(10.0f, c.model->Model().position[0], 1e-5f) << "from the rush's place";
        }
        // A coin far from the rush fades over ten frames, then is gone.
        NinjaSpeGoldRushEffect::Coin& far = rush->coins[0];
        far.model->Model().position[0] = 10.0f + sign * 20.0f;
        far.model->Model().position[1] = 40.0f;
        far.velocity[0] = far.velocity[1] = far.velocity[2] = 0.0f;
        far.damping = 0.0f;
        fx.Frame();
        EXPECT_NEAR(0.9f, far.model->Model().Part(0)->tint[3], 1e-5f) << "a tenth of the way through its fade";
        for (int i = 0; i < 10; ++i) fx.Frame();
        EXPECT_EQ(0, far.alive);
        EXPECT_FALSE(far.model->Model().shown);
        // The others fall, fade as they near the floor and go.
        int frames = 0;
        while (rush->IsRunning() && frames < 400) fx.Frame(), ++frames;
        EXPECT_FALSE(rush->IsRunning()) << "it stops once no coin is left";
        EXPECT_EQ(0, rush->AliveCoins());
    }
}

TEST(NinjaGoldRush, ShutDownWithCoinsInTheAirFreesThemOnce) {
    RegisterCharaEffectModules();
    auto fx = std::make_unique<Fx>(RushSet(), 8);
    auto* rush = dynamic_cast<NinjaSpeGoldRushEffect*>(fx->Make(9));
    ASSERT_NE(nullptr, rush);
    for (int i = 0; i < 3; ++i) fx->Frame();
    EXPECT_EQ(25, rush->AliveCoins());
    fx.reset();  // the sanitizers watch the coins given back
}
