// Node selection: state masks, the candidate limit, branch nodes, the list
// stack, node weights and the bounds on endless think files.
#include <algorithm>
#include <limits>
#include <set>

#include "CpuTestUtil.h"

namespace {

using cputest::CpuTest;

// Binds small think files written as text and drives selection directly: single masks and weights
// first, then whole choices from currentList, the list stack and complete frames through Update.
// Tests that call SelectNode put currentList at the root beforehand. The random draw counter
// serves as a gauge, showing whether a choice drew at all and how much a frame went on trying.
TEST_F(CpuTest, StateMasksAllAndNeverAndTheLifeRatio) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
    // Bit 31 turns a mask's result around: 0 passes and 0x80000000 fails, just as 0x7FFFFFFF
    // passes and 0xFFFFFFFF fails.
    EXPECT_TRUE(t.TestState(a.get(), 0x7FFFFFFFu, 0));
    EXPECT_FALSE(t.TestState(a.get(), 0xFFFFFFFFu, 0));
    EXPECT_FALSE(t.TestState(a.get(), 0x80000000u, 0)) << "negated kind 0 without other bits";
    EXPECT_TRUE(t.TestState(a.get(), 0x0u, 0));
    a->actionFlag.Set(0x4);
    EXPECT_FALSE(t.TestState(a.get(), 0x1u, 0)) << "kind 1: not airborne";
    EXPECT_TRUE(t.TestState(a.get(), 0x2u, 0)) << "kind 2: airborne";
    a->actionFlag.Clear(0x4);
    // Cool-down bit: own test passes only when it has run out.
    EXPECT_FALSE(t.TestState(a.get(), 0x400u, 5));
    EXPECT_TRUE(t.TestState(a.get(), 0x400u, 0));
    // No maximum life: the ratio is 0, below every limit.
    a->lifeMax = 0;
    a->life = 300;
    EXPECT_TRUE(t.TestState(a.get(), 0x800000u, 0));
    EXPECT_FALSE(t.TestState(a.get(), 0x400000u, 0));
    a->lifeMax = 500;
    a->life = 500;
    EXPECT_TRUE(t.TestState(a.get(), 0x10000u, 0));
    EXPECT_FALSE(t.TestState(a.get(), 0x20000u, 0));
    EXPECT_FALSE(t.TestState(a.get(), 0x1000000u, 0)) << "no magic stock";
}

TEST_F(CpuTest, OnlyTheFirstThirtyQualifyingNodesCanBeChosen) {
    std::string source = "list 0\n";
    for (int i = 0; i < 31; ++i) source += "node weight=1 action=0 param=" + std::to_string(i) + "\n";
    cpu::CpuThink& t = Bind(source);
    t.currentList = t.Root();
    std::set<int32_t> chosen;
    // With 30 equally likely candidates, the chance that a given one is missed in 600 draws is
    // (29/30)^600, around one in a billion, so the set fills up in practice.
    for (int i = 0; i < 600; ++i) chosen.insert(t.SelectNode());
    EXPECT_EQ(30u, chosen.size());
    EXPECT_EQ(0, *chosen.begin());
    EXPECT_EQ(29, *chosen.rbegin()) << "the 31st node is never a candidate";
}

TEST_F(CpuTest, ATrueBranchNodeIsTakenWithoutADrawAndSelectionGoesOnAfterIt) {
    cpu::CpuThink& t = Bind("list 0\nnode weight=-1 action=0\nnode weight=4 action=3\nnode weight=4 action=0\n");
    t.currentList = t.Root();
    // Weight -1 marks node 0 as a branch. Taking it moves currentList on to node 1, so the second
    // call chooses between nodes 1 and 2 and makes the one draw.
    const uint32_t draws = GetRandomDrawCounter();
    EXPECT_EQ(0, t.SelectNode());
    EXPECT_EQ(draws, GetRandomDrawCounter());
    EXPECT_EQ(1, t.currentList);
    const int32_t n = t.SelectNode();
    EXPECT_TRUE(n == 1 || n == 2);
    EXPECT_EQ(draws + 1, GetRandomDrawCounter());
}

TEST_F(CpuTest, MinusTwoOnAnEmptyStackContinuesWithTheRoot) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0 next=-2\nlist 1\nnode action=0 next=-2\n");
    ASSERT_EQ(0, t.StackDepth());
    // next=-2 asks for the list on top of the stack. Nothing was pushed, so the root has to step
    // in.
    t.StartNode(t.ListStart(1));
    EXPECT_EQ(t.Root(), t.nextList);
}

