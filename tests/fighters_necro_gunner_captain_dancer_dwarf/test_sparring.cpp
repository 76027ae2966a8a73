// Each class of part two spars with Yusya through a long scripted duel:
// two runs give the same hash on every frame (companions hashed too), and
// the duel fights for the comparison to mean anything. And each class's
// cloth as its chain table implies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "engine/NextCloth.h"
#include "engine/NextModel.h"
#include "tools/duel/DuelHarness.h"

namespace {

constexpr uint32_t kFrames = 10000;

struct SparRun {
    std::vector<uint64_t> hashes;
    int32_t lifeLost = 0;
    float companionTravel = 0.0f;
};

// A new battle on the harness (its data is packed once).
SparRun Play(duel::DuelHarness& harness, const duel::InputScript& script) {
    std::string error;
    SparRun run;
    EXPECT_TRUE(harness.Start(&error)) << error;
    if (!harness.Fighter(0) || !harness.Fighter(1)) return run;
    harness.SetInput(&script);
    run.hashes.reserve(kFrames);
    PlayerTask* companion = harness.Manager()->GetCompanion(0);
    float lastX = companion ? companion->position[0] : 0.0f;
    for (uint32_t f = 0; f < kFrames; ++f) {
        const int32_t before = harness.Fighter(0)->life + harness.Fighter(1)->life;
        run.hashes.push_back(harness.Step());
        const int32_t after = harness.Fighter(0)->life + harness.Fighter(1)->life;
        if (after < before) run.lifeLost += before - after;
        if (companion) {
            const float x = companion->position[0];
            run.companionTravel += x > lastX ? x - lastX : lastX - x;
            lastX = x;
        }
    }
    return run;
}

size_t FirstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

class Sparring : public ::testing::TestWithParam<int32_t> {};

TEST_P(Sparring, SameHashesOnTwoRuns) {
    const duel::InputScript script = duel::InputScript::Sparring(kFrames, 11);
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.character[0] = GetParam();
    config.character[1] = 0;
    duel::DuelHarness harness(config);
    const SparRun first = Play(harness, script);
    const SparRun second = Play(harness, script);
    ASSERT_EQ(kFrames, first.hashes.size());
    EXPECT_GT(first.lifeLost, 0) << "no hit landed in the whole duel";
    EXPECT_EQ(kFrames, FirstDifference(first.hashes, second.hashes)) << "first frame that differs between runs";
    if (GetParam() == 11) {
        EXPECT_GT(first.companionTravel, 50.0f) << "the dog hardly followed";
    }
}

// Each class's cloth on its generated skeleton: every chain of n points and a
// tip gives n + 1 nodes, the first fixed, each later one hanging from the one
// before it (a parent link) and each but the last leading on (a child link),
// so 2n links. A bone the skeleton lacks drops its node and its links.
TEST(ClothChains, NodesAndLinksAsTheChainTablesImply) {
    struct Case {
        int32_t chara;
        std::vector<int32_t> chainPoints;  // points of each chain, its tip not counted
    };
    const Case cases[] = {
        {7, {3, 3, 3, 3}},                // Captain: 74-76, 82-84, 86-88, 94-96
        {6, {2, 2, 2, 2, 2, 2, 3, 3}},    // Dancer: six pairs, then 120-122, 124-126
        {9, {1, 1, 1, 1}},                // Dwarf: 83, 85, 87, 89
        {5, {3}},                         // Gunner: 58-60
    };
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    for (const Case& c : cases) {
        SCOPED_TRACE("chara " + std::to_string(c.chara));
        config.character[0] = c.chara;
        config.character[1] = 0;
        duel::DuelHarness harness(config);
        std::string error;
        ASSERT_TRUE(harness.Start(&error)) << error;
        CNextAffModelManager* model = harness.Fighter(0)->GetModelManager();
        ASSERT_NE(nullptr, model);
        const INextClothSim* cloth = model->Cloth();
        ASSERT_NE(nullptr, cloth);
        int32_t nodes = 0, links = 0;
        for (int32_t n : c.chainPoints) nodes += n + 1, links += 2 * n;
        ASSERT_EQ(nodes, cloth->GetNodeCount());
        int32_t linked = 0, fixed = 0, parentLinks = 0;
        for (int32_t i = 0; i < cloth->GetNodeCount(); ++i) {
            const NextClothNode* node = cloth->GetNode(i);
            ASSERT_NE(nullptr, node);
            for (int slot = 1; slot <= 4; ++slot) linked += node->HasLink(slot) ? 1 : 0;
            parentLinks += node->HasLink(2) ? 1 : 0;
            fixed += (node->flags & NextClothNode::kFixed) ? 1 : 0;
        }
        EXPECT_EQ(links, linked);
        EXPECT_EQ(int32_t(c.chainPoints.size()), fixed) << "one fixed root a chain";
        EXPECT_EQ(nodes - fixed, parentLinks);
    }
}

INSTANTIATE_TEST_SUITE_P(PartTwo, Sparring, ::testing::Values(11, 5, 7, 6, 9),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return "chara" + std::to_string(i.param); });

}  // namespace
