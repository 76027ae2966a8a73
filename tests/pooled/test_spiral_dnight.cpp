// The dark knight's fires and swords: sword-ray waves, the spiral's end
// and its cycles, the thrown spiral's turn, the gathering fire's sets,
// cycles and variants, the boss sword's fades, the boss effects that keep
// running, the special-move sword's fade-out and the ship light cone.
#include <bit>
#include <cmath>
#include <set>
#include <string>

#include "PooledTestUtil.h"
#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/DnightEffects.h"
#include "effects/pooled/ShipLightCone.h"
#include "effects/pooled/SpiralFire.h"
#include "engine/NextRandom.h"
#include "tests/effects/EffectTestUtil.h"

using pooledtest::KeyedSet;

namespace {

template <class T>
T* Make(fxtest::Fx& fx, EffectEvent e) {
    return dynamic_cast<T*>(fx.Make(e));
}

void RunFrames(fxtest::Fx& fx, int n) {
    for (int i = 0; i < n; ++i) fx.Frame();
}

// Builds the sword's show or hide order. Both arguments travel as float bits in integer slots: a
// show of 1 asks for the sword and 0 hides it, and frames is the length of the fade.
EffectMessage Command(float show, float frames) {
    EffectMessage m;
    m.type = 0;
    m.args[0] = std::bit_cast<int32_t>(show);
    m.args[1] = std::bit_cast<int32_t>(frames);
    return m;
}

}  // namespace

// The first part plays a single wave and must end with it. The second sets p1 to 10 and must keep
// sending waves from the same pool of 16. Its period of 106 matches the longest streak of 96
// frames plus those 10.
TEST(PooledSpiral, SwordRaysFireOneWaveOrAWaveEvery106Frames) {
    RegisterCharaEffectModules();
    {
        fxtest::Fx fx(KeyedSet({"2"}), 10);
        auto* ray = Make<SwordRayParticleEffect>(fx, fx.Event(0));
        ASSERT_NE(nullptr, ray);
        EXPECT_EQ(16u, ray->GetRayScene().Particles().size());
        const int32_t frames = fx.RunUntilGone(200);
        EXPECT_GT(frames, 20);
        EXPECT_LE(frames, 96 + 2) << "ends with its longest streak";
    }
    fxtest::Fx fx(KeyedSet({"2"}), 14);
    EffectEvent e = fx.Event(0);
    e.exParam[1] = 10.0f;
    auto* ray = Make<SwordRayParticleEffect>(fx, e);
    ASSERT_NE(nullptr, ray);
    EXPECT_EQ(16u, ray->GetRayScene().Particles().size());
    // Start times are gathered on each frame because a new wave reuses the slots of the one
    // before. The 330 frames reach the wave at 3 x 106 = 318 but not the next at 424, so exactly
    // four starts are expected. They are whole numbers, so comparing the floats exactly is sound.
    std::set<float> starts;
    for (int f = 0; f < 330; ++f) {
        fx.Frame();
        for (const auto& q : ray->GetRayScene().Particles()) starts.insert(q.start);
    }
    EXPECT_EQ((std::set<float>{0.0f, 106.0f, 212.0f, 318.0f}), starts);
    EXPECT_TRUE(ray->IsRunning()) << "waves go on until the length ends them";
}

