// Training-mode settings, the dummy's recorded input and the input display.
// Stored as the 43412-byte training block of the save image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/InputMaskSet.h"

struct InputDisplayEntry {
    int32_t direction;
    int32_t buttons;
    bool operator==(const InputDisplayEntry&) const = default;
};

class TrainingInfo {
public:
    static constexpr size_t kStoredSize = 43412;
    static constexpr int32_t kMaxFrames = 1800;
    static constexpr int32_t kDisplayEntries = 15;

    TrainingInfo() { Reset(); }

    // The dummy's settings. Action: 0 stand, 1 crouch, 2 jump, 3 the
    // computer, 4..7 input device 0..3.
    int32_t GetDummyAction() const { return enemy1_; }
    void SetDummyAction(int32_t v) { enemy1_ = v; }
    bool IsDummyOnDevice() const { return enemy1_ >= 4 && enemy1_ <= 7; }
    int32_t GetGuardRule() const { return enemy2_; }
    void SetGuardRule(int32_t v) { enemy2_ = v; }
    int32_t GetAirRecovery() const { return enemy3_; }
    void SetAirRecovery(int32_t v) { enemy3_ = v; }
    // 0 A, 1 B, 2 C, 3 D; other values no attack.
    int32_t GetDummyAttackButton() const { return enemy4_; }
    void SetDummyAttackButton(int32_t v) { enemy4_ = v; }
    // 0: every hit counts as a counter hit.
    int32_t GetCounterHits() const { return enemy5_; }
    void SetCounterHits(int32_t v) { enemy5_ = v; }
    int32_t GetLifeRecovery() const { return enemy6_; }
    void SetLifeRecovery(int32_t v) { enemy6_ = v; }
    // The computer's level index while it plays the dummy.
    int32_t GetCpuLevel() const { return enemy7_; }
    void SetCpuLevel(int32_t v) { enemy7_ = v; }
    // Record and playback: on when switched on and the dummy is neither
    // computer- nor device-played (recording needs a dummy of its own).
    int32_t GetRecordPlayback() const { return enable8_ != 0 && !(enemy1_ >= 3 && enemy1_ <= 7); }
    void SetRecordPlaybackFlag(int32_t v) { enable8_ = v; }
    int32_t GetDummyPlayer() const { return dummyPlayer_; }
    void SetDummyPlayer(int32_t v) { dummyPlayer_ = v; }
    int32_t GetPracticeSetting1() const { return practice1_; }
    void SetPracticeSetting1(int32_t v) { practice1_ = v; }
    int32_t GetPracticeSetting2() const { return practice2_; }
    void SetPracticeSetting2(int32_t v) { practice2_ = v; }
    int32_t GetPracticeSetting3() const { return practice3_; }
    void SetPracticeSetting3(int32_t v) { practice3_ = v; }

    void ResetEnemySettings();
    void ResetPracticeSettings();
    void Reset();

    bool IsRecordIdle() const { return state_ == 0; }
    bool IsRecording() const { return state_ == 1; }
    bool IsPlayingBack() const { return state_ == 2; }
    bool HasRecording() const { return frames_ != 0; }
    int32_t RecordedFrames() const { return frames_; }
    void StopRecordPlayback() { state_ = 0; }
    void StartRecording();
    void RecordFrame(const InputMaskSet& frame);
    void StartPlayback();
    // False (frame untouched) when nothing is recorded.
    bool NextPlaybackFrame(InputMaskSet* frame);
    void ClearRecording();

    void PushInputDisplay(int32_t direction, int32_t buttons);
    const InputDisplayEntry* GetInputDisplay() const { return display_; }
    int32_t GetInputDisplayCount() const { return displayCount_; }
    void ClearInputDisplay();

    void Pack(uint8_t* out) const;  // kStoredSize bytes, recording left out
    // The file always holds an empty recording and display: both are cleared
    // on load, so no stored count is ever used as an index.
    void Unpack(const uint8_t* in);

private:
    int32_t enemy6_, practice3_, enemy1_, dummyPlayer_, enemy2_, enemy4_, enemy3_, enemy5_,
        enemy7_, practice2_, practice1_, enable8_;
    int32_t frames_ = 0;
    int32_t position_ = 0;
    int32_t state_ = 0;
    InputMaskSet recording_[kMaxFrames];
    int32_t displayCount_ = 0;
    int32_t neutralFrames_ = 0;
    int32_t displayCleared_ = 0;
    int32_t lastDirection_ = 0;
    int32_t lastButtons_ = 0;
    InputDisplayEntry display_[kDisplayEntries];
    int32_t reserved43400_, reserved43404_, reserved43408_;
};

TrainingInfo& GetTrainingInfo();
