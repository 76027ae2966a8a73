// The three-step load through the file loader: name the file, queue its
// read, build once it arrived; from a small archive made by the content kit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/Math3D.h"
#include "engine/NextFile.h"
#include "engine/NextModel.h"
#include "platform/os.h"
#include "tests/models/ModelTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ServedArchive.h"

namespace {

// Takes models through naming, queueing and building from a small served archive and checks the
// state they end in. The fixture adds a whole and a cut-off file before the archive starts;
// LoadModel then runs Load, RequestLoad and BuildLoaded in that order, sleeping until the queued
// read is no longer busy. The placement test needs no archive: it poses a model, changes it, poses
// it again and compares its world matrix with that of a model placed so from the start.
class ModelLoad : public ::testing::Test {
protected:
    void SetUp() override {
        kit::Bytes broken = kit::TexturedCube();
        // Ten bytes short, the file is still served and read, but the build must refuse it.
        broken.resize(broken.size() - 10);
        ASSERT_TRUE(served_.Add("data/models/cube.nxb", kit::TexturedCube()));
        ASSERT_TRUE(served_.Add("data/models/broken.nxb", broken));
        ASSERT_TRUE(served_.Start());
    }
    // The three steps; the build's result.
    static int LoadModel(CNextAffModelManager& m, CNextGraphic* g, const char* name) {
        // -100 stands apart from the -1 of a failed build, so a test can tell at which step a load
        // stopped.
        if (m.Load(name, 0, 7) != 0 || m.RequestLoad(g) != 0) return -100;
        while (NextFile::IsRequestBusy(m.PendingRead())) plat::SleepMs(1);
        return m.BuildLoaded(g);
    }

    kdtest::ServedArchive served_{"models"};
};

TEST_F(ModelLoad, NameQueueBuild) {
    modeltest::Scene s(false);
    ASSERT_TRUE(s.ok);
    CNextAffModelManager m;
    // Backslashes and capitals must still find the entry added as data/models/cube.nxb.
    ASSERT_EQ(0, LoadModel(m, &s.graphic, "data\\MODELS\\cube.nxb"));
    EXPECT_EQ(CNextAffModelManager::kBinary, m.State());
    EXPECT_EQ(1, m.MeshCount());
    EXPECT_EQ(7, m.prefix);
    EXPECT_STREQ("cube", m.Name());
    // The refused second build also empties the model, whose state was kBinary a moment ago.
    EXPECT_EQ(-1, m.BuildLoaded(&s.graphic)) << "the load buffer went with the build";
    EXPECT_EQ(CNextAffModelManager::kEmpty, m.State());
}

TEST_F(ModelLoad, BrokenOrMissingFilesLeaveTheModelEmpty) {
    modeltest::Scene s(false);
    ASSERT_TRUE(s.ok);
    // The second name was never added to the archive. Both expect -1 and not -100: a missing file
    // is named and queued without complaint and fails in the build.
    for (const char* name : {"data/models/broken.nxb", "data/models/none.nxb"}) {
        CNextAffModelManager m;
        EXPECT_EQ(-1, LoadModel(m, &s.graphic, name)) << name;
        EXPECT_EQ(CNextAffModelManager::kEmpty, m.State()) << name;
        EXPECT_EQ(-1, m.RequestLoad(&s.graphic)) << name << ": released models queue nothing";
    }
}

}  // namespace

// The world matrix is composed again whenever any part of the placement
// changes, or something else wrote over it; each result matches a model
// placed that way from the start.
TEST(ModelPlacement, TheWorldMatrixFollowsEveryChange) {
    struct Case {
        const char* name;
        void (*change)(CNextAffModelManager&);
    };
    const Case cases[] = {
        {"nothing", [](CNextAffModelManager&) {}},
        {"yaw", [](CNextAffModelManager& m) { m.yaw = 0.75f; }},
        {"pitch", [](CNextAffModelManager& m) { m.pitch = 0.25f; }},
        {"roll", [](CNextAffModelManager& m) { m.roll = -0.5f; }},
        {"scale", [](CNextAffModelManager& m) { m.scale.y = 2.0f; }},
        {"position", [](CNextAffModelManager& m) { m.position.z = 4.0f; }},
        {"world written over", [](CNextAffModelManager& m) { m.world = m3d::Translation(9, 9, 9); }},
    };
    auto place = [](CNextAffModelManager& m) {
        m.position = {1, 2, 3};
        m.yaw = 0.5f;
    };
    for (const Case& c : cases) {
        CNextAffModelManager moved;
        place(moved);
        moved.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
        EXPECT_FLOAT_EQ(3.0f, moved.world.m[3][2]) << c.name;
        c.change(moved);
        moved.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
        CNextAffModelManager fresh;
        place(fresh);
        c.change(fresh);
        // The last case has just written over this matrix too, so it goes back to a default Mat4
        // before the fresh model's single pose.
        fresh.world = m3d::Mat4{};
        fresh.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
        // Equality by bytes allows no rounding difference between the matrix composed again and
        // the one composed once.
        EXPECT_EQ(0, std::memcmp(&fresh.world, &moved.world, sizeof(m3d::Mat4))) << c.name;
    }
    // A parent matrix always composes anew.
    CNextAffModelManager child;
    const m3d::Mat4 lift = m3d::Translation(0, 5, 0);
    child.UpdatePose(nullptr, 0.0f, nullptr, 0, false, &lift);
    EXPECT_FLOAT_EQ(5.0f, child.world.m[3][1]);
    // Here the parent alone differs from the call before. Skipping the composition because the
    // child's own placement stood still would leave 5 in the matrix.
    const m3d::Mat4 higher = m3d::Translation(0, 7, 0);
    child.UpdatePose(nullptr, 0.0f, nullptr, 0, false, &higher);
    EXPECT_FLOAT_EQ(7.0f, child.world.m[3][1]);
}