TEST(PooledSpiral, ASpiralRunsItsCyclesAndLetsItsFlakesLiveOut) {
    RegisterCharaEffectModules();
    fxtest::Fx fx(KeyedSet({"1"}), 10);
    // A fixed seed keeps the flakes' random values the same from run to run, since the test counts
    // flakes and empty frames.
    RandomSeed(5);
    EffectEvent e = fx.Event(0);
    e.exParam[1] = 1.0f;
    auto* spiral = Make<SpiralParticleEffect>(fx, e);
    ASSERT_NE(nullptr, spiral);
    SpiralEffectScene& sc = spiral->GetSpiralScene();
    EXPECT_EQ(188u, sc.Particles().size());
    EXPECT_FLOAT_EQ(112.0f, sc.RestartPeriod());
    // Between cycles every flake is dead for a while: the emitter goes on.
    int32_t emptyFrames = 0;
    for (int f = 0; f < 250; ++f) {
        fx.Frame();
        // An empty pool must not be taken for the end while regenerate is set. Without that
        // distinction the spiral would stop in the first gap between cycles.
        ASSERT_TRUE(spiral->IsRunning()) << "frame " << f;
        if (sc.quadCount == 0) ++emptyFrames;
    }
    EXPECT_GT(emptyFrames, 0);
    // With a period of 112, the 250 frames pass the restarts at 112 and 224 but not the one at
    // 336.
    EXPECT_GE(sc.cycleBase, 224.0f) << "two cycles restarted";
    while (sc.quadCount == 0) fx.Frame();
    // The wait above ends on the first frame of a new cycle that draws something. Ten more frames
    // put the end request in the middle of the emission, where flakes are alive and others are
    // still due.
    RunFrames(fx, 10);
    const int32_t out = sc.quadCount;
    ASSERT_GT(out, 0);
    spiral->RequestEnd();
    EXPECT_EQ(0, sc.regenerate);
    fx.Frame();
    EXPECT_GT(sc.quadCount, 0) << "flakes already out live on";
    EXPECT_LE(sc.quadCount, out + 4) << "at most the burst due on this frame joins them";
    // The count is taken again after the frame that may still add a burst. From here it can only
    // stay level or fall.
    const int32_t after = sc.quadCount;
    fx.Frame();
    EXPECT_LE(sc.quadCount, after) << "no more flakes come out";
    const int32_t gone = fx.RunUntilGone(100);
    EXPECT_GT(gone, 0);
    EXPECT_LE(gone, 41) << "the longest flake lives 40 frames";
}

TEST(PooledSpiral, TheThrownSpiralTurnsWithItsScale) {
    RegisterCharaEffectModules();
    fxtest::Fx fx(KeyedSet({"10"}), 10);
    EffectEvent e = fx.Event(0);
    // The x scale enters the turn rate, and 2 x 2 x 15 gives 60. The y scale of 0 tests the
    // exception: used as a plain factor it would bring the interval to 0, yet the interval stays
    // at 1.
    e.scale[0] = 2.0f;
    e.scale[1] = 0.0f;
    auto* s = Make<DNTrowSpiralFireEffect>(fx, e);
    ASSERT_NE(nullptr, s);
    EXPECT_FLOAT_EQ(60.0f, s->params.turnStart) << "2 x 2 x 15 degrees a frame";
    EXPECT_FLOAT_EQ(60.0f, s->params.turnEnd);
    // An end radius of 2 at 0.8 of the start puts the start radius at 2.5.
    EXPECT_FLOAT_EQ(2.0f, s->params.radiusEnd) << "0.8 of the start radius";
    EXPECT_FLOAT_EQ(1.0f, s->params.interval) << "a scale y of 0 leaves the interval";
    EXPECT_EQ(0, s->textureIndex);
}

