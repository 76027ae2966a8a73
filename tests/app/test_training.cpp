/*
 * Checks a training record held in memory: its reset values, the list of shown inputs, and
 * recording with playback. The fixture builds a new TrainingInfo for each test, so tests may run
 * in any order. Input is pushed or recorded one frame per call, then the results are read back
 * through counts and entries.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "records/TrainingInfo.h"

namespace {

constexpr int32_t kUp = 1, kDown = 2, kRight = 8, kA = 0x80, kB = 0x40;

std::vector<InputDisplayEntry> Entries(const TrainingInfo& t) {
    return {t.GetInputDisplay(), t.GetInputDisplay() + t.GetInputDisplayCount()};
}

class TrainingTest : public ::testing::Test {
protected:
    std::unique_ptr<TrainingInfo> t = std::make_unique<TrainingInfo>();
};

TEST_F(TrainingTest, ResetValues) {
    EXPECT_EQ(1, t->GetLifeRecovery());
    EXPECT_EQ(4, t->GetDummyAttackButton());
    EXPECT_EQ(2, t->GetCpuLevel());
    EXPECT_EQ(2, t->GetPracticeSetting1());
    EXPECT_EQ(1, t->GetDummyPlayer());
    t->SetRecordPlaybackFlag(1);
    // With the playback flag set, 0, 2 and 8 answer 1 while 3, 4 and 7 answer 0.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {2, 1}, {3, 0}, {4, 0}, {7, 0}, {8, 1}};
    for (const auto& [setting1, expected] : cases) {
        t->SetDummyAction(setting1);
        EXPECT_EQ(expected, t->GetRecordPlayback()) << "enemy setting 1 = " << setting1;
        EXPECT_EQ(setting1 >= 4 && setting1 <= 7, t->IsDummyOnDevice());
    }
}

TEST_F(TrainingTest, HeldDirectionIsShownOnce) {
    t->PushInputDisplay(kRight, 0);
    t->PushInputDisplay(kRight, kA);
    t->PushInputDisplay(kRight, kA | kB);
    // A direction equal to the one before is stored as 0, so the later entries carry buttons
    // alone.
    const std::vector<InputDisplayEntry> expected = {{kRight, 0}, {0, kA}, {0, kA | kB}};
    EXPECT_EQ(expected, Entries(*t));
}

TEST_F(TrainingTest, NeutralEmptiesTheDisplayAfterThirtyFrames) {
    for (int neutral : {29, 30}) {
        t->ClearInputDisplay();
        t->PushInputDisplay(kUp, 0);
        t->PushInputDisplay(0, 0);  // back to neutral
        for (int i = 0; i < neutral; ++i) t->PushInputDisplay(0, 0);
        t->PushInputDisplay(kDown, 0);
        // After 29 further neutral frames up and down both remain; the 30th empties the list,
        // leaving down.
        const size_t expected = neutral == 30 ? 1u : 2u;
        EXPECT_EQ(expected, Entries(*t).size()) << neutral << " neutral frames";
    }
}

TEST_F(TrainingTest, SixteenthChangeDropsTheOldest) {
    // Buttons run from 1 << 4 to 16 << 4. With room for 15, the first is lost and 2 << 4 leads.
    for (int i = 0; i < 16; ++i) t->PushInputDisplay(i % 2 ? kUp : kDown, (i + 1) << 4);
    ASSERT_EQ(15, t->GetInputDisplayCount());
    EXPECT_EQ(2 << 4, t->GetInputDisplay()[0].buttons);
    EXPECT_EQ(16 << 4, t->GetInputDisplay()[14].buttons);
}

TEST_F(TrainingTest, RecordingStopsAtTheLimitAndPlaybackWraps) {
    t->StartRecording();
    // Frame i holds the value i, so the last frame must play back as 1799.
    for (uint32_t i = 0; i < 1800; ++i) t->RecordFrame(InputMaskSet{i, 0, 0, 0, 0, 0});
    EXPECT_TRUE(t->IsRecordIdle());
    EXPECT_EQ(1800, t->RecordedFrames());
    t->RecordFrame(InputMaskSet{});  // a caller past the limit writes nothing
    EXPECT_EQ(1800, t->RecordedFrames());
    t->StartPlayback();
    InputMaskSet f{};
    for (int i = 0; i < 1800; ++i) ASSERT_TRUE(t->NextPlaybackFrame(&f));
    EXPECT_EQ(1799u, f.held);
    t->NextPlaybackFrame(&f);
    EXPECT_EQ(0u, f.held) << "wraps to frame 0";
    t->ClearRecording();
    EXPECT_FALSE(t->NextPlaybackFrame(&f)) << "nothing to play";
    EXPECT_FALSE(t->HasRecording());
}

}  // namespace
