// The particle burst and the dizzy model, the fade, the floor crack, the
// point light, the model fades and the captions with their frame.
#include <cmath>

#include "CommonFxTestUtil.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "app/TaskPriority.h"
#include "effects/EffectTaskGroup.h"
#include "effects/common/CommonEffectClasses.h"
#include "effects/common/ParticleEffect.h"
#include "effects/common/Telop.h"

using namespace cfx;

namespace {

struct Fighter : PlayerTask {
    Fighter() : PlayerTask(0, nullptr, nullptr, 0) {}
};

// The battle's player manager with the given characters on both sides.
struct Battle {
    PlayerManagerTask* players = PlayerManagerTask::Create(nullptr, nullptr, 0);
    Fighter fighter[2];
    Battle(int32_t character0, int32_t character1, int32_t stage) {
        GetBattleState() = BattleState{};
        players->entries[0].character = character0;
        players->entries[1].character = character1;
        for (int s = 0; s < 2; ++s) {
            fighter[s].side = s;
            players->fighters[s].fighter = &fighter[s];
        }
        GetBattleState().playerManager = players;
        GetBattleState().stage = stage;
    }
    // This body runs before the fighter members are destroyed. The global state is reset first, so
    // it does not keep a pointer to the deleted manager.
    ~Battle() {
        GetBattleState() = BattleState{};
        delete players;
    }
};

}  // namespace

// --- particle burst ---------------------------------------------------------------------

TEST(CommonBurst, SpawnBurstRewritesTheEventAndStartsItsRecord) {
    Fx fx(CommonSet().Build());
    // Entry 40 and the words are chosen to show what SpawnBurst writes: 40 turns into 1, word 0
    // takes the record number 6, and word 1 keeps its 3.
    EffectEvent e = fx.Event(40);
    e.exParam[1] = 3.0f;
    IEffect* made = ParticleEffect::SpawnBurst(6, e, fx.manager, nullptr);
    EXPECT_EQ(1, e.effectNo) << "the caller's event is rewritten";
    EXPECT_FLOAT_EQ(6.0f, e.exParam[0]);
    EXPECT_FLOAT_EQ(3.0f, e.exParam[1]) << "the other words as the caller left them";
    auto* burst = dynamic_cast<ParticleEffect*>(made);
    ASSERT_NE(nullptr, burst);
    EXPECT_EQ(6, burst->GetKind());
    CParticleWork* w = CParticleTask::Resolve(burst->GetWork());
    ASSERT_NE(nullptr, w) << "a work of record 6";
    EXPECT_EQ(uint32_t(burst->GetTotalFrames()), w->frameLimit) << "the work lives the effect's frames";
}

TEST(CommonBurst, FacingModesDecideTheMirror) {
    // Word 2 picks the mode: 0 and 7 give mode 2, 2 gives mode 1, 1 gives mode 0. In these rows
    // mode 2 ignores the facing, mode 1 mirrors at facing 0, and mode 0 mirrors at facing 1. A
    // word 3 of 1 clears the work's mirror flag, yet the burst still counts as mirrored, so the
    // fourth row expects true and false.
    struct Case {
        float p2, p3;
        int32_t facing;
        int32_t mode;
        bool mirrored, workMirror;
    } cases[] = {{0, 0, 0, 2, false, false}, {0, 0, 1, 2, false, false}, {2, 0, 0, 1, true, true},
                 {2, 1, 0, 1, true, false},  {2, 0, 1, 1, false, false}, {1, 0, 1, 0, true, true},
                 {7, 0, 0, 2, false, false}};
    for (const Case& c : cases) {
        Fx fx(CommonSet().Build());
        EffectEvent e = fx.Event(1);
        e.exParam[0] = 2.0f;
        e.exParam[2] = c.p2;
        e.exParam[3] = c.p3;
        e.facing = c.facing;
        auto* burst = dynamic_cast<ParticleEffect*>(fx.Spawn(e));
        ASSERT_NE(nullptr, burst);
        EXPECT_EQ(c.mode, burst->GetFacingMode()) << c.p2;
        EXPECT_EQ(c.mirrored, burst->IsMirroredBurst()) << c.p2 << " facing " << c.facing;
        CParticleWork* w = CParticleTask::Resolve(burst->GetWork());
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(c.workMirror ? 1 : 0, w->mirror);
        EXPECT_EQ(c.mirrored ? -1.0f : 1.0f, std::copysign(1.0f, w->matrix.m[0][0])) << "scale x negated";
    }
}