// The scene is driven directly, with the loop variable as its time and without a task or manager.
// Three runs cover a single cycle, endless cycles that are then stopped, and a cycle shorter than
// the interval between sets.
TEST(PooledDnight, TheGatheringFireRunsSetsInCycles) {
    RandomSeed(3);
    SpiralFireParams p;
    p.SetDefaults();
    const float at[3] = {0, 0, 0};
    const uint32_t before = GetRandomDrawCounter();
    CollectSpiralFireScene once;
    once.Start(p, at, nullptr);
    // Start fills the nine particles at once, so 9 x 7 = 63 draws are due before the first update.
    EXPECT_EQ(before + 9u * 7u, GetRandomDrawCounter()) << "seven draws a particle, one discarded";
    EXPECT_EQ(15, once.SetsPerCycle());
    int32_t finishedAt = -1;
    for (int x = 0; x < 200 && finishedAt < 0; ++x) {
        once.Update(float(x), nullptr, AnimeRun{}, 0, 0);
        // The loop leaves on the first finished update. If the scene never finished, finishedAt
        // would stay at -1 and fail the lower bound below.
        if (once.IsFinished()) finishedAt = x;
    }
    // Sets are born 2 frames apart, so the last of the 15 starts at 14 x 2 = 28. The scene cannot
    // finish before that, and the upper bound leaves that set 16 frames to live plus a small
    // margin.
    EXPECT_EQ(15, once.nextSet) << "word 28 = 1: one cycle of 15 sets";
    EXPECT_GT(finishedAt, 28);
    EXPECT_LT(finishedAt, 28 + 16 + 2);

    // A 0 in word 28 removes the limit on cycles, so only the stop flag ends this scene.
    p.words[28] = 0;
    CollectSpiralFireScene endless;
    endless.Start(p, at, nullptr);
    std::set<float> births;
    for (int x = 0; x < 120; ++x) {
        endless.Update(float(x), nullptr, AnimeRun{}, 0, 0);
        // Births are collected on each update because nine slots serve far more than nine sets and
        // are overwritten as they are reused. Slots with a negative life are skipped, as their
        // birth time does not belong to a living particle.
        for (const auto& q : endless.Particles())
            if (q.life >= 0) births.insert(q.birth);
    }
    EXPECT_TRUE(births.count(28.0f)) << "set 14";
    // At an even pace set 15 would be born at 15 x 2 = 30. The pause of 16 frames between cycles
    // moves it to 46, and that is why 30 must be absent.
    EXPECT_TRUE(births.count(46.0f)) << "set 15 waits 16 frames more";
    EXPECT_FALSE(births.count(30.0f));
    EXPECT_FALSE(endless.IsFinished());
    // The flag stops new sets but does not remove living particles, so the scene gets 30 more
    // updates to run empty.
    endless.stop = 1;
    for (int x = 120; x < 150; ++x) endless.Update(float(x), nullptr, AnimeRun{}, 0, 0);
    EXPECT_TRUE(endless.IsFinished());

    // Cycles shorter than the interval: one set a cycle, no division by 0.
    p.words[27] = std::bit_cast<uint32_t>(1.0f);
    CollectSpiralFireScene short_;
    short_.Start(p, at, nullptr);
    EXPECT_EQ(1, short_.SetsPerCycle());
    // There is nothing to compare here: the updates only have to come through a cycle of one set
    // without dividing by zero.
    for (int x = 0; x < 50; ++x) short_.Update(float(x), nullptr, AnimeRun{}, 0, 0);
}

TEST(PooledDnight, VariantsPickTheirRowAndAnimation) {
    RegisterCharaEffectModules();
    kit::EffectSetBuilder b;
    const int32_t n = b.AddEntry(0);
    EffectSpriteDef& d = b.AddSprite(n, "11");
    // End flags on steps 3 and 5 cut the six steps into two runs: 0 to 3 with four steps, and 4 to
    // 5 with two. As u is the step number times 16, the second run begins at 64, which is how the
    // checks below tell the runs apart.
    for (int s = 0; s < 6; ++s) {
        EffectStep st = kit::EffectSetBuilder::Step(0, 16, 16, s == 3 || s == 5 ? uint32_t(EffectStepFlag::End) : 0u);
        st.u = float(s * 16);
        d.steps.push_back(st);
    }
    d.length = 0;
    d.animeFrames = 0;
    // Only a p0 of 1 picks the second row here. The values 5 and -2 lie outside the rows and must
    // fall back to variant 0 rather than index past them.
    struct Case {
        float p0;
        int32_t variant;
        float size, cycle, spin;
    } cases[] = {{0, 0, 16, 30, 5}, {1, 1, 12, 12, 8.75f}, {5, 0, 16, 30, 5}, {-2, 0, 16, 30, 5}};
    for (const Case& c : cases) {
        fxtest::Fx fx(b.Build(), 14);
        EffectEvent e = fx.Event(0);
        e.exParam[0] = c.p0;
        auto* fire = Make<DnightBackCollectFireEffect>(fx, e);
        ASSERT_NE(nullptr, fire);
        EXPECT_EQ(c.variant, fire->variant) << c.p0;
        // The four fires stand a quarter turn apart, and each glow shares the angle of the fire
        // with the same index.
        const float angles[4] = {-90, 0, 90, 180};
        for (int i = 0; i < 4; ++i) {
            const SpiralFireParams& f = fire->fire[i].params;
            EXPECT_FLOAT_EQ(c.size, f.F(4));
            EXPECT_FLOAT_EQ(c.size, f.F(5));
            EXPECT_FLOAT_EQ(c.size, f.F(24));
            EXPECT_FLOAT_EQ(c.cycle, f.F(27));
            EXPECT_FLOAT_EQ(c.spin, f.F(22));
            EXPECT_FLOAT_EQ(angles[i], f.F(19));
            const SpiralFireParams& g = fire->glow[i].params;
            // In variant 1 the fire shrinks to 12 while its glow stays at 16, so the row's size
            // must not be written to both sets of parameters.
            EXPECT_FLOAT_EQ(16.0f, g.F(4)) << "the glow keeps the first row's size";
            EXPECT_FLOAT_EQ(0.0f, g.F(14 + 4)) << "the glow fades to alpha 0";
            EXPECT_FLOAT_EQ(angles[i], g.F(19));
        }
        const AnimeRun run = FindAnimeRun(fire->GetInstance(), c.variant);
        EXPECT_EQ(c.variant == 0 ? 4 : 2, run.count);
        EXPECT_FLOAT_EQ(c.variant == 0 ? 0.0f : 64.0f, run.steps[0].u);
        // Holds of 0 move on at once; the effect ends with its eight scenes.
        const int32_t gone = fx.RunUntilGone(200);
        EXPECT_GT(gone, 0) << c.p0;
    }
    // A null instance is allowed and yields an empty run, so callers can test the count alone.
    EXPECT_EQ(0, FindAnimeRun(nullptr, 0).count);
}

