// The keyframe motion of 2D and 3D effects. The motion files are read by
// the effect data's own reader; until a motion is bound every result is the
// identity (no offset, unit scale, no turn, white), which is what an effect
// without a motion draws with.
#pragma once

#include <cstdint>

struct SmfMotionResult {
    float offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
    float rotation = 0, extraAngle = 0;
    float u = 0, v = 0;
    float colour[4] = {1, 1, 1, 1};
    bool hasColour = false, hasUv = false;
};

class SmfMotionPlayer {
public:
    void Reset() {
        result = SmfMotionResult{};
        bound_ = false;
        frames_ = 0.0f;
    }
    // Nothing to apply while unbound.
    void Apply(float /*time*/) {}
    float GetFrameCount() const { return frames_; }
    bool IsBound() const { return bound_; }
    void Unbind() { bound_ = false; }

    SmfMotionResult result;

private:
    bool bound_ = false;
    float frames_ = 0.0f;
};
