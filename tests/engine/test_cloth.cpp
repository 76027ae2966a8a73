#include "engine/NextCloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/NextBone.h"
#include "tools/kit/MotionWriter.h"

namespace {

struct Link {
    uint16_t slot;
    int16_t node;
    float rest;
};

struct Record {
    int16_t source;
    std::vector<Link> links;
    uint16_t countOverride = 0xFFFF;
};

kit::Bytes Description(const std::vector<Record>& records) {
    kit::Bytes out;
    kit::PutU32(out, 0);
    for (const Record& r : records) {
        kit::PutU16(out, static_cast<uint16_t>(r.source));
        kit::PutU16(out, r.countOverride != 0xFFFF ? r.countOverride : static_cast<uint16_t>(r.links.size()));
        for (size_t k = 0; k < 4; ++k) {
            const Link l = k < r.links.size() ? r.links[k] : Link{0, 0, 0};
            kit::PutU16(out, l.slot);
            kit::PutU16(out, static_cast<uint16_t>(l.node));
            kit::PutF32(out, l.rest);
        }
        kit::PutU32(out, 0);
    }
    return out;
}

// A chain of n bones one unit apart along -y, with its world matrices in the
// bind pose.
struct Chain {
    CNextKinetic kinetic;
    std::vector<m3d::Mat4> world, invLocal;
    std::vector<NextTransform> transforms;

    explicit Chain(int n) {
        std::vector<kit::KntcBone> bones(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            bones[i].name = "c" + std::to_string(i);
            bones[i].parent = i - 1;
            if (i > 0) bones[i].localBind[13] = -1.0f;
        }
        kit::Bytes chunk = kit::WriteKntc(bones, 0, {});
        EXPECT_EQ(0, kinetic.LoadSkeleton(chunk.data(), chunk.size()));
        kinetic.BuildHierarchy();
        kinetic.Animate(0, m3d::Mat4{}, false);
        for (int i = 0; i < n; ++i) {
            world.push_back(*kinetic.GetWorldMatrix(static_cast<uint32_t>(i)));
            invLocal.push_back(*kinetic.GetInvLocalBind(static_cast<uint32_t>(i)));
        }
        transforms.resize(static_cast<size_t>(n));
    }
    void Step(const std::unique_ptr<CNextClothSim>& sim) { sim->Step(world.data(), invLocal.data(), transforms.data(), static_cast<uint32_t>(world.size())); }
};

bool Finite(const m3d::Mat4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.m[r][c])) return false;
    return true;
}

TEST(Cloth, SetupFlagsAndDropsBadLinks) {
    Chain chain(3);
    std::unique_ptr<CNextClothSim> sim(CNextClothSim::Create());
    kit::Bytes d = Description({
        {0, {}},
        {1, {{2, 0, 1.0f}, {1, 2, 1.0f}, {3, 9, 1.0f}}},  // side link 3 to a node outside the list
        {2, {{2, 2, 1.0f}, {7, 0, 1.0f}}},                // hangs from itself; slot 7
    });
    ASSERT_EQ(0, sim->Setup(&chain.kinetic, d.data(), d.size(), 3));
    ASSERT_EQ(3, sim->GetNodeCount());
    EXPECT_EQ(NextClothNode::kFixed, sim->GetNode(0)->flags);
    EXPECT_EQ(0x1u | 0x2u | NextClothNode::kFirstFree, sim->GetNode(1)->flags) << "links 1 and 2 kept, link 3 dropped";
    EXPECT_EQ(NextClothNode::kFixed, sim->GetNode(2)->flags) << "no valid link 2: fixed";
    EXPECT_EQ(0, sim->GetNode(1)->parent);
    EXPECT_FLOAT_EQ(1.0f, sim->GetNode(2)->bindLength);
    EXPECT_EQ(-0.09f, sim->gravity);

    struct Bad {
        const char* what;
        kit::Bytes bytes;
        int32_t count;
    };
    const Bad bad[] = {
        {"records past the buffer", Description({{0, {}}}), 2},
        {"bone past the skeleton", Description({{5, {}}}), 1},
        {"negative bone", Description({{-3, {}}}), 1},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(-1, sim->Setup(&chain.kinetic, b.bytes.data(), b.bytes.size(), b.count)) << b.what;
        EXPECT_EQ(0, sim->GetNodeCount()) << b.what;
    }
    kit::Bytes five = Description({{0, {}}, {1, {{2, 0, 1}, {1, 0, 1}, {3, 0, 1}, {4, 0, 1}}, 9}});
    ASSERT_EQ(0, sim->Setup(&chain.kinetic, five.data(), five.size(), 2)) << "a link count over 4 reads 4";
    EXPECT_EQ(0xFu | NextClothNode::kFirstFree, sim->GetNode(1)->flags);
}

