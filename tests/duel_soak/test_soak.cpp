// Random-input duels: every frame keeps the battle's invariants, and the
// same seed gives the same state hash frame by frame on a second run.
#include <gtest/gtest.h>

#include "SoakRun.h"

namespace {

constexpr uint32_t kFrames = 10000;

// clang names AddressSanitizer through __has_feature only.
#if defined(__SANITIZE_ADDRESS__)
#define KD_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_SOAK_SANITIZED 1
#endif
#endif

#if defined(KD_SOAK_SANITIZED)
// Two seeds under the sanitizers, which run the suite on every change; the
// optimised builds play the wide table.
constexpr uint32_t kSeeds[] = {1, 2};
#elif defined(NDEBUG)
constexpr uint32_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
#else
constexpr uint32_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
#endif

class Soak : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Soak, InvariantsHoldAndTheRunRepeats) {
    soak::SoakRun run(KD_TEST_STAGING);
    const soak::SoakResult first = run.Play(kFrames, GetParam());
    ASSERT_TRUE(first.fault.empty()) << first.fault;
    ASSERT_EQ(kFrames, first.hashes.size());
    EXPECT_GT(first.lifeLost, 0) << "no hit landed: the invariants were never put to the test";
    EXPECT_LE(first.longestOneShot, soak::kOneShotBound) << first.longestOneShotName;

    const soak::SoakResult second = run.Play(kFrames, GetParam());
    ASSERT_TRUE(second.fault.empty()) << second.fault;
    size_t i = 0;
    while (i < kFrames && i < second.hashes.size() && first.hashes[i] == second.hashes[i]) ++i;
    EXPECT_EQ(kFrames, i) << "the first frame whose state differs between two runs of the seed";
    RecordProperty("knockOuts", first.knockOuts);
    RecordProperty("lifeLost", first.lifeLost);
    RecordProperty("longestOneShot", static_cast<int>(first.longestOneShot));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Soak, ::testing::ValuesIn(kSeeds));

}  // namespace
