// Model files on the null device: what a build accepts and what it refuses,
// names, copies that outlive their source, culling, the bone palette upload
// and the per-mesh draw rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/NextAffTexture.h"
#include "engine/NextMeshEffect.h"
#include "engine/NextPass.h"
#include "engine/NextRender.h"
#include "tests/models/ModelTestSupport.h"
#include "tools/kit/MotionWriter.h"

namespace {

using modeltest::Build;
using modeltest::Scene;

// The offset of the first chunk with this tag at or after from.
size_t FindTag(const kit::Bytes& b, const char* tag, size_t from = 0) {
    // Adding to i, not subtracting from the size, keeps the test right for a buffer under 4 bytes,
    // where size() - 4 would wrap. The search goes byte by byte and returns npos when the tag is
    // absent; callers use the result as an offset unchecked, so the fixture must contain the tag.
    for (size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, tag, 4) == 0) return i;
    return std::string::npos;
}

// Bones form one chain. runs holds boundaries, not lengths: {0, 2, 3} gives two runs, bones 0 to 1
// and bone 2 alone, so n boundaries make n - 1 runs.
kit::Bytes SkeletonWithRuns(uint32_t bones, std::vector<int32_t> runs) {
    std::vector<kit::KntcBone> list(bones);
    for (uint32_t i = 0; i < bones; ++i) {
        list[i].name = "b" + std::to_string(i);
        // The cast comes before the subtraction, so bone 0 gets parent -1 and is the root; bone 2
        // gets parent 1.
        list[i].parent = static_cast<int32_t>(i) - 1;
    }
    // Room for 16 boundaries, with the unused ones left zero. A longer runs list would write past
    // the array.
    std::array<int32_t, 16> palette{};
    for (size_t i = 0; i < runs.size(); ++i) palette[i] = runs[i];
    return kit::WriteKntc(list, static_cast<int32_t>(runs.size()) - 1, palette);
}

// A maker is stored instead of finished bytes, so each broken file is built only when its case
// runs; what labels a failure.
struct BadCase {
    const char* what;
    std::function<kit::Bytes()> make;
};

TEST(ModelFile, FixturesBuild) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    // std::pair{...} decays the literals to const char*, which gives the three pairs one type
    // although the names differ in length; a braced list in a range-for needs that.
    for (const auto& [name, bytes] : {std::pair{"cube", kit::TexturedCube()}, std::pair{"bar", kit::SkinnedBar()},
                                      std::pair{"land", kit::LandPlane()}}) {
        CNextAffModelManager m;
        EXPECT_EQ(0, Build(m, &s.graphic, bytes)) << name;
        EXPECT_EQ(CNextAffModelManager::kBinary, m.State()) << name;
        EXPECT_EQ(1, m.MeshCount()) << name;
    }
    CNextAffModelManager bar, land;
    Build(bar, &s.graphic, kit::SkinnedBar());
    Build(land, &s.graphic, kit::LandPlane());
    EXPECT_EQ(2u, bar.Kinetic().GetBoneCount());
    EXPECT_STREQ("bar", bar.Name()) << "the model name is mesh 0's name up to its first underscore";
    EXPECT_STREQ("bar", bar.Mesh(0)->name) << "and mesh 0's name is cut there too";
    EXPECT_TRUE(land.Land());
    EXPECT_FALSE(bar.Land());
}

