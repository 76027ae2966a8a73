// Works and scenes through the task on the null device: start delays,
// release, freezing, handles that outlive the task, scene sharing and
// pruning, batches, and the screen-point spawn.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/particle/ParticleScene.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextGraphic.h"
#include "engine/NextView.h"
#include "tests/models/ModelTestSupport.h"
#include "tests/particles/ParticleTestSupport.h"

namespace {

using particle::CParticleScene;

// Records: 0 additive quads, 1 the same look, 2 alpha quads, 3 points,
// 4 a 600-particle group, 5 a 500-particle group (both additive).
kit::Bytes ScenePack() {
    kit::ParticlePackWriter w;
    kit::ParticleLook add;
    add.flags = 0x8000;
    kit::ParticleLook alpha;
    alpha.flags = 0x4000;
    kit::ParticleLook points;
    points.flags = 0x8000 | 0x2000000;
    // AddLook returns the number that a group stores in its look field. Records 0, 1, 4 and 5 all
    // use la, which is what lets their works share a scene.
    const int32_t la = w.AddLook(add), lb = w.AddLook(alpha), lp = w.AddLook(points);
    w.AddShape({});
    w.AddMotion({});
    const auto g = [](uint32_t count, int32_t look) {
        kit::ParticleGroup x = ptest::Group(count, 10);
        x.look = look;
        return x;
    };
    w.AddGroup(g(2, la));
    w.AddGroup(g(3, la));
    w.AddGroup(g(2, lb));
    w.AddGroup(g(4, lp));
    w.AddGroup(g(600, la));
    w.AddGroup(g(500, la));
    return w.Build();
}

struct Works : ::testing::Test {
    void SetUp() override { ASSERT_EQ(particle::TableError::kOk, ptest::Load(ScenePack())); }
};

// No update runs between the spawns, so no scene is removed while they are counted. A spawn joins
// an existing scene only when both its look's state and its priority match; a change in either one
// adds a scene.
TEST_F(Works, ScenesShareByStateAndPriority) {
    ptest::Task task;
    task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 5);
    task->SpawnAtUnitScale(1, {0, 0, 0}, {0, 0, 0}, 5);
    EXPECT_EQ(1u, task->SceneCount()) << "same look and priority share";
    EXPECT_EQ(2u, task->Scene(0)->GroupCount());
    task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 6);
    EXPECT_EQ(2u, task->SceneCount()) << "another priority";
    task->SpawnAtUnitScale(2, {0, 0, 0}, {0, 0, 0}, 5);
    EXPECT_EQ(3u, task->SceneCount()) << "another blend kind";
    task->SpawnAtUnitScale(3, {0, 0, 0}, {0, 0, 0}, 5);
    EXPECT_EQ(4u, task->SceneCount()) << "points";
    EXPECT_TRUE(task->Scene(3)->Points());
}

TEST_F(Works, DelayReleaseAndEmptySceneRemoval) {
    ptest::Task task;
    // After the two vectors come priority 0 and a start delay of 3. The closing false turns
    // auto-release off, which keeps the finished work until the test asks for its release.
    const ParticleWorkHandle delayed = task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 0, 3, true, false);
    CParticleWork* w = CParticleTask::Resolve(delayed);
    ASSERT_NE(nullptr, w);
    // The work counts as alive while it waits: updates 1 to 3 leave the frame at 0 and the fourth
    // makes it 1.
    for (int i = 1; i <= 3; ++i) {
        task.Run(1);
        EXPECT_EQ(1, w->alive) << "update " << i;
        EXPECT_EQ(0u, w->frame) << "update " << i;
    }
    task.Run(1);
    EXPECT_EQ(1u, w->frame) << "the frame counter starts after the delay";
    task.Run(40);
    EXPECT_EQ(0, w->alive);
    EXPECT_EQ(w, CParticleTask::Resolve(delayed)) << "no auto-release: the task keeps it";
    EXPECT_EQ(1u, task->WorkCount());
    w->autoRelease = 1;
    // After this update let the handle, not w, tell whether the work still exists; w is a bare
    // pointer and does not notice the release.
    task.Run(1);
    EXPECT_EQ(nullptr, CParticleTask::Resolve(delayed)) << "released at the next update";
    EXPECT_EQ(1u, task->SceneCount()) << "the scene found empty after the work went";
    task.Run(1);
    EXPECT_EQ(0u, task->SceneCount()) << "and removed at the update after";
}