// Follows the sword through a show that changes nothing, a hide of ten frames, a show sent during
// that hide, an instant hide and a last show. Alpha is the square of the linear rate in both
// directions.
TEST(PooledDnight, TheBossSwordFadesOnCommand) {
    RegisterCharaEffectModules();
    fxtest::Fx fx(KeyedSet({}, {"28"}), 14);
    auto* sword = Make<DnightBossSwordEffect>(fx, fx.Event(0));
    ASSERT_NE(nullptr, sword);
    RunFrames(fx, 3);
    EXPECT_TRUE(sword->IsVisible());
    sword->SendMessage(Command(1.0f, 10.0f));
    fx.Frame();
    EXPECT_EQ(0, sword->counter) << "shown while shown: nothing restarts";
    sword->SendMessage(Command(0.0f, 10.0f));
    std::vector<float> alphas;
    for (int f = 0; f < 12; ++f) {
        fx.Frame();
        alphas.push_back(sword->GetAlpha0());
        // Sent in the middle of the hide. It must wait for the hide to finish, so the alphas up to
        // index 10 follow the ten-frame curve as if nothing had arrived.
        if (f == 3) sword->SendMessage(Command(1.0f, 4.0f));
    }
    for (int k = 1; k < 10; ++k) {
        // Halfway through, at k = 5, the rate is 0.5 and the alpha 0.25.
        const float r = 1.0f - float(k) / 10.0f;
        EXPECT_NEAR(r * r, alphas[size_t(k)], 1e-5f) << k;
    }
    EXPECT_EQ(2, sword->mode) << "the show waited for the running fade, then ran";
    // The show began once the hide had counted its ten frames.
    EXPECT_FLOAT_EQ(0.0f, alphas[10]);
    // First frame of the waiting show, which lasts 4 frames: (1 / 4) squared is 0.0625.
    EXPECT_NEAR(0.0625f, alphas[11], 1e-5f);
    // Hide at once: alpha 0 and disabled; a negative duration loses nothing.
    RunFrames(fx, 4);
    EXPECT_FLOAT_EQ(1.0f, sword->GetAlpha0());
    // A duration below zero takes the same path as an immediate change: one frame later the sword
    // is fully hidden, with no fade to step through.
    sword->SendMessage(Command(0.0f, -5.0f));
    fx.Frame();
    EXPECT_FLOAT_EQ(0.0f, sword->GetAlpha0());
    EXPECT_FALSE(sword->IsVisible());
    sword->SendMessage(Command(1.0f, 2.0f));
    RunFrames(fx, 3);
    EXPECT_TRUE(sword->IsVisible());
    EXPECT_FLOAT_EQ(1.0f, sword->GetAlpha0());
}

