// The roster soak: ordered pairs of characters under computer control, the
// battle's invariants on every frame, and the same hash on every frame of
// a second run. A sanitizer or debug build runs each class against Yusya;
// an optimised build runs the whole table (each class against all fifteen).
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "tools/duel/RosterSoak.h"

namespace {

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kWholeTable = true;
#else
constexpr bool kWholeTable = false;
#endif

// Returns the index of the first unequal entry, or the shorter length when one list is the start
// of the other. {7, 8, 9} against {7, 8, 5} gives 2, and so does {7, 8, 9} against {7, 8}. The
// result equals a.size() only when b begins with the whole of a.
size_t FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

class RosterSoak : public ::testing::TestWithParam<int32_t> {
protected:
    // Runs once after the last parameter, so the shared soak is destroyed at suite end and not
    // during static destruction.
    static void TearDownTestSuite() { soak_.reset(); }
    // Built on the first call and then reused by every parameter that runs in this process.
    static duel::RosterSoak& Soak() {
        if (!soak_) soak_ = std::make_unique<duel::RosterSoak>(KD_TEST_STAGING);
        return *soak_;
    }
    static inline std::unique_ptr<duel::RosterSoak> soak_;
};

TEST_P(RosterSoak, InvariantsHoldAndTwoRunsAgree) {
    // Opponent 0 is in every build's list; the whole table adds 1 to 14. Parameter 0 therefore
    // also meets its own class.
    std::vector<int32_t> opponents = {0};
    if (kWholeTable)
        for (int32_t c = 1; c < 15; ++c) opponents.push_back(c);
    // Summed over all opponents, so one pair without a hit is accepted as long as another pair
    // costs life. With the single opponent of the short list, that one pair has to land a hit.
    int32_t lifeLost = 0;
    for (int32_t opponent : opponents) {
        SCOPED_TRACE("pair " + std::to_string(GetParam()) + " against " + std::to_string(opponent));
        std::vector<uint64_t> first, second;
        const duel::PairResult a = Soak().Play(GetParam(), opponent, duel::RosterSoak::kFrames, &first);
        // A fault ends the test for this parameter, so its remaining opponents are not played.
        ASSERT_TRUE(a.Passed()) << a.fault;
        ASSERT_EQ(duel::RosterSoak::kFrames, a.frames);
        EXPECT_LE(a.longestHeld, duel::RosterSoak::kHeldBound) << a.longestHeldName;
        // Played on the same soak object, so state left over from the first run would also show up
        // as a difference.
        const duel::PairResult b = Soak().Play(GetParam(), opponent, duel::RosterSoak::kFrames, &second);
        ASSERT_TRUE(b.Passed()) << b.fault;
        EXPECT_EQ(first.size(), FirstDifference(first, second)) << "the first frame whose state differs between runs";
        EXPECT_EQ(a.hash, b.hash);
        lifeLost += a.lifeLost;
    }
    EXPECT_GT(lifeLost, 0) << "no hit landed: the invariants were never put to the test";
}

// Range excludes its end: the parameters are 0 to 14, named chara0 to chara14.
INSTANTIATE_TEST_SUITE_P(Roster, RosterSoak, ::testing::Range(0, 15),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return "chara" + std::to_string(i.param); });

// The checks themselves: each broken field is caught on a live fighter, and
// a clean fighter passes.
TEST(RosterSoakChecks, EachBrokenInvariantIsCaught) {
    duel::RosterSoak soak(KD_TEST_STAGING);
    duel::PairResult r;
    ASSERT_TRUE(soak.Begin(8, 0, r)) << r.fault;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(soak.Frame(r)) << r.fault;
    PlayerTask& p = *soak.Harness().Fighter(0);
    // The fighter has to pass before anything is broken; otherwise a fault found below would prove
    // nothing.
    ASSERT_EQ(nullptr, duel::FighterFault(p));
    struct Case {
        const char* expected;
        void (*breakIt)(PlayerTask&);
    };
    const Case cases[] = {
        {"life", [](PlayerTask& f) { f.life = f.lifeMax + 1; }},
        {"magic", [](PlayerTask& f) { f.magic = -1; }},
        {"finite", [](PlayerTask& f) { f.velocity[1] = std::numeric_limits<float>::infinity(); }},
        {"motion tables", [](PlayerTask& f) { f.actionKey = ActionKey("HRsp1A"); }},
        {"section", [](PlayerTask& f) { f.scriptState.script = nullptr; }},
        {"effect requests", [](PlayerTask& f) { f.effectRequestCount = PlayerTask::kEffectRequests + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case begins the pair again and fetches the fighter anew, so one case's broken field
        // is not what the next case detects.
        ASSERT_TRUE(soak.Begin(8, 0, r)) << r.fault;
        PlayerTask& f = *soak.Harness().Fighter(0);
        c.breakIt(f);
        const char* fault = duel::FighterFault(f);
        ASSERT_NE(nullptr, fault);
        // The expected text need only occur somewhere in the fault message.
        EXPECT_NE(std::string::npos, std::string(fault).find(c.expected)) << fault;
        // Takes back the count above kEffectRequests before the soak is begun again or destroyed.
        f.effectRequestCount = 0;
    }
}

TEST(RosterSoakChecks, HeldClockCountsRunningFramesOnly) {
    duel::RosterSoak soak(KD_TEST_STAGING);
    duel::PairResult r;
    ASSERT_TRUE(soak.Begin(8, 0, r)) << r.fault;
    PlayerTask& p = *soak.Harness().Fighter(0);
    duel::HeldActionClock clock;
    p.ChangeAction("NIsp901");
    EXPECT_FALSE(duel::MayHoldForGood(p));
    // This first call lets the clock take in the new action; its result is not checked.
    clock.Advance(p);
    for (int i = 1; i <= 3; ++i) {
        // The counter is set by hand and no battle frame runs, so the clock sees exactly 1, 2 and
        // 3.
        p.actionFrameCount = static_cast<uint32_t>(i);
        EXPECT_EQ(static_cast<uint32_t>(i), clock.Advance(p));
    }
    // actionFrameCount is still 3 from the loop, so the held count stays at 3.
    EXPECT_EQ(3u, clock.Advance(p)) << "a stopped frame does not count";
    p.actionFrameCount = 0;
    EXPECT_EQ(0u, clock.Advance(p)) << "a restart counts from 0";
    p.ChangeAction("Stand0");
    EXPECT_TRUE(duel::MayHoldForGood(p));
    EXPECT_EQ(0u, clock.Advance(p));
    p.actionFlag.Set(FighterBit::KnockedOut);
    p.ChangeAction("dg2");
    EXPECT_TRUE(duel::MayHoldForGood(p)) << "a knocked-out fighter waits for the next round";
}

}  // namespace