// Way 0 marks the work dead and way 1 has the task drop its works. The 500-frame length rules out
// that the effect merely ran out of time: it has had three frames when the work goes, and one more
// frame must stop it.
TEST(CommonBurst, AWorkThatDiesOrIsClearedStopsTheEffect) {
    for (int way = 0; way < 2; ++way) {
        Fx fx(CommonSet().Build());
        EffectEvent e = fx.Event(1);
        e.exParam[0] = 8.0f;  // the looping record: it never dies by itself
        e.length = 500;
        auto* burst = dynamic_cast<ParticleEffect*>(fx.Spawn(e));
        ASSERT_NE(nullptr, burst);
        fx.Frames(3);
        ASSERT_TRUE(burst->IsRunning());
        if (way == 0) {
            CParticleTask::Resolve(burst->GetWork())->alive = 0;
        } else {
            // The particle task deletes every work under the live effect.
            fx.particles->Clear();
        }
        fx.Frame();
        EXPECT_FALSE(burst->IsRunning()) << (way ? "cleared" : "died");
        EXPECT_GT(fx.RunUntilGone(5), 0);
    }
}

TEST(CommonBurst, WithoutAParticleTaskTheBurstEndsAtOnce) {
    Fx fx(CommonSet().Build(), false);
    EffectEvent e = fx.Event(1);
    e.exParam[0] = 2.0f;
    ASSERT_NE(nullptr, fx.Spawn(e));
    EXPECT_LE(fx.RunUntilGone(5), 3);
}

TEST(CommonDizzy, FadesOutQuadraticallyAndDriftsUp) {
    Fx fx(CommonSet().Build(), false);
    EffectEvent e = fx.Event(26);
    e.length = 10;
    auto* dizzy = dynamic_cast<PiyoriHiyokoEffect*>(fx.Spawn(e));
    ASSERT_NE(nullptr, dizzy);
    dizzy->SetFadeOut(10);
    dizzy->SetFadeIn(0);
    bool seen = false;
    for (int f = 0; f < 30 && dizzy->IsRunning(); ++f) {
        fx.Frame();
        if (dizzy->IsFadingOut() && std::fabs(dizzy->GetFadeOutRate() - 0.5f) < 1e-6f) {
            // StepEffect is called by hand so that alpha and velocity come from the rate just
            // read: 0.5 squared is 0.25.
            dizzy->StepEffect();
            EXPECT_FLOAT_EQ(0.25f, dizzy->GetAlpha0());
            float vx, vy, vz;
            dizzy->GetVelocity(&vx, &vy, &vz);
            EXPECT_FLOAT_EQ(0.0625f, vy);
            seen = true;
        }
    }
    // The checks sit behind a condition, so without this flag a rate that skipped 0.5 would let
    // the test pass unchecked.
    EXPECT_TRUE(seen) << "the fade-out passed rate 0.5";
}

// --- fade ------------------------------------------------------------------------------------

TEST(CommonFade, ParametersPickPriorityAndAlphas) {
    // Word 0 picks the draw priority and word 3 the alpha of the hold, where 0 stands for full
    // alpha and 0.5 is taken as it is. A priority of -2 is the table's own mark for the default,
    // which is read from a fade with untouched words and expected when word 0 is 0 or 11.
    struct Case {
        float p0, p3;
        int32_t priority;
        float hold;
    } cases[] = {{9, 0, int32_t(TaskPriority(22)) + 1, 1.0f}, {1, 0.5f, int32_t(TaskPriority(2)), 0.5f},
                 {7, 0, int32_t(TaskPriority(10)), 1.0f},      {10, 0, 0, 1.0f},
                 {0, 0, -2, 1.0f},                             {11, 0, -2, 1.0f}};
    for (const Case& c : cases) {
        Fx fx(CommonSet().Build(), false);
        EffectEvent plain = fx.Event(17);
        auto* reference = dynamic_cast<FadeEffect*>(fx.Spawn(plain));
        ASSERT_NE(nullptr, reference);
        EffectEvent e = fx.Event(17);
        e.exParam[0] = c.p0;
        e.exParam[3] = c.p3;
        auto* fade = dynamic_cast<FadeEffect*>(fx.Spawn(e));
        ASSERT_NE(nullptr, fade);
        const int32_t expect = c.priority == -2 ? reference->GetDrawPriority() : c.priority;
        EXPECT_EQ(expect, fade->GetDrawPriority()) << "p0 " << c.p0;
        EXPECT_FLOAT_EQ(0.0f, fade->GetStartAlpha());
        EXPECT_FLOAT_EQ(c.hold, fade->GetHoldAlpha());
        EXPECT_TRUE(fade->IsNoShakeX() && fade->IsNoShakeY());
        EXPECT_EQ(5, fade->GetFadeIn());
        EXPECT_EQ(5, fade->GetFadeOut());
    }
}

