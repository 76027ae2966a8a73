/*
 * Drives CNextKinetic from chunk loading through posing and blending to skinning and cloning, with
 * skeleton and motion images built in memory by the kit writers. LoadSkeleton fills the data
 * reached through GetData, which clones share, while each CNextKinetic keeps its own pose. The
 * usual order is load, BuildHierarchy, AddMotion, SelectMotion, then Animate for each frame before
 * matrices are read. Skin matrices also need UpdateSkinMatrices after Animate.
 */
#include "engine/NextBone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tools/kit/MotionWriter.h"

namespace {

using kit::Bytes;
using kit::KntcBone;

// 45 degrees in radians, half of the 90 degree bend. It is also the half angle that a quaternion
// for a 90 degree turn needs: z = sin(kHalf90), w = cos(kHalf90).
constexpr float kHalf90 = 0.78539816f;

// Entries not listed stay 0, and at most 16 may be passed. Neighbouring entries bound a run of
// bones: {0, 2} with a palette count of 1 is one run holding bones 0 and 1.
std::array<int32_t, 16> Palette(std::initializer_list<int32_t> entries) {
    std::array<int32_t, 16> p{};
    size_t i = 0;
    for (int32_t e : entries) p[i++] = e;
    return p;
}

KntcBone Bone(const char* name, int32_t parent, float ty = 0.0f) {
    KntcBone b;
    b.name = name;
    b.parent = parent;
    // Element 13 is row 3, column 1 of the row-major 4x4 matrix, the y translation relative to the
    // parent.
    b.localBind[13] = ty;
    return b;
}

// A ready two-bone skeleton, root and tip, with the bend as motion 0 but not yet selected. The
// constructor uses EXPECT because the ASSERT macros return from the function, which a constructor
// does not allow.
struct Bar {
    CNextKinetic kinetic;
    Bytes skeleton = kit::BarSkeleton();
    Bytes bend = kit::BendMotion();

    Bar() {
        EXPECT_EQ(0, kinetic.LoadSkeleton(skeleton.data(), skeleton.size()));
        kinetic.BuildHierarchy();
        EXPECT_EQ(0, kinetic.GetData()->AddMotion(bend.data(), bend.size(), true));
    }
};

// The tip bone's world position after the bend at the frame: the tip sits one
// unit above the root and turns about the z axis through its own origin, so
// a point one unit further along its y axis shows the bend.
m3d::Vec3 TipEnd(const CNextKinetic& k) { return m3d::TransformCoord({0, 1, 0}, *k.GetWorldMatrix(1)); }

TEST(Skeleton, LoadsTheBar) {
    Bar bar;
    CNextKinetic& k = bar.kinetic;
    EXPECT_TRUE(k.IsLoaded());
    ASSERT_EQ(2u, k.GetBoneCount());
    EXPECT_EQ(1, k.GetData()->GetPaletteCount());
    // The end bound of run 0: one past its last bone, so it equals the bone count.
    EXPECT_EQ(2, k.GetData()->GetPalette()[1]);
    EXPECT_STREQ("tip", k.GetData()->GetBone(1)->name);
    EXPECT_EQ(0, k.GetData()->GetBone(1)->parent);
    ASSERT_NE(nullptr, k.GetRoot());
    EXPECT_EQ(k.GetBone(0), k.GetRoot());
    EXPECT_FLOAT_EQ(1.0f, k.GetBone(1)->bindPos.y);
    // The tip is bound 1 unit above a root at the origin, so its inverse moves y by -1. For the
    // same reason the world and local inverses agree in this element.
    EXPECT_FLOAT_EQ(-1.0f, k.GetData()->GetBone(1)->invWorldBind.m[3][1]);
    EXPECT_FLOAT_EQ(-1.0f, k.GetInvLocalBind(1)->m[3][1]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(k.GetSkinMatrix(0)) % 16) << "matrix block aligned to 16";
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(k.GetWorldMatrix(1)) % 16);
}

