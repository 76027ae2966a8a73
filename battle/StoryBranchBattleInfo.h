// The notice of a story battle that opens a new path: the message drops in
// letter by letter, rests, then falls away, and the task ends.
#pragma once

#include <cstdint>

#include "text/CockpitFont.h"
#include "engine/NextTask.h"

class StoryBranchBattleInfo final : public CNextTask {
public:
    static constexpr int kMaxLetters = 32;
    static constexpr int32_t kMessage = 324;
    static constexpr int32_t kLetterDelay = 2;   // frames between two letters' starts
    static constexpr int32_t kFramesPerKey = 2;
    static constexpr int32_t kKeys = 24;
    static constexpr int32_t kLetterFrames = kKeys * kFramesPerKey;

    // Null when memory runs out.
    static StoryBranchBattleInfo* Create(INextTaskManager* manager, CNextScene* scene);
    ~StoryBranchBattleInfo() override;

    // Letter placement at a letter's own frame (before 0 and from
    // kLetterFrames on it is not seen).
    static CockpitEffect LetterAt(int32_t frame);

    void Step() override;
    void OnDead() override { delete this; }

    const CockpitFont* Text() const { return text_; }
    int32_t Frame() const { return frame_; }

private:
    StoryBranchBattleInfo(INextTaskManager* manager, CNextScene* scene);

    CockpitFont* text_ = nullptr;
    int32_t frame_ = 0;
    CockpitEffect letters_[kMaxLetters];
};