// Each case starts from a fixture and breaks it in one place, either in the model before it is
// written or in the finished bytes. FixturesBuild shows that the unedited fixtures load, so a
// refusal here comes from the edit.
TEST(ModelFile, BadFilesBuildNothing) {
    using kit::NxbModel;
    // The returned lambda captures edit by value because the parameter is gone once bar returns.
    // Each call of the maker edits a fresh model, so edits never add up.
    auto bar = [](std::function<void(NxbModel&)> edit) {
        return [edit] {
            NxbModel m = kit::SkinnedBarModel();
            edit(m);
            return kit::WriteNxb(m);
        };
    };
    auto cube = [](std::function<void(NxbModel&)> edit) {
        return [edit] {
            NxbModel m = kit::CubeModel();
            edit(m);
            return kit::WriteNxb(m);
        };
    };
    // The cases capture prim by reference, so it has to outlive the loop that runs them.
    auto prim = [](NxbModel& m) -> kit::NxbPrimitive& { return m.meshes[0].primitives[0]; };
    // Values sit just past a limit where possible: blend index 2 in a two-bone run, texture index
    // 1 with one texture, UV frames 1 + 2 = 3 of 2. Draw records are type, count, start, so {5, 8,
    // 3} needs 11 indices. Start 0xFFFFFFFF plus count 3 wraps to 2 in 32 bits, which a plain sum
    // would take as in range.
    const BadCase cases[] = {
        {"no meshes", bar([](NxbModel& m) { m.meshes.clear(); })},
        {"wrong magic", [] { kit::Bytes b = kit::SkinnedBar(); b[0] = 'X'; return b; }},
        {"no UVAN chunk", [] { kit::Bytes b = kit::LandPlane(); b.resize(FindTag(b, "UVAN")); return b; }},
        {"MATR in the wrong place", [] { kit::Bytes b = kit::LandPlane(); std::memcpy(&b[FindTag(b, "MATR")], "XATR", 4); return b; }},
        {"texture counted but missing", [] { kit::Bytes b = kit::LandPlane(); kit::SetU32(b, 16, 1); return b; }},
        {"mesh count past the table", [] { kit::Bytes b = kit::LandPlane(); kit::SetU32(b, 8, 0x10000000u); return b; }},
        {"influences 0", bar([](NxbModel& m) { m.meshes[0].bounds.influences = 0; })},
        {"influences 5", bar([](NxbModel& m) { m.meshes[0].bounds.influences = 5; })},
        {"palette run past the skeleton's", bar([](NxbModel& m) { m.meshes[0].bounds.palette = 1; })},
        {"negative palette index", bar([](NxbModel& m) { m.meshes[0].bounds.palette = -1; })},
        {"blend index past the run", bar([&prim](NxbModel& m) { prim(m).vertices[16] = 2; })},
        {"VTEL without its end marker", bar([&prim](NxbModel& m) { prim(m).endMarker = false; })},
        {"element past the stride", bar([&prim](NxbModel& m) { prim(m).stride = 30; })},
        {"stride 0", bar([&prim](NxbModel& m) { prim(m).stride = 0; })},
        {"PIDX bytes past its payload", bar([&prim](NxbModel& m) { prim(m).pidxBytes = 22; })},
        {"odd PIDX bytes", bar([&prim](NxbModel& m) { prim(m).pidxBytes = 19; })},
        {"index past the vertices", bar([&prim](NxbModel& m) { prim(m).indices[3] = 10; })},
        {"draw past the indices", bar([&prim](NxbModel& m) { prim(m).draws[0] = {5, 8, 3}; })},
        {"draw start overflowing", bar([&prim](NxbModel& m) { prim(m).draws[0] = {4, 3, 0xFFFFFFFFu}; })},
        {"texture index past the textures", cube([](NxbModel& m) { m.materials[0].textures[2] = 1; })},
        {"UV frames past UVAN", cube([](NxbModel& m) { m.uvFrames.resize(2); m.materials[0].firstFrame = 1; m.materials[0].frameCount = 2; })},
        {"materials past MATR", cube([](NxbModel& m) { m.meshes[0].materialCount = 2; })},
        {"negative first material", cube([](NxbModel& m) { m.meshes[0].firstMaterial = -1; })},
        {"palette run over 60 bones", bar([](NxbModel& m) { m.meshes[0].kntc = SkeletonWithRuns(61, {0, 61}); })},
        {"bad skeleton chunk", bar([](NxbModel& m) { m.meshes[0].kntc[8] = 'Q'; })},
    };
    Scene s(false);
    ASSERT_TRUE(s.ok);
    const uint32_t textures = s.graphic.TexManager()->Count();  // the context's own targets
    for (const BadCase& c : cases) {
        // A fresh manager for each case keeps one refused build from influencing the next.
        CNextAffModelManager m;
        EXPECT_EQ(-1, Build(m, &s.graphic, c.make())) << c.what;
        EXPECT_EQ(CNextAffModelManager::kEmpty, m.State()) << c.what;
        EXPECT_EQ(0, m.MeshCount()) << c.what;
        EXPECT_EQ(textures, s.graphic.TexManager()->Count()) << c.what << ": the textures made went with the build";
    }
}

