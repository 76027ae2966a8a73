// The typewriter: one task at a time reveals a queue of message lines
// character by character, completes or skips a line on a button, moves on
// by itself once a whole line has been shown long enough, and keeps the
// previous speaker's line on screen, dimmed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/NextTask.h"
#include "frontend/menu/MessageScene.h"

class CMessageData;

class CMessageTask final : public CNextTask {
public:
    static constexpr int32_t kHoldFrames = 300;

    // Makes the instance on the first call, then resets and rebinds it to
    // the application's message set. Null without memory.
    static CMessageTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CMessageTask() override;
    void Step() override;
    void OnDead() override { delete this; }

    void Reset();
    void AddLine(int32_t message);
    void SetStartDelay(int32_t frames) {
        delayActive_ = true;
        delay_ = frames;
        finished_ = false;
    }
    void AllowSkip(int side) {
        if (side == 0) skip1_ = true;
        if (side == 1) skip2_ = true;
    }
    bool IsSkipPressed() const;
    bool IsFinished() const { return finished_; }
    void SetMessages(CMessageData* messages);

    MessageLine& Template() { return template_; }
    float& Speed() { return speed_; }
    bool SkipAllowed(int side) const { return side == 0 ? skip1_ : side == 1 ? skip2_ : false; }
    CMessageScene& Scene() { return scene_; }
    size_t CurrentIndex() const { return current_; }

private:
    CMessageTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    const char16_t* Text(int32_t message) const;

    CMessageData* messages_ = nullptr;
    CMessageScene scene_;
    MessageLine template_;
    std::vector<MessageLine> queue_;
    int32_t hold_ = 0;
    int32_t frame_ = 0;
    size_t current_ = 0;
    int32_t previous_ = -1;
    float speed_ = 0.0f;
    bool advance_ = false, complete_ = false, finished_ = false;
    bool delayActive_ = false;
    int32_t delay_ = 0;
    bool skip1_ = false, skip2_ = false, inputSkip_ = false;
};

// The instance, or null.
CMessageTask* GetMessageTask();
