// Story progress: scene names, opponent levels, branch conditions, flags.
#include <gtest/gtest.h>

#include "records/StoryInfo.h"
#include "story/StoryProgress.h"

using namespace kdcs;

namespace {

TEST(StoryProgress, EntryNames) {
    struct Case {
        int32_t language, character, kind, number, letter;
        const char* name;
    };
    // Kind 0 gives "Main" and kind 1 "Sub"; letters 0, 1 and 2 give A, B and L; number 10 is
    // written as 99. Kind 0 with letter 2 has no numbered scene and gives the shared
    // "CommonGameOver", while kind 1 keeps its own, as in "Sub05L".
    const Case cases[] = {
        {1, 0, 0, 10, 1, "Main99B"}, {0, 0, 0, 0, 0, "Main00A"},   {2, 0, 0, 3, 2, "CommonGameOver"},
        {2, 10, 1, 3, 2, "Sub03L"},  {2, 10, 0, 3, 2, "CommonGameOver"}, {1, 0, 1, 5, 2, "Sub05L"},
        {1, 0, 7, 2, 9, "Main02A"},  // kinds and letters out of range read as 0
    };
    for (const Case& c : cases) {
        StoryInfo info;
        info.character = c.character;
        StoryContext ctx;
        ctx.language = c.language;
        EXPECT_EQ(c.name, StoryEntryName(info, c.kind, c.number, c.letter, ctx));
    }
}

TEST(StoryProgress, StageLevelAndIndexHelpers) {
    StoryInfo info;
    info.SetBoth(7, 0);
    // Indexed by scene. Scene 10 lies past the last level of its own and gives 4 again, the same
    // as scene 0.
    const int32_t expected[11] = {4, 4, 8, 13, 17, 23, 28, 33, 43, 53, 4};
    for (int n = 0; n <= 10; ++n) {
        info.scene = n;
        EXPECT_EQ(expected[n], info.GetStageLevel()) << "scene " << n;
    }
    // An index without an opponent reads as 0, be it a gap such as 8, too large or negative. Valid
    // ones can be moved: 11 gives 12.
    EXPECT_EQ(0, StoryOpponentIndex(8));
    EXPECT_EQ(12, StoryOpponentIndex(11));
    EXPECT_EQ(0, StoryOpponentIndex(20));
    EXPECT_EQ(0, StoryOpponentIndex(-1));
    EXPECT_EQ(0, StoryStageIndex(12));
    EXPECT_EQ(11, StoryStageIndex(11));
    // 11 falls back to 0 although 13 is accepted, so the check cannot be a plain upper limit.
    EXPECT_EQ(0, StoryCharacterIndex(11));
    EXPECT_EQ(13, StoryCharacterIndex(13));
    EXPECT_EQ(99, StoryNumberForName(10));
    for (uint32_t d = 0; d < 20; ++d) {
        // A lambda without captures can still use a static variable, which carries d into it. The
        // draws run from 1 to 58 in steps of 3, and each must come out within 0 to 6.
        static uint32_t next;
        next = d;
        const int32_t c = StoryColourIndex(6, [] { return next * 3u + 1u; });
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 6);
    }
    // A colour of 4 is returned as it is and needs no random source, so a null one is allowed.
    EXPECT_EQ(4, StoryColourIndex(4, nullptr));
}

TEST(StoryProgress, FlagsOutsideTheRangeAreIgnored) {
    StoryInfo info;
    info.SetFlag(127);
    info.SetFlag(200);
    info.SetFlag(-1);
    EXPECT_TRUE(info.IsFlagSet(127));
    EXPECT_FALSE(info.IsFlagSet(200));
    EXPECT_FALSE(info.IsFlagSet(-1));
    // Flag 127 is bit 31 of word 3, as 127 = 3 * 32 + 31. Flag 200 would fall in word 6.
    EXPECT_EQ(0x80000000u, info.flags[3]);
    EXPECT_EQ(0u, info.flags[0]);
    info.ClearFlag(127);
    EXPECT_FALSE(info.IsFlagSet(127));
}