// Tries every length from 0 to one byte short of the whole file, so it makes one build per byte.
// This relies on UVAN being the last chunk; data added behind it would make some cuts load.
TEST(ModelFile, EveryTruncationFails) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    for (const kit::Bytes& full : {kit::SkinnedBar(), kit::TexturedCube()}) {
        // Cutting anywhere before the UVAN payload's end loses a chunk.
        for (size_t cut = 0; cut < full.size(); ++cut) {
            // The shortened copy holds only the kept bytes, so the rest of the file is not there
            // to be read by mistake. At cut 0 the vector is empty and its data() may be null.
            CNextAffModelManager m;
            kit::Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            // ASSERT stops at the first cut that loads; EXPECT could print a line for thousands of
            // them.
            ASSERT_EQ(-1, Build(m, &s.graphic, part)) << "cut at " << cut << " of " << full.size();
        }
    }
}

// The accepted side of the limits that BadFilesBuildNothing refuses at 0 and 5.
TEST(ModelFile, InfluenceCountsOneToFourLoad) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    for (uint32_t n = 1; n <= 4; ++n) {
        kit::NxbModel m = kit::SkinnedBarModel();
        m.meshes[0].bounds.influences = n;
        if (n == 1) {
            // One influence reads index 0 alone; the stored second index is ignored.
            auto& v = m.meshes[0].primitives[0].vertices;
            // Vertices are 36 bytes apart, with blend indices from byte 16, so byte 17 is the
            // second one. 7 lies past the bar's two bones: a check that looked at it for one
            // influence would refuse the file.
            for (size_t at = 17; at < v.size(); at += 36) v[at] = 7;
        }
        CNextAffModelManager model;
        EXPECT_EQ(0, Build(model, &s.graphic, kit::WriteNxb(m))) << n << " influences";
    }
}

TEST(ModelFile, LongNamesAreCut) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    kit::NxbModel m = kit::LandPlaneModel();
    // Without an underscore in the name only the length limits cut it: 63 characters for the mesh
    // and 31 for the model, each plus a terminator.
    m.meshes[0].name = std::string(100, 'a');
    CNextAffModelManager model;
    ASSERT_EQ(0, Build(model, &s.graphic, kit::WriteNxb(m)));
    EXPECT_EQ(63u, std::strlen(model.Mesh(0)->name));
    EXPECT_EQ(31u, std::strlen(model.Name()));
}

// The steps are Load to name the file, RequestLoad, then BuildLoaded. Load already sets kBinary
// and returns 0 before any data is there, so that state does not prove that meshes exist.
TEST(ModelFile, ThreeStepLoadKeepsStates) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    CNextAffModelManager m;
    EXPECT_EQ(-1, m.RequestLoad(&s.graphic)) << "nothing named yet";
    EXPECT_EQ(-1, m.BuildLoaded(&s.graphic));
    EXPECT_EQ(-1, m.Load(nullptr, 0, 3));
    EXPECT_EQ(0, m.Load("data/models/none.nxb", 0, 3));
    EXPECT_EQ(CNextAffModelManager::kBinary, m.State());
    // RequestLoad was not called after Load, so there are no bytes to build from. The failure also
    // drops the model to kEmpty, which is why the second BuildLoaded below fails as well.
    EXPECT_EQ(-1, m.BuildLoaded(&s.graphic)) << "nothing arrived";
    EXPECT_EQ(CNextAffModelManager::kEmpty, m.State()) << "a failed build releases the model";
    EXPECT_EQ(-1, m.BuildLoaded(&s.graphic));
}

// Sets up the bending motion on a built bar.
void AddBend(CNextAffModelManager& m) {
    kit::Bytes motion = kit::BendMotion();
    // AddMotion works on the skeleton data that copies share, while SelectMotion belongs to one
    // model; a copy therefore selects for itself but adds nothing. A failing ASSERT leaves only
    // this helper, and the calling test goes on.
    ASSERT_EQ(0, m.Kinetic().GetData()->AddMotion(motion.data(), motion.size(), true));
    m.Kinetic().SelectMotion(0);
}