TEST_F(Works, FrozenTaskRunsOnlyWorksThatRunWhileFrozen) {
    ptest::Task task;
    CParticleWork* still = CParticleTask::Resolve(task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 0));
    // The final true lets this work run while the task is frozen; the one above takes the default.
    CParticleWork* runs =
        CParticleTask::Resolve(task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 0, 0, true, true, true));
    ASSERT_TRUE(still && runs);
    task->SetFreeze(1);
    task.Run(4);
    EXPECT_EQ(0u, still->frame);
    EXPECT_EQ(4u, runs->frame);
    task->SetFreeze(0);
    // One update after the thaw gives frame 1, not 5, so the four frozen updates are dropped and
    // not caught up.
    task.Run(1);
    EXPECT_EQ(1u, still->frame);
}

// The battle's particle clear between rounds: every work stops where it
// stands; the auto-released go, a held one stays with its holder.
TEST_F(Works, EndAllWorksStopsEveryWork) {
    ptest::Task task;
    const ParticleWorkHandle held = task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 0, 0, true, false);
    const ParticleWorkHandle released = task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 0);
    task.Run(2);
    CParticleWork* w = CParticleTask::Resolve(held);
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, CParticleTask::Resolve(released));
    const uint32_t frame = w->frame;
    task->EndAllWorks();
    task.Run(3);
    EXPECT_EQ(nullptr, CParticleTask::Resolve(released));
    ASSERT_EQ(w, CParticleTask::Resolve(held));
    EXPECT_EQ(0, w->alive);
    EXPECT_EQ(frame, w->frame) << "no update after the end";
}

TEST_F(Works, HandlesGoStaleWithTheTask) {
    // Declared outside the block so that the handle outlives its task.
    ParticleWorkHandle h;
    {
        ptest::Task task;
        h = task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 0, 0, true, false);
        ASSERT_NE(nullptr, CParticleTask::Resolve(h));
        EXPECT_EQ(task.task, CParticleTask::Create(nullptr, nullptr, 3)) << "a second create gives the same task";
    }
    EXPECT_EQ(nullptr, CParticleTask::Get());
    EXPECT_EQ(nullptr, CParticleTask::Resolve(h)) << "the holder finds its handle stale";
    ptest::Task next;
    const ParticleWorkHandle reused = next->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 0);
    // Both tasks hand out the same slot, so the slot alone cannot tell the old handle from the new
    // one. Resolve must check the generation too, or h would return the new task's work.
    EXPECT_EQ(h.slot, reused.slot) << "the slot is reused";
    EXPECT_EQ(nullptr, CParticleTask::Resolve(h)) << "under a new generation";
}

