// Trail scenes on the null device: batches split between groups at 3000
// quads, the shared buffers held by every manager until the last goes, the
// texture pack's members (a short pack leaves the rest null), and draws that
// never need a device, effect or texture.
#include <gtest/gtest.h>

#include "effects/trail/TrackEffect.h"
#include "engine/NextGraphic.h"
#include "engine/NextScene.h"
#include "engine/NextShader.h"
#include "tests/models/ModelTestSupport.h"
#include "tests/trails/TrailTestSupport.h"
#include "tools/kit/TrailPackWriter.h"

using trailtest::Bones;
using trailtest::Desc;

namespace {

// Gives every test a fresh scene without GL and fills the static state of CTrackResourceManager,
// which outlives a test and so has to be undone. TearDown drops the shader and textures while the
// graphic is still set. The scene is a member, so it is destroyed after TearDown and its device is
// still there for those releases.
struct NullScene : ::testing::Test {
    std::unique_ptr<modeltest::Scene> scene;
    void SetUp() override {
        scene = std::make_unique<modeltest::Scene>(false, 64);
        ASSERT_TRUE(scene->ok);
        CTrackResourceManager::SetGraphic(&scene->graphic);
        ASSERT_EQ(1, CTrackResourceManager::CreateShader(scene->Device()));
    }
    void TearDown() override {
        CTrackResourceManager::ReleaseShader();
        CTrackResourceManager::Release();
        CTrackResourceManager::SetGraphic(nullptr);
    }
    // A running total, so tests compare the difference around a draw and not the value itself.
    uint32_t Calls() { return scene->Device()->DrawCallCount(); }
};

// Two ribbons moved far each frame, their quad counts then set to the
// split under test (the scene draws what the groups report).
void TwoRibbons(CTrackEffectManager* m, Bones& bones, int32_t a, int32_t b) {
    TrackEffectDesc d = Desc(4, &bones.kinetic, 1);
    d.density = 100.0f;
    m->CreateTrack(d);
    d.id = 2;
    m->CreateTrack(d);
    for (int i = 0; i < 3; ++i) {
        bones.Place({1000.0f * float(i), 0, 0});
        m->MarkAllRunning();
        m->UpdateGroups();
    }
    // Set after the last UpdateGroups, with no update before the draw, so the batching sees
    // exactly a and b whatever the movement produced.
    m->Group(0)->quads = a;
    m->Group(1)->quads = b;
}

}  // namespace

TEST_F(NullScene, BatchesSplitBetweenGroups) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    struct Case {
        int32_t a, b;
        uint64_t batches;
    };
    // With 3000 quads to a batch, 1500 + 1500 just fits in one, while 1501 makes 3001 and pushes
    // the second group into a new batch. An empty group costs nothing: 0 + 7 is one batch and 0 +
    // 0 none.
    const Case cases[] = {{500, 500, 1}, {1500, 1500, 1}, {1500, 1501, 2}, {3000, 1, 2}, {0, 0, 0}, {0, 7, 1}};
    for (const Case& c : cases) {
        CTrackEffectManager* m = CTrackEffectManager::Create(nullptr, nullptr, 0);
        TwoRibbons(m, bones, c.a, c.b);
        // Both ribbons must share one scene, or drawing Scene(0) alone would miss a group and the
        // counts below would mean nothing.
        ASSERT_EQ(1u, m->SceneCount());
        const TrackDrawStats before = TrackStats();
        const uint32_t calls = Calls();
        m->Scene(0)->Draw(&scene->graphic);
        EXPECT_EQ(c.batches, TrackStats().batches - before.batches) << c.a << " + " << c.b;
        EXPECT_EQ(c.batches, Calls() - calls) << c.a << " + " << c.b << ": one draw per batch";
        // The quad total shows that a split neither drops nor repeats quads.
        EXPECT_EQ(uint64_t(c.a + c.b), TrackStats().quads - before.quads);
        delete m;
    }
}

TEST_F(NullScene, TheLastManagerReleasesTheSharedBuffers) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    // Taken as the baseline, so the test holds even if something else already uses the buffers.
    const int32_t users = CTrackResourceManager::BufferUsers();
    CTrackEffectManager* first = CTrackEffectManager::Create(nullptr, nullptr, 0);
    CTrackEffectManager* second = CTrackEffectManager::Create(nullptr, nullptr, 0);
    // A manager counts as a user from its creation, before it has any track.
    EXPECT_EQ(users + 2, CTrackResourceManager::BufferUsers());
    TrackEffectDesc d = Desc(4, &bones.kinetic);
    first->CreateTrack(d);
    second->CreateTrack(d);
    for (int i = 0; i < 3; ++i) {
        bones.Place({20.0f * float(i), 0, 0});
        for (CTrackEffectManager* m : {first, second}) {
            m->MarkAllRunning();
            m->UpdateGroups();
        }
    }
    delete first;
    EXPECT_TRUE(CTrackResourceManager::Ready(scene->Device())) << "the other manager still holds the buffers";
    const uint32_t calls = Calls();
    // Drawing after the first manager is deleted shows that the buffers still work, beyond merely
    // being reported ready.
    second->Scene(0)->Draw(&scene->graphic);
    EXPECT_EQ(1u, Calls() - calls);
    delete second;
    EXPECT_EQ(users, CTrackResourceManager::BufferUsers());
    // The shader from SetUp is still loaded here, so it is the missing buffers that make Ready
    // false.
    EXPECT_FALSE(CTrackResourceManager::Ready(scene->Device())) << "gone with the last";
}

