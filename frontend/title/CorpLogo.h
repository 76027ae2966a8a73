// The two company logos: each fades in over 30 frames, holds for 60, shows
// for its display length and fades out over 30. Frames are counted as
// integers, so the progress of a phase is exactly frame / length.
#pragma once

#include <cstdint>

#include "app/LoadingSequence.h"
#include "engine/NextFile.h"
#include "engine/NextSprite.h"

class INextTex;

namespace CorpLogo {

struct LogoEntry {
    char file[128];
    int32_t displayFrames;
};
extern const LogoEntry kLogos[2];

constexpr int32_t kFadeInFrames = 30;
constexpr int32_t kHoldFrames = 60;
constexpr int32_t kFadeOutFrames = 30;

class Sequence final : public LoadingSequence {
public:
    Sequence() = default;
    ~Sequence() override;

    int32_t GetLogo() const { return logo_; }
    int32_t GetPhase() const { return phase_; }
    float GetProgress() const { return progress_; }
    bool IsSkipping() const { return skip_ != 0; }
    const CNextSprite& GetSprite(int i) const { return sprites_[i]; }

private:
    void RequestFiles() override;
    void Build() override;
    void Step(int32_t state) override;
    void Tick();
    void Advance(int32_t length, int nextPhase);

    int32_t logo_ = 0;
    float progress_ = 0.0f;
    int32_t frame_ = 0;
    int32_t phase_ = 0;
    CNextSprite sprites_[2];
    INextTex* textures_[2] = {};
    NextBuffer files_[2];
    int32_t skip_ = 0;
    NextRequestHandle lastRequest_ = 0;
};

}  // namespace CorpLogo
