// The bonus stage, a placeholder screen: one picture turning slowly in the
// middle of the screen for 360 frames between two fades, then the stage
// introduction.
#pragma once

#include <cstdint>

#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"

class INextTex;

// The picture: "bonus.dds" from "data/menu/bonus/", unless the texture
// manager holds it already.
class BonusPictureTask final : public CNextTask {
public:
    BonusPictureTask(INextTaskManager* manager, CNextScene* scene);
    ~BonusPictureTask() override;
    bool RequestLoad() override;
    bool Initialise() override;
    void Step() override;
    const CNextSprite& Sprite() const { return sprite_; }

private:
    NextBuffer file_;
    int32_t requested_ = 0;
    INextTex* texture_ = nullptr;
    CNextSprite sprite_;
};

class BonusStage final : public CNextSequence {
public:
    static constexpr int32_t kFrames = 360;
    static BonusStage* Create();
    void Run() override;
    int32_t GetFramesShown() const { return frames_; }

private:
    BonusStage() = default;
    CNextTaskInitHelper loading_;
    int32_t frames_ = 0;
};
