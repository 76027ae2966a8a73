// Sparkle drops: pool sizes, the soft glints' life floor, the timing-scaled
// variant, the envelope of a sparkle and its end with its last particle,
// the draws a burst takes, two colours against the rainbow and a fast
// emitter's trail.
#include <bit>
#include <cmath>

#include "PooledTestUtil.h"
#include "chara_effects/DnightEffects.h"
#include "effects/pooled/SparkleDrops.h"
#include "effects/pooled/SpiralFire.h"
#include "engine/NextPass.h"

using namespace cfx;
using pooledtest::PooledCommonSet;

namespace {

// The event is taken by value, so setting its effect number here leaves the caller's event as it
// was and one event can serve several spawns. The result is null when no effect was made or when
// it is of another class, so callers assert on it before using it.
template <class T>
T* SpawnAs(Fx& fx, int32_t n, EffectEvent e) {
    e.effectNo = n;
    return dynamic_cast<T*>(fx.Spawn(e));
}

}  // namespace

// Sizes are read straight after Setup or Start, before any frame has run, so they depend on the
// parameters alone. The sparkle and spiral scenes are set up a second time further down, which
// also shows that a new Setup replaces the earlier pool instead of adding to it.
TEST(PooledSparkles, PoolsAreSizedOnceFromTheirParameters) {
    RandomSeed(7);
    const float at[3] = {0, 0, 0};
    SoftSparkleDropEffectScene soft;
    soft.Setup(SoftSparkleParams{}, at, nullptr);
    EXPECT_EQ(48u, soft.Particles().size());
    SparkleDropEffectScene sparkle;
    sparkle.Setup(SparkleParams{}, at, nullptr);
    EXPECT_EQ(573u, sparkle.Particles().size());
    SpiralEffectScene spiral;
    spiral.Setup(SpiralParams{}, at, nullptr);
    EXPECT_EQ(188u, spiral.Particles().size());
    SwordRayEffectScene ray;
    ray.Setup(SwordRayParams{}, at, nullptr);
    EXPECT_EQ(32u, ray.Particles().size());
    SpiralFireParams fire;
    fire.SetDefaults();
    CollectSpiralFireScene back;
    back.Start(fire, at, nullptr);
    EXPECT_EQ(9u, back.Particles().size()) << "nine sets of one";
    EXPECT_EQ(9, back.nextSet);

    // Intervals, counts and rates from events are held to what the quads
    // may take, in whole bursts.
    SparkleParams tiny;
    // So short an interval asks for far more bursts than can be drawn. The pool must stop at
    // kMaxQuads, still divide by the burst size of 3 (the default 573 is 191 bursts), and stay
    // above the default size, so the interval is limited and not swapped for the default.
    tiny.burstInterval = 1e-6f;
    sparkle.Setup(tiny, at, nullptr);
    EXPECT_LE(sparkle.Particles().size(), size_t(pooled::kMaxQuads));
    EXPECT_EQ(0u, sparkle.Particles().size() % 3);
    EXPECT_GT(sparkle.Particles().size(), 573u);
    SpiralParams still;
    still.riseSpeed = 0.0f;
    spiral.Setup(still, at, nullptr);
    EXPECT_EQ(0u, spiral.Particles().size()) << "a helix that never rises has no cycle";
}

// Both life limits come out as 8 for these short periods. With equal limits a random life has no
// room to vary, so the loop can ask for exactly 8 from the whole pool.
TEST(PooledSparkles, SoftGlintsLiveAtLeast24Frames) {
    SoftSparkleParams p;
    p.periodMin = 3.0f, p.periodMax = 6.0f;
    const float at[3] = {0, 0, 0};
    SoftSparkleDropEffectScene soft;
    soft.Setup(p, at, nullptr);
    EXPECT_EQ(8, soft.params.lifeMin);
    EXPECT_EQ(8, soft.params.lifeMax);
    for (const auto& q : soft.Particles()) EXPECT_EQ(8, q.life);
    // With a burst interval of 0 the pool plays once and the effect ends.
    Fx fx(PooledCommonSet(), false);
    EffectEvent e = fx.Event(38);
    e.exParam[1] = 0.0f;
    auto* glints = SpawnAs<SoftSparkleDropEffect>(fx, 38, e);
    ASSERT_NE(nullptr, glints);
    EXPECT_EQ(1, glints->GetScene().regenerate);
    // RequestEnd does not stop the effect by itself. It clears regenerate, so dead glints are no
    // longer restarted, and the effect leaves once the living ones have run out.
    glints->RequestEnd();
    EXPECT_EQ(0, glints->GetScene().regenerate);
    const int32_t frames = fx.RunUntilGone(400);
    EXPECT_GT(frames, 0) << "ends once its last glint has died";
}

