// Hit and guard sparks: the spawn tables, colour bytes, the small ring, the
// three hand-made sparks' timelines, their capped counts and their ends.
#include <cmath>

#include "CommonFxTestUtil.h"
#include "effects/common/HitSparks.h"
#include "effects/common/ParticleEffect.h"

using namespace cfx;

// Spawns each kind and reads back which entries came alive: the look first, then entry 1, the
// burst, whose own kind is compared as well. The tables are not in step with the kinds: hit kind 3
// gives look 88 with burst 5 while kind 4 gives 87 with burst 4, and guard kinds 1 and 2 share
// look 90 and burst 7. A kind outside the tables, such as hit 5, hit -1 or guard 4, returns null
// and spawns neither part.
TEST(CommonSparks, KindsPickTheirLookAndBurst) {
    struct Case {
        bool guard;
        int32_t kind, look, burst;
    } cases[] = {{false, 0, 84, 1}, {false, 1, 85, 2}, {false, 2, 86, 3}, {false, 3, 88, 5}, {false, 4, 87, 4},
                 {true, 0, 89, 6},   {true, 1, 90, 7},   {true, 2, 90, 7},   {true, 3, 91, 8},   {false, 5, -1, -1},
                 {false, -1, -1, -1}, {true, 4, -1, -1}};
    for (const Case& c : cases) {
        Fx fx(CommonSet().Build());
        EffectEvent e = fx.Event(3);
        // Set so that the two checks below mean something: Spawn has to clear this word on its own
        // copy, giving a look that does not take hit stop, while the caller's event still reads 1.
        e.extraA = 1;
        IEffect* look = c.guard ? GuardSpark::Spawn(c.kind, e, fx.manager, nullptr)
                                : HitSpark::Spawn(c.kind, e, fx.manager, nullptr);
        EXPECT_EQ(1, e.extraA) << "the caller's event is left alone";
        if (c.look < 0) {
            EXPECT_EQ(nullptr, look);
            EXPECT_TRUE(fx.Numbers().empty()) << "kind " << c.kind;
            continue;
        }
        ASSERT_NE(nullptr, look) << c.kind;
        EXPECT_EQ((std::vector<int32_t>{c.look, 1}), fx.Numbers()) << "guard " << c.guard << " kind " << c.kind;
        EXPECT_FALSE(look->TakesHitStop()) << "word B is cleared on the copy";
        auto* burst = fx.Find<ParticleEffect>(1);
        ASSERT_NE(nullptr, burst);
        EXPECT_EQ(c.burst, burst->GetKind());
    }
}

