// The placeholder screen: it shows nothing of its own, counts down 360
// frames (or until pad 0 presses button 1) and then places its follower.
#pragma once

#include <cstdint>
#include <string>

#include "engine/NextSequence.h"

class UCSeq final : public CNextSequence {
public:
    static constexpr int32_t kFrames = 360;
    static constexpr size_t kNameLimit = 255;

    // follower 31 places nothing. Null when memory runs out.
    static UCSeq* Create(const char* name, int32_t follower);
    UCSeq(const char* name, int32_t follower);

    void Run() override;

    const std::string& GetName() const { return name_; }
    int32_t GetFollower() const { return follower_; }
    int32_t GetFramesRun() const { return frames_; }
    // 0..1, from the integer frame count so the end falls on frame 360 exactly.
    float GetProgress() const { return static_cast<float>(frames_) / kFrames; }
    bool IsDone() const { return done_ != 0; }

private:
    std::string name_;
    int32_t follower_;
    int32_t frames_ = 0;
    int32_t done_ = 0;
};