TEST(PooledSparkles, TheSecondSparkleScalesItsTiming) {
    Fx fx(PooledCommonSet(), false);
    EffectEvent e = fx.Event(57);
    // A p0 of 2 doubles the timing: the unscaled minimum of 13 frames, seen in the second spawn
    // below, becomes 26. The upper blink count goes from 3 to 6, which already lies above the
    // floor of 2 + 2 = 4.
    e.exParam[0] = 2.0f;
    auto* s = SpawnAs<SparkleDrop2Effect>(fx, 57, e);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(26, s->params.durationMin);
    EXPECT_EQ(52, s->params.durationMax);
    EXPECT_EQ(2, s->params.blinksMin);
    EXPECT_EQ(6, s->params.blinksMax) << "at least the minimum + 2";
    EXPECT_EQ(0, s->textureIndex);
    // p0 at or below 2^-23 leaves the timing.
    e.exParam[0] = 1e-9f;
    // 2^-23 is about 1.2e-7, so 1e-9 falls under the limit and counts as no scale. Multiplying by
    // it would shrink the durations to nothing.
    auto* plain = SpawnAs<SparkleDrop2Effect>(fx, 57, e);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(13, plain->params.durationMin);
    EXPECT_EQ(3, plain->params.blinksMax);
}

TEST(PooledSparkles, ASparkleGrowsHoldsShrinksAndEndsWithItsLastParticle) {
    Fx fx(PooledCommonSet(), false);
    EffectEvent e = fx.Event(37);
    // These values give an envelope that rises over frames 0 to 9, holds at 1 over 10 to 39, falls
    // over 40 to 49 and is 0 from 50 on. The expectations in the loop below use the same limits.
    e.fadeIn = 10, e.length = 30, e.fadeOut = 10, e.timeSwitch = 1;
    auto* s = SpawnAs<SparkleDropEffect>(fx, 37, e);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(-1, s->GetLength()) << "the effect ends itself";
    EXPECT_EQ(0, s->GetScene().zWrite);
    EffectMessage depth;
    // Message arguments are integers that carry the bits of a float, hence the bit_cast. The plain
    // 0 sent afterwards needs none, because 0.0f has the same bit pattern.
    depth.args[0] = std::bit_cast<int32_t>(1.0f);
    s->SendMessage(depth);
    EXPECT_EQ(1, s->GetScene().zWrite) << "notice 0 with a nonzero value writes depth";
    depth.args[0] = 0;
    s->SendMessage(depth);
    EXPECT_EQ(0, s->GetScene().zWrite);
    int32_t lastLiving = -1, frames = 0;
    bool sawStopWhileLiving = false;
    // The effect is looked up again after each frame because it ends by itself inside the loop.
    // The pointer from the spawn must not be read once that has happened.
    while (fx.Find<SparkleDropEffect>(37) && frames < 200) {
        fx.Frame();
        ++frames;
        SparkleDropEffect* now = fx.Find<SparkleDropEffect>(37);
        if (!now || !now->IsRunning()) break;
        // The elapsed count has already moved on when Frame returns, so the envelope and the
        // regenerate flag belong to the count before it. A negative value means that the effect
        // has not yet played a frame.
        const int32_t a = now->GetElapsed() - 1;
        if (a < 0) continue;
        float expect = 1.0f;
        // Two worked points: at 5 the fade-in gives 5 / 10 = 0.5, and at 45 the fade-out gives 1 -
        // 5 / 10 = 0.5.
        if (a < 10) expect = float(a) / 10.0f;
        else if (a >= 40 && a < 50) expect = 1.0f - float(a - 40) / 10.0f;
        else if (a >= 50) expect = 0.0f;
        EXPECT_NEAR(expect, now->Envelope(), 1e-5f) << "elapsed " << a;
        // Regeneration stops on the frame the envelope reaches 0. From there the pool can only
        // drain, and that is what lets the effect find its end.
        EXPECT_EQ(a < 50 ? 1 : 0, now->GetScene().regenerate) << "elapsed " << a;
        // The break above has already left the loop if the effect stopped on this frame. Reaching
        // this line with nothing living would mean that it ran on for a frame with an empty pool.
        if (a >= 50 && now->GetScene().living == 0) sawStopWhileLiving = true;
        lastLiving = now->GetScene().living;
    }
    EXPECT_LT(frames, 200);
    EXPECT_GT(frames, 51) << "its sparkles outlive the envelope";
    EXPECT_GT(lastLiving, 0) << "the last frame still drew a sparkle";
    EXPECT_FALSE(sawStopWhileLiving) << "it stops on the frame its last particle dies";
    // A request to end starts the fade-out at once.
    SparkleDropEffect* endless = SpawnAs<SparkleDropEffect>(fx, 37, fx.Event(37));
    ASSERT_NE(nullptr, endless);
    fx.Frames(20);
    EXPECT_EQ(-1, endless->holdFrames) << "no length: it holds until told";
    endless->RequestEnd();
    // The hold is cut to the frames already spent after the fade-in, so fade-in plus hold equals
    // the elapsed count and the fade-out begins there.
    EXPECT_EQ(endless->GetElapsed() - endless->fadeInFrames, endless->holdFrames);
}

