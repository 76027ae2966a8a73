/*
 * Pins the random generator to the 32-bit Mersenne Twister, draw for draw, by comparing it with
 * std::mt19937 and with fixed values. The free functions work on one game generator shared by the
 * whole process, and the battle generator keeps a state of its own. Because of that shared state,
 * the first test needs an untouched generator, while later ones seed it before they check its
 * values.
 */
#include "engine/NextRandom.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Must run before anything else draws from the game generator in this
// process (tests also run one per process under CTest).
TEST(Random, UnseededGameGeneratorSeedsItself) {
    // Neither generator here was seeded, so both must start from the default seed 5489, whose
    // first value this is.
    EXPECT_EQ(3499211612u, RandomUInt32());
    NextRandom fresh;
    EXPECT_EQ(3499211612u, fresh.UInt32());
}

TEST(Random, MatchesTheReferenceSequence) {
    for (uint32_t seed : {5489u, 0u, 1u, 0xFFFFFFFFu, 20240611u}) {
        NextRandom r;
        r.Seed(seed);
        std::mt19937 ref(seed);
        // The state holds 624 words, so 2000 draws pass three regenerations, at 624, 1248 and
        // 1872.
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(ref(), r.UInt32()) << "seed " << seed << " draw " << i;
    }
    NextRandom r;
    // Starts at 1 and so discards 9999 values, which makes the next draw the 10000th.
    for (int i = 1; i < 10000; ++i) r.UInt32();
    EXPECT_EQ(4123659995u, r.UInt32()) << "10000th value from the default seed";
}

// Draws 0, 623, 624 and 1247 (either side of two regenerations) as the
// generator has always drawn them: recorded games and online peers rely on it.
TEST(Random, KeepsItsRecordedDraws) {
    struct Case {
        uint32_t seed, first, last, afterRegeneration, secondBlockEnd;
    };
    const Case cases[] = {
        {0u, 2357136044u, 3791854820u, 341544762u, 1145454359u},
        {42u, 1608637542u, 1077437785u, 108880612u, 1014112781u},
        {0xFFFFFFFFu, 419326371u, 1027084080u, 3860652269u, 3512076445u},
    };
    for (const Case& c : cases) {
        NextRandom r;
        r.Seed(c.seed);
        uint32_t v[1248];
        for (uint32_t& x : v) x = r.UInt32();
        EXPECT_EQ(c.first, v[0]) << "seed " << c.seed;
        EXPECT_EQ(c.last, v[623]) << "seed " << c.seed;
        EXPECT_EQ(c.afterRegeneration, v[624]) << "seed " << c.seed;
        EXPECT_EQ(c.secondBlockEnd, v[1247]) << "seed " << c.seed;
        // The copy is made after 1248 draws, at the very end of a block, so each generator has to
        // regenerate from its own state.
        NextRandom copy = r;
        for (int i = 0; i < 700; ++i) ASSERT_EQ(r.UInt32(), copy.UInt32()) << "a copy continues the same draws";
    }
}

TEST(Random, SeedRestartsTheSequence) {
    RandomSeed(5489);
    EXPECT_EQ(3499211612u, RandomUInt32());
    RandomSeed(42);
    const uint32_t a = RandomUInt32();
    // Real and integer draws consume the same sequence, so the replay below must ask for them in
    // the same order.
    const double b = RandomReal();
    RandomSeed(42);
    EXPECT_EQ(a, RandomUInt32());
    EXPECT_EQ(b, RandomReal());
}

TEST(Random, RealRange) {
    EXPECT_EQ(0.0, NextRandom::ToReal(0));
    // The divisor is 2 to the power 32, and a double holds every 32-bit value exactly, so even the
    // largest draw stays below 1 without rounding up.
    EXPECT_LT(NextRandom::ToReal(0xFFFFFFFFu), 1.0);
    EXPECT_EQ(0.5, NextRandom::ToReal(0x80000000u));

    NextRandom r, u;
    r.Seed(7);
    u.Seed(7);
    for (int i = 0; i < 1000; ++i) {
        const double v = r.Real();
        // The twin generator u supplies the raw value behind each real, which also proves that
        // Real uses up exactly one draw.
        EXPECT_EQ(u.UInt32() * (1.0 / 4294967296.0), v);
        ASSERT_LT(v, 1.0);
        ASSERT_GE(v, 0.0);
    }
}

TEST(Random, DrawCounterIsTheCallersBusiness) {
    SetRandomDrawCounter(5);
    RandomSeed(1);
    RandomUInt32();
    RandomReal();
    EXPECT_EQ(5u, GetRandomDrawCounter()) << "the generator never touches the counter";
    IncrementRandomDrawCounter();
    EXPECT_EQ(6u, GetRandomDrawCounter());
    // The counter is global too, so it is put back to 0 for tests that run later in this process.
    SetRandomDrawCounter(0);
}

TEST(Random, BattleGeneratorHasItsOwnState) {
    EXPECT_NE(&GameRandom(), &BattleRandom());
    NextRandom refGame, refBattle;
    refGame.Seed(100);
    refBattle.Seed(200);
    RandomSeed(100);
    BattleRandom().Seed(200);
    // Interleaved draws (crossing several regenerations) must not disturb
    // each other.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(refGame.UInt32(), RandomUInt32()) << "game draw " << i;
        // Drawing from the battle generator only every third time makes the two reach their
        // regenerations at different moments.
        if (i % 3 == 0) {
            ASSERT_EQ(refBattle.UInt32(), BattleRandom().UInt32()) << "battle draw " << i;
        }
    }
}

}  // namespace