TEST_F(CpuTest, TheListStackKeepsSixteenAndDropsTheOldest) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
    for (int i = 0; i < 20; ++i) t.Push(i);
    EXPECT_EQ(16, t.StackDepth());
    int32_t last = -1;
    // Pops come newest first, from 19 down to 4, so the sixteenth gives 4 and one more finds the
    // stack empty.
    for (int i = 0; i < 16; ++i) last = t.Pop();
    EXPECT_EQ(4, last) << "0..3 were dropped";
    EXPECT_EQ(-1, t.Pop());
}

TEST_F(CpuTest, NodeWeights) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
    cpu::ThinkNode n;
    n.weight = 100;
    n.weightFlags = 0x2000000;
    t.mood.m[5] = 0;
    EXPECT_EQ(0, t.NodeWeight(n)) << "m5 = 0 drops the node";
    // Mood values are shares of 10000: 100 x 5000 / 10000 = 50.
    t.mood.m[5] = 5000;
    EXPECT_EQ(50, t.NodeWeight(n));
    // Weights saturate instead of overflowing.
    n.weight = std::numeric_limits<int32_t>::max();
    n.weightFlags = 0x100005;  // m1, x (1 + 4 m1)
    // At 10000 m1 counts as 1, so the factor is 5, and five times the largest int32_t has to be
    // capped.
    t.mood.m[1] = 10000;
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), t.NodeWeight(n));
    // A level window outside the controller's level.
    n.weight = 10;
    // The window is packed into the flags, its lower end 60 from bit 4 and its upper end 80 from
    // bit 12. Level 50 lies outside and gives 0; 70 lies inside and keeps the 10.
    n.weightFlags = 0x1000000 | (60 << 4) | (80 << 12);
    t.level = 50;
    EXPECT_EQ(0, t.NodeWeight(n));
    t.level = 70;
    EXPECT_EQ(10, t.NodeWeight(n));
    n.weightFlags = 0;
    n.weight = -5;
    EXPECT_EQ(0, t.NodeWeight(n)) << "never below 0";
}

TEST_F(CpuTest, HugeWeightsStillDrawInsideTheTotal) {
    std::string source = "list 0\n";
    // Thirty weights at the int32_t maximum add up to about 64 billion, which a 32-bit total could
    // not hold.
    for (int i = 0; i < 30; ++i) source += "node weight=2147483647 wflags=0x100005 action=0\n";
    cpu::CpuThink& t = Bind(source);
    t.mood.m[1] = 10000;
    t.currentList = t.Root();
    for (int i = 0; i < 50; ++i) {
        const int32_t n = t.SelectNode();
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 30);
    }
}

TEST_F(CpuTest, EndlessThinkFilesEndTheFrame) {
    struct Case {
        const char* what;
        const char* source;
    } cases[] = {
        {"two lists of action 15 naming each other",
         "list 0\nnode action=15 param=1\nlist 1\nnode action=15 param=0\nlist 3\nnode action=15 param=0\n"},
        {"a failing branch node first in the root",
         "list 0\nnode weight=-1 action=0 opp=0xFFFFFFFF\nnode weight=3 action=0 opp=0xFFFFFFFF\n"},
    };
    for (const Case& c : cases) {
        cpu::CpuThink& t = Bind(c.source);
        const uint32_t before = GetRandomDrawCounter();
        for (int frame = 0; frame < 3; ++frame) t.Update();
        // Allows one draw for each permitted turn over three frames. The unsigned difference stays
        // right even if the counter wraps.
        EXPECT_LE(GetRandomDrawCounter() - before, 3u * cpu::kMaxTurnsPerFrame) << c.what;
    }
}

TEST_F(CpuTest, ARootWhoseNodesAllFailPressesNothing) {
    // The first node fails on its opponent mask, the second on maxdx=1 as long as the fighters
    // stand farther apart than that.
    cpu::CpuThink& t = Bind("list 0\nnode action=3 opp=0xFFFFFFFF\nnode action=17 param=0x1000 maxdx=1\n");
    for (int frame = 0; frame < 5; ++frame) {
        t.Update();
        EXPECT_EQ(0u, RecordA().relative.held);
        EXPECT_EQ(-1, t.action);
    }
}

TEST_F(CpuTest, WithoutAnOpponentNothingIsPressed) {
    // The only node sets no conditions, so it is the missing opponent that keeps the buttons up.
    cpu::CpuThink& t = Bind("list 0\nnode action=17 param=0x1000\n");
    a->links[0] = nullptr;
    a->target = nullptr;
    t.Update();
    EXPECT_EQ(0u, RecordA().relative.held);
}

}  // namespace