TEST(PooledSparkles, EveryParticleTakesItsDrawsBurstByBurst) {
    Fx fx(PooledCommonSet(), false);
    struct Case {
        int32_t number;
        int32_t draws;
    } cases[] = {{37, SparkleDropEffectScene::kDrawsPerParticle}, {38, SoftSparkleDropEffectScene::kDrawsPerParticle}};
    for (const Case& c : cases) {
        // The draw counter is shared by all users of the generator, so the differences below hold
        // only while this effect is the sole one drawing.
        const uint32_t before = GetRandomDrawCounter();
        EffectTask* e = dynamic_cast<EffectTask*>(fx.Spawn(c.number));
        ASSERT_NE(nullptr, e);
        // The event's zero p3 leaves the soft glints no start jitter: 45.
        const int32_t pool = c.number == 37 ? 573 : 45;
        // Spawning takes the draws for the whole pool at once. The 45 glints here are 15 bursts of
        // three, against 48 with the default parameters in the first test.
        EXPECT_EQ(before + uint32_t(pool * c.draws), GetRandomDrawCounter()) << c.number;
        int32_t regenerated = 0;
        for (int f = 0; f < 150; ++f) {
            const uint32_t was = GetRandomDrawCounter();
            fx.Frame();
            const uint32_t delta = GetRandomDrawCounter() - was;
            // Dead particles come back in whole bursts of three, so a frame's draws are a multiple
            // of 3 times the draws per particle, or zero. One extra or skipped draw breaks the
            // remainder. The unsigned subtraction stays right even if the counter wraps.
            EXPECT_EQ(0u, delta % uint32_t(3 * c.draws)) << c.number << " frame " << f;
            regenerated += int32_t(delta / uint32_t(3 * c.draws));
        }
        EXPECT_GT(regenerated, 0) << c.number << " regenerates bursts";
        // The effect is stopped and given a frame to leave, so that its draws cannot mix with the
        // next case's count.
        e->Stop();
        fx.Frame();
    }
}