TEST(StoryProgress, BranchConditions) {
    // The session is shared by the whole program, so the test resets it on entry and again at the
    // end to leave nothing for other tests.
    StorySessionWords& s = GetStorySession();
    s.Reset();
    StoryInfo info;
    int32_t rotation = 3;
    StoryContext ctx;
    ctx.rotation = &rotation;

    // 0x100 with a negative value: true when the first statistic is at most 5.
    s.stats[0] = 5;
    EXPECT_TRUE(EvaluateBranchCondition(info, 0x100, -5, false, ctx));
    s.stats[0] = 6;
    EXPECT_FALSE(EvaluateBranchCondition(info, 0x100, -5, false, ctx));
    EXPECT_TRUE(EvaluateBranchCondition(info, 0x100, 6, false, ctx));

    // 0x40 decides alone, whatever 0x200 would say.
    s.stats[1] = 0;
    ctx.continueCount = 0;
    EXPECT_TRUE(EvaluateBranchCondition(info, 0x40 | 0x200, 50, false, ctx));
    ctx.continueCount = 1;
    s.stats[1] = 99;
    EXPECT_FALSE(EvaluateBranchCondition(info, 0x40 | 0x200, 50, false, ctx));

    // The rotation counter advances on a match and wraps from 3 to 0.
    EXPECT_FALSE(EvaluateBranchCondition(info, 0x400000, 2, false, ctx));
    EXPECT_EQ(3, rotation);
    // A match writes through ctx.rotation, so the miss has to be checked first, while the counter
    // is still 3.
    EXPECT_TRUE(EvaluateBranchCondition(info, 0x400000, 3, false, ctx));
    EXPECT_EQ(0, rotation);

    // Stored thresholds and the result bits.
    StoryBranch(info, 0x800000, 4);
    EXPECT_EQ(4, info.thresholds[6]);
    s.stats[5] = 4;
    // With true as the fourth argument the stored threshold 4 is used and the passed 100 ignored,
    // and a statistic of 4 reaches it. With false the 100 counts, and 4 falls short.
    EXPECT_TRUE(EvaluateBranchCondition(info, 0x800000, 100, true, ctx));
    EXPECT_FALSE(EvaluateBranchCondition(info, 0x800000, 100, false, ctx));
    s.resultBits = 0x8;
    EXPECT_TRUE(EvaluateBranchCondition(info, 0x8, 0, false, ctx));
    EXPECT_FALSE(EvaluateBranchCondition(info, 0x10, 0, false, ctx));
    s.Reset();
}

TEST(StoryProgress, SceneBranchSelection) {
    StorySessionWords& s = GetStorySession();
    s.Reset();
    StoryContext ctx;
    ctx.language = 1;
    StoryInfo info;
    // Stores the condition that SelectSceneBranch then decides on. A decided selection clears it,
    // so it is stored anew before each call.
    StoryBranch(info, 0x1, -1);
    SelectSceneBranch(info, ctx);
    EXPECT_EQ(1, info.kind);
    EXPECT_EQ(0, info.pendingCondition);
    // Another language switches only for character 10.
    ctx.language = 3;
    StoryBranch(info, 0x1, -1);
    SelectSceneBranch(info, ctx);
    EXPECT_EQ(1, info.kind);
    info.character = 10;
    StoryBranch(info, 0x1, -1);
    SelectSceneBranch(info, ctx);
    EXPECT_EQ(0, info.kind);
    // A lost battle plays the "L" scene and keeps the pending condition.
    s.battleWon = 0;
    StoryBranch(info, 0x1, -1);
    SelectSceneBranch(info, ctx);
    EXPECT_EQ(2, info.letter);
    EXPECT_EQ(1, info.pendingCondition);
    s.Reset();
}

}  // namespace
