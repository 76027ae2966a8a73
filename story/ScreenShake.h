// A two-dimensional shake: a wave (oscillation or jitter) times an envelope
// that fades in, holds and fades out, with a cross-fade when the wave changes
// while the shake runs. The owner steps it once a frame and reads the offset.
#pragma once

#include <cstdint>

#include "engine/NextRandom.h"

namespace kdcs::event {

struct ShakeDesc {
    int32_t mode = 0;  // 0 random-direction oscillation, 1 oscillation, 2 jitter
    float amplitudeX = 0.0f;
    float amplitudeY = 0.0f;
    float periodX = 0.0f;
    float periodY = 0.0f;
};

struct ShakeWave {
    float x = 0.0f;
    float y = 0.0f;
    int32_t counter = 0;
    int32_t mode = 0;
    float amplitudeX = 0.0f;
    float amplitudeY = 0.0f;
    float periodX = 0.0f;
    float periodY = 0.0f;

    void Step(NextRandom& random);
};

class ScreenShake {
public:
    ScreenShake() { Init(); }
    void Init();
    void Reset();
    void Start(int32_t fadeIn, int32_t hold, int32_t fadeOut);
    void SetCurrentWave(const ShakeDesc& desc);
    void ChangeWave(const ShakeDesc& desc, int32_t crossFadeFrames);
    int32_t End(int32_t fadeOutFrames);
    void Step();

    bool IsActive() const { return active_ != 0; }
    float OffsetX() const { return offsetX_; }
    float OffsetY() const { return offsetY_; }
    const ShakeWave& Current() const { return *current_; }
    // A change of wave still cross-fading.
    bool IsCrossFading() const { return crossCounter_ < crossFrames_; }
    // A shake held until it is ended.
    bool IsHeld() const { return hold_ < 0; }
    // Ends a running cross-fade at once: the new wave is current.
    void CompleteCrossFade();
    // The shake's draws are cosmetic: it has a generator of its own, so it
    // never moves the game generator or its draw counter.
    NextRandom& Random() { return random_; }

private:
    ShakeWave* current_ = nullptr;
    ShakeWave* next_ = nullptr;
    ShakeWave waveA_;
    ShakeWave waveB_;
    int32_t fadeIn_ = 0;
    int32_t hold_ = 0;
    int32_t fadeOut_ = 0;
    int32_t frame_ = 0;
    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
    int32_t active_ = 0;
    int32_t crossFrames_ = 0;
    int32_t crossCounter_ = 0;
    NextRandom random_;
};

// The shake of the whole story scene, initialised at start-up.
ScreenShake& GlobalShake();

}  // namespace kdcs::event