TEST(PooledDnight, BossEffectsKeepRunningAndTheSwordFadesSquared) {
    RegisterCharaEffectModules();
    fxtest::Fx fx(KeyedSet({"27"}, {"26", "18"}), 14);
    EffectEvent e = fx.Event(0);
    // Set to 1 so that there is something for RequestEnd to clear; the checks below expect both
    // words to be gone afterwards.
    e.extraA = 1, e.hitParam = 1;
    IEffect* bg = fx.Make(e);
    ASSERT_NE(nullptr, dynamic_cast<DnightBossHSPBGEffect*>(bg));
    e.effectNo = 1;
    IEffect* pillar = fx.Make(e);
    ASSERT_NE(nullptr, dynamic_cast<DnightBossHSPFirePillarEffect*>(pillar));
    RunFrames(fx, 2);
    for (IEffect* x : {bg, pillar}) {
        EXPECT_TRUE(x->TakesHitStop());
        // For these two effects an end request only clears the hit-stop and stun words. They keep
        // running, so whoever made them has to end them in another way.
        x->RequestEnd();
        EXPECT_TRUE(x->IsRunning());
        EXPECT_FALSE(x->TakesHitStop()) << "word B cleared";
        EXPECT_FALSE(x->PausesOnStun()) << "word A cleared";
    }
    RunFrames(fx, 5);
    EXPECT_TRUE(bg->IsRunning());
    EXPECT_TRUE(pillar->IsRunning());

    EffectEvent s = fx.Event(2);
    s.timeSwitch = 1, s.length = 5, s.fadeIn = 0;
    auto* sword = Make<DNightHSPSwordEffect>(fx, s);
    ASSERT_NE(nullptr, sword);
    // The event above sets no fade-out, yet the sword reports 20 frames.
    EXPECT_EQ(20, sword->GetFadeOut());
    while (!sword->IsFadingOut()) fx.Frame();
    RunFrames(fx, 6);
    const float r = sword->GetFadeOutRate();
    fx.Frame();
    EXPECT_LT(sword->GetAlpha0(), 1.0f);
    // The rate is read one frame before the alpha, so the two cannot match exactly. A linear fade
    // over 20 frames moves the rate by 0.05 a frame and its square by less than 0.1, which is the
    // tolerance.
    EXPECT_NEAR(r * r, sword->GetAlpha0(), 0.1f);
}

TEST(PooledLightCone, QuadsBunchNearTheLampAndWiden) {
    BGShipLightConeScene cone;
    EXPECT_EQ(0, cone.blend);
    EXPECT_EQ(0, cone.zWrite);
    EXPECT_EQ(1, cone.zEnable);
    EXPECT_EQ(0, cone.additive);
    cone.Build(BGShipLightConeParams{}, nullptr, nullptr);
    ASSERT_EQ(48, cone.quadCount);
    // With t = i / 48 the distance is 200 x t x t + 35 and the width 60 + 140 x t. Quad 24 has t =
    // 0.5, giving 50 + 35 = 85 and 60 + 70 = 130. Squaring t packs the quads close to the lamp,
    // and since t stays below 1 the last quad falls short of the full distance.
    struct Case {
        int i;
        float x, width;
    } cases[] = {{0, 35, 60}, {24, 85, 130}, {47, 200.0f * (47.0f / 48) * (47.0f / 48) + 35, 60 + 140 * 47.0f / 48}};
    for (const Case& c : cases) {
        const BillboardQuad& q = cone.Quads()[c.i];
        EXPECT_FLOAT_EQ(c.x, q.v[0].position[0]) << c.i;
        EXPECT_NEAR(c.width, q.v[1].corner[0] - q.v[0].corner[0], 1e-4f) << c.i;
        EXPECT_NEAR(c.width, q.v[0].corner[1] - q.v[3].corner[1], 1e-4f) << c.i;
        EXPECT_EQ(0xFFFFFFFFu, q.v[2].colour);
    }
    BGShipLightConeParams none;
    // The same scene held 48 quads, so a count of zero or less must clear the earlier list as well
    // as add nothing.
    none.quadCount = 0;
    cone.Build(none, nullptr, nullptr);
    EXPECT_EQ(0, cone.quadCount);
    EXPECT_TRUE(cone.QuadList().empty());
    none.quadCount = -4;
    cone.Build(none, nullptr, nullptr);
    EXPECT_EQ(0, cone.quadCount);
    // Its world: scale, then rotation, then the position, under a parent.
    cone.position[0] = 10.0f;
    const m3d::Mat4 parent = m3d::Translation(0.0f, 5.0f, 0.0f);
    // The point (1, 0, 0) moves by the cone's own 10 in x and the parent's 5 in y, giving (11, 5),
    // so both transforms reach the world matrix.
    cone.UpdateMatrix(&parent);
    const m3d::Vec3 p = m3d::TransformCoord(m3d::Vec3(1, 0, 0), cone.world);
    EXPECT_FLOAT_EQ(11.0f, p.x);
    EXPECT_FLOAT_EQ(5.0f, p.y);
}

