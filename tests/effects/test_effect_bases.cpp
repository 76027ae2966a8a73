// The scene and projectile bases: construction defaults, the parameter
// blocks, the projectiles' answers and the landed-hit protocol.
#include <string>

#include "EffectTestUtil.h"
#include "effects/EffectScene.h"
#include "effects/FlyEffect.h"

using namespace fxtest;

TEST(EffectScenes, ConstructionDefaults) {
    EffectParticleScene scene;
    EXPECT_FLOAT_EQ(1.0f, scene.scale);
    EXPECT_EQ(2, scene.technique);
    EXPECT_EQ(1, scene.blend);
    EXPECT_EQ(1, scene.visible);
    ASSERT_TRUE(scene.AllocQuads(2));
    const std::vector<uint16_t> want = {0, 1, 2, 3, 0, 2, 4, 5, 6, 7, 4, 6};
    EXPECT_EQ(want, scene.Indices());
    EXPECT_FALSE(scene.AllocQuads(-1));
    EXPECT_FALSE(scene.AllocQuads(20000)) << "past what 16-bit indices reach";

    FeatherSpreadEffect feather(nullptr, nullptr, 0);
    EXPECT_EQ(5000, feather.GetFadeOut());
    ASSERT_NE(nullptr, feather.GetSpreadScene());
    for (const SpreadParams* p : {&feather.params, &feather.GetSpreadScene()->params}) {
        EXPECT_FLOAT_EQ(1.0f, p->scaleA);
        EXPECT_EQ(2, p->mode);
        EXPECT_EQ(40, p->counts[1]);
        EXPECT_FLOAT_EQ(0.005f, p->rates[2]);
        EXPECT_FLOAT_EQ(0.5f, p->rates[9]);
        EXPECT_EQ(1, p->flag);
    }
    EXPECT_FLOAT_EQ(0.0f, feather.extra[2]);
}

TEST(EffectScenes, SpiralFireDefaults) {
    SpiralFireParams p;
    p.SetDefaults();
    const struct {
        int word;
        float f;
    } floats[] = {{0, 10.0f}, {4, 16.0f}, {5, 16.0f}, {7, 360.0f}, {9, 1.0f}, {11, 1.0f}, {18, 1.0f},
                  {20, 7.5f}, {22, 5.0f}, {24, 16.0f}, {25, 2.0f}, {27, 30.0f}};
    for (const auto& c : floats) EXPECT_FLOAT_EQ(c.f, p.F(c.word)) << "word " << c.word;
    for (int w : {6, 8, 10, 19, 21}) EXPECT_EQ(0, p.I(w)) << "word " << w;
    EXPECT_EQ(1, p.I(26));
    EXPECT_EQ(1, p.I(28));
}

namespace {
struct LoggingShot : FlyEffect3DTask {
    using FlyEffect3DTask::FlyEffect3DTask;
    std::string log;
    int32_t defence = 1, guard = 1;
    int32_t ContinueAfterDefence() override {
        log += "D";
        return defence;
    }
    int32_t ContinueAfterGuard() override {
        log += "G";
        return guard;
    }
    int32_t OnHitAccepted() override {
        log += "A";
        return 1;
    }
    void OnHitProcessed() override { log += "P"; }
};
}  // namespace

TEST(Projectiles, LandedHitProtocol) {
    struct Case {
        bool defended, guarded;
        int32_t defence, guard;
        const char* log;
    } cases[] = {
        {false, false, 1, 1, "AP"}, {true, false, 1, 1, "DAP"}, {true, true, 1, 1, "DGAP"},
        {true, true, 0, 1, "DP"},   {false, true, 1, 0, "GP"},
    };
    for (const Case& c : cases) {
        LoggingShot shot(nullptr, nullptr, 0);
        shot.defence = c.defence;
        shot.guard = c.guard;
        shot.RunLandedHit(c.defended, c.guarded);
        EXPECT_EQ(c.log, shot.log) << "defended " << c.defended << " guarded " << c.guarded;
    }
}

TEST(Projectiles, AnswersOfTheBaseAndTheShadow) {
    FlyEffect3DTask shot(nullptr, nullptr, 0);
    EXPECT_TRUE(shot.IsProjectile());
    EXPECT_FALSE(shot.IgnoresStun());
    EXPECT_TRUE(shot.IgnoresOwnerStun());
    EXPECT_EQ(&shot, shot.GetOwnerEffect());
    EXPECT_EQ(0, shot.OnHitReceived());
    shot.OnReachFloor();
    EXPECT_FALSE(shot.IsRunning()) << "the base stops on the floor";

    std::unique_ptr<CaptainStraightShadowEffect> shadow(CaptainStraightShadowEffect::Create(nullptr, nullptr, 0));
    EXPECT_FLOAT_EQ(10.0f, shadow->reach);
    EXPECT_EQ(-1, shadow->checkLimit);
    EXPECT_EQ(0, shadow->checkCount);
    shadow->OnReachFloor();
    shadow->OnCancelled();
    EXPECT_TRUE(shadow->IsRunning()) << "the shadow keeps flying";
    shadow->OnHitLimit();
    EXPECT_FALSE(shadow->IsRunning());
}

TEST(Projectiles, AnOwnersStunDoesNotReachThem) {
    Fx fx(std::shared_ptr<const EffectSetDesc>(nullptr));
    auto* shot = new FlyEffect3DTask(fx.manager, nullptr, 100);
    shot->InitFromInstance(nullptr);
    auto* plain = new Effect3DTask(fx.manager, nullptr, 100);
    plain->InitFromInstance(nullptr);
    EffectEvent e = fx.Event(0);
    shot->ApplyEvent(e);
    plain->ApplyEvent(e);
    fx.owner->effects.QueryAny(12);
    EXPECT_EQ(0, shot->GetStun());
    EXPECT_EQ(12, plain->GetStun());
}
