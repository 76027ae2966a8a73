/*
 * Checks how fighters earn experience and what a level is worth. Combo and Attack supply the
 * inputs that AddHitExp weighs: the hit count so far and the attack's level and flags. Results are
 * whole numbers with the fraction dropped, so the exact values guard the rounding as well as the
 * factors. CreateLevelInfo also makes a record without levels, which answers the same interface
 * with fixed values.
 */
#include <gtest/gtest.h>

#include <memory>

#include "records/AttackRecord.h"
#include "app/GameServices.h"
#include "records/LevelInfo.h"

namespace {

using namespace kdcs::lv;

// A hit count the test can set directly, since the award depends on the position in the combo.
struct Combo : NullComboCounter {
    int32_t GetHits() const override { return hits; }
    int32_t hits = 1;
};

AttackRecord Attack(int32_t level, uint32_t flags = 0) {
    AttackRecord a{};
    a.level = level;
    a.flags = flags;
    return a;
}

TEST(LevelTest, GrowthCurveValues) {
    // The early steps grow by half and drop fractions: 50, 75, 112 and 168 lead from 50 to 100,
    // 175, 287 and 455. Later growth is much slower, with 51728 between counts 98 and 99.
    const std::pair<uint32_t, uint32_t> values[] = {{0, 50}, {1, 50}, {2, 100}, {3, 175}, {4, 287},
                                                    {5, 455}, {10, 3777}, {20, 53509}, {50, 987064},
                                                    {98, 3404080}, {99, 3455808}};
    for (const auto& [count, expected] : values) EXPECT_EQ(expected, GrowthCurve(count, 50, 2, 8)) << count;
    // A level looks up the curve one place lower, so level 3 reads count 2 and gives 100. Levels
    // below 1 are treated like level 1.
    EXPECT_EQ(50u, LevelExpForLevel(1));
    EXPECT_EQ(50u, LevelExpForLevel(2));
    EXPECT_EQ(100u, LevelExpForLevel(3));
    EXPECT_EQ(50u, LevelExpForLevel(-4));
}

TEST(LevelTest, ClampsAndLevelUps) {
    std::unique_ptr<ILevelInfo> r(CreateLevelInfo(true));
    ASSERT_TRUE(r);
    EXPECT_EQ(1, r->GetLevel());
    EXPECT_EQ(50u, r->GetExpToNext());
    r->AddExp(100);
    // One call climbs as far as the experience allows, here from 1 to 3, so the second call finds
    // nothing to do.
    EXPECT_EQ(1, r->TryLevelUp());
    EXPECT_EQ(3, r->GetLevel());
    EXPECT_EQ(0, r->TryLevelUp());

    r->SetLevel(150);
    EXPECT_EQ(99, r->GetLevel());
    r->SetLevel(97);
    r->AddLevel(2);
    EXPECT_EQ(99, r->GetLevel());
    r->SetLevel(98);
    r->AddLevel(2);
    EXPECT_EQ(99, r->GetLevel());
    r->AddExp(4000000000u);
    EXPECT_EQ(0, r->TryLevelUp()) << "level 99 is the top";

    r->SetExp(100000000);
    EXPECT_EQ(99999999u, r->GetExp());
    r->SetExp(99999990);
    r->AddExp(20);
    EXPECT_EQ(99999999u, r->GetExp());
    r->SetExp(99999000);
    // A wrapped sum would be 99998999, just under the cap, and so would pass for a valid total;
    // the addition has to be done wider than 32 bits.
    r->AddExp(0xFFFFFFFFu);  // would wrap in 32 bits
    EXPECT_EQ(99999999u, r->GetExp());
}

TEST(LevelTest, HitAndDefenceExperience) {
    LevelInfo r;
    r.SetLevel(20);
    Combo combo;
    // The award shrinks along the combo: 135 for the first hit, then 67, 33 and, by the ninth, 16,
    // which are a half, a quarter and an eighth with the fraction dropped.
    EXPECT_EQ(135, r.AddHitExp(20, &combo, Attack(2)));
    combo.hits = 2;
    EXPECT_EQ(67, r.AddHitExp(20, &combo, Attack(2)));
    EXPECT_EQ(202, r.GetComboExp());
    combo.hits = 3;
    EXPECT_EQ(33, r.AddHitExp(20, &combo, Attack(2)));
    combo.hits = 9;
    EXPECT_EQ(16, r.AddHitExp(20, &combo, Attack(2)));
    combo.hits = 1;
    EXPECT_EQ(135, r.AddHitExp(20, &combo, Attack(7)));
    EXPECT_EQ(135, r.GetComboExp()) << "a first hit starts a new combo";

    struct Case {
        AttackRecord attack;
        int32_t expected;
        const char* what;
    };
    AttackRecord counter = Attack(2);
    counter.counterHit = 1;
    AttackRecord notice = counter;
    notice.atkParamO[3] = 1;
    // The special and heavy bases are scaled by 1.125 at equal levels, so 330 gives 371 and 255
    // gives 286. The notice word replaces the counter factor: 135 times 1.5 is 202, while both
    // together would give 253.
    const Case cases[] = {{Attack(0, 0x2000), 371, "special base 330"},
                          {Attack(0, 0x400), 286, "heavy base 255"},
                          {counter, 168, "counter hit x1.25"},
                          {notice, 202, "notice word x1.5 before the counter"},
                          {Attack(2, 0x4000), 67, "half experience"}};
    for (const Case& c : cases) EXPECT_EQ(c.expected, r.AddHitExp(20, &combo, c.attack)) << c.what;

    struct Diff {
        int32_t other;
        int32_t expected;
    };
    // The level difference scales the award within limits. 15 levels above already gives four
    // times 135, and 60 gives no more; 10 below gives a quarter, and a level of -40 no less.
    for (const Diff d : {Diff{35, 540}, Diff{60, 540}, Diff{10, 33}, Diff{-40, 33}}) {
        EXPECT_EQ(d.expected, r.AddHitExp(d.other, &combo, Attack(2))) << "other level " << d.other;
    }
    const uint32_t before = r.GetExp();
    r.AddDefenceExp(20);
    EXPECT_EQ(before + 168, r.GetExp());
}

TEST(LevelTest, FactorsAndTheLevelLessRecord) {
    LevelInfo r;
    EXPECT_NEAR(0.0576f, r.GetLifeFactor(), 1e-6);
    EXPECT_EQ(1000.0f, r.GetTensionMax());
    r.SetLevel(20);
    EXPECT_NEAR(1.0f, r.GetLifeFactor(), 1e-6);
    r.SetLevel(99);
    EXPECT_NEAR(3.0f, r.GetLifeFactor(), 1e-5);
    EXPECT_EQ(9000.0f, r.GetTensionMax());
    EXPECT_FLOAT_EQ(0.3f, r.GetHitFactor());
    EXPECT_FLOAT_EQ(1.7f, r.GetSpeedFactor());
    EXPECT_FLOAT_EQ(1.0f, r.GetHighLevelBonus());
    // The levels sit on both sides of several steps, such as 9 and 10 or 19 and 20, so a
    // comparison that is off by one shows.
    const std::pair<int32_t, float> tension[] = {{9, 1000}, {10, 2000}, {19, 2000}, {20, 3000}, {49, 3000},
                                                 {50, 4000}, {55, 5000}, {60, 6000}, {70, 7000}, {98, 8000}};
    for (const auto& [level, expected] : tension) {
        r.SetLevel(level);
        EXPECT_EQ(expected, r.GetTensionMax()) << level;
    }

    // The setters must have no effect here: the level reads 1 and the experience 0 after both
    // calls. The life factor of 1 and tension maximum of 3000 match an ordinary record at level
    // 20.
    std::unique_ptr<ILevelInfo> d(CreateLevelInfo(false));
    d->SetLevel(50);
    d->AddExp(1000);
    Combo combo;
    EXPECT_EQ(0, d->AddHitExp(1, &combo, Attack(4)));
    EXPECT_EQ(0, d->HasLevels());
    EXPECT_EQ(1, d->GetLevel());
    EXPECT_EQ(0u, d->GetExp());
    EXPECT_EQ(0, d->TryLevelUp());
    EXPECT_EQ(3000.0f, d->GetTensionMax());
    EXPECT_EQ(1.0f, d->GetLifeFactor());
    EXPECT_EQ(0.0f, d->GetPushFactor());
    EXPECT_EQ(0u, d->GetExpToNext());
}

}  // namespace
