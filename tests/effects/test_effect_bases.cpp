// The scene and projectile bases: construction defaults, the parameter
// blocks, the projectiles' answers and the landed-hit protocol.
#include <string>

#include "EffectTestUtil.h"
#include "app/BattleState.h"
#include "effects/EffectScene.h"
#include "platform/gfx.h"
#include "effects/FlyEffect.h"

using namespace fxtest;

// The vector written out in full pins the index pattern: quad n uses vertices 4n to 4n+3 in the
// order 0, 1, 2, 3, 0, 2. For two quads the last index is therefore 4 + 2 = 6, which is what
// AllocQuads answers.
TEST(EffectScenes, ConstructionDefaults) {
    EffectScene plain;
    EXPECT_EQ(0, plain.zEnable) << "a plain scene tests no depth";
    EffectParticleScene scene;
    EXPECT_FLOAT_EQ(1.0f, scene.scale[2]);
    EXPECT_FLOAT_EQ(1.0f, scene.mul[3]);
    EXPECT_FLOAT_EQ(0.0f, scene.add[0]);
    EXPECT_EQ(2, scene.technique);
    EXPECT_EQ(1, scene.blend);
    EXPECT_EQ(1, scene.zEnable);
    EXPECT_EQ(1, scene.additive);
    EXPECT_EQ(1, scene.passFlag);
    EXPECT_EQ(6, scene.AllocQuads(2)) << "the last index written";
    const std::vector<uint16_t> want = {0, 1, 2, 3, 0, 2, 4, 5, 6, 7, 4, 6};
    EXPECT_EQ(want, scene.Indices());
    EXPECT_EQ(2u, scene.QuadList().size());
    EXPECT_EQ(-1, scene.AllocQuads(-1));
    EXPECT_EQ(-1, scene.AllocQuads(16385)) << "past what 16-bit indices reach";
    // 16384 quads need 65536 vertices, so the highest index is 65535 and just fits 16 bits. One
    // more quad would not.
    EXPECT_NE(-1, scene.AllocQuads(16384));

    BillboardQuad q;
    // Width 10 and height 4 become corner offsets of 5 and 2 either side. The centre is not added
    // to them: all four vertices carry the same position, and Set hands back the colour it was
    // given.
    EXPECT_EQ(0x80FF00FFu, BillboardQuad::Set(&q, 1, 2, 3, 10, 4, 0.5f, 0x80FF00FFu));
    const float corners[4][2] = {{-5, 2}, {5, 2}, {5, -2}, {-5, -2}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(corners[i][0], q.v[i].corner[0]) << i;
        EXPECT_FLOAT_EQ(corners[i][1], q.v[i].corner[1]) << i;
        EXPECT_FLOAT_EQ(uvs[i][0], q.v[i].uv[0]) << i;
        EXPECT_FLOAT_EQ(uvs[i][1], q.v[i].uv[1]) << i;
        EXPECT_FLOAT_EQ(2.0f, q.v[i].position[1]);
        EXPECT_FLOAT_EQ(0.5f, q.v[i].weight);
    }
    const float c[3] = {4, 5, 6};
    scene.SetTransform(3.0f, c, 7, 1, nullptr);
    EXPECT_EQ(7, scene.quadCount);
    EXPECT_FLOAT_EQ(5.0f, scene.centre[1]);
    EXPECT_FLOAT_EQ(1.0f, scene.world.m[3][3]);

    FeatherSpreadEffect feather(nullptr, nullptr, 0);
    EXPECT_EQ(5000, feather.GetFadeOut());
    ASSERT_NE(nullptr, feather.GetSpreadScene());
    // The effect and the scene it owns hold separate parameter blocks, so the defaults must be
    // found in both.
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
    // One block of words is read as floats or as integers depending on the word, so the type used
    // here is part of the layout.
    for (const auto& c : floats) EXPECT_FLOAT_EQ(c.f, p.F(c.word)) << "word " << c.word;
    for (int w : {6, 8, 10, 19, 21}) EXPECT_EQ(0, p.I(w)) << "word " << w;
    EXPECT_EQ(1, p.I(26));
    EXPECT_EQ(1, p.I(28));
}

namespace {
// Each hook appends one letter to the log, so a single string shows both which hooks ran and their
// order. The two answers are set per case.
struct LoggingShot : FlyEffect3DTask {
    using FlyEffect3DTask::FlyEffect3DTask;
    std::string log;
    bool defence = true, guard = true;
    bool AcceptDefendedHit() override {
        log += "D";
        return defence;
    }
    bool AcceptGuardedHit() override {
        log += "G";
        return guard;
    }
    int32_t OnHitAccepted() override {
        log += "A";
        return 1;
    }
    void AfterHit() override { log += "P"; }
};
}  // namespace