TEST(CommonFade, AnInvisibleHoldHidesTheStageOnceAndKeepsStepping) {
    Fx fx(CommonSet().Build(), false);
    EffectEvent e = fx.Event(17);
    // A negative hold alpha asks for the invisible hold. Fade-in, hold and fade-out take about 5 +
    // 10 + 5 frames, so the 40 frames below run well past the end.
    e.exParam[3] = -1.0f;
    e.length = 10;
    auto* fade = dynamic_cast<FadeEffect*>(fx.Spawn(e));
    ASSERT_NE(nullptr, fade);
    int32_t offs = 0, ons = 0, maxCount = 0;
    for (int f = 0; f < 40; ++f) {
        fx.Frame();
        // Word 0 of the event is 0 for off, and anything else counts as on. Clearing the queue
        // afterwards keeps a switch from being counted again on the next frame.
        for (const CharaEvent* ev : EventsOf(CharaEventType::StageSwitch)) (ev->I(0) == 0 ? offs : ons)++;
        ClearCharaEvents();
        maxCount = std::max(maxCount, BGOffCounter::Count());
    }
    EXPECT_EQ(1, maxCount);
    EXPECT_EQ(2, offs + ons) << "one off and one on";
    EXPECT_EQ(0, BGOffCounter::Count());
    EXPECT_EQ(nullptr, fx.Find<FadeEffect>(17)) << "the fade went on through its hold and ended";
}

TEST(CommonFade, ADestroyedFadePopsOnlyWhatItPushed) {
    Fx fx(CommonSet().Build(), false);
    BGOffCounter::Push();  // another holder's count
    EffectEvent e = fx.Event(17);
    e.exParam[3] = -1.0f;
    e.timeSwitch = 0;  // endless: it holds until destroyed
    auto* held = dynamic_cast<FadeEffect*>(fx.Spawn(e));
    e.exParam[3] = 0.5f;
    auto* visible = dynamic_cast<FadeEffect*>(fx.Spawn(e));
    ASSERT_NE(nullptr, held);
    ASSERT_NE(nullptr, visible);
    // Ten frames take both past their five-frame fade-in. The count is then 2: one from the Push
    // above and one from held.
    fx.Frames(10);
    EXPECT_EQ(1, held->GetPhase());
    EXPECT_TRUE(held->HoldsCount());
    EXPECT_FALSE(visible->HoldsCount()) << "a visible hold takes no count";
    EXPECT_EQ(2, BGOffCounter::Count());
    delete visible;
    EXPECT_EQ(2, BGOffCounter::Count());
    delete held;
    EXPECT_EQ(1, BGOffCounter::Count()) << "one pop, the other holder's count stays";
    BGOffCounter::Pop();
}

// --- floor crack -------------------------------------------------------------------------------