TEST(Skeleton, MalformedChunksAreRejected) {
    const std::vector<KntcBone> two = {Bone("root", -1), Bone("tip", 0, 1)};
    const auto pal = Palette({0, 2});
    struct Case {
        const char* what;
        Bytes chunk;
    };
    std::vector<Case> cases;
    // Builds a valid two-bone chunk and overwrites one 32-bit word, so each case has a single
    // defect. Bytes 4, 12 and 92 hold the sizes of KNTC, KGBL and the first BONE, and byte 16
    // holds the bone count.
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = kit::WriteKntc(two, 1, pal);
        kit::SetU32(b, at, v);
        return b;
    };
    // Layout: KNTC header 0..7, KGBL header 8..15, KGBL body 16..87, first BONE at 88.
    cases.push_back({"wrong tag", patched(0, 0x4C424F47u)});
    cases.push_back({"payload past the buffer", patched(4, 100000)});
    cases.push_back({"sub-chunk past the payload", patched(92, 100000)});
    cases.push_back({"short KGBL", patched(12, 8)});
    cases.push_back({"more bones than counted", patched(16, 1)});
    cases.push_back({"huge bone count", patched(16, 0x40000000u)});
    cases.push_back({"parent out of range", kit::WriteKntc({Bone("root", -1), Bone("tip", 2)}, 1, pal)});
    cases.push_back({"parent below -1", kit::WriteKntc({Bone("root", -1), Bone("tip", -2)}, 1, pal)});
    cases.push_back({"own parent", kit::WriteKntc({Bone("root", -1), Bone("tip", 1)}, 1, pal)});
    // Bones 1 and 2 name each other. Each parent is in range and is not the bone itself, so the
    // error shows only when the chain is followed and never reaches a root.
    cases.push_back({"cycle", kit::WriteKntc({Bone("r", -1), Bone("a", 2), Bone("b", 1)}, 1, Palette({0, 3}))});
    // A bound of 3 is past the two bones, while 2, the bone count itself, is valid as an end.
    cases.push_back({"palette entry past the bones", kit::WriteKntc(two, 1, Palette({0, 3}))});
    cases.push_back({"palette entry negative", kit::WriteKntc(two, 1, Palette({-1, 2}))});
    cases.push_back({"palette runs backwards", kit::WriteKntc(two, 2, Palette({0, 2, 1}))});
    // A count of n needs n + 1 bounds, so the 16 entries can describe at most 15 runs.
    cases.push_back({"palette count 16", kit::WriteKntc(two, 16, Palette({0, 2}))});
    {
        std::vector<KntcBone> many;
        many.push_back(Bone("b0", -1));
        // Each bone hangs on the one before, a valid chain, which leaves the length of the run as
        // the only reason to reject.
        for (int i = 1; i < 61; ++i) many.push_back(Bone("b", i - 1));
        cases.push_back({"palette run of 61 bones", kit::WriteKntc(many, 1, Palette({0, 61}))});
    }
    {
        // BONE before KGBL: move the KGBL sub-chunk behind the bones.
        Bytes b = kit::WriteKntc(two, 1, pal);
        Bytes moved(b.begin(), b.begin() + 8);
        // The bones come first, then the 80 bytes of KGBL with its header. The total length does
        // not change, so the payload size at byte 4 still holds.
        moved.insert(moved.end(), b.begin() + 88, b.end());
        moved.insert(moved.end(), b.begin() + 8, b.begin() + 88);
        cases.push_back({"BONE before KGBL", moved});
    }
    {
        Bytes b = kit::WriteKntc(two, 1, pal);
        Bytes twice(b.begin(), b.begin() + 88);
        twice.insert(twice.end(), b.begin() + 8, b.end());
        // The copy is 80 bytes longer, and the payload size must cover them so that the repeated
        // KGBL is the only defect. The size leaves out the 8-byte KNTC header.
        kit::SetU32(twice, 4, static_cast<uint32_t>(twice.size() - 8));
        cases.push_back({"second KGBL", twice});
    }
    {
        // A name that fills its 64 bytes without a NUL.
        Bytes b = kit::WriteKntc({Bone(std::string(63, 'n').c_str(), -1)}, 0, {});
        // The name is the last field of the last BONE, so the chunk's final byte is the NUL after
        // the 63 characters.
        b.back() = 'n';
        cases.push_back({"name without NUL", b});
    }
    {
        Bytes b = kit::WriteKntc(two, 1, pal);
        b.push_back(0);
        b.push_back(0);
        // Counts the two stray bytes as payload; a sub-chunk header would need 8.
        kit::SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
        cases.push_back({"trailing bytes shorter than a header", b});
    }
    for (const Case& c : cases) {
        // A new object for each case, since one that already holds a skeleton keeps it and returns
        // 0 for later chunks.
        CNextKinetic k;
        EXPECT_EQ(-1, k.LoadSkeleton(c.chunk.data(), c.chunk.size())) << c.what;
        EXPECT_FALSE(k.IsLoaded()) << c.what;
        EXPECT_EQ(nullptr, k.GetData()) << c.what;
        EXPECT_EQ(0u, k.GetBoneCount()) << c.what;
        k.Animate(0, m3d::Mat4{}, true);  // an empty state stays usable
    }
    // A cut buffer: the chunk's own size is trusted only up to the buffer.
    Bytes good = kit::BarSkeleton();
    CNextKinetic k;
    EXPECT_EQ(-1, k.LoadSkeleton(good.data(), good.size() - 1));
    EXPECT_EQ(-1, k.LoadSkeleton(nullptr, 0));
}

