/*
 * Shows one message whose letters drop in, rest and fall away one after another. Step keeps a
 * single frame count, and LetterAt turns each letter's delayed share of it into an offset and an
 * alpha. The task ends itself once the last letter has gone.
 */
#include "battle/StoryBranchBattleInfo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/TaskPriority.h"
#include "text/MessageData.h"

namespace {

constexpr int32_t kRenderWidth = 1280;
constexpr int32_t kRenderHeight = 768;
constexpr uint32_t kTextLevel = 21;
constexpr int kFont = 2;

// The drop and the fall; the keys between rest at (0, 1).
constexpr int kEdgeKeys = 5;
constexpr int32_t kDropY[kEdgeKeys] = {-20, -12, -6, -3, -1};
constexpr float kDropAlpha[kEdgeKeys] = {0.1f, 0.4f, 0.6f, 0.8f, 0.9f};
constexpr int32_t kFallY[kEdgeKeys] = {1, 3, 6, 12, 20};
constexpr float kFallAlpha[kEdgeKeys] = {0.9f, 0.8f, 0.6f, 0.4f, 0.0f};

}  // namespace

StoryBranchBattleInfo* StoryBranchBattleInfo::Create(INextTaskManager* manager, CNextScene* scene) {
    auto* task = new (std::nothrow) StoryBranchBattleInfo(manager, scene);
    // A task without its text is refused here, which is why Step can use text_ untested.
    if (task && !task->text_) {
        delete task;
        return nullptr;
    }
    return task;
}

StoryBranchBattleInfo::StoryBranchBattleInfo(INextTaskManager* manager, CNextScene* scene)
    : CNextTask(manager, scene, 0, "StoryBranchBattleInfo") {
    text_ = CockpitFont::Create(kFont, kMaxLetters);
    if (text_ && scene) scene->InsertByPriority(text_, TaskPriority(kTextLevel));
}

StoryBranchBattleInfo::~StoryBranchBattleInfo() { delete text_; }

CockpitEffect StoryBranchBattleInfo::LetterAt(int32_t frame) {
    CockpitEffect e;
    e.alpha = 0.0f;
    if (frame < 0 || frame >= kLetterFrames) return e;
    // Of the 24 keys, 0 to 4 drop, 5 to 18 rest and 19 to 23 fall. Frame 38 is key 19, the first
    // of the fall: y 1, alpha 0.9.
    const int key = frame / kFramesPerKey;
    if (key < kEdgeKeys) {
        e.y = kDropY[key], e.alpha = kDropAlpha[key];
    } else if (key >= kKeys - kEdgeKeys) {
        e.y = kFallY[key - (kKeys - kEdgeKeys)], e.alpha = kFallAlpha[key - (kKeys - kEdgeKeys)];
    } else {
        e.alpha = 1.0f;
    }
    return e;
}

void StoryBranchBattleInfo::Step() {
    const char* text = AsciiOrEmpty(GetAsciiMessage(kMessage));
    // At most kMaxLetters characters, each with its own fall.
    const size_t bytes = std::min(CockpitCharBytes(text, kMaxLetters), CockpitCutBytes(text, kCockpitLineChars));
    char shown[kCockpitLineChars + 1] = {};
    std::memcpy(shown, text, bytes);
    const int letters = static_cast<int>(CockpitCharCount(shown));
    text_->ClearText();
    // Ten letters last 9 * 2 + 48 = 66 frames; an empty message still takes 48.
    if (frame_ >= (letters > 0 ? letters - 1 : 0) * kLetterDelay + kLetterFrames) {
        SetAlive(false);
        return;
    }
    // Letters whose turn has not come get a negative frame, which LetterAt makes invisible.
    for (int i = 0; i < letters; ++i) letters_[i] = LetterAt(frame_ - i * kLetterDelay);
    text_->DrawTextCentered(shown, kRenderWidth / 2, kRenderHeight / 2, 0xFFFFFFFFu, letters_);
    ++frame_;
}
