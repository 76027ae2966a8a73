// Small common effect classes with one behaviour each: the full-screen fade
// ("17"), the floor-crack proxy ("21"), the stage point light ("0"), the
// squared-fade model ("2", "3") and the Yusya set's linear vanish ("1").
#pragma once

#include <cstdint>

#include "actor/EffectEvent.h"
#include "effects/Effect3DTask.h"
#include "effects/EffectTask.h"

// A quad over the whole render area whose alpha goes from a start value to a hold value and then
// to 0. Deleting it in the middle of a hold is allowed, as the destructor returns the count it
// took.
class FadeEffect : public EffectTask {
public:
    FadeEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~FadeEffect() override;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    bool IsNoShakeX() override { return true; }
    bool IsNoShakeY() override { return true; }
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void StepAnimation() override {}
    void UpdatePosition() override;

    int32_t GetPhase() const { return phase_; }
    bool HoldsCount() const { return pushed_ != 0; }
    float GetStartAlpha() const { return startAlpha_; }
    float GetHoldAlpha() const { return holdAlpha_; }

private:
    int32_t phase_ = 0;
    // The fade took a count of the BG-off counter in its hold.
    int32_t pushed_ = 0;
    float startAlpha_ = 0.0f;
    float holdAlpha_ = 1.0f;
    int32_t blendMode_ = 0;
};

// Shows nothing itself. It turns one general request into the crack that fits the stage and
// character, and stops when that crack lets go of the link.
class FloorCrackEffect : public EffectTask {
public:
    using EffectTask::EffectTask;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // The crack's effect number for a stage and variant; -1 outside the
    // table (stages 0..11, variants 0 and 1).
    static int32_t CrackFor(int32_t stage, int32_t variant);
    // Variant 1 for the characters whose cracks are the second kind.
    static int32_t VariantOfCharacter(int32_t character);

    void SetParams(const float* words, int32_t count) override;
    void CreateSprite() override { spriteCount_ = 0; }
    void OnApplied(const EffectEvent& e) override;
    void ReleaseLink(IEffect* e) override;
    int32_t GetExtraDelay() override { return 0; }
    void OnStandAction() override {}

    int32_t GetCrackKind() const { return crackKind_; }

private:
    // Selects how the variant is found: 1 fixes the second column, 0 goes by the character,
    // anything else takes the first column.
    int32_t crackKind_ = 0;
};

// Has no sprite; its only output is the colour it posts on each step. A length or RequestEnd leads
// to a fade, Stop to black at once.
class PointLightEffect : public EffectTask {
public:
    PointLightEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void CreateSprite() override { spriteCount_ = 0; }
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void Stop() override;
    void RequestEnd() override;

    const float* GetPostedColour() const { return posted_; }
    int32_t GetLightId() const { return lightId_; }
    int32_t GetPhase() const { return phase_; }

private:
    void Post();

    int32_t phase_ = 0;
    // -1 matches no phase, so the first step counts as entering one.
    int32_t lastPhase_ = -1;
    // Steps since the phase began; during the hold it runs only when a length is set.
    int32_t frameCount_ = 0;
    // The colour last sent, red to alpha. Alpha is forced to 1 while pulsing or fading.
    float posted_[4] = {0, 0, 0, 1};
    float pulseBase_[4] = {0, 0, 0, 0};
    int32_t endRequested_ = 0;
    // Steps for a full turn of the pulse; 0 switches the pulse off.
    float pulsePeriod_ = 0.0f;
    // Scales only the depth of the pulse, not the light's brightness: at 0 the pulse changes no
    // colour.
    float intensity_ = 0.0f;
    // After SetParams this is the resolved number, no longer the own-or-other choice of the
    // request.
    int32_t lightId_ = 0;
    float pulseAngle_ = 0.0f;
    int32_t lightValue_ = 0;
};

// Takes no parameters; its alpha depends on the fade rates alone.
class Yu3DGyunGyun : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void SetParams(const float*, int32_t) override {}
    void StepEffect() override;
};

// Differs from the class above in that it touches the alpha only while fading out, so a value set
// elsewhere lasts until then.
class VanishFadeOutEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void StepEffect() override;
};
