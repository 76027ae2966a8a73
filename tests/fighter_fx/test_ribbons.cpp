// After-image ribbons: start, hold and fade timing, stop, the clamps on
// script values, and the after-image ring's index arithmetic.
#include <gtest/gtest.h>

#include <climits>

#include "actor/RibbonManager.h"
#include "tests/fighter_fx/FxTestSupport.h"

namespace {

// Drives a manager of three ribbons on the posed bar and reads back slots, colours and entry
// counts. Start fills a slot and each UpdateAll then moves that slot on by one frame: the first
// update after a start resets the ribbon, and later ones add an entry and count down the hold
// before the fade. Whether a slot is running and whether its ribbon is visible are separate
// states, and the tests check both. The ring tests at the end need no device, as they call plain
// index functions.
struct Ribbons : ::testing::Test {
    modeltest::Scene scene{false};
    fxtest::Bar bar{&scene.graphic};
    SpectrumManager manager;

    void SetUp() override {
        ASSERT_TRUE(scene.ok && bar.ok);
        ASSERT_EQ(0, manager.Create(&scene.graphic, 3, 8));
    }
};

// Hold 5, fade 10: full alpha for six updates (five held, then the first
// fade step at 10/10), then down by a tenth per update; the update that shows
// alpha 0 is the last one.
TEST_F(Ribbons, HoldThenFadeTiming) {
    manager.Start(1, fxtest::kRoot, fxtest::kTip, 99, 5, 10, 0xFF112233u, 0x80445566u);
    EXPECT_TRUE(manager.IsRibbonVisible(1));
    CNextSpectrum& r = *manager.Ribbon(1);
    // Alpha is cut down to a whole number: 255 x 9 / 10 is 229.5 and gives 229. The start colours
    // supply only their RGB, so the bottom edge's 0x80 does not show.
    const uint32_t alphas[] = {255, 255, 255, 255, 255, 255, 229, 204, 178, 153, 127, 102, 76, 51, 25, 0};
    int update = 0;
    for (uint32_t a : alphas) {
        ++update;
        // The slot must still be active before each update, including the one that brings alpha to
        // 0; only that update ends it.
        ASSERT_EQ(1, manager.Slot(1)->active) << update;
        manager.UpdateAll(bar.Bones());
        EXPECT_EQ(a, r.topColor >> 24) << "update " << update;
        EXPECT_EQ(a, r.bottomColor >> 24) << "update " << update;
        EXPECT_EQ(0x112233u, r.topColor & 0xFFFFFFu);
        EXPECT_EQ(0x445566u, r.bottomColor & 0xFFFFFFu);
    }
    EXPECT_EQ(0, manager.Slot(1)->active);
    const uint32_t last = r.topColor;
    const int32_t filled = r.Filled();
    manager.UpdateAll(bar.Bones());
    EXPECT_EQ(last, r.topColor) << "no longer updated";
    EXPECT_EQ(filled, r.Filled());
    EXPECT_TRUE(manager.IsRibbonVisible(1)) << "stays until stopped or restarted";
    EXPECT_EQ(0, manager.Slot(0)->active) << "other slots untouched";
}

TEST_F(Ribbons, RestartResetsAndLaterUpdatesPush) {
    manager.Start(0, fxtest::kRoot, fxtest::kTip, 0, 100, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
    manager.UpdateAll(bar.Bones());
    EXPECT_EQ(0, manager.Slot(0)->restart);
    // The count after a reset is taken as a baseline, so the test does not depend on how many
    // entries a reset fills in.
    const int32_t afterReset = manager.Ribbon(0)->Filled();
    manager.UpdateAll(bar.Bones());
    manager.UpdateAll(bar.Bones());
    EXPECT_EQ(afterReset + 2, manager.Ribbon(0)->Filled());
    // The edges sit on the two bones: root at the origin, tip one unit up.
    const NextTexColorVertex* v = manager.Ribbon(0)->Vertices();
    EXPECT_NEAR(0.0f, v[0].y, 1e-4f);
    EXPECT_NEAR(1.0f, v[1].y, 1e-4f);
    manager.Start(0, fxtest::kRoot, fxtest::kTip, 0, 100, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);
    manager.UpdateAll(bar.Bones());
    EXPECT_EQ(afterReset, manager.Ribbon(0)->Filled()) << "a restart resets";
}

TEST_F(Ribbons, StopOneOrAll) {
    for (int i = 0; i < 3; ++i) manager.Start(i, 0, 1, 0, 5, 5, 0, 0);
    manager.Stop(2);
    EXPECT_EQ(0, manager.Slot(2)->active);
    EXPECT_FALSE(manager.IsRibbonVisible(2));
    EXPECT_TRUE(manager.IsRibbonVisible(0));
    // An index of -1 addresses all ribbons, here and in SetEnabled.
    manager.Stop(-1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, manager.Slot(i)->active) << i;
        EXPECT_FALSE(manager.IsRibbonVisible(i)) << i;
    }
}

TEST_F(Ribbons, EnableAndHoldKeepTheSlotRunning) {
    for (int i = 0; i < 3; ++i) manager.Start(i, 0, 1, 0, 5, 5, 0, 0);
    manager.SetEnabled(1, false);
    EXPECT_FALSE(manager.IsRibbonVisible(1));
    EXPECT_EQ(1, manager.Slot(1)->active) << "hidden, still running";
    manager.SetEnabled(-1, false);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(manager.IsRibbonVisible(i)) << i;
    manager.SetEnabled(-1, true);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(manager.IsRibbonVisible(i)) << i;
    manager.SetHold(2, 40);
    EXPECT_EQ(40, manager.Slot(2)->holdFrames);
    manager.SetHold(2, -3);
    EXPECT_EQ(0, manager.Slot(2)->holdFrames) << "a negative hold is none";
    manager.SetHold(7, 10);  // outside the ribbons: nothing
    manager.SetEnabled(7, false);
    EXPECT_TRUE(manager.IsRibbonVisible(0));
}

// Script values: fades of 0 or less count as 1, indexes outside the ribbons
// and bones outside the skeleton are ignored, counts are bounded.
TEST_F(Ribbons, ScriptValuesAreChecked) {
    // With no hold and a fade of 1, the first update shows the step 1/1 at full alpha and the
    // second shows 0 and ends the slot.
    for (int fade : {0, -7}) {
        manager.Start(0, 0, 1, 0, 0, fade, 0xFF000000u, 0xFF000000u);
        EXPECT_EQ(1, manager.Slot(0)->fadeLength) << fade;
        manager.UpdateAll(bar.Bones());
        EXPECT_EQ(255u, manager.Ribbon(0)->topColor >> 24) << fade;
        manager.UpdateAll(bar.Bones());
        EXPECT_EQ(0u, manager.Ribbon(0)->topColor >> 24) << fade;
        EXPECT_EQ(0, manager.Slot(0)->active);
    }
    manager.Start(3, 0, 1, 0, 5, 5, 0, 0);
    manager.Start(-1, 0, 1, 0, 5, 5, 0, 0);
    manager.Stop(3);
    // Slot 0 had finished in the loop above, so this shows that index -1 was not taken as 0 or as
    // all slots.
    EXPECT_EQ(0, manager.Slot(0)->active);
    // Bone 40 does not exist in the bar. With hold 1 and fade 2 the slot is still running after
    // two updates.
    manager.Start(1, 0, 40, 0, 1, 2, 0, 0);
    manager.UpdateAll(bar.Bones());
    manager.UpdateAll(bar.Bones());
    EXPECT_EQ(0, manager.Ribbon(1)->Filled()) << "a missing bone draws no ribbon";
    EXPECT_EQ(1, manager.Slot(1)->active) << "but the timing runs on";

    SpectrumManager big;
    // A count over the limit is cut to the limit and a negative one becomes 0; both still succeed.
    // Too few entries per ribbon is an error and leaves no ribbons.
    EXPECT_EQ(0, big.Create(nullptr, 1000, 4));
    EXPECT_EQ(SpectrumManager::kMaxRibbons, big.Count());
    EXPECT_EQ(0, big.Create(nullptr, -3, 4));
    EXPECT_EQ(0, big.Count());
    EXPECT_EQ(-1, big.Create(nullptr, 2, 1)) << "a ribbon needs 3 entries";
    EXPECT_EQ(0, big.Count());
    // With no ribbons both calls must simply do nothing.
    big.Stop(-1);
    big.UpdateAll(bar.Bones());
}

TEST(AfterImageRing, CountsAndSpacingsAreClamped) {
    // The count is limited to 8 and to one less than the ring, so 100 in 16 gives 8 and 5 in 4
    // gives 3. The spacing is at least 1 and small enough for the oldest copy to stay in the ring:
    // 50 with 3 copies in 16 becomes 5, as 3 x 5 = 15.
    const struct {
        int32_t count, spacing, ring, wantCount, wantSpacing;
    } cases[] = {
        {3, 2, 16, 3, 2},        {-4, 2, 16, 0, 1},   {100, 2, 16, 8, 1},     {3, 0, 16, 3, 1},
        {3, -9, 16, 3, 1},       {3, 50, 16, 3, 5},   {INT_MAX, INT_MAX, 16, 8, 1}, {2, 3, 1, 0, 1},
        {2, 3, 0, 0, 1},         {5, 1, 4, 3, 1},
    };
    for (const auto& c : cases) {
        const int32_t n = AfterImage::ClampCount(c.count, c.ring);
        EXPECT_EQ(c.wantCount, n) << c.count << " in " << c.ring;
        EXPECT_EQ(c.wantSpacing, AfterImage::ClampSpacing(c.spacing, n, c.ring)) << c.spacing << " in " << c.ring;
        // The product must stay below the ring size, or the oldest copy would wrap round onto
        // newer entries. For a ring of 0 the bound is 1 and the product 0.
        EXPECT_LT(static_cast<int64_t>(n) * AfterImage::ClampSpacing(c.spacing, n, c.ring), std::max(c.ring, 1));
    }
}

TEST(AfterImageRing, IndexesStayInsideTheRing) {
    // Copy k of n sits (n - k + 1) x s entries before the write position.
    EXPECT_EQ(14, AfterImage::RingIndex(16, 3, 3, 2, 32));
    // Copy 1 is the oldest: (3 - 1 + 1) x 2 = 6 entries back, so 16 gives 10, and a write position
    // of 2 gives -4, which wraps to 28.
    EXPECT_EQ(10, AfterImage::RingIndex(16, 1, 3, 2, 32));
    EXPECT_EQ(0, AfterImage::RingIndex(2, 3, 3, 2, 32));
    EXPECT_EQ(28, AfterImage::RingIndex(2, 1, 3, 2, 32)) << "wraps below 0";
    // The extremes cover write positions far outside the ring, copy numbers outside 1 to 9, and a
    // spacing whose product with the copy distance exceeds 32 bits. A ring of 0 must give index 0.
    for (int32_t write : {-70000, -1, 0, 5, 31, 32, 999999, INT_MAX, INT_MIN})
        for (int32_t k : {-5, 0, 1, 3, 9})
            for (int32_t s : {-3, 0, 1, 7, INT_MAX})
                for (int32_t ring : {0, 1, 2, 17, 32}) {
                    const int32_t i = AfterImage::RingIndex(write, k, 9, s, ring);
                    EXPECT_GE(i, 0) << write << " " << k << " " << s << " " << ring;
                    EXPECT_LT(i, std::max(ring, 1)) << write << " " << k << " " << s << " " << ring;
                }
}

}  // namespace