// The defence hook is asked only for a defended hit, and the guard hook only for a guarded one
// that the defence has not refused. A refusal skips OnHitAccepted but not AfterHit: with both
// flags set and the defence refusing, the log is DP, without G or A.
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
    EXPECT_EQ(0, shot.OnStruck(nullptr));
    shot.OnFloor();
    EXPECT_FALSE(shot.IsRunning()) << "the base stops on the floor";

    std::unique_ptr<CaptainStraightShadowEffect> shadow(CaptainStraightShadowEffect::Create(nullptr, nullptr, 0));
    EXPECT_FLOAT_EQ(10.0f, shadow->reach);
    EXPECT_EQ(-1, shadow->checkLimit);
    EXPECT_EQ(0, shadow->checkCount);
    // Unlike the base, the shadow survives the floor and a knock-out; OnHitOver is what stops it
    // here.
    shadow->OnFloor();
    shadow->OnKnockedOut();
    EXPECT_TRUE(shadow->IsRunning()) << "the shadow keeps flying";
    shadow->OnHitOver();
    EXPECT_FALSE(shadow->IsRunning());
}

TEST(Projectiles, AnOwnersStunDoesNotReachThem) {
    Fx fx(std::shared_ptr<const EffectSetDesc>(nullptr));
    auto* shot = new FlyEffect3DTask(fx.manager, nullptr, 100);
    shot->InitFromInstance(nullptr);
    auto* plain = new Effect3DTask(fx.manager, nullptr, 100);
    plain->InitFromInstance(nullptr);
    EffectEvent e = fx.Event(0);
    // Applying the event puts both effects into the owner's list. Without that the stun would
    // reach neither, and the shot's 0 would prove nothing.
    shot->ApplyEvent(e);
    plain->ApplyEvent(e);
    // Despite its name this call hands the stun of 12 to the listed effects. The shot is passed
    // over, in line with its IgnoresOwnerStun answer.
    fx.owner->effects.QueryAny(12);
    EXPECT_EQ(0, shot->GetStun());
    EXPECT_EQ(12, plain->GetStun());
}

TEST(EffectScenes, ModelStencilAndPaletteWords) {
    // (mask mode, selector, current) -> stencil mode.
    struct Case {
        int32_t mask, selector, current, mode;
    };
    // Selector 1 swaps the results that selector 0 gives for masks 1 and 2, and selector 2 gives 0
    // for both. Other selectors keep the current mode, which is why current is 9 or 4, values the
    // first three never produce.
    const Case cases[] = {{1, 0, 9, 0}, {2, 0, 9, 3}, {1, 1, 9, 3}, {2, 1, 9, 0},
                          {1, 2, 9, 0}, {2, 2, 9, 0}, {1, 5, 9, 9}, {2, -1, 4, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.mode, EffectModel::ResolveStencilMode(c.mask, c.selector, c.current))
            << c.mask << " " << c.selector;
    struct Test {
        int32_t mode;
        uint32_t ref;
        gfx::Cmp cmp;
    };
    for (const Test t : {Test{1, 0, gfx::Cmp::Equal}, Test{2, 32, gfx::Cmp::Greater}, Test{3, 128, gfx::Cmp::Greater},
                         Test{7, 0, gfx::Cmp::GreaterEqual}}) {
        uint32_t ref = 99;
        int32_t cmp = 0;
        EffectModel::StencilTest(t.mode, &ref, &cmp);
        EXPECT_EQ(t.ref, ref) << t.mode;
        EXPECT_EQ(int32_t(t.cmp), cmp) << t.mode;
    }
    EffectModel m{EffectModelDef{}};
    m.paletteRow = 3;
    // Row 3 is sampled at its middle: (3 + 0.5) / 16 = 0.21875.
    EXPECT_FLOAT_EQ(0.21875f, m.PaletteRowCoord());
    m.paletteValue = 0.999f;
    m.paletteSpeed = 2.0f;
    // A step adds speed / 256, here 0.0078125, which takes 0.999 just past 1.
    m.StepPalette();
    EXPECT_NEAR(0.999f + 2.0f / 256.0f - 1.0f, m.paletteValue, 1e-6f) << "wrapped back into 0..1";
    // A step of -512 / 256 = -2 takes 0.5 to -1.5. Adding 1 once would leave -0.5, so the wrap has
    // to cope with more than one whole turn and end at 0.5.
    m.paletteSpeed = -512.0f;
    m.paletteValue = 0.5f;
    m.StepPalette();
    EXPECT_FLOAT_EQ(-0.5f + 1.0f, m.paletteValue);
    InitBattleState();
    EXPECT_EQ(0, GetBattleState().maskSelector);
}