TEST(CommonSparks, ColourComponentsBecomeBytes) {
    const struct {
        float c;
        uint32_t b;
    } cases[] = {{0.75f, 191}, {1.0f, 255}, {1.5f, 255}, {0.0f, 0}, {-0.2f, 0}, {NAN, 0}, {0.5f, 128}, {0.001f, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.b, HitSpark::ColourByte(c.c)) << c.c;
    const float c[4] = {1.0f, 0.75f, 0.0f, 0.5f};
    // The input is in the order red, green, blue, alpha and the word is packed as ARGB: 0.5
    // becomes 80 at the top, then FF, BF and 00.
    EXPECT_EQ(0x80FFBF00u, HitSpark::PackColour(c)) << "alpha is the fourth component";
}

// Unlike Spawn, SpawnSmall writes to the event it is given and clears extraA there, so a caller
// that reuses the event sees the change.
TEST(CommonSparks, TheSmallRingIsTiltedAndShort) {
    for (int32_t timeSwitch : {-1, 0}) {
        Fx fx(CommonSet().Build());
        EffectEvent e = fx.Event(3);
        e.extraA = 1;
        e.timeSwitch = timeSwitch;
        const uint32_t before = GetRandomDrawCounter();
        IEffect* ring = HitSpark::SpawnSmall(e, fx.manager, nullptr);
        // The tilt costs exactly two random draws. The count is part of the behaviour, because one
        // draw more or less shifts the result of each later draw from the same generator.
        EXPECT_EQ(before + 2, GetRandomDrawCounter());
        EXPECT_EQ(0, e.extraA) << "word B of the caller's event is cleared";
        auto* circle = dynamic_cast<HitCircleEffect*>(ring);
        ASSERT_NE(nullptr, circle);
        EXPECT_EQ(36, circle->GetEffectIndex());
        EXPECT_EQ(2, circle->GetFadeIn());
        EXPECT_EQ(5, circle->GetFadeOut());
        EXPECT_EQ(timeSwitch != 0 ? 5 : -1, circle->GetLength()) << "the length only with the event's flag";
        EXPECT_EQ(0, circle->GetTexturePair());
        EXPECT_FLOAT_EQ(10.0f, circle->GetCurrentSize());
        float rx, ry, rz;
        circle->GetRotation(&rx, &ry, &rz);
        EXPECT_TRUE(rx != 0.0f || ry != 0.0f || rz != 0.0f) << "tilted";
        // With timeSwitch 0 the length is -1 rather than 5, so only the timed ring is run to its
        // end.
        if (timeSwitch == 0) continue;
        float last = 0.0f;
        int32_t frames = 0;
        // The ring is looked up again each frame because it may have ended during the last one;
        // last thus keeps the size from its final living frame. Fade-in 2, length 5 and fade-out 5
        // make 12 frames, and the limit of 14 leaves two for the removal.
        while (fx.Find<HitCircleEffect>(36) && frames < 50) {
            fx.Frame();
            if (auto* c = fx.Find<HitCircleEffect>(36)) last = c->GetCurrentSize();
            ++frames;
        }
        EXPECT_FLOAT_EQ(18.0f, last) << "the ring grows to the end size";
        EXPECT_LE(frames, 14);
    }
}

// Samples the ring after each frame of its life. Parameter 0 is the palette speed, 2 and 3 are the
// start and end sizes, and the two colours are the ends of the add colour's blend.
TEST(CommonSparks, TheRingFadesFromFullToNothing) {
    Fx fx(CommonSet().Build(), false);
    EffectEvent e = fx.Event(36);
    e.exParam[0] = 2.0f;
    e.exParam[2] = 4.0f;
    e.exParam[3] = 8.0f;
    // Red is full in the first colour and zero in the second, so the red component alone shows the
    // progress from 1 to 0.
    e.colour[0] = 0x00FF0000u;
    e.colour[1] = 0x000000FFu;
    auto* circle = dynamic_cast<HitCircleEffect*>(fx.Spawn(e));
    ASSERT_NE(nullptr, circle);
    EXPECT_EQ(20, circle->GetTotalFrames()) << "4 + 8 + 8 by default";
    std::vector<float> alpha, red, position;
    float size = 0.0f;
    for (int f = 0; f < 40 && fx.Find<HitCircleEffect>(36); ++f) {
        fx.Frame();
        if (auto* c = fx.Find<HitCircleEffect>(36)) {
            alpha.push_back(c->GetCircleScene().mul[3]);
            red.push_back(c->GetCircleScene().add[0]);
            position.push_back(c->GetCircleScene().palettePosition);
            size = c->GetCurrentSize();
        }
    }
    ASSERT_GE(alpha.size(), 20u);
    EXPECT_FLOAT_EQ(1.0f, alpha.front()) << "t = 0";
    EXPECT_FLOAT_EQ(0.0f, alpha.back()) << "t = 1";
    EXPECT_FLOAT_EQ(1.0f, red.front());
    EXPECT_FLOAT_EQ(0.0f, red.back()) << "the add colour goes from colour 0 to colour 1";
    EXPECT_FLOAT_EQ(8.0f, size) << "the end size at t = 1";
    // The position already moves on the first frame, so after n samples at speed 2 it stands at
    // 2n, for example 40 after 20.
    EXPECT_FLOAT_EQ(2.0f * float(position.size()), position.back()) << "the palette scrolls by the speed";
    // The ring has ended by now, so the old pointer is only compared and must not be followed.
    EXPECT_FALSE(circle == fx.Find<HitCircleEffect>(36));
}

// A count of one is the special case of the spread: the quad gets a fixed angle of 0 and a tilt of
// a quarter turn, which lays it in the plane y = 0.
TEST(CommonSparks, ASpreadOfOneQuadLiesFlat) {
    Fx fx(CommonSet().Build(), false);
    EffectEvent e = fx.Event(35);
    e.exParam[0] = 1.0f;
    auto* spread = dynamic_cast<HitSpreadEffect*>(fx.Spawn(e));
    ASSERT_NE(nullptr, spread);
    ASSERT_EQ(1, spread->GetSpreadScene().QuadCount());
    const spark::SparkQuad& q = spread->GetSpreadScene().Quad(0);
    EXPECT_FLOAT_EQ(0.0f, q.angle);
    EXPECT_FLOAT_EQ(1.5707964f, q.tilt);
    // Six vertices make the quad's two triangles. The largest distance from the centre is 3.75
    // along x and along z, so the quad is 7.5 wide each way.
    const SparkVertex* v = spread->GetSpreadScene().QuadVertices(0);
    float spanX = 0.0f, spanZ = 0.0f;
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(0.0f, v[i].position[1], 1e-5f) << "corner " << i << " lies on the plane";
        spanX = std::max(spanX, std::fabs(v[i].position[0]));
        spanZ = std::max(spanZ, std::fabs(v[i].position[2]));
    }
    EXPECT_NEAR(3.75f, spanX, 1e-5f);
    EXPECT_NEAR(3.75f, spanZ, 1e-5f);
    // Length 0: its progress is elapsed over fade-in plus fade-out.
    EXPECT_EQ(20, spread->GetTotalFrames());
    // Half of the 20 frames. The size must be finite here, since a progress divided by the length
    // of 0 would not be.
    fx.Frames(10);
    ASSERT_EQ(spread, fx.Find<HitSpreadEffect>(35));
    EXPECT_TRUE(std::isfinite(spread->GetCurrentSize()));
    EXPECT_GT(spread->GetCurrentSize(), 1.0f);
    // The ten frames already run are added back, so the bounds cover the whole life: 20 frames and
    // the one in which the spread is found gone, with one to spare.
    const int32_t gone = fx.RunUntilGone() + 10;
    EXPECT_GE(gone, 21) << "lives its 20 frames";
    EXPECT_LE(gone, 22);
}

