// The heat-up aura's emitters and particles over frames: spawn timing and
// limits, lifetimes, fading, following a moving bone, the quads, and that
// its random values never touch the game generator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actor/CharaTask.h"
#include "actor/FighterFx.h"
#include "actor/Heatup.h"
#include "app/StartupList.h"
#include "engine/NextRandom.h"
#include "tests/fighter_fx/FxTestSupport.h"

namespace {

// Runs the aura frame by frame on the null device and reads its emitters, particles and vertices
// after each update. A test adds bones, attaches the bar's bone set, enables the emitters and then
// calls LateUpdate once per frame; before the attach nothing spawns. A fresh particle already has
// age 1 after the update that spawned it, and the frame counts in the tests build on that. Where
// the bone matters, the bar is posed before the update. The last two tests leave the fixture and
// cover creation in a scene list and registration at startup.
struct Aura : ::testing::Test {
    modeltest::Scene scene{false};
    fxtest::Bar bar{&scene.graphic};
    std::unique_ptr<HeatupTask> task = std::make_unique<HeatupTask>(nullptr, 0);

    void SetUp() override { ASSERT_TRUE(scene.ok && bar.ok); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) task->LateUpdate();
    }
};

TEST_F(Aura, AddBoneKeepsThirtyAndIgnoresTheRest) {
    // The 31st call (bone 30, size 31) finds no free emitter and is dropped, so slot 29 still
    // holds bone 29 with size 30.
    for (int i = 0; i < 31; ++i) task->AddBone(i, 1.0f + static_cast<float>(i));
    EXPECT_EQ(30, task->EmitterCount());
    EXPECT_EQ(29, task->Bone(29));
    EXPECT_FLOAT_EQ(30.0f, task->Size(29));
    // Attach overwrites the size of every emitter, so the sizes given to AddBone last only until
    // then.
    task->Attach(nullptr, &bar.Bones(), 0.5f);
    for (int i = 0; i < HeatupTask::kEmitters; ++i) EXPECT_FLOAT_EQ(0.5f, task->Size(i)) << i;
}

TEST_F(Aura, NothingMovesUntilAModelIsAttached) {
    task->AddBone(fxtest::kTip, 1.0f);
    task->EnableAll();
    Frames(10);
    EXPECT_EQ(0, task->Emitter(0).ActiveCount());
}

// Spawns come one per interval of 15..18 frames into the first free slot;
// each particle lives 64 frames, so at most 5 are alive at once.
TEST_F(Aura, SpawnsOnePerIntervalAndParticlesLive64Frames) {
    task->AddBone(fxtest::kTip, 1.0f);
    task->Attach(nullptr, &bar.Bones(), 1.0f);
    task->EnableAll();
    int lastSpawn = -1, spawns = 0, prevActive = 0;
    for (int frame = 0; frame < 400; ++frame) {
        task->LateUpdate();
        const HeatupEmitter& e = task->Emitter(0);
        const int active = e.ActiveCount();
        ASSERT_LE(active, HeatupEmitter::kParticles);
        // At the shortest interval spawns fall on frames 0, 15, 30, 45 and 60. The first particle
        // is gone by frame 63, before a sixth could appear at 75.
        ASSERT_LE(active, 5) << frame;
        ASSERT_LE(active - prevActive, 1) << "two spawns in one frame at " << frame;
        for (const HeatupParticle& p : e.particles) {
            if (!p.active) continue;
            ASSERT_GE(p.age, 1);
            // A particle ends on reaching 64, so live ages run from 1 to 63. The cell advances
            // every 4 frames, from 0 to 15.
            ASSERT_LT(p.age, 64);
            ASSERT_EQ(p.age / 4, p.cell);
            // Age 1 is seen only in the frame of the spawn, so each particle is counted once.
            if (p.age != 1) continue;
            if (lastSpawn >= 0) {
                EXPECT_GE(frame - lastSpawn, 15) << frame;
                EXPECT_LE(frame - lastSpawn, 18) << frame;
            } else {
                EXPECT_EQ(0, frame) << "the first frame spawns";
            }
            lastSpawn = frame;
            ++spawns;
        }
        EXPECT_EQ(active * HeatupTask::kVerticesPerParticle, task->VertexCount()) << frame;
        prevActive = active;
    }
    // Integer division gives bounds of 22 and 27. At the shortest interval of 15 the last spawn
    // falls on frame 390, which makes 27 with the one on frame 0.
    EXPECT_GE(spawns, 400 / 18);
    EXPECT_LE(spawns, 400 / 15 + 1);
}

