// The fight camera's follow rules, its events, the screen shake by kind and
// the camera motions of camera.bin.
#include <gtest/gtest.h>

#include <cmath>

#include "actor/CharaEvent.h"
#include "actor/CharaTask.h"
#include "app/BattleServices.h"
#include "app/TaskPriority.h"
#include "battle/GameCamera.h"
#include "engine/NextCameraMotion.h"
#include "engine/NextRandom.h"
#include "engine/NextTask.h"
#include "engine/NextView.h"
#include "tools/kit/BlobWriter.h"
#include "tools/mkbattle/BattleArt.h"

namespace {

// Two fighters of height 10 stand 10 to either side of the centre, and the camera writes into a
// view owned by the fixture. No target is added here, as the tests differ in how many fighters the
// camera follows.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fighter chain, the event list, the shake record and the loaded motions are global,
        // so they are emptied before the first task is made.
        CharaChain::Reset();
        ResetCharaEvents();
        ResetShake();
        FreeCameraData();
        tasks = CNextTaskManager::Create(nullptr, "camera");
        ASSERT_NE(nullptr, tasks);
        for (int s = 0; s < 2; ++s) {
            f[s] = new CharaTask(0, tasks, nullptr, TaskPriority(100));
            f[s]->side = s;
            f[s]->SetParamF(CharaParam::StandHeight, 10.0f);
            f[s]->position[0] = s == 0 ? -10.0f : 10.0f;
        }
        camera = GameCamera::Create(tasks, nullptr, 0x1000000u);
        ASSERT_NE(nullptr, camera);
        camera->SetView(&view);
    }
    void TearDown() override {
        // The tests never delete the fighters or the camera; releasing the manager ends them. It
        // comes before FreeCameraData because a camera may still be playing one of the loaded
        // motions.
        tasks->Release();
        FreeCameraData();
        ResetShake();
        ResetCharaEvents();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) camera->Update();
    }

    CNextTaskManager* tasks = nullptr;
    CharaTask* f[2] = {};
    GameCamera* camera = nullptr;
    CNextView view;
};

TEST_F(CameraTest, OneFighterLeavesTheCameraWhereItIs) {
    camera->AddTarget(f[0]);
    camera->ResetForFight();
    const m3d::Vec3 before = camera->Record(CameraMode::Fight).eye;
    // Values the camera would not produce by itself, so a view that still holds them was not
    // written. With one target there is no pair to follow, and the record must stay as it was too.
    view.eye = m3d::Vec3(1, 2, 3);
    Frames(30);
    const m3d::Vec3 after = camera->Record(CameraMode::Fight).eye;
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y, after.y);
    EXPECT_EQ(before.z, after.z);
    EXPECT_EQ(1.0f, view.eye.x) << "no view written";
}

// The raise is the plain excess over 15. At y = 10 the head is at 20, which gives 11.5 + 5 = 16.5.
// At y = 200 the sum would be 206.5, so the cap of 90 applies.
TEST_F(CameraTest, AHighHeadRaisesTheCameraUpToTheCap) {
    camera->AddTarget(f[0]);
    camera->AddTarget(f[1]);
    camera->ResetForFight();
    struct Case {
        float y;
        float expected;
    };
    // Head = y + height 10; above 15 the excess raises the base height 11.5.
    for (const Case& c : {Case{0.0f, 11.5f}, Case{10.0f, 16.5f}, Case{200.0f, 90.0f}}) {
        f[1]->position[1] = c.y;
        // The height is smoothed and nears its goal over many frames; 400 of them bring it within
        // the tolerance of 0.01.
        Frames(400);
        EXPECT_NEAR(c.expected, camera->Record(CameraMode::Fight).eye.y, 0.01f) << "fighter at height " << c.y;
        EXPECT_NEAR(c.expected, view.eye.y, 0.01f);
    }
    EXPECT_NEAR(0.0f, view.eye.x, 0.01f) << "the midpoint";
    EXPECT_EQ(-60.0f, view.eye.z) << "nearer than -60: the distance is taken at once";
}

