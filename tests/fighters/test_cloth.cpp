// ClothPointManager: entries, chains, node build against a skeleton, the
// Assassin's chains taken by the cloth simulator, and the generated models'
// cloth on the bones each class's chains move.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "engine/NextBone.h"
#include "engine/NextCloth.h"
#include "fighters/Assassin.h"
#include "fighters/Captain.h"
#include "fighters/ClothPointManager.h"
#include "fighters/Dancer.h"
#include "fighters/Dwarf.h"
#include "fighters/Gunner.h"
#include "fighters/Hime.h"
#include "fighters/Souryo.h"
#include "tools/kit/MotionWriter.h"
#include "tools/mkfighter/SampleFighter.h"

namespace {

// n bones in a bent line: bone i sits at (i, i * i / 10, 0) from its parent
// i - 1, so every step has its own length.
struct Skeleton {
    CNextKinetic kinetic;
    explicit Skeleton(int n) {
        std::vector<kit::KntcBone> bones;
        for (int i = 0; i < n; ++i) {
            kit::KntcBone b;
            b.name = "b" + std::to_string(i);
            b.parent = i - 1;
            if (i > 0) {
                b.localBind[12] = 1.0f;
                b.localBind[13] = static_cast<float>(i) * 0.5f;
            }
            bones.push_back(b);
        }
        std::array<int32_t, 16> palette{};
        palette[1] = n;
        const kit::Bytes chunk = kit::WriteKntc(bones, 1, palette);
        EXPECT_EQ(0, kinetic.LoadSkeleton(chunk.data(), chunk.size()));
        kinetic.BuildHierarchy();
    }
    float Distance(int a, int b) const {
        return m3d::Length(kinetic.GetBone(uint32_t(a))->bindPos - kinetic.GetBone(uint32_t(b))->bindPos);
    }
};

constexpr int32_t T = ClothPointManager::kTip;
constexpr int32_t N = ClothPointManager::kNone;

TEST(ClothPointManager, LinkKindsFollowTheSlotsAndRestLengths) {
    Skeleton s(6);
    ClothPointManager m;
    m.AddEntry(0, N, 1, N, N);
    m.AddEntry(1, 0, 2, 3, 4);
    for (int32_t p : {2, 3, 4}) m.AddEntry(p, 1, N, N, N);
    m.AddEntry(4 + T, 4, N, N, N);
    m.Build(s.kinetic);
    ASSERT_EQ(6, m.NodeCount());
    const ClothPointManager::Node& n = m.Nodes()[1];
    ASSERT_EQ(4, n.linkCount);
    const int32_t kinds[4] = {2, 4, 3, 1}, targets[4] = {0, 2, 3, 4};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(kinds[k], n.links[k].kind) << k;
        EXPECT_EQ(targets[k], n.links[k].node) << k;
        EXPECT_FLOAT_EQ(s.Distance(1, targets[k]), n.links[k].rest) << k;
    }
    EXPECT_NE(n.links[1].rest, n.links[2].rest) << "distinct rest positions";
    const ClothPointManager::Node& tip = m.Nodes()[5];
    ASSERT_EQ(1, tip.linkCount);
    EXPECT_EQ(2, tip.links[0].kind);
    EXPECT_EQ(4, tip.links[0].node);
    EXPECT_EQ(1.0f, tip.links[0].rest);

    const struct {
        int32_t a, b;
        float rest;
    } rests[] = {{4 + T, 4, 1.0f}, {3, 3 + T, 1.0f}, {N, 2, 0.0f}, {2, N, 0.0f}, {2, 40, 0.0f}};
    for (const auto& r : rests) EXPECT_EQ(r.rest, ClothPointManager::RestLength(s.kinetic, r.a, r.b)) << r.a << "-" << r.b;
}

TEST(ClothPointManager, ChainsAndEdgeCases) {
    Skeleton s(10);
    ClothPointManager chain;
    chain.AddChain(2, 5, 7, true);
    const std::vector<ClothPointManager::Entry> want = {
        {5, {2, 6, N, N}}, {6, {5, 7, N, N}}, {7, {6, 7 + T, N, N}}, {7 + T, {7, N, N, N}}};
    ASSERT_EQ(want.size(), chain.Entries().size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].point, chain.Entries()[i].point) << i;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(want[i].slots[k], chain.Entries()[i].slots[k]) << i << " slot " << k;
    }
    ClothPointManager open;
    open.AddChain(2, 5, 6, false);
    EXPECT_EQ(N, open.Entries().back().slots[1]);

    // One point: its child names no node, and its parent none either.
    ClothPointManager one;
    one.AddChain(N, 3, 3, false);
    ASSERT_EQ(1u, one.Entries().size());
    EXPECT_EQ(4, one.Entries()[0].slots[1]);
    one.Build(s.kinetic);
    ASSERT_EQ(1, one.NodeCount());
    EXPECT_EQ(0, one.Nodes()[0].linkCount);

    ClothPointManager none;
    none.Build(s.kinetic);
    EXPECT_EQ(0, none.NodeCount());
    EXPECT_EQ(4u, none.Description().size());

    // Points outside the skeleton, or -1, give no node and no link to them.
    ClothPointManager outside;
    outside.AddEntry(8, N, 9, N, N);
    outside.AddEntry(9, 8, 12, N, N);
    outside.AddEntry(12, 9, N, N, N);
    outside.AddEntry(N, 9, N, N, N);
    outside.Build(s.kinetic);
    ASSERT_EQ(2, outside.NodeCount());
    EXPECT_EQ(1, outside.Nodes()[1].linkCount);
}

