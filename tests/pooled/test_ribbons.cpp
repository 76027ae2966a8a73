// After-image strips and the water spread: the recorded path, every strip
// drawn, recording lengths that once divided by zero, the segment floor,
// the blend guard; the water's early end, its cut points and its side.
#include <cmath>

#include "PooledTestUtil.h"
#include "chara_effects/CharaEffectFactories.h"
#include "effects/pooled/NailMark.h"
#include "effects/pooled/WaterSpread.h"
#include "tests/effects/EffectTestUtil.h"

using pooledtest::PooledCommonSet;

namespace {

// True when no position or texture coordinate is NaN or infinite. An empty list is true as well,
// so where it matters that something was built, the tests also check the number of triangles.
bool Finite(const std::vector<pooled::RibbonVertex>& v) {
    for (const auto& x : v)
        for (float f : {x.position[0], x.position[1], x.position[2], x.uv[0], x.uv[1]})
            if (!std::isfinite(f)) return false;
    return true;
}

// Sets the entry number on its own copy of the event, so the caller can use the same event again.
// Null means either that nothing was made or that the effect is of another class.
template <class T>
T* Spawn(cfx::Fx& fx, int32_t n, EffectEvent e) {
    e.effectNo = n;
    return dynamic_cast<T*>(fx.Spawn(e));
}

}  // namespace

TEST(PooledRibbons, TheFadeInRecordsThePathThenHolds) {
    cfx::Fx fx(PooledCommonSet(), false);
    EffectEvent e = fx.Event(83);
    e.fadeIn = 5;
    e.velocity[0] = 2.0f;
    auto* s = Spawn<SpectrumEffect>(fx, 83, e);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, s->GetStripScene().params.strips);
    // Well past the fade-in of 5, so the recording is over while the effect itself has moved on.
    fx.Frames(12);
    NailMarkParticleScene& sc = s->GetStripScene();
    EXPECT_EQ(4, sc.Recorded()) << "the index clamps to N - 1";
    // Six knots: the first position twice, then the four that followed.
    std::vector<float> xs;
    // Samples the path at its knots, 0, 0.2 up to 1. At 2 units a frame from x0 the values are x0,
    // x0, x0 + 2, x0 + 4, x0 + 6 and x0 + 8.
    for (int k = 0; k <= 5; ++k) xs.push_back(sc.PathAt(float(k) / 5.0f).x);
    EXPECT_FLOAT_EQ(xs[0], xs[1]);
    for (int k = 2; k <= 5; ++k) EXPECT_NEAR(xs[k - 1] + 2.0f, xs[k], 1e-3f) << k;
    float x, y, z;
    s->GetPosition(&x, &y, &z);
    EXPECT_GT(x, xs[5] + 10.0f) << "recording stops with the fade-in";
    // Two triangles for each of the 64 segments of the single strip.
    EXPECT_EQ(2 * 64, sc.DrawnTriangles());
    EXPECT_TRUE(Finite(sc.Vertices()));
}

