// The title: the picture fades in, then the screen counts 360 frames (while
// no credit is in) before the attract battle; Start on a menu device leads
// to the main menu with that device as the menu device.
#pragma once

#include <cstdint>

#include "app/LoadingSequence.h"
#include "engine/NextFile.h"
#include "engine/NextSprite.h"

class INextTex;

namespace Title {

constexpr int32_t kAttractFrames = 360;
constexpr int32_t kStartBit = 14;
constexpr int32_t kMenuDeviceRecords = 8;  // records 8..11

class Sequence final : public LoadingSequence {
public:
    Sequence() = default;
    ~Sequence() override;

    int32_t GetNextId() const { return nextId_; }
    int32_t GetMenuDevice() const { return menuDevice_; }
    // Frames counted since the fade-in ended.
    int32_t GetCountdown() const { return countdown_; }
    bool IsFadeStarted() const { return fadeStarted_ != 0; }
    const CNextSprite& GetSprite() const { return sprite_; }

private:
    void RequestFiles() override;
    void Build() override;
    void Step(int32_t state) override;
    void Wait();
    void Leave();
    int32_t FindStartPress() const;

    int32_t nextId_ = 0;
    CNextSprite sprite_;
    INextTex* texture_ = nullptr;
    NextBuffer file_;
    int32_t countdown_ = 0;
    int32_t printedTenth_ = -1;  // the debug line shows the countdown in tenths
    bool counting_ = false;
    int32_t fadeStarted_ = 0;
    int32_t menuDevice_ = 0;
    NextRequestHandle lastRequest_ = 0;
};

}  // namespace Title
