// The collision check viewer: a cross per cloth node (on its bone or its own
// frame, auxiliary nodes skipped), sphere chains along capsules, and the
// battle state's view switch turning every node on and off.
#include <gtest/gtest.h>

#include <vector>

#include "actor/CollisionViewer.h"
#include "app/BattleState.h"
#include "engine/NextCloth.h"
#include "tests/fighter_fx/FxTestSupport.h"

namespace {

// The viewer only reads nodes and capsules.
class ClothStub final : public INextClothSim {
public:
    // This and the next two overrides do nothing, so the nodes and capsules a test writes stay as
    // written through every viewer call.
    int Setup(const CNextKinetic*, const uint8_t*, size_t, int32_t) override { return -1; }
    void Step(m3d::Mat4*, const m3d::Mat4*, NextTransform*, uint32_t) override {}
    void SetTuning(float, float, float, float, float, float) override {}
    void SetCapsules(const NextClothCapsule* c, int32_t n) override { capsules.assign(c, c + n); }
    // An empty list yields a null pointer with a count of 0. Otherwise the pointer leads into the
    // vector, so it holds only until the capsules are next assigned.
    void GetCapsules(const NextClothCapsule** c, int32_t* n) const override {
        *c = capsules.empty() ? nullptr : capsules.data();
        *n = static_cast<int32_t>(capsules.size());
    }
    int32_t GetNodeCount() const override { return static_cast<int32_t>(nodes.size()); }
    // An index outside 0 to count - 1 gives null rather than a wild pointer.
    const NextClothNode* GetNode(int32_t i) const override {
        return i >= 0 && i < GetNodeCount() ? &nodes[static_cast<size_t>(i)] : nullptr;
    }

    std::vector<NextClothNode> nodes;
    std::vector<NextClothCapsule> capsules;
};

// The x passed in marks the node: a cross showing that x took its matrix from the node's own frame
// and not from a bone.
NextClothNode Node(int32_t source, float x) {
    NextClothNode n;
    n.source = source;
    n.frame = m3d::Translation(x, 7.0f, 0.0f);
    return n;
}

// Member order matters here: the bar is built from the scene's device, so the scene comes first,
// and members are destroyed in reverse, which takes the viewer down before the scene list and the
// cloth.
struct Viewer : ::testing::Test {
    modeltest::Scene scene{false};
    fxtest::Bar bar{&scene.graphic};
    ClothStub cloth;
    CNextSceneManager head;
    CollisionViewer viewer;