// Reads bone 1 as the last UpdatePose left it, so pose the model first. The standing bar gives (0,
// 2, 0); bent by an angle a, x is -sin(a).
m3d::Vec3 TipBone(CNextAffModelManager& m) {
    const m3d::Mat4* w = m.Kinetic().GetWorldMatrix(1);
    // The bar's top end, one unit along the tip bone.
    return m3d::TransformCoord({0, 1, 0}, *w);
}

TEST(ModelCopy, AnimatesOnItsOwnAndOutlivesItsSource) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    // Held by pointer so that the test can destroy the source while the copy lives.
    auto source = std::make_unique<CNextAffModelManager>();
    ASSERT_EQ(0, Build(*source, &s.graphic, kit::SkinnedBar()));
    AddBend(*source);
    CNextAffModelManager copy;
    // Despite its name, CopyFrom fills its argument from the object it is called on. It returns 1
    // on success, where a build returns 0.
    ASSERT_EQ(1, source->CopyFrom(&copy));
    EXPECT_EQ(CNextAffModelManager::kCopy, copy.State());
    EXPECT_STREQ("bar", copy.Name());
    EXPECT_EQ(source->Kinetic().GetData(), copy.Kinetic().GetData()) << "one skeleton for both";
    EXPECT_EQ(source->Mesh(0)->data, copy.Mesh(0)->data) << "one geometry for both";
    copy.Kinetic().SelectMotion(0);

    // Only the source moves on, by 30 frames to 90 degrees, where x is -sin(90) = -1. The copy
    // advances by 0 and must stay upright, which shows that each keeps its own motion time over
    // the shared skeleton.
    source->UpdatePose(nullptr, 30.0f, nullptr, 0, false, nullptr);
    copy.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
    EXPECT_NEAR(-1.0f, TipBone(*source).x, 1e-4f) << "the source bent to 90 degrees";
    EXPECT_NEAR(0.0f, TipBone(copy).x, 1e-4f) << "the copy stands straight";
    EXPECT_NEAR(2.0f, TipBone(copy).y, 1e-4f);

    source.reset();
    // 15 frames are half the bend, 45 degrees, so x is -sin(45) = -0.7071. The pose needs the
    // shared skeleton, which now has the copy as its only user.
    copy.UpdatePose(nullptr, 15.0f, nullptr, 0, false, nullptr);
    EXPECT_NEAR(-0.70710677f, TipBone(copy).x, 1e-4f) << "the copy goes on after the source is gone";
    const uint32_t before = s.Device()->DrawCallCount();
    copy.Draw(&s.graphic);
    EXPECT_EQ(before + 1, s.Device()->DrawCallCount()) << "and still draws";
    copy.Release();
    EXPECT_EQ(CNextAffModelManager::kEmpty, copy.State());
}

TEST(ModelCopy, TexturesLiveWithTheLastUser) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    INextTexManager* tm = s.graphic.TexManager();
    // The context's own targets are counted too, so the test compares with this base and not with
    // zero.
    const uint32_t base = tm->Count();
    auto source = std::make_unique<CNextAffModelManager>();
    ASSERT_EQ(0, Build(*source, &s.graphic, kit::TexturedCube()));
    EXPECT_EQ(base + 1, tm->Count()) << "one texture made from the file";
    auto copy = std::make_unique<CNextAffModelManager>();
    ASSERT_EQ(1, source->CopyFrom(copy.get()));
    EXPECT_EQ(source->Materials(0)->Get(0)->textures, copy->Materials(0)->Get(0)->textures) << "the set is shared";
    // The count must stay at base + 1 here, because the copy still uses the set, and fall back to
    // base only when the copy goes too.
    source.reset();
    ASSERT_NE(nullptr, copy->Materials(0)->Get(0)->textures);
    EXPECT_NE(nullptr, copy->Materials(0)->Get(0)->textures->GetTexture(0));
    EXPECT_EQ(base + 1, tm->Count());
    copy.reset();
    EXPECT_EQ(base, tm->Count()) << "the texture went with its last set";
}