TEST(PooledRibbons, EveryStripIsDrawnAcrossTheCentredWidth) {
    cfx::Fx fx(PooledCommonSet(), false);
    EffectEvent e = fx.Event(52);
    e.velocity[0] = 1.0f;
    auto* whip = Spawn<ThrowWhipSpectrumEffect>(fx, 52, e);
    ASSERT_NE(nullptr, whip);
    fx.Frames(8);
    NailMarkParticleScene& sc = whip->GetStripScene();
    ASSERT_EQ(5, sc.params.strips);
    EXPECT_EQ(128, sc.params.segments);
    EXPECT_EQ(5 * 2 * 128, sc.DrawnTriangles()) << "all five strips, not the first only";
    // A strip of 128 segments has 129 rows of two vertices, so 258 each and 1290 for all five.
    // Each segment takes six indices, which gives the 3840 below.
    EXPECT_EQ(5 * (2 * 128 + 2), sc.DrawnVertices());
    EXPECT_EQ(size_t(5 * 6 * 128), sc.Indices().size());
    // Widths and gaps may differ from strip to strip; the test holds them to their ranges and not
    // to fixed values.
    for (size_t j = 0; j < 5; ++j) {
        EXPECT_GE(sc.Widths()[j], 0.25f);
        EXPECT_LE(sc.Widths()[j], 0.4f);
        EXPECT_GE(sc.Gaps()[j], 0.2f);
        EXPECT_LE(sc.Gaps()[j], 0.5f);
    }
    // Row 0 (head width 1): strip 0's first vertex and strip 4's last lie
    // half the total width either side of the path.
    const auto& v = sc.Vertices();
    // Strips lie one after another in the vertex list, 258 vertices each, so strip 4 starts at
    // 1032 and its first row is 1032 and 1033.
    const size_t rowStride = 2 * 128 + 2;
    // The effect moves along x, so the width of the ribbon shows in y.
    const float y0 = v[0].position[1], y1 = v[4 * rowStride + 1].position[1];
    EXPECT_NEAR(sc.totalWidth, std::fabs(y1 - y0), 1e-4f);
    // Vertices are stored relative to ribbonCentre; it is added back before the middle of the row
    // is compared with the path.
    EXPECT_NEAR(0.0f, (y0 + y1) * 0.5f + sc.ribbonCentre[1] - sc.PathAt(0.0f).y, 1e-4f);
    // The recorded end narrows to a tenth.
    const size_t last = 2 * 128;
    // From the first vertex of strip 0's last row, 256, to the last vertex of strip 4, 1032 + 257
    // = 1289.
    const float w = std::fabs(v[4 * rowStride + last + 1].position[1] - v[last].position[1]);
    EXPECT_NEAR(sc.totalWidth * 0.1f, w, 1e-3f);
}

TEST(PooledRibbons, RecordingLengthsAndCountsAreHeld) {
    // The first three fields are what is asked for, the last three what Setup must leave in
    // params. Frame counts of 0, 1 and -1 become 2, one segment becomes 2 and -3 strips become 1.
    // With five strips, 100000 segments are cut to 6552: that takes 5 * (2 * 6552 + 2) = 65530
    // vertices, and one segment more would take 65540.
    struct Case {
        int32_t recordFrames, segments, strips;
        int32_t recorded, rows, stripsKept;
    } cases[] = {{0, 64, 1, 2, 64, 1}, {1, 64, 1, 2, 64, 1}, {-1, 64, 1, 2, 64, 1}, {5, 1, 1, 5, 2, 1},
                 {5, 64, -3, 5, 64, 1}, {5, 100000, 5, 5, 6552, 5}};
    for (const Case& c : cases) {
        StripParams p;
        p.recordFrames = c.recordFrames;
        p.segments = c.segments;
        p.strips = c.strips;
        NailMarkParticleScene sc;
        const float at[3] = {0, 0, 0};
        sc.Setup(p, at, nullptr);
        EXPECT_EQ(c.recorded, sc.params.recordFrames) << c.recordFrames;
        EXPECT_EQ(c.rows, sc.params.segments) << c.segments;
        EXPECT_EQ(c.stripsKept, sc.params.strips) << c.strips;
        EXPECT_LE(sc.Vertices().size(), size_t(pooled::kMaxRibbonVertices));
        // Six builds for each case, more than even the longest recording here, so calls after the
        // recording is full are covered as well.
        for (int e = 0; e < 6; ++e) {
            sc.position[0] = float(e);
            sc.BuildStrip(e);
        }
        EXPECT_TRUE(Finite(sc.Vertices())) << c.recordFrames << " " << c.segments;
        EXPECT_EQ(c.stripsKept * 2 * c.rows, sc.DrawnTriangles());
    }
    // Through the effect: fade-ins of 0 and 1, endless, no NaN in alpha or
    // the swell.
    cfx::Fx fx(PooledCommonSet(), false);
    // The same short lengths again, this time arriving as the event's fade-in, where alpha and
    // scale depend on them too.
    for (int32_t fadeIn : {0, 1, -1}) {
        EffectEvent e = fx.Event(52);
        e.fadeIn = fadeIn;
        e.velocity[1] = 1.0f;
        auto* m = Spawn<NailMarkEffect>(fx, 52, e);
        ASSERT_NE(nullptr, m);
        fx.Frames(6);
        EXPECT_TRUE(Finite(m->GetStripScene().Vertices())) << fadeIn;
        EXPECT_TRUE(std::isfinite(m->GetAlpha0())) << fadeIn;
        float sx, sy, sz;
        m->GetScale(&sx, &sy, &sz);
        EXPECT_TRUE(std::isfinite(sx) && sx >= 1.0f) << fadeIn;
        EXPECT_GE(m->GetAlpha0(), 0.0f);
        EXPECT_LE(m->GetAlpha0(), 1.0f);
        m->Stop();
    }
    EffectEvent endless = fx.Event(83);
    endless.timeSwitch = 0;
    auto* s = Spawn<SpectrumEffect>(fx, 83, endless);
    ASSERT_NE(nullptr, s);
    fx.Frames(12);
    EXPECT_FLOAT_EQ(1.0f, s->GetAlpha0()) << "endless: no span to fade over, alpha 1";
}