TEST_F(Aura, DisabledEmittersLetLiveParticlesFinish) {
    task->AddBone(fxtest::kTip, 1.0f);
    task->Attach(nullptr, &bar.Bones(), 1.0f);
    task->EnableAll();
    Frames(40);  // spawns at frame 0 and at 15..18 (and maybe 30..36)
    const int alive = task->Emitter(0).ActiveCount();
    ASSERT_GE(alive, 2);
    // Disabling stops new spawns, but updates still age the particles that are alive.
    task->DisableAll();
    EXPECT_EQ(0, task->Visible());
    int oldestAge = 0;
    for (const HeatupParticle& p : task->Emitter(0).particles)
        if (p.active) oldestAge = std::max(oldestAge, p.age);
    EXPECT_EQ(40, oldestAge);
    // 23 more frames take the oldest particle from age 40 to 63, its last live age, so the number
    // alive must not have changed.
    Frames(63 - oldestAge);
    EXPECT_EQ(alive, task->Emitter(0).ActiveCount()) << "no particle ends early, none spawns";
    EXPECT_EQ(0, task->Emitter(0).counter);
    // Another 64 frames outlast even the youngest particle.
    Frames(64);
    EXPECT_EQ(0, task->Emitter(0).ActiveCount());
    EXPECT_EQ(0, task->VertexCount());
}

TEST_F(Aura, FadeAndGrowthFollowTheAge) {
    task->AddBone(fxtest::kTip, 2.0f);
    task->Attach(nullptr, &bar.Bones(), 2.0f);
    task->SetTargetScale(0.5f);
    task->EnableAll();
    // Size grows by a twentieth per frame up to age 20 (age 10 gives half of 3.0) and then stays.
    // Fade is 0 up to age 40 and then rises by 1/24 per frame: 12/24 at age 52, 23/24 at age 63.
    const struct {
        int age;
        float fade, size;
    } cases[] = {{1, 0.0f, 3.0f / 20}, {10, 0.0f, 3.0f / 2}, {20, 0.0f, 3.0f}, {40, 0.0f, 3.0f},
                 {52, 0.5f, 3.0f}, {63, 23.0f / 24, 3.0f}};
    int age = 0;
    for (const auto& c : cases) {
        // Only the difference to the previous case is run, so the cases must be in order of age.
        Frames(c.age - age);
        age = c.age;
        // Slot 0 holds the first particle for its whole life; later spawns take other slots.
        const HeatupParticle& p = task->Emitter(0).particles[0];
        ASSERT_TRUE(p.active) << c.age;
        EXPECT_EQ(c.age, p.age);
        EXPECT_FLOAT_EQ(c.fade, p.fade) << c.age;
        // Full size 3.0 x the emitter's size value x the scale (2.0 x 0.5).
        EXPECT_FLOAT_EQ(c.size, p.width) << c.age;
    }
    EXPECT_FLOAT_EQ(0.5f, task->Scale());
    Frames(1);
    EXPECT_FALSE(task->Emitter(0).particles[0].active) << "gone at age 64";
}

// The particle keeps its offset from the bone while the bar bends, rising by
// the upward part of the bone's x axis times speed x size each frame.
TEST_F(Aura, ParticlesFollowTheirMovingBone) {
    task->AddBone(fxtest::kTip, 1.0f);
    task->Attach(nullptr, &bar.Bones(), 1.0f);
    task->EnableAll();
    bar.Pose(15.0f);  // the tip's x axis points 45 degrees up
    task->LateUpdate();
    // A copy, because the emitter goes on changing its particle while the checks below need the
    // values of the first frame.
    const HeatupParticle first = task->Emitter(0).particles[0];
    ASSERT_TRUE(first.active);
    const m3d::Vec3 bone0 = bar.Position(fxtest::kTip);
    // The angle is a quarter of pi, 45 degrees, and the size is 1, so it drops out of the product.
    const float rise = std::sin(0.7853982f) * HeatupTask::kSpeedFactor;
    EXPECT_NEAR(rise, first.velocity.y, 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, first.velocity.x);
    // The start lies at a random offset of 0 to one size from the bone on each axis. That offset
    // is read back here, since its value cannot be predicted.
    const float ox = first.start.x - bone0.x, oy = first.start.y - bone0.y;
    EXPECT_GE(ox, 0.0f);
    EXPECT_LE(ox, 1.0f);
    EXPECT_GE(oy, 0.0f);
    EXPECT_LE(oy, 1.0f);
    for (int frame = 16; frame <= 30; ++frame) {
        bar.Pose(static_cast<float>(frame), 0.1f * static_cast<float>(frame - 15));
        task->LateUpdate();
        const HeatupParticle& p = task->Emitter(0).particles[0];
        const m3d::Vec3 bone = bar.Position(fxtest::kTip);
        // The spawning update at frame 15 already moved the particle once, so frame 16 is step 2.
        // The rise per step stays at its spawn value although the bar goes on turning.
        const float n = static_cast<float>(frame - 14);
        EXPECT_NEAR(bone.x + ox, p.position.x, 1e-4f) << frame;
        EXPECT_NEAR(bone.y + oy + rise * n, p.position.y, 1e-4f) << frame;
    }
    EXPECT_NEAR(bone0.x + 1.5f, bar.Position(fxtest::kTip).x, 1e-4f) << "the bone did move";
}