TEST(ModelPose, UnitScaleAndParent) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    CNextAffModelManager m;
    ASSERT_EQ(0, Build(m, &s.graphic, kit::LandPlane()));
    m.position = {1, 2, 3};
    // A quarter turn about y takes x to -z. If it also turned the position, (1, 2, 3) would become
    // (3, 2, -1); the fourth row of world must keep 1 and 3 instead.
    const m3d::Mat4 parent = m3d::RotationY(m3d::kPi / 2);
    m.UpdatePose(nullptr, 0.0f, nullptr, 0, false, &parent);
    const m3d::Vec3 x = m3d::TransformNormal({1, 0, 0}, m.world);
    EXPECT_NEAR(0.0f, x.x, 1e-5f);
    EXPECT_NEAR(-1.0f, x.z, 1e-5f) << "the parent turns the model";
    EXPECT_FLOAT_EQ(1.0f, m.world.m[3][0]) << "but not its position";
    EXPECT_FLOAT_EQ(3.0f, m.world.m[3][2]);
    // About 8 float steps above 1, while EXPECT_FLOAT_EQ allows 4, so the check would fail if this
    // scale were applied. The parent is null now, which leaves m[0][0] showing the scale alone.
    m.scale = {1.000001f, 1, 1};
    m.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
    EXPECT_FLOAT_EQ(1.0f, m.world.m[0][0]) << "a scale within 1e-5 of 1 is not applied";
    m.scale = {2, 1, 1};
    m.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
    EXPECT_FLOAT_EQ(2.0f, m.world.m[0][0]);
}

// -- drawing ------------------------------------------------------------------

struct Drawn {
    uint32_t calls = 0;
    uint64_t primitives = 0;
};

// Both counters keep running across draws, so only the differences around this one Draw mean
// anything. Calls come from the device, primitives from the counters the meshes share.
Drawn DrawOnce(Scene& s, CNextAffModelManager& m) {
    const uint32_t calls = s.Device()->DrawCallCount();
    const uint64_t prims = CNextAffMesh::Counters().primitives;
    m.Draw(&s.graphic);
    return {s.Device()->DrawCallCount() - calls, CNextAffMesh::Counters().primitives - prims};
}

// A static box is culled only when it is out of view in x and in y. At (-100, 0, 0) it is out in x
// but still spans y = 0, so it is drawn. The last case puts the eye, at (0, 0, -5), inside the
// box.
TEST(ModelCulling, StaticBoxNeedsBothAxesOut) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    CNextAffModelManager cube;
    ASSERT_EQ(0, Build(cube, &s.graphic, kit::TexturedCube()));
    cube.Mesh(0)->culling = 1;
    struct Case {
        m3d::Vec3 at;
        float scale;
        bool drawn;
        const char* what;
    } cases[] = {
        {{0, 0, 0}, 1, true, "in view"},
        {{-100, 0, 0}, 1, true, "left of the screen but straddling y = 0"},
        {{-100, 100, 0}, 1, false, "left and above"},
        {{100, -100, 0}, 1, false, "right and below"},
        {{0, 0, -5}, 100, true, "around the camera"},
    };
    for (const Case& c : cases) {
        cube.position = c.at;
        cube.scale = {c.scale, c.scale, c.scale};
        // position and scale reach the world matrix only through UpdatePose; without it the draw
        // would use the previous case's placement.
        cube.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
        const uint64_t culledBefore = CNextAffMesh::Counters().culled;
        const Drawn d = DrawOnce(s, cube);
        EXPECT_EQ(c.drawn ? 1u : 0u, d.calls) << c.what;
        // Exactly one of the two counts may move: a mesh is either drawn or counted as culled.
        EXPECT_EQ(c.drawn ? 0u : 1u, CNextAffMesh::Counters().culled - culledBefore) << c.what;
    }
    cube.Mesh(0)->culling = 0;
    // The same place that was culled as "left and above", so the flag is the only difference.
    cube.position = {-100, 100, 0};
    cube.scale = {1, 1, 1};
    cube.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
    EXPECT_EQ(1u, DrawOnce(s, cube).calls) << "without the culling flag nothing is culled";
}

// Unlike the static box, a skinned mesh is culled when it is out in x alone: at x -50 and 50 the
// bar is still centred in y.
TEST(ModelCulling, SkinnedSphereOffScreen) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    CNextAffModelManager bar;
    ASSERT_EQ(0, Build(bar, &s.graphic, kit::SkinnedBar()));
    bar.Mesh(0)->culling = 1;
    for (const auto& [x, drawn] : {std::pair{0.0f, true}, std::pair{-50.0f, false}, std::pair{50.0f, false}}) {
        // The bar stands 2 units high from its origin, so y -1 centres it on the view axis.
        bar.position = {x, -1, 0};
        bar.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
        EXPECT_EQ(drawn ? 1u : 0u, DrawOnce(s, bar).calls) << "bar at x " << x;
    }
}