    void SetUp() override {
        ASSERT_TRUE(scene.ok && bar.ok);
        bar.Pose(30.0f, 2.0f);  // tip turned to -x, the bar moved by +2
        // One node for each case: the tip bone, an auxiliary node (flag 0x4000), the root bone,
        // and source 55, which the two-bone skeleton lacks.
        cloth.nodes = {Node(fxtest::kTip, 0.5f), Node(0x4000 | 1, 1.5f), Node(fxtest::kRoot, 2.5f), Node(55, 3.5f)};
        // The third value is the squared radius, so 0.25 means 0.5 and 4.0 means 2.0. The second
        // capsule runs from tip to root to show that bone order sets the chain's direction.
        cloth.capsules = {{0, 1, 0.25f}, {1, 0, 4.0f}};
        viewer.CreateMeshCrosses(&cloth, &head, 20);
        viewer.CreateCapsuleSpheres(&scene.graphic, &cloth, &head, 21);
    }
    // The battle state is global, so a switch left on would leak into later tests.
    void TearDown() override { GetBattleState().debugWords[BattleState::kDebugCollisionView] = 0; }
    static m3d::Vec3 At(const m3d::Mat4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
};

TEST_F(Viewer, CrossesHaveThreeHalfUnitAxes) {
    ASSERT_EQ(4u, viewer.CrossCount());
    const NextColorVertex* v = viewer.Cross(0).Vertices();
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int axis = 0; axis < 3; ++axis) {
        // Vertices come in pairs, one line per axis: axis 1 is v[2] to v[3].
        const NextColorVertex &from = v[2 * axis], &to = v[2 * axis + 1];
        EXPECT_EQ(colours[axis], from.color);
        EXPECT_EQ(colours[axis], to.color);
        const float tip[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(c == axis ? 0.5f : 0.0f, tip[c]) << axis << " " << c;
    }
    const m3d::Mat4& w = viewer.Cross(0).world;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(r == c ? 1.0f : 0.0f, w.m[r][c]) << "identity at first";
}

TEST_F(Viewer, CrossesTakeBonesOrNodeFrames) {
    // With false every cross takes its node's own frame, even the auxiliary one and the one with
    // no bone. This call also leaves x values 1.5 and 3.5 in crosses 1 and 3, which the checks
    // after the second call rely on.
    viewer.UpdateMeshCrosses(&cloth, bar.Bones(), false);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(0.5f + static_cast<float>(i), At(viewer.Cross(i).world).x) << i;

    viewer.UpdateMeshCrosses(&cloth, bar.Bones(), true);
    const m3d::Mat4& tip = *bar.Bones().GetWorldMatrix(fxtest::kTip);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(tip.m[r][c], viewer.Cross(0).world.m[r][c]) << r << c;
    EXPECT_FLOAT_EQ(1.5f, At(viewer.Cross(1).world).x) << "the auxiliary node is skipped";
    EXPECT_NEAR(2.0f, At(viewer.Cross(2).world).x, 1e-5f) << "the root bone";
    EXPECT_FLOAT_EQ(3.5f, At(viewer.Cross(3).world).x) << "a bone past the skeleton leaves the cross";
}

TEST_F(Viewer, SpheresLieEvenlyBetweenTheCapsuleBones) {
    ASSERT_EQ(2u, viewer.ChainCount());
    viewer.UpdateCapsuleSpheres(bar.Bones());
    const m3d::Vec3 root = bar.Position(fxtest::kRoot), tip = bar.Position(fxtest::kTip);
    for (size_t c = 0; c < 2; ++c) {
        const m3d::Vec3 a = c == 0 ? root : tip, b = c == 0 ? tip : root;
        const float radius = c == 0 ? 0.5f : 2.0f;  // the capsule keeps the squared radius
        for (int k = 0; k < CapsuleSphereChain::kSpheres; ++k) {
            const CNextSphere& s = viewer.Chain(c).spheres[k];
            // The first sphere sits on the first bone (k 0, t 0) and the last on the second (k 7,
            // t 1), with equal steps between.
            const float t = static_cast<float>(k) / 7.0f;
            EXPECT_NEAR(a.x + (b.x - a.x) * t, s.posX, 1e-5f) << c << " " << k;
            EXPECT_NEAR(a.y + (b.y - a.y) * t, s.posY, 1e-5f) << c << " " << k;
            EXPECT_FLOAT_EQ(radius, s.scaleX);
            EXPECT_FLOAT_EQ(radius, s.scaleZ);
        }
    }
    EXPECT_GT(viewer.Chain(0).spheres[0].VertexCount(), 0u) << "built on the device";
}

TEST_F(Viewer, TheBattleViewSwitchEnablesEveryNode) {
    // 4 crosses and 16 spheres in the scene list.
    int linked = 0;
    for (CNextScene* n = head.GetNext(); n; n = n->GetNext()) ++linked;
    EXPECT_EQ(20, linked);
    // The last 0 checks that nodes turned on are turned off again, which a single off pass could
    // not show.
    for (int on : {0, 1, 0}) {
        GetBattleState().debugWords[BattleState::kDebugCollisionView] = on;
        viewer.Refresh(&cloth, bar.Bones(), true);
        for (size_t i = 0; i < viewer.CrossCount(); ++i) EXPECT_EQ(on != 0, viewer.Cross(i).IsEnabled()) << i;
        for (size_t c = 0; c < viewer.ChainCount(); ++c)
            for (const CNextSphere& s : viewer.Chain(c).spheres) EXPECT_EQ(on != 0, s.IsEnabled());
    }
    // Crosses start at identity with x 0, so the root's x of 2 can only have come from Refresh.
    EXPECT_NEAR(2.0f, At(viewer.Cross(2).world).x, 1e-5f) << "refreshed the matrices too";
}

TEST(ViewerEmpty, NoClothGivesNoNodes) {
    CollisionViewer viewer;
    CNextSceneManager head;
    // A null cloth is accepted by both calls, and the second also gets a null device. Nothing may
    // be linked into the scene list.
    viewer.CreateMeshCrosses(nullptr, &head, 1);
    viewer.CreateCapsuleSpheres(nullptr, nullptr, &head, 1);
    EXPECT_EQ(0u, viewer.CrossCount());
    EXPECT_EQ(0u, viewer.ChainCount());
    EXPECT_EQ(nullptr, head.GetNext());
}

}  // namespace
