/*
 * Works out a two-axis offset per frame by multiplying a wave by a fade envelope. Start sets the
 * envelope and restarts both waves, each Step then advances the frame and the current wave, and
 * End cuts the hold short so that the fade-out begins. Two waves swap roles through pointers: a
 * new one is written into the idle wave and, while a cross-fade runs, both are stepped and
 * blended. SetCurrentWave leaves the timing alone, so it may come before or after Start.
 */
#include "story/ScreenShake.h"

#include <cmath>
#include <utility>

namespace kdcs::event {

namespace {

constexpr float kTwoPi = 6.2831855f;

// A period of 0 (or less) would divide by zero: the phase stays 0.
float Phase(int32_t counter, float period) {
    if (!(period > 0.0f)) return 0.0f;
    // The phase runs from 0 up to 1: counter 70 with period 60 leaves 10, which gives about 0.167.
    return static_cast<float>(std::fmod(static_cast<double>(counter), static_cast<double>(period))) / period;
}

}  // namespace

void ShakeWave::Step(NextRandom& random) {
    const float px = Phase(counter, periodX);
    const float py = Phase(counter, periodY);
    switch (mode) {
    case 0: {
        // One draw feeds both factors, the sine and cosine of the same angle, so the direction
        // changes with each step.
        const float r = static_cast<float>(random.Real());
        const float sx = std::sin(kTwoPi * r) * amplitudeX;
        const float sy = std::cos(kTwoPi * (1.0f - r)) * amplitudeY;
        x = std::sin(kTwoPi * px) * sx;
        y = std::cos(kTwoPi * py) * sy;
        break;
    }
    case 1:
        x = std::sin(kTwoPi * px) * amplitudeX;
        y = std::cos(kTwoPi * py) * amplitudeY;
        break;
    default: {
        const float r1 = static_cast<float>(random.Real());
        const float r2 = static_cast<float>(random.Real());
        x = (2.0f * r1 - 1.0f) * amplitudeX;
        y = (2.0f * r2 - 1.0f) * amplitudeY;
        break;
    }
    }
    ++counter;
}

void ScreenShake::Init() {
    // The pointers aim at this object's own two waves and trade places when a new wave takes over.
    current_ = &waveA_;
    next_ = &waveB_;
    fadeIn_ = hold_ = fadeOut_ = frame_ = 0;
    offsetX_ = offsetY_ = 0.0f;
    active_ = 0;
    crossFrames_ = crossCounter_ = 0;
}

void ScreenShake::Reset() {
    waveA_ = ShakeWave{};
    waveB_ = ShakeWave{};
    Init();
}

void ScreenShake::Start(int32_t fadeIn, int32_t hold, int32_t fadeOut) {
    fadeIn_ = fadeIn;
    hold_ = hold;
    fadeOut_ = fadeOut;
    frame_ = 0;
    active_ = 1;
    waveA_.counter = 0;
    waveB_.counter = 0;
}

void ScreenShake::SetCurrentWave(const ShakeDesc& d) {
    current_->mode = d.mode;
    current_->amplitudeX = d.amplitudeX;
    current_->amplitudeY = d.amplitudeY;
    current_->periodX = d.periodX;
    current_->periodY = d.periodY;
}

void ScreenShake::ChangeWave(const ShakeDesc& d, int32_t crossFadeFrames) {
    next_->mode = d.mode;
    next_->amplitudeX = d.amplitudeX;
    next_->amplitudeY = d.amplitudeY;
    next_->periodX = d.periodX;
    next_->periodY = d.periodY;
    next_->counter = 0;
    crossCounter_ = 0;
    // A negative length would never finish the blend: swap at once as for 0.
    if (crossFadeFrames <= 0) {
        std::swap(current_, next_);
        crossFrames_ = 0;
        return;
    }
    crossFrames_ = crossFadeFrames;
}

int32_t ScreenShake::End(int32_t fadeOutFrames) {
    if (!active_) return 0;
    if (frame_ < fadeIn_) {
        frame_ = fadeIn_;
        hold_ = 0;
    } else {
        // With a fade-in of 10 and frame 40 the hold becomes 30, so End(20) gives 0.95 on frame 41
        // and goes inactive on frame 60.
        hold_ = frame_ - fadeIn_;
    }
    fadeOut_ = fadeOutFrames;
    if (fadeOutFrames != 0) return fadeOutFrames;
    // Without a fade-out this extra step lands past the end of the envelope, which clears active_
    // and zeroes the offset at once.
    Step();
    return active_;
}

void ScreenShake::Step() {
    if (!active_) return;
    const int32_t f = ++frame_;
    float e;
    if (f < fadeIn_) {
        e = static_cast<float>(f) / static_cast<float>(fadeIn_);
        if (e < 0.0f) e = 0.0f;
    } else if (hold_ < 0 || f < fadeIn_ + hold_) {
        e = 1.0f;
    } else if (f < fadeIn_ + hold_ + fadeOut_) {
        e = 1.0f - static_cast<float>(f - fadeIn_ - hold_) / static_cast<float>(fadeOut_);
    } else {
        active_ = 0;
        e = 0.0f;
    }
    current_->Step(random_);
    float x = current_->x;
    float y = current_->y;
    // A blend of 4 frames weights the new wave 0, 0.25, 0.5 and 0.75, then swaps it in with its
    // counter kept.
    if (crossCounter_ < crossFrames_) {
        next_->Step(random_);
        const float t = static_cast<float>(crossCounter_) / static_cast<float>(crossFrames_);
        x = (1.0f - t) * x + t * next_->x;
        y = (1.0f - t) * y + t * next_->y;
        if (++crossCounter_ >= crossFrames_) {
            std::swap(current_, next_);
            crossFrames_ = crossCounter_ = 0;
        }
    }
    offsetX_ = x * e;
    offsetY_ = y * e;
}

ScreenShake& GlobalShake() {
    static ScreenShake shake;
    return shake;
}

}  // namespace kdcs::event

namespace kdcs::event {

void ScreenShake::CompleteCrossFade() {
    // With no blend running, a swap would bring the previous wave back.
    if (crossCounter_ >= crossFrames_) return;
    std::swap(current_, next_);
    crossFrames_ = crossCounter_ = 0;
}

}  // namespace kdcs::event