TEST(PooledLightCone, TheStageLampBuildsItsConeFromItsWordsWhereItWasPlaced) {
    kit::EffectSetBuilder set = cfx::CommonSet();
    while (set.Count() <= 135) set.AddPlain2D(std::to_string(set.Count()).c_str(), 12, 16.0f, 16.0f);
    // The loop above pads the set with plain entries until number 135 exists, because the lamp is
    // spawned by that number.
    pooledtest::MakeEndless(set.Entry(135));
    cfx::Fx fx(set.Build(), false);
    EffectEvent e = fx.Event(135);
    // Start width, end width and curve given; offset 0 keeps the scene's.
    e.exParam[0] = 4.0f, e.exParam[1] = 16.0f, e.exParam[2] = 36.0f, e.exParam[3] = 0.0f;
    e.position[0] = -58.0f, e.position[1] = 27.0f, e.position[2] = 78.0f;
    e.rotation[2] = -0.35f;
    e.facing = 1;
    auto* lamp = dynamic_cast<BGShipLightConeEffect*>(fx.Spawn(e));
    ASSERT_NE(nullptr, lamp);
    BGShipLightConeScene& cone = lamp->GetConeScene();
    ASSERT_EQ(48, cone.quadCount);
    EXPECT_FLOAT_EQ(35.0f, cone.Quads()[0].v[0].position[0]) << "the scene's own offset";
    EXPECT_NEAR(4.0f, cone.Quads()[0].v[1].corner[0] - cone.Quads()[0].v[0].corner[0], 1e-4f);
    // Halfway along, t is 0.5: the curve of 36 gives 36 x 0.25 = 9 beyond the offset of 35, and
    // the width lies midway between 4 and 16, at 10.
    EXPECT_FLOAT_EQ(36.0f * 0.25f + 35.0f, cone.Quads()[24].v[0].position[0]);
    EXPECT_NEAR(10.0f, cone.Quads()[24].v[1].corner[0] - cone.Quads()[24].v[0].corner[0], 1e-4f);
    // Far longer than the 12 frames given to the padded entries, so a lamp that followed such a
    // length would have ended by now.
    fx.Frames(300);
    EXPECT_TRUE(lamp->IsRunning()) << "the lamp burns while its stage lasts";
    // The lamp at its place, the beam turned down along the roll.
    const m3d::Vec3 at = m3d::TransformCoord(m3d::Vec3(0, 0, 0), cone.world);
    EXPECT_NEAR(-58.0f, at.x, 1e-4f);
    EXPECT_NEAR(27.0f, at.y, 1e-4f);
    EXPECT_NEAR(78.0f, at.z, 1e-4f);
    // Subtracting the transformed origin removes the position and leaves the rotation alone. A
    // beam of 10 rolled by 0.35 radians spans about 9.39 in x and 3.43 in y.
    const m3d::Vec3 far = m3d::TransformCoord(m3d::Vec3(10, 0, 0), cone.world);
    EXPECT_NEAR(10.0f * std::cos(0.35f), far.x - at.x, 1e-3f);
    EXPECT_NEAR(10.0f * std::sin(0.35f), std::fabs(far.y - at.y), 1e-3f);
    EXPECT_EQ(1.0f, cone.mul[3]) << "fully lit once started";
}