TEST(Skeleton, UnknownSubChunksAreSkippedAndLaterChunksIgnored) {
    Bytes b = kit::BarSkeleton();
    kit::PutTag(b, "XTRA");
    kit::PutU32(b, 3);
    b.insert(b.end(), {1, 2, 3});
    // Without the larger payload size the extra sub-chunk would lie outside KNTC and its skipping
    // would not be tested.
    kit::SetU32(b, 4, static_cast<uint32_t>(b.size() - 8));
    CNextKinetic k;
    ASSERT_EQ(0, k.LoadSkeleton(b.data(), b.size()));
    EXPECT_EQ(2u, k.GetBoneCount());
    // A model may carry a skeleton per mesh: the first one stays.
    Bytes other = kit::WriteKntc({Bone("only", -1)}, 0, {});
    // A return of 0 does not mean that this chunk was taken, only that the call did not fail; the
    // bone count shows which skeleton is held.
    EXPECT_EQ(0, k.LoadSkeleton(other.data(), other.size()));
    EXPECT_EQ(2u, k.GetBoneCount());
    EXPECT_EQ(1, k.FindBone("tip"));
}

TEST(Skeleton, FindBone) {
    Bytes b = kit::WriteKntc({Bone("Arm", -1), Bone("arm", 0), Bone("arm", 1)}, 0, {});
    CNextKinetic k;
    ASSERT_EQ(0, k.LoadSkeleton(b.data(), b.size()));
    EXPECT_EQ(0, k.FindBone("Arm"));
    EXPECT_EQ(1, k.FindBone("arm")) << "the first of two equal names";
    EXPECT_EQ(-1, k.FindBone("ARM")) << "case-sensitive";
    EXPECT_EQ(-1, k.FindBone(nullptr));
    EXPECT_EQ(-1, k.FindBone(""));
    CNextKinetic empty;
    EXPECT_EQ(-1, empty.FindBone("arm"));
    EXPECT_EQ(0u, empty.GetBoneCount());
}