TEST(CommonCrack, TheStageAndFighterPickTheCrack) {
    // An expect of -1 means that no crack is linked. On stage 4, kind 1 gives 80 and kinds 2 and 5
    // give 59, while kind 0 goes by the character on the event's side: 4 gets 59 and 3 gets 80.
    // Stages 0 and 11 lead to other entries, and stages 12 and -1 have none.
    struct Case {
        int32_t stage, kind, character, expect;
    } cases[] = {{4, 1, 0, 80}, {4, 0, 4, 59}, {4, 0, 3, 80}, {4, 2, 0, 59}, {4, 5, 0, 59},
                 {0, 1, 0, 76}, {11, 0, 15, 82}, {12, 1, 0, -1}, {-1, 1, 0, -1}};
    for (const Case& c : cases) {
        Fx fx(CommonSet().Build(), false);
        Battle battle(c.character, 1, c.stage);
        EffectEvent e = fx.Event(21);
        // The event is placed off the floor so that the check for y = 0 below proves the crack
        // does not simply copy the event's height.
        e.position[1] = 25.0f;
        e.exParam[0] = float(c.kind);
        e.side = 0;
        auto* proxy = dynamic_cast<FloorCrackEffect*>(fx.Spawn(e));
        ASSERT_NE(nullptr, proxy);
        IEffect* crack = proxy->GetLinkedEffect();
        if (c.expect < 0) {
            EXPECT_EQ(nullptr, crack) << "stage " << c.stage << " has no crack";
            continue;
        }
        ASSERT_NE(nullptr, crack) << "stage " << c.stage;
        EXPECT_EQ(c.expect, crack->GetEffectIndex()) << "stage " << c.stage << " kind " << c.kind;
        float x, y, z;
        crack->GetPosition(&x, &y, &z);
        EXPECT_FLOAT_EQ(0.0f, y) << "on the floor";
        EXPECT_EQ(proxy, crack->GetLinkedFrom());
        // The proxy ends with its crack.
        fx.Frames(20);
        // The crack entries last 12 frames in the sample set, so 20 frames are enough for both to
        // be gone.
        EXPECT_EQ(nullptr, fx.Find<FloorCrackEffect>(21));
    }
    Fx fx(CommonSet().Build(), false);
    GetBattleState() = BattleState{};
    EffectEvent e = fx.Event(21);
    auto* proxy = dynamic_cast<FloorCrackEffect*>(fx.Spawn(e));
    ASSERT_NE(nullptr, proxy);
    ASSERT_NE(nullptr, proxy->GetLinkedEffect()) << "no player manager: variant 0";
    EXPECT_EQ(65, proxy->GetLinkedEffect()->GetEffectIndex());
}

// --- point light -------------------------------------------------------------------------------

namespace {
// The red channel of the light posted this frame (NAN when none).
float PostedRed() {
    const std::vector<const CharaEvent*> lights = EventsOf(CharaEventType::PointLight);
    ClearCharaEvents();
    // Words: id, position, direction, colour (r, g, b, a), value; the last
    // post of the frame is what the stage keeps.
    return lights.empty() ? NAN : lights.back()->F(7);
}
}  // namespace

TEST(CommonPointLight, APulseOfPeriodThirtyIsBlackHalfWayThroughEachSwing) {
    Fx fx(CommonSet().Build(), false);
    EffectEvent e = fx.Event(0);
    e.exParam[0] = 1.0f;
    e.exParam[1] = 30.0f;
    e.side = 1;
    auto* light = dynamic_cast<PointLightEffect*>(fx.Spawn(e));
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(1, light->GetLightId()) << "id 0 is the effect's own side";
    EXPECT_EQ(-1, light->GetLength()) << "endless without a length in the request";
    std::vector<float> red;
    for (int f = 0; f < 31; ++f) {
        fx.Frame();
        red.push_back(PostedRed());
    }
    ASSERT_FALSE(std::isnan(red[0]));
    EXPECT_FLOAT_EQ(1.0f, red[0]) << "full colour at angle 0";
    // |sin| of an angle stepping by 2 pi / 30 is 1 at 7.5 steps: frames 7 and
    // 8 of each 15-frame swing are the darkest, and equally so.
    for (int swing = 0; swing < 2; ++swing) {
        const int b = swing * 15;
        EXPECT_NEAR(red[b + 7], red[b + 8], 1e-4f);
        // Seven steps of 12 degrees make 84, where 1 - |sin| is about 0.0055, so the darkest
        // frames are near black but not 0.
        EXPECT_LT(red[b + 7], 0.01f);
        for (int k = 0; k < 15; ++k) EXPECT_GE(red[b + k] + 1e-6f, red[b + 7]) << "frame " << b + k;
    }
    EXPECT_NEAR(1.0f, red[15], 1e-4f) << "back to full after 15 frames";
}