TEST(Cloth, AllFixedChainFollowsTheBones) {
    Chain chain(3);
    std::unique_ptr<CNextClothSim> sim(CNextClothSim::Create());
    kit::Bytes d = Description({{0, {}}, {1, {}}, {2, {}}});
    ASSERT_EQ(0, sim->Setup(&chain.kinetic, d.data(), d.size(), 3));
    chain.world[1] = m3d::Translation(2, -1, 0);  // animated elsewhere
    chain.world[2] = m3d::Translation(2, -3, 0);
    chain.Step(sim);
    const NextClothNode* n2 = sim->GetNode(2);
    EXPECT_FLOAT_EQ(2.0f, n2->Position().x);
    EXPECT_FLOAT_EQ(-3.0f, n2->Position().y);
    // Its x axis points from the parent bone to it.
    EXPECT_NEAR(0.0f, n2->frame.m[0][0], 1e-6f);
    EXPECT_NEAR(-1.0f, n2->frame.m[0][1], 1e-6f);
    EXPECT_FLOAT_EQ(-3.0f, chain.world[2].m[3][1]);
    EXPECT_EQ(0.0f, chain.transforms[2].scale.x) << "the pose transform is written";
}

TEST(Cloth, FreeNodeSagsAndStaysBounded) {
    Chain chain(2);
    std::unique_ptr<CNextClothSim> sim(CNextClothSim::Create());
    // Node 1 hangs from the fixed node 0 by rest length 1; both start at the
    // origin, so the first spring sees a zero length.
    kit::Bytes d = Description({{0, {}}, {1, {{2, 0, 1.0f}}}});
    ASSERT_EQ(0, sim->Setup(&chain.kinetic, d.data(), d.size(), 2));
    float lowest = 0.0f;
    for (int step = 0; step < 300; ++step) {
        chain.Step(sim);
        const m3d::Vec3 p = sim->GetNode(1)->Position();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "step " << step;
        ASSERT_TRUE(Finite(chain.world[1])) << "step " << step;
        ASSERT_LT(m3d::Length(p), 2.0f) << "the spring holds the node near its rest length, step " << step;
        lowest = std::min(lowest, p.y);
    }
    const m3d::Vec3 p = sim->GetNode(1)->Position();
    EXPECT_LT(p.y, -0.5f) << "the node hangs below its anchor";
    EXPECT_LT(lowest, -1.0f) << "gravity stretches the link past its rest length";
    EXPECT_NEAR(0.0f, p.x, 1e-4f);
}

TEST(Cloth, DegenerateLinksProduceNoNaN) {
    Chain chain(3);
    std::unique_ptr<CNextClothSim> sim(CNextClothSim::Create());
    // Rest length 0 and a side link on top of its partner.
    kit::Bytes d = Description({{0, {}}, {1, {{2, 0, 0.0f}}}, {2, {{2, 1, 1.0f}, {1, 1, 0.0f}, {4, 1, 0}}}});
    ASSERT_EQ(0, sim->Setup(&chain.kinetic, d.data(), d.size(), 3));
    sim->SetTuning(0.0f, 0.81f, 0.0f, 0.0f, 0.7f, 0.2f);  // no gravity: nodes stay on top of each other
    for (int step = 0; step < 20; ++step) {
        chain.Step(sim);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(Finite(sim->GetNode(i)->frame)) << "node " << i << " step " << step;
            ASSERT_TRUE(Finite(chain.world[static_cast<size_t>(i)])) << "bone " << i << " step " << step;
        }
    }
}