TEST(Skeleton, BendMotionMovesTheTip) {
    Bar bar;
    CNextKinetic& k = bar.kinetic;
    k.SelectMotion(0);
    struct Case {
        float frame;
        float angle;  // of the tip bone about z
    };
    // The bend turns 3 degrees per frame here: 45 at frame 15 and 90 at frame 30, where the tip
    // end has moved from (0, 2) to (-1, 1).
    const Case cases[] = {{0, 0}, {15, kHalf90}, {30, 2 * kHalf90}};
    for (const Case& c : cases) {
        k.Animate(c.frame, m3d::Mat4{}, false);
        const m3d::Vec3 end = TipEnd(k);
        // Rotating (0, 1) by the angle about z: (-sin, cos), one unit above the root.
        EXPECT_NEAR(-std::sin(c.angle), end.x, 1e-4f) << "frame " << c.frame;
        EXPECT_NEAR(1.0f + std::cos(c.angle), end.y, 1e-4f) << "frame " << c.frame;
        EXPECT_NEAR(1.0f, k.GetWorldMatrix(1)->m[3][1], 1e-5f) << "the tip's origin stays";
    }
    // The parent matrix carries the whole skeleton.
    k.Animate(30, m3d::Translation(10, 0, 0), true);
    // The bent end is at x = -1 under an identity parent, so moving the parent by 10 puts it at 9.
    EXPECT_NEAR(9.0f, TipEnd(k).x, 1e-4f);
    // Animated again because saving keeps the pose from before the call. The first call saved the
    // tip at x = 0; this one saves it at 10.
    k.Animate(30, m3d::Translation(10, 0, 0), true);
    EXPECT_NEAR(10.0f, k.GetSavedPosition(1)->x, 1e-5f) << "saved positions come from the pose before";

    // Skinning: inverse world bind x world maps the bind-pose tip end to the bent one.
    k.Animate(30, m3d::Mat4{}, false);
    k.UpdateSkinMatrices();
    // The bind-pose tip end is (0, 2). The inverse bind takes it to (0, 1) in the tip's space, the
    // 90 degree turn gives (-1, 0), and the tip's origin adds 1 to y, so the result is (-1, 1).
    const m3d::Vec3 skinned = m3d::TransformCoord({0, 2, 0}, *k.GetSkinMatrix(1));
    EXPECT_NEAR(-1.0f, skinned.x, 1e-4f);
    EXPECT_NEAR(1.0f, skinned.y, 1e-4f);
    const m3d::Vec3 rootSkinned = m3d::TransformCoord({0, 0.5f, 0}, *k.GetSkinMatrix(0));
    EXPECT_NEAR(0.5f, rootSkinned.y, 1e-5f) << "the still root bone skins to itself";
}

TEST(Skeleton, NoMotionAndMissingTracksRestInBindPose) {
    Bar bar;
    CNextKinetic& k = bar.kinetic;
    // The bend has been added but SelectMotion has not been called, so it must have no effect.
    k.Animate(10, m3d::Mat4{}, false);
    EXPECT_NEAR(2.0f, TipEnd(k).y, 1e-5f) << "no motion: bind pose";
    // A motion that animates only bone 0.
    kit::NxaTrack t;
    t.bone = 0;
    // A key is the frame followed by x, y and z. This moves the root 3 along x; the tip has no
    // track, keeps its local bind and follows its parent.
    t.translation = {{0, 3, 0, 0}};
    kit::NxaTrack stray;
    stray.bone = 40;  // matches no bone
    stray.translation = {{0, 100, 0, 0}};
    Bytes img = kit::WriteNxa("shift", 10, {t, stray});
    ASSERT_EQ(0, k.GetData()->AddMotion(img.data(), img.size(), false));
    // Index 1, as Bar has already added the bend as motion 0.
    k.SelectMotion(1);
    k.Animate(0, m3d::Mat4{}, false);
    EXPECT_NEAR(3.0f, TipEnd(k).x, 1e-5f);
    EXPECT_NEAR(2.0f, TipEnd(k).y, 1e-5f);
}