// On the null device: 600 + 500 particles of one scene go as two batches,
// 208 bytes each; an empty batch is never drawn.
TEST(ParticleDraw, BatchesOnTheNullDevice) {
    modeltest::Scene scene{false, 64};
    ASSERT_TRUE(scene.ok);
    // The class keeps this pointer beyond the test while scene is local, so it has to be set back
    // to null before the test returns.
    CParticleTask::SetGraphic(&scene.graphic);
    ASSERT_EQ(particle::TableError::kOk, ptest::Load(ScenePack()));
    ASSERT_EQ(1, CParticleTask::CreateShader(scene.graphic.Device()));
    {
        CParticleTask* task = CParticleTask::Create(nullptr, nullptr, 0);
        ASSERT_NE(nullptr, task);
        task->SpawnAtUnitScale(4, {0, 0, 0}, {0, 0, 0}, 0);
        task->SpawnAtUnitScale(5, {0, 0, 0}, {0, 0, 0}, 0);
        task->LateUpdate();
        ASSERT_EQ(1u, task->SceneCount());
        // The statistics are running totals, so a copy is kept and only the differences are
        // checked. The 600 + 500 = 1100 particles exceed the 1024 that a batch holds, and 1100 x
        // 208 makes 228800 bytes.
        const particle::DrawStats before = particle::Stats();
        const uint32_t calls = scene.graphic.Device()->DrawCallCount();
        task->Scene(0)->Draw(&scene.graphic);
        EXPECT_EQ(2u, scene.graphic.Device()->DrawCallCount() - calls);
        EXPECT_EQ(2u, particle::Stats().batches - before.batches);
        EXPECT_EQ(1100u * 208u, particle::Stats().bytes - before.bytes);
        // The task goes before the shader is released and before the next block creates its own,
        // since Create hands back a task that still exists.
        delete task;
    }
    {
        // 1024 alone, then 2: the first group fills a batch by itself.
        kit::ParticlePackWriter w;
        w.AddLook({});
        w.AddShape({});
        w.AddMotion({});
        // Exactly one full batch, which is the edge case: sending it as it fills and then again
        // when the next group starts would add an empty third batch.
        w.AddGroup(ptest::Group(1024, 10));
        w.AddGroup(ptest::Group(2, 10));
        ASSERT_EQ(particle::TableError::kOk, ptest::Load(w.Build()));
        CParticleTask* task = CParticleTask::Create(nullptr, nullptr, 0);
        task->SpawnAtUnitScale(0, {0, 0, 0}, {0, 0, 0}, 0);
        task->SpawnAtUnitScale(1, {0, 0, 0}, {0, 0, 0}, 0);
        task->LateUpdate();
        const particle::DrawStats before = particle::Stats();
        task->Scene(0)->Draw(&scene.graphic);
        EXPECT_EQ(2u, particle::Stats().batches - before.batches) << "1024, then 2; no empty batch";
        EXPECT_EQ(1026u, particle::Stats().particles - before.particles);
        delete task;
    }
    CParticleTask::ReleaseShader();
    CParticleTask::SetGraphic(nullptr);
}

TEST(ParticleDraw, ScreenToWorldAtTheOrigin) {
    modeltest::Scene scene{false, 64};
    ASSERT_TRUE(scene.ok);
    CParticleTask::SetGraphic(&scene.graphic);
    ASSERT_EQ(particle::TableError::kOk, ptest::Load(ScenePack()));
    CNextView& v = *scene.graphic.CurrentView();
    v.eye = {1, 2, -6};
    v.target = {0, 0, 0};
    // Apply has to follow the new eye and target, because Project below reads the view and
    // projection matrices.
    v.Apply(true);
    v.CurrentViewport() = gfx::Viewport{0, 0, 1280, 768, 0, 1};
    // The test goes there and back: the origin is projected to a screen point, and a work spawned
    // at that point must have its translation, row 3 of its matrix, back at the origin.
    const m3d::Vec3 s = m3d::Project({0, 0, 0}, v.CurrentViewport(), v.projection, v.view, m3d::Mat4{});
    CParticleTask* task = CParticleTask::Create(nullptr, nullptr, 0);
    // Only x and y are passed on. The depth s.z is not, so the call has to find a depth by itself;
    // it also spawns in the task created above without being given it.
    CParticleWork* w = CParticleTask::Resolve(NextCamera::ScreenToWorld(0, s.x, s.y, 0));
    ASSERT_NE(nullptr, w);
    EXPECT_NEAR(0.0f, w->matrix.m[3][0], 1e-3f);
    EXPECT_NEAR(0.0f, w->matrix.m[3][1], 1e-3f);
    EXPECT_NEAR(0.0f, w->matrix.m[3][2], 1e-3f);
    delete task;
    CParticleTask::SetGraphic(nullptr);
}

}  // namespace