// The nine entries give nine nodes, each chain 32-33-tip joined both ways,
// and the simulator takes the whole set.
TEST(ClothPointManager, AssassinChainsTakenWhole) {
    Skeleton s(50);
    ClothPointManager m;
    Assassin::AddClothChains(m);
    ASSERT_EQ(9u, m.Entries().size());
    m.Build(s.kinetic);
    ASSERT_EQ(9, m.NodeCount());
    const int32_t firsts[3] = {32, 35, 44};
    for (int c = 0; c < 3; ++c) {
        const ClothPointManager::Node* n = &m.Nodes()[size_t(3 * c)];
        const int32_t base = 3 * c;
        EXPECT_EQ(firsts[c], n[0].point);
        EXPECT_EQ(firsts[c] + 1, n[1].point);
        EXPECT_EQ(firsts[c] + 1 + T, n[2].point);
        ASSERT_EQ(1, n[0].linkCount);
        EXPECT_EQ(4, n[0].links[0].kind);
        EXPECT_EQ(base + 1, n[0].links[0].node);
        ASSERT_EQ(2, n[1].linkCount);
        EXPECT_EQ(2, n[1].links[0].kind);
        EXPECT_EQ(base, n[1].links[0].node);
        EXPECT_FLOAT_EQ(s.Distance(firsts[c], firsts[c] + 1), n[1].links[0].rest);
        EXPECT_EQ(4, n[1].links[1].kind);
        EXPECT_EQ(1.0f, n[1].links[1].rest);
        ASSERT_EQ(1, n[2].linkCount);
        EXPECT_EQ(base + 1, n[2].links[0].node);
    }
    std::unique_ptr<CNextClothSim> cloth(CNextClothSim::Create());
    ASSERT_NE(nullptr, cloth);
    const std::vector<uint8_t> d = m.Description();
    EXPECT_EQ(4u + 9u * INextClothSim::kRecordSize, d.size());
    EXPECT_EQ(0, m.Setup(*cloth, s.kinetic));
    ASSERT_EQ(9, cloth->GetNodeCount());
    for (int i = 0; i < 9; ++i) {
        const NextClothNode* node = cloth->GetNode(i);
        EXPECT_EQ(m.Nodes()[size_t(i)].point, node->source) << i;
        EXPECT_EQ(i % 3 != 0, node->HasLink(2)) << i;
    }
    // A skeleton too short for the third chain: the first two still go in.
    Skeleton shorter(40);
    EXPECT_EQ(0, m.Setup(*cloth, shorter.kinetic));
    EXPECT_EQ(6, cloth->GetNodeCount());
}

// Every bone a class's cloth simulation moves carries some of the class's
// generated model, so that what it swings is seen to swing: the Captain's
// cloak, Hime's dress sheets, Souryo's sash and robe, the Assassin's scarf,
// the Gunner's coat tail, the Dancer's ribbons and skirt, the Dwarf's flaps.
TEST(ClothChains, EveryBoneTheClothMovesCarriesSomeOfTheModel) {
    const struct {
        int chara;
        void (*add)(ClothPointManager&);
        int32_t masks;
    } cases[] = {{1, &Hime::AddClothChains, 0},     {2, &Souryo::AddClothChains, fighter::kSouryoMasks},
                 {4, &Assassin::AddClothChains, 0}, {5, &Gunner::AddClothChains, 0},
                 {6, &Dancer::AddClothChains, 0},   {7, &Captain::AddClothChains, 0},
                 {9, &Dwarf::AddClothChains, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("chara " + std::to_string(c.chara));
        const kit::Bytes chunk = fighter::Skeleton(c.chara);
        CNextKinetic kinetic;
        ASSERT_EQ(0, kinetic.LoadSkeleton(chunk.data(), chunk.size()));
        kinetic.BuildHierarchy();
        const int32_t* palette = kinetic.GetData()->GetPalette();
        // The bones the model's vertices are skinned to, with a weight.
        std::set<int32_t> skinned;
        for (const kit::NxbMesh& mesh : fighter::Model(c.chara, 0, c.masks).meshes)
            for (const kit::NxbPrimitive& p : mesh.primitives)
                for (size_t v = 0; v + p.stride <= p.vertices.size(); v += p.stride) {
                    float w;
                    std::memcpy(&w, p.vertices.data() + v + 12, 4);
                    const int32_t first = palette[mesh.bounds.palette];
                    if (w > 0.0f) skinned.insert(first + p.vertices[v + 16]);
                    if (mesh.bounds.influences > 1 && w < 1.0f) skinned.insert(first + p.vertices[v + 17]);
                }
        ClothPointManager m;
        c.add(m);
        m.Build(kinetic);
        ASSERT_GT(m.NodeCount(), 0);
        for (const ClothPointManager::Node& n : m.Nodes())
            if (!ClothPointManager::IsTip(n.point)) {
                EXPECT_EQ(1u, skinned.count(n.point)) << "bone " << n.point;
            }
    }
}

}  // namespace
