// The shake generator: envelope, wave change and the guards on bad input.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/NextRandom.h"
#include "story/ScreenShake.h"

using kdcs::event::ScreenShake;
using kdcs::event::ShakeDesc;

namespace {

// The fields are the mode, the x and y amplitudes and the x and y periods in frames.
ShakeDesc Steady(float ax, float ay) {
    // Mode 1 with period 4: the x swing reads sin(2 pi k / 4) times the amplitude.
    return ShakeDesc{1, ax, ay, 4.0f, 4.0f};
}

TEST(Shake, HoldsUntilEndedAndEndZeroStopsAtOnce) {
    ScreenShake s;
    s.SetCurrentWave(Steady(0.0f, 10.0f));
    // No fade-in, a hold of -1 that lasts until End is called, and a fade-out of 5 frames. End(0)
    // below replaces that fade-out with none.
    s.Start(0, -1, 5);
    for (int i = 0; i < 200; ++i) {
        s.Step();
        // Mode 1 y = cos(2 pi phase) x amplitude: at counter 0 mod 4 it is the full amplitude.
        if (i % 4 == 0) {
            ASSERT_FLOAT_EQ(10.0f, s.OffsetY()) << "frame " << i;
        }
    }
    EXPECT_TRUE(s.IsActive());
    EXPECT_EQ(0, s.End(0));
    EXPECT_FALSE(s.IsActive());
    EXPECT_FLOAT_EQ(0.0f, s.OffsetY());
    EXPECT_EQ(0, s.End(3)) << "ending an idle shake does nothing";
}

TEST(Shake, EndDuringTheFadeInJumpsToFullAndFadesOut) {
    ScreenShake s;
    s.SetCurrentWave(Steady(0.0f, 8.0f));
    s.Start(10, 100, 0);
    s.Step();
    s.Step();
    EXPECT_EQ(4, s.End(4));
    std::vector<float> env;
    for (int i = 0; i < 5; ++i) {
        s.Step();
        // Step has already moved the counter on when it returns, so the offset just read belongs
        // to the value before.
        const int counter = s.Current().counter - 1;
        const float wave = std::cos(6.2831855f * static_cast<float>(counter % 4) / 4.0f) * 8.0f;
        // Dividing the offset by the bare wave leaves the envelope. On odd counters the cosine is
        // about 0 and the division would mean nothing, so -1 marks those frames.
        env.push_back(std::fabs(wave) > 1e-3f ? s.OffsetY() / wave : -1.0f);
    }
    // The fade-in ended at once: the envelope starts one step into the fade-out.
    EXPECT_NEAR(0.75f, env[0], 1e-5f);
    EXPECT_FALSE(s.IsActive());
    EXPECT_FLOAT_EQ(0.0f, s.OffsetY());
}

TEST(Shake, ChangeWaveSwapsAtOnceOrBlendsLinearly) {
    ScreenShake now;
    now.SetCurrentWave(Steady(0.0f, 2.0f));
    now.Start(0, -1, 0);
    now.ChangeWave(Steady(0.0f, 6.0f), 0);
    now.Step();
    EXPECT_FLOAT_EQ(6.0f, now.OffsetY());
    ScreenShake neg;
    neg.SetCurrentWave(Steady(0.0f, 2.0f));
    neg.Start(0, -1, 0);
    neg.ChangeWave(Steady(0.0f, 6.0f), -3);
    neg.Step();
    EXPECT_FLOAT_EQ(6.0f, neg.OffsetY()) << "a negative cross-fade swaps at once";

    // Period 1: both waves read their full y amplitude every frame.
    ScreenShake s;
    s.SetCurrentWave(ShakeDesc{1, 0.0f, 10.0f, 1.0f, 1.0f});
    s.Start(0, -1, 0);
    s.ChangeWave(ShakeDesc{1, 0.0f, 20.0f, 1.0f, 1.0f}, 10);
    for (int i = 0; i < 12; ++i) {
        s.Step();
        // Frame 0 still shows the old wave at 10, frame 5 is half way at 15, and from frame 10 on
        // the new wave stands alone at 20.
        const float share = i < 10 ? static_cast<float>(i) / 10.0f : 1.0f;
        EXPECT_NEAR(10.0f + 10.0f * share, s.OffsetY(), 1e-4f) << "frame " << i;
    }
}

TEST(Shake, JitterStaysInItsAxisAndPeriodZeroGivesNoNaN) {
    const uint32_t drawsBefore = GetRandomDrawCounter();
    // Drawing from a copy tells the game generator's next number without using it up. The real
    // draw comes last in the test, after the counter has been compared.
    const uint32_t gameNext = [] {
        NextRandom copy = GameRandom();
        return copy.UInt32();
    }();
    ScreenShake s;
    s.SetCurrentWave(ShakeDesc{2, 4.0f, 0.0f, 0.0f, 0.0f});
    s.Start(0, -1, 0);
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 500; ++i) {
        s.Step();
        ASSERT_EQ(0.0f, s.OffsetY());
        ASSERT_LE(std::fabs(s.OffsetX()), 4.0f);
        lo = std::min(lo, s.OffsetX());
        hi = std::max(hi, s.OffsetX());
    }
    // Staying within the amplitude would also hold for a shake that never moves, so the 500 frames
    // must go beyond half of it on both sides.
    EXPECT_LT(lo, -2.0f);
    EXPECT_GT(hi, 2.0f);
    for (int mode : {0, 1}) {
        ScreenShake z;
        // Used as a divisor, a period of 0 would give 0 / 0 at the first frame, which is a NaN.
        z.SetCurrentWave(ShakeDesc{mode, 3.0f, 3.0f, 0.0f, 0.0f});
        z.Start(0, -1, 0);
        for (int i = 0; i < 5; ++i) {
            z.Step();
            ASSERT_FALSE(std::isnan(z.OffsetX()) || std::isnan(z.OffsetY())) << "mode " << mode;
        }
    }
    EXPECT_EQ(drawsBefore, GetRandomDrawCounter()) << "the shake's draws leave the game's counter alone";
    EXPECT_EQ(gameNext, GameRandom().UInt32()) << "and the game generator";
}

}  // namespace