TEST_F(Aura, QuadsSelectTheCellAndMirrorFlipsColumns) {
    CharaTask fighter(0, nullptr, nullptr, 0);
    for (int facing : {0, 1}) {
        fighter.facing = facing;
        // A new task for each facing starts again from the first spawn, so both passes see the
        // same ages.
        task = std::make_unique<HeatupTask>(nullptr, 0);
        task->AddBone(fxtest::kTip, 1.0f);
        task->Attach(&fighter, &bar.Bones(), 1.0f);
        task->EnableAll();
        Frames(4 * 6);  // the first particle at age 24: cell 6, column 2, row 1
        // The third spawn cannot come before frame 30, so exactly two particles of 6 vertices are
        // alive.
        ASSERT_EQ(12, task->VertexCount()) << "the second spawned after 15..18 frames";
        const NextTexColorVertex* v = task->Vertices();
        // The sheet is 4 by 4 cells, each 0.25 wide. Column 2 spans u 0.5 to 0.75, and mirroring
        // swaps the two ends; row 1 spans v 0.25 to 0.5.
        const float left = facing ? 0.75f : 0.5f, right = facing ? 0.5f : 0.75f;
        EXPECT_FLOAT_EQ(left, v[0].u) << facing;
        EXPECT_FLOAT_EQ(right, v[1].u) << facing;
        EXPECT_FLOAT_EQ(0.25f, v[0].v);
        EXPECT_FLOAT_EQ(0.5f, v[2].v);
        const HeatupParticle& p = task->Emitter(0).particles[0];
        // Width and height factors 2.0: the quad is 2 x size wide, centred.
        EXPECT_FLOAT_EQ(2.0f * p.width, v[1].x - v[0].x);
        EXPECT_FLOAT_EQ(2.0f * p.height, v[0].y - v[2].y);
        EXPECT_FLOAT_EQ(p.position.x, (v[0].x + v[1].x) / 2);
        EXPECT_EQ(0xFFu, v[0].color >> 24) << "no fade before age 40";
    }
}

// Cosmetic particles never draw from the game generator: its draw counter
// and its sequence stay where they were, and the aura repeats itself.
TEST_F(Aura, RandomValuesComeFromItsOwnGenerator) {
    RandomSeed(1234);
    SetRandomDrawCounter(77);
    // This copies the generator's state. Drawing from the copy and from the live one at the end
    // gives equal values only if nothing was drawn in between.
    NextRandom before = GameRandom();
    auto other = std::make_unique<HeatupTask>(nullptr, 0);
    for (HeatupTask* t : {task.get(), other.get()}) {
        for (int i = 0; i < 30; ++i) t->AddBone(static_cast<int>(i % 2), 1.0f);
        t->Attach(nullptr, &bar.Bones(), 1.0f);
        t->EnableAll();
    }
    for (int frame = 0; frame < 200; ++frame) {
        // The pose runs through frames 0 to 30 and starts over, so both auras follow the same
        // moving bones.
        bar.Pose(static_cast<float>(frame % 31));
        task->LateUpdate();
        other->LateUpdate();
    }
    EXPECT_EQ(77u, GetRandomDrawCounter());
    EXPECT_EQ(before.UInt32(), GameRandom().UInt32()) << "the game generator was drawn from";
    for (int i = 0; i < HeatupTask::kEmitters; ++i) {
        const HeatupEmitter &a = task->Emitter(i), &b = other->Emitter(i);
        // Equal intervals and start positions show that both tasks ran through the same random
        // sequence, although they were updated in turn.
        EXPECT_EQ(a.interval, b.interval);
        for (int k = 0; k < HeatupEmitter::kParticles; ++k) {
            EXPECT_EQ(a.particles[k].active, b.particles[k].active);
            EXPECT_EQ(a.particles[k].start.x, b.particles[k].start.x);
        }
    }
}

TEST(AuraCreate, JoinsTheSceneListAndTheTaskManager) {
    CNextSceneManager head;
    CNextTaskManager* manager = CNextTaskManager::Create(&head, "fx");
    ASSERT_NE(nullptr, manager);
    IHeatupTask* aura = CreateHeatupTask(manager, &head, 10);
    ASSERT_NE(nullptr, aura);
    // The factory returns only the interface, while the checks need the concrete task's scene node
    // and state.
    auto* task = dynamic_cast<HeatupTask*>(aura);
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(&task->Scene(), head.GetNext());
    EXPECT_EQ(HeatupTask::kDrawOrder, task->Scene().GetPriority());
    EXPECT_TRUE(task->Scene().IsEnabled());
    EXPECT_EQ(task, manager->GetHead()->GetNext());
    EXPECT_EQ(1, task->Visible());
    manager->Release();  // deletes the task, whose node leaves the list
    EXPECT_EQ(nullptr, head.GetNext());
}

}  // namespace

namespace {

TEST(AuraStartup, RegistersAsResidentData) {
    // The startup list is global: it is emptied first so the names can be compared exactly, and
    // again afterwards so later tests don't find this entry.
    GetStartupList().Clear();
    RegisterFighterFxModules();
    const std::vector<std::string> names = GetStartupList().Names(StartupPhase::ResidentData);
    EXPECT_EQ(std::vector<std::string>{"heat-up aura"}, names);
    GetStartupList().Clear();
}

}  // namespace