// Two meshes on one three-bone skeleton that only mesh 0 carries. The second is a real copy, not a
// reference, since push_back may move the meshes.
kit::NxbModel TwoMeshBar(int32_t secondPalette) {
    kit::NxbModel m = kit::SkinnedBarModel();
    kit::NxbMesh second = m.meshes[0];
    second.name = "bar_b";
    second.kntc.clear();
    second.bounds.palette = secondPalette;
    // Palette runs {0, 2} and {2, 3}: the second names one bone only.
    for (size_t at = 16; at < second.primitives[0].vertices.size(); at += 36) {
        // Blend indices count from the start of the run, so 0 is the one value valid in a one-bone
        // run. They are cleared for either palette, which keeps the geometry equal in both cases.
        second.primitives[0].vertices[at] = 0;
        second.primitives[0].vertices[at + 1] = 0;
    }
    m.meshes[0].kntc = SkeletonWithRuns(3, {0, 2, 3});
    m.meshes.push_back(second);
    return m;
}

// With both meshes on run 0 the second reuses the first one's upload; on run 1 it needs its own.
// Drawing twice shows that the reuse ends with each Draw: if it carried over, the second draw on
// run 0 would upload nothing.
TEST(ModelPalette, TwoMeshesOfOnePaletteUploadOnce) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    struct Case {
        int32_t secondPalette;
        uint64_t uploads;
    } cases[] = {{0, 1}, {1, 2}};
    for (const Case& c : cases) {
        CNextAffModelManager m;
        ASSERT_EQ(0, Build(m, &s.graphic, kit::WriteNxb(TwoMeshBar(c.secondPalette)))) << c.secondPalette;
        for (int frame = 0; frame < 2; ++frame) {
            const uint64_t before = CNextAffMesh::Counters().paletteUploads;
            EXPECT_EQ(2u, DrawOnce(s, m).calls);
            EXPECT_EQ(c.uploads, CNextAffMesh::Counters().paletteUploads - before)
                << "second mesh on palette " << c.secondPalette << ", draw " << frame;
        }
    }
}

// A static model whose primitive draws the given records.
kit::Bytes PlaneWithDraws(std::vector<kit::NxbDraw> draws, std::vector<uint16_t> indices) {
    kit::NxbModel m = kit::LandPlaneModel();
    m.meshes[0].bounds.flags = 0;
    m.meshes[0].primitives[0].indices = std::move(indices);
    m.meshes[0].primitives[0].draws = std::move(draws);
    return kit::WriteNxb(m);
}

// A strip (type 5) of n indices makes n - 2 triangles and a list (type 4) n / 3 rounded down, so 7
// give 2. In the last case 4 - 2 plus 3 / 3 is 3 triangles in two calls. Records of other types or
// with too few indices still load; they are passed over when drawing.
TEST(ModelDraw, PrimitiveCountsByRecordType) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    struct Case {
        std::vector<kit::NxbDraw> draws;
        uint32_t calls;
        uint64_t triangles;
        const char* what;
    } cases[] = {
        {{{5, 3, 0}}, 1, 1, "strip of 3 indices"},
        {{{4, 7, 0}}, 1, 2, "list of 7 indices"},
        {{{6, 7, 0}, {1, 3, 0}}, 0, 0, "other types are skipped"},
        {{{5, 2, 0}, {4, 2, 0}}, 0, 0, "too few indices for a triangle"},
        {{{5, 4, 0}, {4, 3, 4}}, 2, 3, "two records"},
    };
    for (const Case& c : cases) {
        CNextAffModelManager m;
        ASSERT_EQ(0, Build(m, &s.graphic, PlaneWithDraws(c.draws, {0, 1, 2, 3, 0, 1, 2}))) << c.what;
        const Drawn d = DrawOnce(s, m);
        EXPECT_EQ(c.calls, d.calls) << c.what;
        EXPECT_EQ(c.triangles, d.primitives) << c.what;
    }
}