// Parameter 0 is the wanted count. Anything below 1 falls back to the default of 5 streaks or 3
// quads, 7 is taken as it is, and 1e9 stops at the scene's maximum.
TEST(CommonSparks, CountsFromParametersAreBoundedAndDrawnForEach) {
    struct Case {
        float p0;
        int32_t streaks, quads;
    } cases[] = {{0.0f, 5, 3}, {-2.0f, 5, 3}, {0.5f, 5, 3}, {7.0f, 7, 7}, {1e9f, spark::kMaxStreaks, spark::kMaxQuads}};
    for (const Case& c : cases) {
        Fx fx(CommonSet().Build(), false);
        EffectEvent e = fx.Event(34);
        e.exParam[0] = c.p0;
        uint32_t before = GetRandomDrawCounter();
        auto* streaks = dynamic_cast<HitParticleEffect*>(fx.Spawn(e));
        ASSERT_NE(nullptr, streaks);
        EXPECT_EQ(c.streaks, streaks->GetParticleScene().StreakCount()) << c.p0;
        // The draws follow the bounded count, not the requested one: one for the effect and six
        // for each streak, so 5 streaks make 31. An unbounded loop would show up here as well as
        // in the count.
        EXPECT_EQ(before + 1 + 6 * uint32_t(c.streaks), GetRandomDrawCounter()) << "six draws a streak";
        e = fx.Event(35);
        e.exParam[0] = c.p0;
        // Read again so that the streaks' draws are left out; three quads then account for 12.
        before = GetRandomDrawCounter();
        auto* spread = dynamic_cast<HitSpreadEffect*>(fx.Spawn(e));
        ASSERT_NE(nullptr, spread);
        EXPECT_EQ(c.quads, spread->GetSpreadScene().QuadCount()) << c.p0;
        EXPECT_EQ(before + 4 * uint32_t(c.quads), GetRandomDrawCounter()) << "four draws a quad";
    }
}

