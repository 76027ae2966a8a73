// Training-mode settings, the dummy's recorded input and the input display.
// Stored as the 43412-byte training block of the save image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/InputMaskSet.h"

// One step of the input display. The defaulted comparison covers both fields, so entries are equal
// only when direction and buttons both match.
struct InputDisplayEntry {
    int32_t direction;
    int32_t buttons;
    bool operator==(const InputDisplayEntry&) const = default;
};

// Three groups of state share this object: the settings, a recorder and the input display. The
// recorder is driven by state_, where 0 is idle, 1 recording and 2 playing back, so it is never in
// two of these at once.
class TrainingInfo {
public:
    // The fields add up to this: 48 bytes of settings, 12 of recorder counters, 1800 frames of 24
    // bytes (43200), 20 of display counters, 15 display entries of 8 bytes (120) and 12 reserved.
    // Changing kMaxFrames or kDisplayEntries would break the sum.
    static constexpr size_t kStoredSize = 43412;
    // Thirty seconds at 60 frames a second.
    static constexpr int32_t kMaxFrames = 1800;
    static constexpr int32_t kDisplayEntries = 15;

    // The settings and the reserved fields have no initialisers, so their first values are left to
    // Reset.
    TrainingInfo() { Reset(); }

    int32_t GetEnemySetting1() const { return enemy1_; }
    void SetEnemySetting1(int32_t v) { enemy1_ = v; }
    int32_t GetEnemySetting2() const { return enemy2_; }
    void SetEnemySetting2(int32_t v) { enemy2_ = v; }
    int32_t GetEnemySetting3() const { return enemy3_; }
    void SetEnemySetting3(int32_t v) { enemy3_ = v; }
    int32_t GetEnemySetting4() const { return enemy4_; }
    void SetEnemySetting4(int32_t v) { enemy4_ = v; }
    int32_t GetEnemySetting5() const { return enemy5_; }
    void SetEnemySetting5(int32_t v) { enemy5_ = v; }
    int32_t GetEnemySetting6() const { return enemy6_; }
    void SetEnemySetting6(int32_t v) { enemy6_ = v; }
    int32_t GetEnemySetting7() const { return enemy7_; }
    void SetEnemySetting7(int32_t v) { enemy7_ = v; }
    // Recording needs a dummy that is neither computer- nor device-played.
    int32_t GetEnemySetting8() const { return enable8_ != 0 && !(enemy1_ >= 3 && enemy1_ <= 7); }
    // Stores the wish only; the getter masks it. With the flag at 1 it reads 0 while enemy setting
    // 1 is 5, and 1 again once that setting goes back to 2.
    void SetEnemySetting8Flag(int32_t v) { enable8_ = v; }
    bool IsEnemySetting1From4To7() const { return enemy1_ >= 4 && enemy1_ <= 7; }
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
    // Ends recording and playback alike. The frame count stays, so HasRecording still answers true
    // for what was recorded.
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
    // The names give the byte offsets in the stored block; the last one ends at 43408 + 4 = 43412.
    int32_t reserved43400_, reserved43404_, reserved43408_;
};

TrainingInfo& GetTrainingInfo();