// A primitive's material index is not a reason to refuse the file, unlike a mesh's first material
// or material count. It is checked at draw time, where -1 and 1 both miss the plane's single
// material.
TEST(ModelDraw, MaterialIndexPastTheListSkipsThePrimitive) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    for (int32_t index : {1, -1}) {
        kit::NxbModel k = kit::LandPlaneModel();
        k.meshes[0].primitives[0].material = index;
        CNextAffModelManager m;
        ASSERT_EQ(0, Build(m, &s.graphic, kit::WriteNxb(k)));
        // Called directly first to see the -1 that a whole model draw does not report.
        EXPECT_EQ(-1, m.Mesh(0)->data->primitives[0]->DrawWithMaterial(&s.graphic, m.Materials(0),
                                                                          CNextAffMesh::SharedEffect(), true, 0));
        EXPECT_EQ(0u, DrawOnce(s, m).calls) << "material " << index;
    }
}

TEST(ModelDraw, ZeroAlphaAndHiddenMeshesDrawNothing) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    CNextAffModelManager m;
    ASSERT_EQ(0, Build(m, &s.graphic, kit::LandPlane()));
    CNextAffMesh* mesh = m.Mesh(0);
    mesh->ownBlend = 1;
    mesh->blendKind = kBlendAdd;
    mesh->mulColor.w = 0.0f;
    gfx::Device* d = s.Device();
    // A marker: additive blending would set One, as the visible draw at the end does, so finding
    // Zero afterwards shows that the mesh returned before touching the blend states.
    d->SetRenderState(gfx::RS::DestBlend, static_cast<uint32_t>(gfx::Blend::Zero));
    EXPECT_EQ(0u, DrawOnce(s, m).calls) << "alpha 0";
    EXPECT_EQ(static_cast<uint32_t>(gfx::Blend::Zero), d->GetRenderState(gfx::RS::DestBlend))
        << "and the blend states are untouched";
    mesh->mulColor.w = 1.0f;
    mesh->display = 0;
    EXPECT_EQ(0u, DrawOnce(s, m).calls) << "display 0";
    mesh->display = 1;
    EXPECT_EQ(1u, DrawOnce(s, m).calls);
    EXPECT_EQ(static_cast<uint32_t>(gfx::Blend::One), d->GetRenderState(gfx::RS::DestBlend)) << "own blend kind 1";
}

// That it is off during the draw shows in pixels (test_model_gl).
TEST(ModelDraw, MulBlendTurnsBrightnessBackOn) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    NextShader* fx = CNextAffMesh::SharedEffect();
    NextParamHandle enable = fx->Effect()->GetParameterByName("g_EnableBrightness");
    ASSERT_NE(nullptr, enable);
    for (bool own : {true, false}) {
        kit::NxbModel k = kit::LandPlaneModel();
        // With ownBlend set, the material gets another kind, so multiply can only come from the
        // mesh. With it clear, the mesh's blendKind should be ignored and the material's kind
        // decides.
        k.materials[0].blend = own ? 6 : kBlendMul;
        CNextAffModelManager m;
        ASSERT_EQ(0, Build(m, &s.graphic, kit::WriteNxb(k)));
        m.Mesh(0)->ownBlend = own ? 1 : 0;
        m.Mesh(0)->blendKind = kBlendMul;
        // Starts at a value the draw never leaves behind, so a read that fails is not taken for 1.
        float after = -1.0f;
        m.Mesh(0)->Draw(&s.graphic, fx, 0);
        fx->Effect()->GetFloatArray(enable, &after, 1);
        EXPECT_EQ(1.0f, after) << (own ? "mesh" : "material") << " kind 3 turns it back on";
        EXPECT_EQ(static_cast<uint32_t>(gfx::Blend::SrcColor), s.Device()->GetRenderState(gfx::RS::DestBlend));
    }
}