// An effect of length -1 has no frame limit and ends only when its last streak has run out. The
// streaks therefore have to advance while the effect is disabled, or a hidden one would stay in
// the list for good.
TEST(CommonSparks, StreaksRunOutAndEndEvenWhenHidden) {
    for (bool hidden : {false, true}) {
        Fx fx(CommonSet().Build(), false);
        EffectEvent e = fx.Event(34);
        e.exParam[1] = 20.0f;
        e.exParam[2] = 10.0f;
        e.exParam[3] = 2.0f;
        auto* streaks = dynamic_cast<HitParticleEffect*>(fx.Spawn(e));
        ASSERT_NE(nullptr, streaks);
        EXPECT_EQ(-1, streaks->GetLength()) << "endless: the streaks decide";
        EXPECT_FLOAT_EQ(20.0f, streaks->GetStreakParams().maxLength);
        EXPECT_FLOAT_EQ(2.0f, streaks->GetStreakParams().speedDivisor);
        if (hidden) streaks->Disable();
        int32_t maxLive = 0;
        for (int f = 0; f < 5; ++f) {
            fx.Frame();
            maxLive = std::max(maxLive, streaks->GetParticleScene().LiveCount());
        }
        if (!hidden) {
            EXPECT_GT(maxLive, 0);
        }
        // The longest streak: delay below 10, duration 20 / 2.
        const int32_t gone = fx.RunUntilGone(100);
        // The five frames above count towards the life: a delay below 10 and a duration of 20 / 2
        // = 10 end it by about frame 20, and 23 leaves a small margin.
        EXPECT_GT(gone, 0) << (hidden ? "hidden" : "shown") << " streaks must end";
        EXPECT_LE(gone + 5, 23);
    }
}

// The timeline does not depend on the textures: a ring that cannot be drawn must still count its
// frames and leave the list, just as a drawn one does.
TEST(CommonSparks, ARingWithoutItsTexturesStillLivesItsFrames) {
    Fx fx(CommonSet().Build(), false);
    EffectEvent e = fx.Event(36);
    e.exParam[1] = 7.0f;  // pair 7: textures 14 and 15, which the part has not
    auto* circle = dynamic_cast<HitCircleEffect*>(fx.Spawn(e));
    ASSERT_NE(nullptr, circle);
    EXPECT_FALSE(circle->GetCircleScene().HasTextures());
    const int32_t gone = fx.RunUntilGone();
    EXPECT_GE(gone, 21) << "lives its 20 frames undrawn";
    EXPECT_LE(gone, 22);
}

// The first batch of four circles sets the baseline of pool blocks. Later rounds must take their
// objects from those that have ended, so each round waits until the list is empty before it spawns
// again.
TEST(CommonSparks, SparkObjectsAreReusedOnceTheyEnd) {
    Fx fx(CommonSet().Build());
    const float params[4] = {8.0f, 0.0f, 10.0f, 18.0f};
    const float c0[4] = {1.0f, 0.75f, 0.0f, 0.0f};
    const float c1[4] = {0.25f, 0.0f, 0.5f, 0.0f};
    for (int i = 0; i < 4; ++i) HitSpark::SpawnCircle(fx.Event(36), params, c0, c1, fx.manager, nullptr);
    ASSERT_GT(fx.RunUntilGone(), 0);
    const int32_t made = SparkEffectBase::PoolBlocks();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) HitSpark::SpawnCircle(fx.Event(36), params, c0, c1, fx.manager, nullptr);
        HitSpark::SpawnSpread(fx.Event(35), params, c0, c1, fx.manager, nullptr);
        EXPECT_EQ(5, fx.owner->effects.Count());
        ASSERT_GT(fx.RunUntilGone(), 0);
    }
    // The pool is counted for the base class, circles and spreads together. The baseline was taken
    // before any spread existed, which is why one further block is allowed over all three rounds.
    EXPECT_LE(SparkEffectBase::PoolBlocks(), made + 1) << "only the first spread adds a block";
}

TEST(CommonSparks, BurstObjectsAreReusedOnceTheyEnd) {
    Fx fx(CommonSet().Build());
    auto burstRound = [&] {
        for (int i = 0; i < 3; ++i) ParticleEffect::SpawnBurst(1, fx.Event(1), fx.manager, nullptr);
        EXPECT_EQ(3, fx.owner->effects.Count());
        fx.Frames(5);
        // Emptying the particle list lets the bursts finish within the five frames allowed below,
        // so that their objects are free for the next round.
        fx.particles->Clear();
        EXPECT_GT(fx.RunUntilGone(5), 0);
    };
    // This round only fills the pool; the baseline is read after it, and equal rounds must then
    // add no block at all.
    burstRound();
    const int32_t made = ParticleEffect::PoolBlocks();
    for (int round = 0; round < 3; ++round) burstRound();
    EXPECT_EQ(made, ParticleEffect::PoolBlocks());
}