TEST_F(NullScene, RenderStateOfABatch) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    CTrackEffectManager* m = CTrackEffectManager::Create(nullptr, nullptr, 0);
    TwoRibbons(m, bones, 10, 10);
    gfx::Device* d = scene->Device();
    // Depth testing starts off, so the draw has a real change to make. The log is cleared after
    // this call, leaving only what Draw itself records.
    d->SetRenderState(gfx::RS::ZEnable, 0);
    d->ClearRecordedCalls();
    m->Scene(0)->Draw(&scene->graphic);
    const std::vector<std::string>* calls = d->RecordedCalls();
    ASSERT_NE(nullptr, calls);
    std::string all;
    for (const std::string& c : *calls) all += c + "\n";
    // Builds the text in the form the device records it: the state's number, then the value.
    const auto state = [](gfx::RS s, uint32_t v) {
        return "SetRenderState " + std::to_string(static_cast<uint32_t>(s)) + " " + std::to_string(v);
    };
    EXPECT_NE(std::string::npos, all.find(state(gfx::RS::ZEnable, 1))) << all;
    EXPECT_NE(std::string::npos, all.find(state(gfx::RS::ZWriteEnable, 0))) << all;
    // SrcAlpha with One is additive blending: a texel with alpha 0.5 adds half its colour to what
    // is already there and darkens nothing.
    EXPECT_NE(std::string::npos, all.find(state(gfx::RS::SrcBlend, uint32_t(gfx::Blend::SrcAlpha)))) << all;
    EXPECT_NE(std::string::npos, all.find(state(gfx::RS::DestBlend, uint32_t(gfx::Blend::One)))) << all;
    delete m;
}

TEST_F(NullScene, TexturePackMembers) {
    for (uint32_t count : {4u, 3u, 1u}) {
        const kit::Bytes pack = kit::TrailPack(count);
        CTrackResourceManager::CreateTextureFrom(pack.data(), pack.size());
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(uint32_t(i) < count, CTrackResourceManager::Texture(i) != nullptr)
                << count << " members, member " << i;
        // Released between packs so that a texture from a longer pack can't stand in for a missing
        // member of the next, shorter one.
        CTrackResourceManager::Release();
    }
    const uint8_t junk[40] = {1, 2, 3};
    CTrackResourceManager::CreateTextureFrom(junk, sizeof junk);
    EXPECT_EQ(nullptr, CTrackResourceManager::Texture(0)) << "a damaged pack gives no textures";
    EXPECT_EQ(nullptr, CTrackResourceManager::Texture(-1));
}

// Without an effect, buffers or device the scenes draw nothing, and the
// groups run exactly as they would with them.
TEST(TrailNoDevice, UpdatesDoNotDependOnDrawing) {
    Bones bones;
    ASSERT_TRUE(bones.ok);
    // No fixture runs here, so the test itself clears the static graphic and shader an earlier
    // test may have set.
    CTrackResourceManager::SetGraphic(nullptr);
    CTrackResourceManager::ReleaseShader();
    uint64_t hashes[2] = {};
    for (int run = 0; run < 2; ++run) {
        // Both runs start from the same seed and draw counter; otherwise their hashes would differ
        // before drawing had any part in it.
        RandomSeed(3);
        SetRandomDrawCounter(0);
        // Declared before the manager and outliving it, since the manager is deleted inside the
        // loop body.
        CNextSceneManager head;
        CTrackEffectManager* m = CTrackEffectManager::Create(nullptr, &head, 0);
        for (int32_t kind = 0; kind < 6; ++kind) m->CreateTrack(Desc(kind, &bones.kinetic, kind));
        for (int i = 0; i < 30; ++i) {
            bones.Place({5.0f * float(i), 0, 0});
            m->MarkAllRunning();
            m->UpdateGroups();
            if (run == 1) head.DrawAll(nullptr);
        }
        // Mixing in the random draw counter also catches a draw that uses up random numbers
        // without touching a group.
        hashes[run] = m->StateHash() ^ GetRandomDrawCounter();
        delete m;
    }
    EXPECT_EQ(hashes[0], hashes[1]) << "drawing (with nothing to draw on) changes no state";
}