TEST_F(CameraTest, SidewaysFollowIsClampedAndLocksHold) {
    camera->AddTarget(f[0]);
    camera->AddTarget(f[1]);
    camera->ResetForFight();
    // The midpoint moves to 90, and the expected eye position is the limit itself and not the
    // midpoint.
    f[0]->position[0] = 80.0f;
    f[1]->position[0] = 100.0f;
    Frames(200);
    EXPECT_NEAR(GameCamera::kXLimit, camera->Record(CameraMode::Fight).eye.x, 0.01f);
    // With x locked, a midpoint of -90 on the other side must not move the eye from the limit it
    // had reached.
    camera->SetLocks(1, 0, 0);
    f[0]->position[0] = -100.0f;
    f[1]->position[0] = -80.0f;
    Frames(50);
    EXPECT_NEAR(GameCamera::kXLimit, camera->Record(CameraMode::Fight).eye.x, 0.01f) << "x locked";
}

TEST_F(CameraTest, EventsSetPresetsSmoothingAndTheWideView) {
    camera->AddTarget(f[0]);
    camera->AddTarget(f[1]);
    CharaEvent e;
    e.type = CharaEventType::CameraScale;
    // The three values become the divisors of the smoothing. One below 1 would overshoot the goal,
    // so 0.5 is stored as 1, while 4 and 20 pass unchanged.
    e.SetF(0, 0.5f);
    e.SetF(1, 4.0f);
    e.SetF(2, 20.0f);
    camera->OnCharaEvent(e);
    EXPECT_EQ(1.0f, camera->Divisor(0)) << "raised to 1";
    EXPECT_EQ(4.0f, camera->Divisor(1));
    EXPECT_EQ(20.0f, camera->Divisor(2));

    // ResetForFight sets the preset lock, so a preset that arrives before the first fight frame is
    // dropped.
    camera->ResetForFight();
    CharaEvent preset;
    preset.type = CharaEventType::CameraPreset;
    preset.SetI(0, 4);
    camera->OnCharaEvent(preset);
    EXPECT_EQ(CameraMode::Fight, camera->GetMode()) << "ignored while the preset lock holds";
    Frames(1);  // the fight computation clears the lock
    preset.SetI(0, 40);
    camera->OnCharaEvent(preset);
    EXPECT_EQ(CameraMode::Return, camera->GetMode()) << "clamped to 9";

    CharaEvent wide;
    wide.type = CharaEventType::Appear;
    camera->OnCharaEvent(wide);
    EXPECT_EQ(CameraMode::Fight, camera->GetMode());
    EXPECT_EQ(-80.0f, camera->Record(CameraMode::Fight).eye.z);
}