TEST(PooledRibbons, SpectrumParametersKeepTheirGuards) {
    cfx::Fx fx(PooledCommonSet(), false);
    struct Case {
        float p[4];
        int32_t blend;
        float head, tail;
    } cases[] = {{{0, 7, 0, 0}, 0, 1, 1}, {{0, 3, 0, 0}, 3, 1, 1}, {{0, -1, 2, 0}, 0, 2, 0}, {{0, NAN, 0, 0}, 0, 1, 1}};
    for (const Case& c : cases) {
        EffectEvent e = fx.Event(83);
        std::copy(c.p, c.p + 4, e.exParam);
        auto* s = Spawn<SpectrumEffect>(fx, 83, e);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.blend, s->GetStripScene().blend) << c.p[1];
        EXPECT_FLOAT_EQ(c.head, s->params.headWidth);
        EXPECT_FLOAT_EQ(c.tail, s->params.tailWidth);
        s->Stop();
    }
    // A length of its own: the tail retracts during the fade-out and alpha
    // falls linearly to the end.
    EffectEvent e = fx.Event(83);
    e.timeSwitch = 1, e.length = 10, e.fadeIn = 5, e.fadeOut = 10;
    auto* s = Spawn<SpectrumEffect>(fx, 83, e);
    ASSERT_NE(nullptr, s);
    // Start values beyond the real range, so the first comparison of each passes whatever the
    // effect reports.
    float lastAlpha = 2.0f, lastCut = -1.0f;
    // The list is searched before s is asked, so the loop condition does not read through s once
    // the effect has left the list.
    for (int f = 0; f < 40 && fx.Find<SpectrumEffect>(83) && s->IsRunning(); ++f) {
        fx.Frame();
        if (!s->IsRunning()) break;
        // Only from here must alpha fall on each frame; before that the fade-in may still hold or
        // raise it.
        if (s->GetElapsed() > 6) {
            EXPECT_LT(s->GetAlpha0(), lastAlpha);
            lastAlpha = s->GetAlpha0();
        }
        // The cut may stand still from one frame to the next but must not go back, or the tail
        // would grow again.
        EXPECT_GE(s->GetStripScene().tailCut, lastCut);
        lastCut = s->GetStripScene().tailCut;
    }
    EXPECT_GT(lastCut, 0.5f) << "the tail retracted";
}