TEST(Cloth, CapsulePushesOutBeyondEndB) {
    Chain chain(3);
    std::unique_ptr<CNextClothSim> sim(CNextClothSim::Create());
    // Node 2 hangs from the fixed node 1; a capsule between bones 0 (A) and
    // 1 (B) of squared radius 4.
    kit::Bytes d = Description({{0, {}}, {1, {}}, {2, {{2, 1, 1.0f}}}});
    ASSERT_EQ(0, sim->Setup(&chain.kinetic, d.data(), d.size(), 3));
    sim->SetTuning(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);  // nothing but the capsule moves it
    const NextClothCapsule caps[] = {{0, 1, 4.0f}, {0, 40, 100.0f}};
    sim->SetCapsules(caps, 2);
    chain.world[1] = m3d::Translation(0, -1, 0);
    chain.Step(sim);  // node 2 starts at the origin = end A, inside the capsule
    const NextClothCapsuleResult* r = sim->GetCapsuleResult(0);
    ASSERT_NE(nullptr, r);
    EXPECT_FLOAT_EQ(-1.0f, r->b.y);
    EXPECT_FLOAT_EQ(4.0f, r->value);
    int32_t count = 0;
    const NextClothCapsule* got = nullptr;
    sim->GetCapsules(&got, &count);
    EXPECT_EQ(2, count);
    // Place the node beyond B: a first step of gravity alone moves node 2 to
    // y = -1.5, half a unit below B.
    kit::Bytes d2 = Description({{0, {}}, {1, {}}, {2, {{2, 1, 1.0f}}}});
    ASSERT_EQ(0, sim->Setup(&chain.kinetic, d2.data(), d2.size(), 3));
    sim->SetTuning(-1.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    sim->SetCapsules(nullptr, 0);
    chain.Step(sim);
    ASSERT_NEAR(-1.5f, sim->GetNode(2)->Position().y, 1e-5f);
    // The next step cancels that velocity, so only the capsule moves it:
    // k = 4 - 0.25 along the line from B, straight down.
    sim->SetTuning(1.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    sim->SetCapsules(caps, 1);
    chain.Step(sim);
    EXPECT_NEAR(-1.5f - 3.75f, sim->GetNode(2)->Position().y, 1e-4f) << "pushed along the line from B";
    EXPECT_NEAR(0.0f, sim->GetNode(2)->Position().x, 1e-6f);
}

TEST(Cloth, SideSpringsReachOnlyEarlierNodes) {
    // Two nodes hang from the fixed node 0 with different rest lengths, so
    // one step leaves them apart; a side spring between them is added in B
    // (from the later node to the earlier one) and in C (the other way).
    const Record anchor{0, {}};
    const Record a1{1, {{2, 0, 1.0f}}}, a2{2, {{2, 0, 3.0f}}};
    const Record side2{2, {{2, 0, 3.0f}, {1, 1, 0.5f}}};
    const Record side1{1, {{2, 0, 1.0f}, {3, 2, 0.5f}}};
    auto run = [](const std::vector<Record>& records, m3d::Vec3* p1, m3d::Vec3* p2) {
        Chain chain(3);
        std::unique_ptr<CNextClothSim> sim(CNextClothSim::Create());
        kit::Bytes d = Description(records);
        ASSERT_EQ(0, sim->Setup(&chain.kinetic, d.data(), d.size(), 3));
        chain.Step(sim);
        *p1 = sim->GetNode(1)->Position();
        *p2 = sim->GetNode(2)->Position();
    };
    m3d::Vec3 a[2], b[2], c[2];
    run({anchor, a1, a2}, &a[0], &a[1]);
    run({anchor, a1, side2}, &b[0], &b[1]);
    run({anchor, side1, a2}, &c[0], &c[1]);
    EXPECT_GT(m3d::Length(b[1] - a[1]), 1e-4f) << "the spring to an earlier node acts";
    const m3d::Vec3 sum = (b[0] - a[0]) + (b[1] - a[1]);
    EXPECT_NEAR(0.0f, m3d::Length(sum), 1e-6f) << "and moves both nodes by half the correction, opposite ways";
    EXPECT_EQ(a[0].y, c[0].y) << "a spring to a later node is ignored";
    EXPECT_EQ(a[1].y, c[1].y);
}

}  // namespace

// A cloth stepped on a skeleton whose matrices are worked out when read
// leaves every bone as on a skeleton worked out whole before the step: the
// bone under the cloth keeps the matrix from its animated parent, the
// capsule's bone and the bones nobody reads come out the same.
TEST(Cloth, OnALazySkeletonEveryBoneMatchesTheWholeOne) {
    std::vector<kit::KntcBone> bones(6);
    const int32_t parents[] = {-1, 0, 1, 2, 3, 0};  // root, body, two cloth bones, a tip, an arm
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].name = "b" + std::to_string(i);
        bones[i].parent = parents[i];
        if (i > 0) bones[i].localBind[13] = -1.0f;
    }
    const kit::Bytes chunk = kit::WriteKntc(bones, 0, {});
    kit::NxaTrack body;
    body.bone = 1;
    body.rotation = {{0, 0, 0, 0, 1}, {40, 0, 0, 0.38268343f, 0.92387953f}};
    const kit::Bytes motion = kit::WriteNxa("sway", 40, {body});
    const kit::Bytes d = Description({{2, {}}, {3, {{2, 0, 1.0f}}}});
    const NextClothCapsule capsule{5, 1, 0.25f};
    CNextKinetic lazy, whole;
    std::unique_ptr<CNextClothSim> lazySim(CNextClothSim::Create()), wholeSim(CNextClothSim::Create());
    for (auto [k, sim] : {std::pair{&lazy, lazySim.get()}, std::pair{&whole, wholeSim.get()}}) {
        ASSERT_EQ(0, k->LoadSkeleton(chunk.data(), chunk.size()));
        k->BuildHierarchy();
        ASSERT_EQ(0, k->GetData()->AddMotion(const_cast<uint8_t*>(motion.data()), motion.size(), true));
        k->SelectMotion(0);
        ASSERT_EQ(0, sim->Setup(k, d.data(), d.size(), 2));
        sim->SetCapsules(&capsule, 1);
    }
    for (int step = 0; step < 12; ++step) {
        const m3d::Mat4 place = m3d::Translation(0.5f * static_cast<float>(step), 0, 0);
        for (CNextKinetic* k : {&lazy, &whole}) k->Animate(3.0f * static_cast<float>(step), place, false);
        ASSERT_NE(nullptr, whole.GetWorldMatrices());
        ASSERT_NE(nullptr, whole.GetCurrentTransforms());
        ASSERT_TRUE(lazySim->PrepareBones(lazy));
        lazySim->Step(lazy.WorldMatricesInPlace(), lazy.GetInvLocalBind(0), lazy.TransformsInPlace(), 6);
        wholeSim->Step(whole.WorldMatricesInPlace(), whole.GetInvLocalBind(0), whole.TransformsInPlace(), 6);
        if (step % 2 == 0) continue;  // read every other step
        for (uint32_t b : {4u, 5u, 3u, 0u})
            EXPECT_EQ(0, std::memcmp(whole.GetWorldMatrix(b), lazy.GetWorldMatrix(b), sizeof(m3d::Mat4)))
                << "bone " << b << " step " << step;
        EXPECT_EQ(0, std::memcmp(whole.GetWorldMatrices(), lazy.GetWorldMatrices(), 6 * sizeof(m3d::Mat4)));
        EXPECT_EQ(0, std::memcmp(whole.GetCurrentTransforms(), lazy.GetCurrentTransforms(), 6 * sizeof(NextTransform)));
    }
    EXPECT_GT(lazy.GetWorldMatrix(1)->m[0][1], 0.3f) << "the body swayed";
}