TEST(CommonPointLight, EndsByFadingToBlackAndStopPostsBlackOnce) {
    {
        Fx fx(CommonSet().Build(), false);
        auto* light = dynamic_cast<PointLightEffect*>(fx.Spawn(fx.Event(0)));
        ASSERT_NE(nullptr, light);
        fx.Frames(50);
        ClearCharaEvents();
        ASSERT_TRUE(light->IsRunning()) << "period 0, no length: lit until asked";
        light->RequestEnd();
        std::vector<float> red;
        // The effect is looked up by number each round, because light must not be used once the
        // effect has ended and left the list.
        for (int f = 0; f < 12 && fx.Find<PointLightEffect>(0); ++f) {
            fx.Frame();
            const float r = PostedRed();
            if (!std::isnan(r)) red.push_back(r);
        }
        EXPECT_EQ(nullptr, fx.Find<PointLightEffect>(0)) << "the fade to black ends it";
        ASSERT_GE(red.size(), 5u);
        EXPECT_FLOAT_EQ(0.0f, red.back());
        for (size_t i = 1; i < red.size(); ++i) EXPECT_LE(red[i], red[i - 1]) << i;
    }
    // The block above has ended its fixture first: both use the global factory and services, which
    // the destructor releases and this constructor sets up again.
    Fx fx(CommonSet().Build(), false);
    auto* light = dynamic_cast<PointLightEffect*>(fx.Spawn(fx.Event(0)));
    ASSERT_NE(nullptr, light);
    fx.Frames(3);
    ClearCharaEvents();
    light->Stop();
    const std::vector<const CharaEvent*> posted = EventsOf(CharaEventType::PointLight);
    ASSERT_EQ(1u, posted.size());
    // The id is word 0, the position words 1 to 3 and the direction words 4 to 6, which puts red
    // at word 7.
    EXPECT_FLOAT_EQ(0.0f, posted[0]->F(7));
    light->Stop();
    EXPECT_EQ(1u, EventsOf(CharaEventType::PointLight).size()) << "a second Stop posts nothing";
    ClearCharaEvents();
}

