/*
 * Holds the training settings and runs a frame recorder, its looping playback and a scrolling list
 * of recent inputs. state_ is 0 when idle, 1 when recording and 2 when playing, while frames_ and
 * position_ index the shared recording_ array. StartRecording or StartPlayback rewinds first, then
 * RecordFrame or NextPlaybackFrame moves one frame per call. Pack and Unpack carry the settings
 * through a fixed byte layout, and loading drops the live recording.
 */
#include "records/TrainingInfo.h"

#include <cstring>

#include "records/LeBytes.h"

void TrainingInfo::ResetEnemySettings() {
    enemy1_ = 0;
    enemy2_ = 0;
    enemy3_ = 0;
    // 4 lies outside the attack buttons 0..3, so the dummy starts without an attack.
    enemy4_ = 4;
    enemy5_ = 1;
    enemy6_ = 1;
    enemy7_ = 2;
    enable8_ = 0;
    reserved43404_ = 1;
}

void TrainingInfo::ResetPracticeSettings() {
    practice1_ = 2;
    practice2_ = 0;
    practice3_ = 0;
    reserved43400_ = 1;
    reserved43408_ = 0;
}

void TrainingInfo::Reset() {
    ResetEnemySettings();
    ResetPracticeSettings();
    dummyPlayer_ = 1;
    ClearRecording();
    neutralFrames_ = 0;
    std::memset(display_, 0, sizeof display_);
}

void TrainingInfo::StartRecording() {
    state_ = 1;
    frames_ = 0;
}

void TrainingInfo::RecordFrame(const InputMaskSet& frame) {
    if (frames_ < 0 || frames_ >= kMaxFrames) {
        state_ = 0;
        return;
    }
    // frames_ is the next free slot: the 1800th frame goes to index 1799, and the full count then
    // ends the recording.
    recording_[frames_++] = frame;
    if (frames_ == kMaxFrames) state_ = 0;
}

void TrainingInfo::StartPlayback() {
    state_ = 2;
    position_ = 0;
}

bool TrainingInfo::NextPlaybackFrame(InputMaskSet* frame) {
    if (frames_ <= 0 || frames_ > kMaxFrames) return false;
    // StartRecording keeps position_, so it can lie past the end of a newer, shorter recording.
    if (position_ < 0 || position_ >= frames_) position_ = 0;
    if (frame) *frame = recording_[position_];
    // Playback loops: three frames give positions 0, 1, 2, 0. A null frame pointer still advances
    // it.
    if (++position_ >= frames_) position_ = 0;
    return true;
}

void TrainingInfo::ClearRecording() {
    ClearInputDisplay();
    frames_ = 0;
    position_ = 0;
    state_ = 0;
    std::memset(recording_, 0, sizeof recording_);
}

void TrainingInfo::ClearInputDisplay() {
    displayCount_ = 0;
    lastDirection_ = 0;
    lastButtons_ = 0;
    displayCleared_ = 0;
}

void TrainingInfo::PushInputDisplay(int32_t direction, int32_t buttons) {
    const int32_t d = direction & 0xF;
    const int32_t b = buttons & ~0xF;
    if (d == lastDirection_ && b == lastButtons_) {
        // d holds the low four bits and b the rest, so the sum is 0 only when both are. Thirty
        // neutral repeats only mark the list; the next change empties it.
        if (d + b == 0 && displayCleared_ == 0 && ++neutralFrames_ >= 30) {
            displayCleared_ = 1;
            neutralFrames_ = 0;
        }
    } else {
        if (displayCleared_) ClearInputDisplay();
        neutralFrames_ = 0;
        // A held direction is stored as 0: with 6 held and button 16 added, the entry is {0, 16}.
        const int32_t e = d != lastDirection_ ? d : 0;
        if (e + b != 0) {
            if (displayCount_ < 0 || displayCount_ > kDisplayEntries) displayCount_ = 0;
            if (displayCount_ == kDisplayEntries) {
                std::memmove(display_, display_ + 1, sizeof(InputDisplayEntry) * (kDisplayEntries - 1));
                --displayCount_;
            }
            display_[displayCount_++] = {e, b};
        }
    }
    lastDirection_ = d;
    lastButtons_ = b;
}

namespace {
constexpr size_t kDisplayOffset = 43260;
}  // namespace

void TrainingInfo::Pack(uint8_t* out) const {
    const int32_t head[] = {enemy6_, practice3_, enemy1_, dummyPlayer_, enemy2_, enemy4_,
                            enemy3_, enemy5_,   enemy7_, practice2_,   practice1_, enable8_};
    for (size_t i = 0; i < 12; ++i) le::PutI32(out, 4 * i, head[i]);
    // A recording lives only for the session: the stored record is always
    // empty, while the live one is left alone.
    std::memset(out + 48, 0, kDisplayOffset + 20 - 48);
    for (int i = 0; i < kDisplayEntries; ++i) {
        le::PutI32(out, 43280 + 8 * i, display_[i].direction);
        le::PutI32(out, 43284 + 8 * i, display_[i].buttons);
    }
    // Lies inside the range zeroed above, so it must be written after the memset.
    le::PutI32(out, 43264, neutralFrames_);
    le::PutI32(out, 43400, reserved43400_);
    le::PutI32(out, 43404, reserved43404_);
    le::PutI32(out, 43408, reserved43408_);
}

void TrainingInfo::Unpack(const uint8_t* in) {
    int32_t* head[] = {&enemy6_, &practice3_, &enemy1_, &dummyPlayer_, &enemy2_, &enemy4_,
                       &enemy3_, &enemy5_,    &enemy7_, &practice2_,    &practice1_, &enable8_};
    for (size_t i = 0; i < 12; ++i) *head[i] = le::GetI32(in, 4 * i);
    // Leaves displayCount_ at 0, so the entries read below stay outside the counted list.
    ClearRecording();
    neutralFrames_ = 0;
    for (int i = 0; i < kDisplayEntries; ++i) {
        display_[i].direction = le::GetI32(in, 43280 + 8 * i);
        display_[i].buttons = le::GetI32(in, 43284 + 8 * i);
    }
    reserved43400_ = le::GetI32(in, 43400);
    reserved43404_ = le::GetI32(in, 43404);
    reserved43408_ = le::GetI32(in, 43408);
    if (dummyPlayer_ != 0 && dummyPlayer_ != 1) dummyPlayer_ = 1;
}

TrainingInfo& GetTrainingInfo() {
    static TrainingInfo info;
    return info;
}