// World matrices are worked out when read: whichever bones are read, in
// whatever order (a leaf before its parents, frames skipped unread), each
// holds the bits of the whole pose worked out after every frame.
TEST(Skeleton, BonesReadInAnyOrderMatchTheWholePose) {
    // The root carries two branches, root to arm to hand and root to leg, so reading the hand
    // needs the arm and the root but not the leg.
    const Bytes skeleton = kit::WriteKntc({Bone("root", -1), Bone("arm", 0, 1), Bone("hand", 1, 1), Bone("leg", 0, -1)},
                                          1, Palette({0, 4}));
    kit::NxaTrack arm;
    arm.bone = 1;
    arm.rotation = {{0, 0, 0, 0, 1}, {20, 0, 0, std::sin(kHalf90), std::cos(kHalf90)}};
    kit::NxaTrack leg;
    leg.bone = 3;
    leg.translation = {{0, 0, -1, 0}, {20, 4, -1, 0}};
    const Bytes motion = kit::WriteNxa("swing", 20, {arm, leg});
    // Both get the same calls, but whole has its full pose worked out every frame through
    // GetWorldMatrices, while lazy is asked only for some bones on some frames.
    CNextKinetic lazy, whole;
    for (CNextKinetic* k : {&lazy, &whole}) {
        ASSERT_EQ(0, k->LoadSkeleton(skeleton.data(), skeleton.size()));
        k->BuildHierarchy();
        ASSERT_EQ(0, k->GetData()->AddMotion(const_cast<uint8_t*>(motion.data()), motion.size(), true));
        k->SelectMotion(0);
    }
    // Compares bits, not values within a tolerance: both must reach the result by the same
    // arithmetic.
    auto same = [](const m3d::Mat4* a, const m3d::Mat4* b) { return std::memcmp(a, b, sizeof(m3d::Mat4)) == 0; };
    for (int step = 0; step < 8; ++step) {
        const float frame = 2.5f * static_cast<float>(step);
        // The placement changes with every step, so a matrix left over from an earlier frame
        // cannot pass as the current one.
        const m3d::Mat4 place = m3d::Translation(static_cast<float>(step), 0, 0);
        // Saving starts right after step 4, where lazy read nothing, and step 7 follows step 6,
        // where the leg was not read. The saved positions must therefore be right for bones whose
        // matrices were never asked for.
        const bool save = step >= 5;
        lazy.Animate(frame, place, save);
        whole.Animate(frame, place, save);
        ASSERT_NE(nullptr, whole.GetWorldMatrices());
        if (save) {
            for (uint32_t b = 0; b < 4; ++b)
                EXPECT_EQ(0, std::memcmp(whole.GetSavedPosition(b), lazy.GetSavedPosition(b), sizeof(m3d::Vec3)))
                    << "step " << step << " bone " << b << ": the previous frame's, read or not";
        }
        if (step % 3 == 1) continue;  // nothing read this frame
        EXPECT_TRUE(same(whole.GetWorldMatrix(2), lazy.GetWorldMatrix(2))) << "the hand before its parents, step " << step;
        EXPECT_TRUE(same(whole.GetWorldMatrix(1), lazy.GetWorldMatrix(1))) << "step " << step;
        if (step % 3 == 2) {
            EXPECT_TRUE(same(whole.GetWorldMatrix(3), lazy.GetWorldMatrix(3))) << "step " << step;
        }
    }
    // At frame 17.5 the arm has turned 78.75 degrees, the hand with it.
    EXPECT_NEAR(7.0f - 2.0f * std::sin(7.0f * kHalf90 / 4.0f), m3d::TransformCoord({0, 1, 0}, *lazy.GetWorldMatrix(2)).x,
                1e-3f);
    // Step 7 read nothing in the loop and only the hand was read since, so asking for the whole
    // array must still fill in the leg.
    EXPECT_EQ(0, std::memcmp(whole.GetWorldMatrices(), lazy.GetWorldMatrices(), 4 * sizeof(m3d::Mat4)));
    lazy.Animate(20, m3d::Mat4{}, false);
    whole.Animate(20, m3d::Mat4{}, false);
    // No world matrix has been read since Animate, so skinning must bring the pose up to date
    // itself.
    lazy.UpdateSkinMatrices();
    whole.UpdateSkinMatrices();
    for (uint32_t b = 0; b < 4; ++b) EXPECT_TRUE(same(whole.GetSkinMatrix(b), lazy.GetSkinMatrix(b))) << "skin " << b;
}