TEST(CommonModelFades, SquaredAndLinear) {
    Fx fx(CommonSet().Build(), false);
    EffectEvent e = fx.Event(2);
    e.fadeIn = 10;
    e.fadeOut = 10;
    e.length = 10;
    auto* gyun = dynamic_cast<Yu3DGyunGyun*>(fx.Spawn(e));
    ASSERT_NE(nullptr, gyun);
    bool seen = false;
    for (int f = 0; f < 10 && !seen; ++f) {
        fx.Frame();
        // The exact comparison works because 5/10 is representable in a float; squared it gives
        // 0.25, where a linear fade would give 0.5.
        if (gyun->IsFadingIn() && gyun->GetFadeInRate() == 0.5f) {
            gyun->StepEffect();
            EXPECT_FLOAT_EQ(0.25f, gyun->GetAlpha0()) << "half its fade-in";
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
    while (!gyun->IsFadingOut()) fx.Frame();
    fx.Frames(5);
    gyun->StepEffect();
    const float r = gyun->GetFadeOutRate();
    EXPECT_LT(r, 1.0f);
    EXPECT_FLOAT_EQ(r * r, gyun->GetAlpha0());

    auto* vanish = VanishFadeOutEffect::Create(fx.manager, nullptr, 0);
    ASSERT_NE(nullptr, vanish);
    vanish->SetFadeIn(0);
    vanish->SetLength(0);
    vanish->SetFadeOut(4);
    vanish->SetAlpha0(0.7f);
    vanish->StepEffect();
    EXPECT_FLOAT_EQ(1.0f, vanish->GetAlpha0()) << "the fade-out rate at its start";
    delete vanish;
}

// --- captions ----------------------------------------------------------------------------------

namespace {
// The common set plus entry 133, the first number it leaves free. The tests work out the caption's
// resting place from w and h; frameLayout is passed on to entry 20, whose steps make up the frame.
EffectSetBuilder CaptionSet(bool frameLayout = true, float w = 200.0f, float h = 40.0f) {
    EffectSetBuilder b = CommonSet(frameLayout);
    // 133: a caption of one w x h step, facing both ways.
    const int32_t n = b.AddPlain2D("133", 100000, w, h);
    b.Entry(n).facing = 2;
    b.Entry(n).sprites[0].facing = 2;
    b.Entry(n).sprites[0].positionMode = 1;
    return b;
}

// A factory whose 2D chain names the caption under "133".
struct CaptionFx : Fx {
    EffectKeyChain chain2D, chain3D;
    EffectFactory* factory = nullptr;
    explicit CaptionFx(bool frameLayout = true, float w = 200.0f, float h = 40.0f)
        : Fx(CaptionSet(frameLayout, w, h).Build(), false) {
        chain2D.Add("133", "TelopEffect");
        chain2D.Bind2D(ActionKey{"133"}, &TelopEffect::Create);
        factory = new EffectFactory(0, &chain2D, &chain3D);
        factory->Resource().Bind(CaptionSet(frameLayout, w, h).Build());
        factory->SetTarget(manager, nullptr);
    }
    // The factory was given the addresses of the two chains, so it is deleted here, before the
    // members and the base fixture go.
    ~CaptionFx() { delete factory; }
    // Word 0 selects the caption's step and a word 1 of 1 asks for the frame. Event also names the
    // owner's list for the caption to join, which is how Find and RunUntilGone see it.
    TelopEffect* Caption(float p0, float p1, int32_t facing) {
        EffectEvent e = Event(133);
        e.exParam[0] = p0;
        e.exParam[1] = p1;
        e.facing = facing;
        return dynamic_cast<TelopEffect*>(factory->CreateFromEvent(e));
    }
};
}  // namespace

// The resting place is 68 plus half the width, 68 + 100 = 168, mirrored to 1280 - 168 = 1112 for
// the other facing; the height is 201 + 20 = 221. The slide starts with the caption just outside
// the picture, its centre half a width beyond the edge, at -100 or 1380.
TEST(CommonCaption, RestsBesideItsFightersEdgeAndSlidesIn) {
    for (int32_t facing : {1, 0}) {
        CaptionFx fx;
        TelopEffect* t = fx.Caption(2, 0, facing);
        ASSERT_NE(nullptr, t);
        float x, y, z;
        t->GetPosition(&x, &y, &z);
        EXPECT_FLOAT_EQ(facing == 1 ? -100.0f : 1380.0f, x) << "slides in from outside";
        EXPECT_FLOAT_EQ(221.0f, y);
        EXPECT_EQ(facing == 1 ? 168 : 1112, t->GetBaseX());
        EXPECT_EQ(221, t->GetBaseY());
        EXPECT_EQ(int32_t(TaskPriority(21)) + 10, t->GetDrawPriority());
        fx.Frames(12);
        t->GetPosition(&x, &y, &z);
        EXPECT_FLOAT_EQ(facing == 1 ? 168.0f : 1112.0f, x) << "at rest after the slide";
        EXPECT_EQ(1, t->GetPhase());
        // The last frames: up by up to 20, grown to 1.025, alpha r^2.
        for (int f = 0; f < 200 && t->GetPhase() != 2; ++f) fx.Frame();
        ASSERT_EQ(2, t->GetPhase());
        fx.Frames(3);
        // The rate is read first and the step made by hand, so that the values below belong to one
        // r. At r = 0.5 alpha is 0.25, y is 221 - 15 = 206 and the scale is 1.01875.
        const float r = t->GetFadeOutRate();
        t->StepEffect();
        t->GetPosition(&x, &y, &z);
        float sx, sy, sz;
        t->GetScale(&sx, &sy, &sz);
        EXPECT_FLOAT_EQ(r * r, t->GetAlpha0());
        EXPECT_FLOAT_EQ(221.0f - 20.0f * (1.0f - r * r), y);
        EXPECT_FLOAT_EQ(1.0f + 0.025f * (1.0f - r * r), sx);
        EXPECT_GT(fx.RunUntilGone(20), 0);
    }
}

TEST(CommonCaption, AFrameGrowsToItsLayoutStepAndAddsItsBorder) {
    // The inner size is the larger of caption and layout step, plus the 16 of the border: 200
    // gives 216 and 40 gives 56, while 30 x 10 is raised to 64 x 24 and gives 80 x 40.
    struct Case {
        float w, h;
        int32_t innerW, innerH;
    } cases[] = {{200, 40, 216, 56}, {30, 10, 80, 40}};
    for (const Case& c : cases) {
        CaptionFx fx(true, c.w, c.h);
        TelopEffect* t = fx.Caption(0, 1, 1);
        ASSERT_NE(nullptr, t);
        auto* group = dynamic_cast<EffectTaskGroup*>(t->GetLinkedEffect());
        ASSERT_NE(nullptr, group) << "the frame is the caption's linked effect";
        ASSERT_EQ(9, group->GetPartCount());
        EXPECT_EQ(16, t->GetBorderX());
        EXPECT_EQ(16, t->GetBorderY());
        EXPECT_EQ(-1, group->GetLength()) << "the frame lives as long as the caption links it";
        for (int32_t i = 0; i < 9; ++i) {
            auto* piece = dynamic_cast<TelopWindowWaku*>(group->GetPart(i));
            ASSERT_NE(nullptr, piece);
            EXPECT_EQ(i, piece->GetMember());
            EXPECT_EQ(i, piece->GetStepIndex());
            EXPECT_EQ(c.innerW, piece->GetInnerWidth()) << c.w;
            EXPECT_EQ(c.innerH, piece->GetInnerHeight()) << c.h;
        }
        auto* top = dynamic_cast<TelopWindowWaku*>(group->GetPart(1));
        // The top piece is 16 wide and has to fill what two 16-wide corners leave: (216 - 32) / 16
        // = 11.5, or (80 - 32) / 16 = 3.
        EXPECT_FLOAT_EQ(float(c.innerW - 32) / 16.0f, top->GetStretchX());
        EXPECT_FLOAT_EQ(1.0f, top->GetStretchY());
        // The caption's own size counts here, not the enlarged inner one: the 30-wide caption
        // rests at 68 + 46 / 2 = 91.
        EXPECT_EQ(68 + (16 + int32_t(c.w)) / 2, t->GetBaseX()) << "the border widens the caption";
        EXPECT_EQ(201 + (16 + int32_t(c.h)) / 2, t->GetBaseY());
        // Scale changes reach the pieces with their stretch.
        t->SetScale(2.0f, 2.0f, 1.0f);
        float sx, sy, sz;
        top->GetScale(&sx, &sy, &sz);
        EXPECT_FLOAT_EQ(2.0f * top->GetStretchX(), sx);
        EXPECT_FLOAT_EQ(2.0f, sy);
    }
}

TEST(CommonCaption, AFrameWithoutItsLayoutStepIsNoFrame) {
    // Entry 20 is built with its nine pieces but without the tenth step that gives the layout. The
    // caption asks for a frame all the same and must fall back to the unframed place, 68 + 100 =
    // 168.
    CaptionFx fx(false);
    TelopEffect* t = fx.Caption(0, 1, 1);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, t->GetBorderX());
    EXPECT_EQ(0, t->GetBorderY());
    EXPECT_EQ(168, t->GetBaseX()) << "laid out as if it had no frame";
    fx.Frames(3);
    ASSERT_EQ(t, fx.Find<TelopEffect>(133));
    EXPECT_EQ(nullptr, t->GetLinkedEffect());
}

TEST(CommonCaption, AStepIndexOutsideTheAnimationIsHeldToIt) {
    CaptionFx fx;
    TelopEffect* t = fx.Caption(57, 0, 1);
    ASSERT_NE(nullptr, t);
    // Entry 133 has a single step, so 57 is brought down to 0, and the base x of 168 shows that
    // this step's width was used.
    EXPECT_EQ(0, t->GetStepIndex());
    EXPECT_EQ(168, t->GetBaseX());
}

TEST(CommonCaption, TheFinalBossKeepsItsCaptionsMoving) {
    struct Case {
        // The owner's hit stop reaches the caption when neither side is character 14; with 14 as
        // owner or opponent the caption reads 0.
        int32_t owner, opponent;
        bool held;
    } cases[] = {{0, 1, true}, {14, 1, false}, {0, 14, false}};
    for (const Case& c : cases) {
        CaptionFx fx;
        Battle battle(c.owner, c.opponent, 0);
        battle.fighter[0].links[0] = &battle.fighter[1];
        EffectEvent e = fx.Event(133);
        e.facing = 1;
        e.owner = &battle.fighter[0];
        auto* t = dynamic_cast<TelopEffect*>(fx.factory->CreateFromEvent(e));
        ASSERT_NE(nullptr, t);
        fx.Frames(15);
        ASSERT_EQ(1, t->GetPhase());
        battle.fighter[0].hitStop = 5;
        // No frame runs between setting the owner's hitStop and this read, so the value has to
        // come from the owner at the time of the call.
        EXPECT_EQ(c.held ? 5 : 0, t->GetHitStop()) << "owner " << c.owner << " opponent " << c.opponent;
        battle.fighter[0].hitStop = 0;
        // battle is declared after fx and is destroyed before it, so the caption is stopped and
        // given two frames while its owner still exists.
        t->Stop();
        fx.Frames(2);
    }
}