TEST_F(CameraTest, ShakeDrawsByKind) {
    struct Case {
        int32_t kind;
        // Kinds 2 and 3 take two random numbers for each update and the others none. The draw
        // count is checked because extra draws would shift the random sequence for everything else
        // that uses it.
        uint32_t draws;
        bool moves;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {2, 2, true}, {3, 2, true}, {4, 0, true},
                          {5, 0, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        ResetShake();
        ShakeRecord& s = GetShakeRecord();
        s.kind = c.kind;
        s.amplitudeX = s.amplitudeY = 2.0f;
        s.duration = 10;
        s.frame = 0;
        SetRandomDrawCounter(0);
        UpdateShake();
        EXPECT_EQ(c.draws, GetRandomDrawCounter()) << "kind " << c.kind;
        // The frame advances even for an unknown kind, which moves nothing, so such a shake still
        // runs out.
        EXPECT_EQ(1, s.frame);
        if (!c.moves) {
            EXPECT_EQ(0.0f, s.offsetX) << "kind " << c.kind;
            EXPECT_EQ(0.0f, s.offsetY) << "kind " << c.kind;
        }
    }
    // Kind 0 at frame 0: both factors -sin(pi / 2) and +sin(pi / 2).
    ResetShake();
    ShakeRecord& s = GetShakeRecord();
    s.amplitudeX = s.amplitudeY = 2.0f;
    s.duration = 10;
    UpdateShake();
    EXPECT_NEAR(-2.0f, s.offsetX, 1e-5f);
    EXPECT_NEAR(2.0f, s.offsetY, 1e-5f);
    EXPECT_NEAR(2.0f, GetShakeOffsetX(), 1e-5f) << "the getters negate";
    // A frame equal to the duration is already past the end, and the update must return the offset
    // to zero, or the screen would stay displaced.
    s.frame = s.duration;
    UpdateShake();
    EXPECT_EQ(0.0f, s.offsetX) << "over";
}

TEST_F(CameraTest, AShorterShakeIsIgnoredAndANegativeOneStops) {
    CharaEvent e;
    e.type = CharaEventType::ScreenShake;
    // Value 0 is the kind, 1 and 2 are the amplitudes, and 3 is the duration in frames.
    e.SetI(0, 1);
    e.SetF(1, 1.0f);
    e.SetF(2, 1.0f);
    e.SetI(3, 30);
    camera->OnCharaEvent(e);
    ShakeRecord& s = GetShakeRecord();
    s.frame = 10;  // 20 frames left
    e.SetI(0, 2);
    // A new shake replaces the running one only if it lasts longer than the frames left. Of 30
    // frames 10 are gone, so 20 is refused and 21 is taken.
    e.SetI(3, 20);
    camera->OnCharaEvent(e);
    EXPECT_EQ(1, s.kind) << "not longer than what is left";
    e.SetI(3, 21);
    camera->OnCharaEvent(e);
    EXPECT_EQ(2, s.kind);
    EXPECT_EQ(0, s.frame) << "starts at the event's start frame";
    // A negative duration is a stop order, so it is not compared with the frames left as a shorter
    // shake would be.
    e.SetI(3, -1);
    camera->OnCharaEvent(e);
    EXPECT_EQ(0, s.duration);
}

TEST_F(CameraTest, CameraBinSkipsBadEntriesAndAnUnknownMotionHolds) {
    const kit::Bytes good = kit::CameraMotion("a", 10, 0, 12, 0, 60, 30);
    kit::Bytes bad = good;
    // Changing the first byte spoils the entry's signature while its size stays the same, so the
    // entries after it can still be found.
    bad[0] = 'X';
    const kit::Bytes file = kit::MakeBlob({good, bad, kit::CameraMotion("b", 20, 5, 12, 0, 60, 60)});
    ASSERT_TRUE(LoadCameraDataFrom(file.data(), file.size()));
    ASSERT_EQ(2, GetCameraMotionCount()) << "a bad entry is skipped";
    EXPECT_EQ(20u, GetCameraMotion(1)->GetLength()) << "the later entry moved down";
    EXPECT_EQ(nullptr, GetCameraMotion(2));
    EXPECT_EQ(nullptr, GetCameraMotion(-1));
    // A failed load does not keep the earlier motions: the count drops from 2 to 0. The file is
    // therefore loaded again before the motion part below.
    EXPECT_FALSE(LoadCameraDataFrom(file.data(), 7)) << "a torn file";
    EXPECT_EQ(0, GetCameraMotionCount());

    ASSERT_TRUE(LoadCameraDataFrom(file.data(), file.size()));
    CharaEvent preset;
    preset.type = CharaEventType::CameraPreset;
    preset.SetI(0, CameraMode::Motion);
    preset.SetI(1, 0);
    preset.SetI(2, 9);  // no such motion
    camera->OnCharaEvent(preset);
    // Written after the preset, so an unchanged value shows that the unknown motion index 9 leaves
    // the view alone for all five frames.
    view.eye = m3d::Vec3(3, 4, 5);
    Frames(5);
    EXPECT_EQ(3.0f, view.eye.x) << "held";
    preset.SetI(2, 0);
    camera->OnCharaEvent(preset);
    Frames(1);
    EXPECT_NE(3.0f, view.eye.x) << "motion 0 plays";
}

// This test runs without the fixture, so it has to free the global motion data itself.
TEST(CameraSampleData, TheSampleFileHasTwoMotions) {
    const kit::Bytes file = kit::CameraBin();
    ASSERT_TRUE(LoadCameraDataFrom(file.data(), file.size()));
    EXPECT_EQ(2, GetCameraMotionCount());
    FreeCameraData();
}

}  // namespace