TEST(ModelUV, ScrollWrapsOncePerStep) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    kit::NxbModel k = kit::CubeModel();
    k.materials[0].uSpeed = 0.75f;
    k.materials[0].vSpeed = -0.25f;
    k.uvFrames = {{1, 0, 0, 2, 2}, {0, 2, 0, 2, 2}};
    k.materials[0].firstFrame = 0;
    k.materials[0].frameCount = 2;
    CNextAffModelManager m;
    ASSERT_EQ(0, Build(m, &s.graphic, kit::WriteNxb(k)));
    // The build's pose at frame 0 stepped once already.
    const CNextAffMaterial* mat = m.Materials(0)->Get(0);
    // Each step adds the speed and wraps into 0 to 1: u goes 0.75, then 1.5 becomes 0.5; v goes
    // -0.25, which becomes 0.75, then 0.5.
    EXPECT_FLOAT_EQ(0.75f, mat->scroll.u);
    EXPECT_FLOAT_EQ(0.75f, mat->scroll.v);
    m.UpdatePose(nullptr, 1.0f, nullptr, 0, false, nullptr);
    EXPECT_FLOAT_EQ(0.5f, mat->scroll.u);
    EXPECT_FLOAT_EQ(0.5f, mat->scroll.v);
    NextShader* fx = CNextAffMesh::SharedEffect();
    CNextAffMaterial::WriteUVParams(*mat, fx, mat->textures->GetTexture(0));
    float rect[4] = {};
    fx->GetFloatArray(SEMID_MATERIAL_UVANIME, rect, 4);
    // The rectangle is in texture fractions: left edge 2 / 4 and width 2 / 4. Without a texture
    // there is no size to divide by, so the whole 0 to 1 rectangle is written even though the
    // material has frames.
    EXPECT_FLOAT_EQ(0.5f, rect[0]) << "frame 1 at u 2 of a 4-texel texture";
    EXPECT_FLOAT_EQ(0.5f, rect[2]);
    CNextAffMaterial::WriteUVParams(*mat, fx, nullptr);
    fx->GetFloatArray(SEMID_MATERIAL_UVANIME, rect, 4);
    EXPECT_FLOAT_EQ(0.0f, rect[0]) << "no texture, whole rectangle";
    EXPECT_FLOAT_EQ(1.0f, rect[3]);
}

TEST(ModelCamera, EyePositionIsTheRealEye) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    CNextView& v = s.graphic.Views()->views[0];
    // All three parts are nonzero and differ, so a swapped axis or a lost sign shows. The scene's
    // own eye, (0, 0, -5), would hide mistakes in x and y.
    v.eye = {3, 4, -7};
    v.target = {0, 1, 0};
    // Apply has to follow the change of eye and target, before the camera is written to the
    // effect.
    v.Apply(true);
    NextShader* fx = CNextAffMesh::SharedEffect();
    CNextAffModelManager::WriteCameraAndLights(&s.graphic, fx);
    float eye[3] = {};
    fx->GetFloatArray(SEMID_CAMERA_EYEPOS, eye, 3);
    EXPECT_NEAR(3.0f, eye[0], 1e-4f);
    EXPECT_NEAR(4.0f, eye[1], 1e-4f);
    EXPECT_NEAR(-7.0f, eye[2], 1e-4f);
}

TEST(ModelEffect, TechniquesAndBrightnessRegistration) {
    Scene s(false);
    ASSERT_TRUE(s.ok);
    for (NextTechniqueHandle t : CNextAffMesh::Techniques()->drawing) EXPECT_NE(nullptr, t);
    for (NextTechniqueHandle t : CNextAffMesh::Techniques()->special) EXPECT_NE(nullptr, t);
    EXPECT_EQ(CNextAffMesh::SharedEffect(), BGBrightnessSetter::MeshEffect());
    const float bloom[4] = {0.25f, 0, 0, 0};
    BGBrightnessSetter::Apply(BGBrightnessSetter::MeshEffect(), bloom, BGBrightnessSetter::kSet);
    float b[4] = {};
    NextShader* fx = CNextAffMesh::SharedEffect();
    fx->Effect()->GetFloatArray(fx->Effect()->GetParameterByName("g_Brightness"), b, 4);
    // The first value passed to Apply arrives in the third component of g_Brightness.
    EXPECT_FLOAT_EQ(0.25f, b[2]);
    // fx must not be used after this. The Scene destructor calls DestroyShared once more, so the
    // call has to cope with the shared effect being gone already.
    CNextAffMesh::DestroyShared();
    EXPECT_EQ(nullptr, BGBrightnessSetter::MeshEffect()) << "unregistered with the effect";
}

}  // namespace
