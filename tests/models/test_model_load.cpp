// The three-step load through the file loader: name the file, queue its
// read, build once it arrived; from a small archive made by the content kit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/NextFile.h"
#include "platform/os.h"
#include "tests/models/ModelTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ServedArchive.h"

namespace {

class ModelLoad : public ::testing::Test {
protected:
    void SetUp() override {
        kit::Bytes broken = kit::TexturedCube();
        broken.resize(broken.size() - 10);
        ASSERT_TRUE(served_.Add("data/models/cube.nxb", kit::TexturedCube()));
        ASSERT_TRUE(served_.Add("data/models/broken.nxb", broken));
        ASSERT_TRUE(served_.Start());
    }
    // The three steps; the build's result.
    static int LoadModel(CNextAffModelManager& m, CNextGraphic* g, const char* name) {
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
    ASSERT_EQ(0, LoadModel(m, &s.graphic, "data\\MODELS\\cube.nxb"));
    EXPECT_EQ(CNextAffModelManager::kBinary, m.State());
    EXPECT_EQ(1, m.MeshCount());
    EXPECT_EQ(7, m.prefix);
    EXPECT_STREQ("cube", m.Name());
    EXPECT_EQ(-1, m.BuildLoaded(&s.graphic)) << "the load buffer went with the build";
    EXPECT_EQ(CNextAffModelManager::kEmpty, m.State());
}

TEST_F(ModelLoad, BrokenOrMissingFilesLeaveTheModelEmpty) {
    modeltest::Scene s(false);
    ASSERT_TRUE(s.ok);
    for (const char* name : {"data/models/broken.nxb", "data/models/none.nxb"}) {
        CNextAffModelManager m;
        EXPECT_EQ(-1, LoadModel(m, &s.graphic, name)) << name;
        EXPECT_EQ(CNextAffModelManager::kEmpty, m.State()) << name;
        EXPECT_EQ(-1, m.RequestLoad(&s.graphic)) << name << ": released models queue nothing";
    }
}

}  // namespace