TEST(Skeleton, SelectMotionAndBlend) {
    Bar bar;
    CNextKinetic& k = bar.kinetic;
    kit::NxaTrack t;
    t.bone = 1;
    // One key with the identity quaternion (0, 0, 0, 1) keeps the tip upright for the whole
    // motion, so any bend seen later comes from the blend.
    t.rotation = {{0, 0, 0, 0, 1}};
    Bytes straight = kit::WriteNxa("straight", 80, {t});
    ASSERT_EQ(0, k.GetData()->AddMotion(straight.data(), straight.size(), true));

    k.SelectMotion(5);
    k.SelectMotion(-1);
    EXPECT_EQ(nullptr, k.GetCurrentMotion()) << "out-of-range indices are ignored";

    k.SelectMotion(0);
    k.Animate(30, m3d::Mat4{}, false);  // fully bent
    // Selecting a motion keeps the current pose as the previous transforms, so the bend must be
    // animated before this call. The frame goes back to 0.
    k.SelectMotion(1);
    EXPECT_EQ(1, k.GetMotionIndex());
    EXPECT_EQ(0, k.GetPreviousMotionIndex());
    EXPECT_EQ(0.0f, k.GetLastFrame());
    EXPECT_NEAR(std::sin(kHalf90), k.GetPreviousTransform(1)->rotation.z, 1e-5f) << "the last pose is the blend source";

    k.SetFrame(20);  // span 20 / 80 = 0.25
    EXPECT_FLOAT_EQ(0.25f, k.blendSpan);
    k.blendKind = CNextKinetic::kBlendLinear;
    // Progress is frame / length, 10 / 80 = 0.125, and the weight is progress / span, 0.125 / 0.25
    // = 0.5. Halfway from 90 degrees to 0 is 45.
    k.Animate(10, m3d::Mat4{}, false);  // progress 0.125: half of the bend
    EXPECT_NEAR(-std::sin(kHalf90), TipEnd(k).x, 1e-4f);
    k.Animate(20, m3d::Mat4{}, false);  // progress 0.25: straight
    EXPECT_NEAR(0.0f, TipEnd(k).x, 1e-5f);

    // A lower frame means the motion restarted: the blend is cancelled.
    k.Animate(10, m3d::Mat4{}, false);
    EXPECT_EQ(CNextKinetic::kBlendNone, k.blendKind);
    EXPECT_NEAR(0.0f, TipEnd(k).x, 1e-5f);

    struct SpanCase {
        float frame, span;
    };
    // The span is frame / 80 held between 0 and 1: -5 gives 0, 200 / 80 = 2.5 gives 1, and 40
    // gives 0.5.
    for (const SpanCase& c : {SpanCase{-5, 0}, SpanCase{200, 1}, SpanCase{40, 0.5f}}) {
        k.SetFrame(c.frame);
        EXPECT_FLOAT_EQ(c.span, k.blendSpan) << c.frame;
    }
    CNextKinetic empty;
    empty.SetFrame(10);
    EXPECT_EQ(0.0f, empty.blendSpan) << "no motion: no span, and no 0 / 0";
}

TEST(Skeleton, CloneSharesAndOutlivesTheSource) {
    // Held by pointer so that the source can be destroyed halfway through the test.
    auto source = std::make_unique<Bar>();
    CNextKinetic copy;
    CNextKinetic none;
    EXPECT_EQ(-1, copy.CloneFrom(none));
    EXPECT_EQ(nullptr, copy.GetData());
    ASSERT_EQ(1, copy.CloneFrom(source->kinetic));
    EXPECT_EQ(source->kinetic.GetData(), copy.GetData());
    // Counts the holders beyond the first: 1 while two share the data, back to 0 when one is left.
    EXPECT_EQ(1, copy.GetData()->GetShareCount());
    EXPECT_NE(source->kinetic.GetWorldMatrix(0), copy.GetWorldMatrix(0)) << "own pose";

    // Each animates on its own.
    source->kinetic.SelectMotion(0);
    copy.SelectMotion(0);
    source->kinetic.Animate(30, m3d::Mat4{}, false);
    copy.Animate(0, m3d::Mat4{}, false);
    EXPECT_NEAR(-1.0f, TipEnd(source->kinetic).x, 1e-4f);
    EXPECT_NEAR(0.0f, TipEnd(copy).x, 1e-5f);

    // Bar's skeleton and motion buffers are freed as well, so what the copy animates from here on
    // must not depend on them.
    source.reset();  // the first holder goes; the skeleton and motions stay
    EXPECT_EQ(0, copy.GetData()->GetShareCount());
    EXPECT_EQ(1u, copy.GetData()->GetMotionCount());
    copy.Animate(15, m3d::Mat4{}, false);
    EXPECT_NEAR(-std::sin(kHalf90), TipEnd(copy).x, 1e-4f);
    EXPECT_EQ(1, copy.FindBone("tip"));
    copy.Release();
    EXPECT_FALSE(copy.IsLoaded());
    EXPECT_EQ(0u, copy.GetBoneCount());
}

}  // namespace