TEST(PooledWater, EndsRecordsAndSpreadsToItsSide) {
    RegisterCharaEffectModules();
    {
        // The set holds a single entry, so it is asked for by index 0, while its key "4" is the
        // number the water has for character 6. The block below does the same with "18" and
        // character 2.
        fxtest::Fx fx(pooledtest::KeyedSet({"4"}), 6);
        auto* w = dynamic_cast<WaterSpreadEffect*>(fx.Make(0));
        ASSERT_NE(nullptr, w);
        // Called before any frame has run, so nothing is recorded yet and there is nothing to fade
        // out.
        w->RequestEnd();
        EXPECT_FALSE(w->IsRunning()) << "told to end on its first frame it stops";
    }
    {
        fxtest::Fx fx(pooledtest::KeyedSet({"18"}), 2);
        EffectEvent e = fx.Event(0);
        e.velocity[0] = 1.0f;
        auto* w = dynamic_cast<WaterSpreadEffect*>(fx.Make(e));
        ASSERT_NE(nullptr, w);
        while (w->GetElapsed() < 7) fx.Frame();
        w->RequestEnd();
        // Seven frames have given seven points, and the early end keeps them all.
        EXPECT_EQ(7, w->GetWaterScene().PointCount());
        EXPECT_EQ(0, w->GetHitStop());
        EXPECT_GT(fx.RunUntilGone(100), 0) << "it fades out and goes";
    }
    // The sideways place of the newest point for exParam[1] = 0 and 1. The movement is along x, so
    // a push to the side shows in y.
    float side[2] = {0, 0};
    for (int p1 = 0; p1 < 2; ++p1) {
        fxtest::Fx fx(pooledtest::KeyedSet({"4"}), 6);
        EffectEvent e = fx.Event(0);
        e.velocity[0] = 1.0f;
        e.exParam[1] = float(p1);
        e.exParam[2] = 0.1f, e.exParam[3] = 0.05f;
        auto* w = dynamic_cast<WaterSpreadEffect*>(fx.Make(e));
        ASSERT_NE(nullptr, w);
        // Reversed on purpose in the check: a parameter of 0 gives the mirrored water, 1 the plain
        // one.
        EXPECT_EQ(p1 == 0 ? 1 : 0, w->mirrored);
        // The newest point is pushed once the recording is over.
        for (int f = 0; f < 30; ++f) fx.Frame();
        const WaterSpectrumEffectScene& sc = w->GetWaterScene();
        side[p1] = sc.PointAt(sc.PointCount() - 1).position[1];
        EXPECT_TRUE(Finite(sc.Vertices()));
    }
    // The product is below zero only when both values are non-zero and their signs differ, so a
    // water that does not spread at all fails too.
    EXPECT_LT(side[0] * side[1], 0.0f) << "p1 = 0 and 1 push to opposite sides: " << side[0] << " " << side[1];
    {
        // At rest: zero vectors stay zero, no NaN.
        fxtest::Fx fx(pooledtest::KeyedSet({"4"}), 6);
        auto* w = dynamic_cast<WaterSpreadEffect*>(fx.Make(0));
        ASSERT_NE(nullptr, w);
        for (int f = 0; f < 30; ++f) fx.Frame();
        const WaterSpectrumEffectScene& sc = w->GetWaterScene();
        for (int32_t k = 0; k < sc.PointCount(); ++k)
            for (float f : sc.PointAt(k).velocity) EXPECT_TRUE(std::isfinite(f));
        EXPECT_TRUE(Finite(sc.Vertices()));
    }
}

TEST(PooledWater, TheLastAnimationStepHoldsItsRectangle) {
    RegisterCharaEffectModules();
    kit::EffectSetBuilder b;
    const int32_t n = b.AddEntry(0);
    EffectSpriteDef& d = b.AddSprite(n, "4");
    // Four rectangles side by side, with u at 0, 32, 64 and 96.
    for (int s = 0; s < 4; ++s) {
        EffectStep st = kit::EffectSetBuilder::Step(3, 32, 16);
        st.u = float(s * 32);
        d.steps.push_back(st);
    }
    d.length = 0;
    d.animeFrames = 0;
    fxtest::Fx fx(b.Build(), 6);
    auto* w = dynamic_cast<WaterSpreadEffect*>(fx.Make(0));
    ASSERT_NE(nullptr, w);
    std::vector<float> us;
    for (int f = 0; f < 20; ++f) {
        fx.Frame();
        us.push_back(w->rect[0]);
    }
    EXPECT_FLOAT_EQ(0.0f, us.front());
    EXPECT_FLOAT_EQ(96.0f, us.back()) << "past the last step it stays there";
    // Rules out a loop: starting over would put a 0 after the 96. The check on the last value
    // alone could miss that if the animation happened to be back at 96 by then.
    EXPECT_TRUE(std::is_sorted(us.begin(), us.end()));
}