TEST(PooledSparkles, TwoColoursOrTheRainbow) {
    for (float p3 : {0.0f, 1.0f}) {
        Fx fx(PooledCommonSet(), false);
        EffectEvent e = fx.Event(37);
        e.exParam[3] = p3;
        // With both ends the same red, a blend between them is red at any point. A quad of another
        // colour can then come only from the rainbow.
        e.colour[0] = 0xFFFF0000u;
        e.colour[1] = 0xFFFF0000u;
        auto* s = SpawnAs<SparkleDropEffect>(fx, 37, e);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(p3 == 0.0f ? 1 : 0, s->params.rainbow);
        EXPECT_FLOAT_EQ(0.0f, s->GetColor1()[0]) << "the effect's own colours are not applied twice";
        fx.Frames(30);
        SparkleDropEffectScene& sc = s->GetScene();
        ASSERT_GT(sc.quadCount, 0);
        int32_t red = 0, other = 0;
        for (int32_t i = 0; i < sc.quadCount; ++i) {
            // The mask drops alpha, which may differ between sparkles without saying anything
            // about the hue.
            const uint32_t c = sc.Quads()[i].v[0].colour & 0xFFFFFFu;
            (c == 0xFF0000u ? red : other)++;
        }
        if (p3 != 0.0f) EXPECT_EQ(0, other) << "colour 0 to colour 1, both red";
        else EXPECT_GT(other, 0) << "the rainbow cycles the hue";
    }
}

TEST(PooledSparkles, AFastEmitterLeavesItsSparklesAlongItsPath) {
    Fx fx(PooledCommonSet(), false);
    EffectEvent e = fx.Event(37);
    e.velocity[0] = 40.0f;
    auto* s = SpawnAs<SparkleDropEffect>(fx, 37, e);
    ASSERT_NE(nullptr, s);
    fx.Frames(12);
    int32_t placed = 0;
    float minX = 1e9f, maxX = -1e9f;
    for (const auto& q : s->GetScene().Particles()) {
        // Slots not yet placed, or with a negative duration, hold no usable position and would
        // distort the range.
        if (!q.placed || q.duration < 0) continue;
        ++placed;
        EXPECT_FLOAT_EQ(1.0f, q.velocity[0]) << "1/40 of the emitter's speed";
        minX = std::min(minX, q.position[0]);
        maxX = std::max(maxX, q.position[0]);
    }
    // Checked before the spread: with nothing placed, minX and maxX would still hold their
    // inverted start values.
    ASSERT_GT(placed, 10);
    EXPECT_GT(maxX - minX, 200.0f) << "spread along the path, not bunched at each frame's point";
}

TEST(PooledSparkles, TheFixedViewWrapsTheSceneInTwoViewPasses) {
    for (int32_t n : {37, 38}) {
        Fx fx(PooledCommonSet(), false);
        CNextSceneManager head, section;
        head.InsertByPriority(&section, 0);
        EffectEvent e = fx.Event(n);
        e.screenView = 1;
        // Spawned through the factory with the test's own section, so that the scenes linked
        // behind it can be walked in order.
        auto* s = dynamic_cast<pooled::PooledEffect*>(CommonEffectFactory::Spawn(e, fx.manager, &section));
        ASSERT_NE(nullptr, s);
        std::vector<CNextScene*> chain;
        for (CNextScene* c = section.GetNext(); c; c = c->GetNext()) chain.push_back(c);
        ASSERT_EQ(3u, chain.size()) << n;
        EXPECT_NE(nullptr, dynamic_cast<FixedViewHelper*>(chain[0]));
        EXPECT_NE(nullptr, dynamic_cast<pooled::QuadScene*>(chain[1]));
        EXPECT_NE(nullptr, dynamic_cast<FixedViewHelper*>(chain[2]));
        // The order carries the meaning: the first helper turns the fixed view on, the scene draws
        // in it, and the last helper turns it off again for whatever follows in the chain.
        EXPECT_EQ(1, dynamic_cast<FixedViewHelper*>(chain[0])->useFixedView);
        EXPECT_EQ(0, dynamic_cast<FixedViewHelper*>(chain[2])->useFixedView);
        s->Stop();
        // Stop alone does not unlink the scenes; the frames after it give the manager the chance
        // to remove the effect.
        fx.Frames(2);
        EXPECT_EQ(nullptr, section.GetNext()) << "the scene and its passes leave with the effect";
        // Without the flag the scene goes in alone.
        EffectEvent plain = fx.Event(n);
        ASSERT_NE(nullptr, CommonEffectFactory::Spawn(plain, fx.manager, &section));
        ASSERT_NE(nullptr, section.GetNext());
        EXPECT_EQ(nullptr, section.GetNext()->GetNext());
    }
}
