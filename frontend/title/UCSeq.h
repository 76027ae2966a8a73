// The placeholder screen: it counts down 360 frames (or until pad 0 presses
// button 1) and then places its follower. It shows nothing of its own unless
// it stands for a screen that is not built, which it then names.
#pragma once

#include <cstdint>
#include <string>

#include "engine/NextSequence.h"

class CockpitFont;

class UCSeq final : public CNextSequence {
public:
    static constexpr int32_t kFrames = 360;
    static constexpr size_t kNameLimit = 255;

    // follower 31 places nothing. Null when memory runs out.
    static UCSeq* Create(const char* name, int32_t follower);
    UCSeq(const char* name, int32_t follower);

    ~UCSeq() override;
    void Run() override;

    // Stand for the named screen: show its name and the way back on a
    // black screen while the countdown runs.
    void ShowNotice(const std::string& screen);
    const CockpitFont* GetNoticeText() const { return text_; }

    const std::string& GetName() const { return name_; }
    int32_t GetFollower() const { return follower_; }
    int32_t GetFramesRun() const { return frames_; }
    // 0..1, from the integer frame count so the end falls on frame 360 exactly.
    float GetProgress() const { return static_cast<float>(frames_) / kFrames; }
    bool IsDone() const { return done_ != 0; }

private:
    void DrawNotice();

    std::string name_;
    std::string notice_;
    CockpitFont* text_ = nullptr;
    int32_t follower_;
    int32_t frames_ = 0;
    int32_t done_ = 0;
};
