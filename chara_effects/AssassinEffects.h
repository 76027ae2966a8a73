// The assassin's model effects: the entrance rose that flies in and bursts,
// the win rose, the charge wing, the nail whose bones carry other effects,
// and the swan sprite that plays on through an end request.
#pragma once

#include <cstdint>

#include "effects/Effect3DTask.h"
#include "effects/EffectTask.h"

class EffectKeyChain;

// Binds the classes of this header to the key rows naming them.
void BindAssassinClasses(EffectKeyChain& chain);

class AssassinAppearRoseEffect : public Effect3DTask {
public:
    static constexpr int32_t kBurst = 416;
    static constexpr float kApproach = 80.0f;
    AssassinAppearRoseEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // The fade-out a rose keeps for a given one: s, or s / 2 + 30 when that
    // is longer.
    static int32_t KeptFadeOut(int32_t s);
    void OnStart() override;
    void StepEffect() override;
    void ApplyColor() override;
    // The burst's end clears it.
    void ReleaseLink(IEffect* e) override;

    float rest[2] = {0, 0};
    float approach[2] = {0, 0};
    IEffect* burst = nullptr;
    int32_t initialFadeOut = 60;
    float partAlpha[2] = {1.0f, 1.0f};

private:
    void Burst();
};

class AssassinWinRoseEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void OnStart() override;
    void StepEffect() override;
    float rest[3] = {0, 0, 0};
};

class AssassinHSPChargeWingEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void SetParams(const float* words, int32_t count) override;
    void OnStart() override;
    int32_t clip = 0;
    int32_t duration = 0;
};

class AssassinNailMarkBoneEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void SetParams(const float*, int32_t) override {}
    // Its own placing of the attached effects replaces the base's.
    void UpdateRunning() override {}
    void OnStart() override;
    void StepEffect() override;
    float start[3] = {0, 0, 0};
};

// The whip: it plays its clip once, sheds an after-image on each of its
// bones as it starts, and runs a long fade-in as many times faster as it is
// longer than its reference.
class AssassinThrowWhipEffect : public Effect3DTask {
public:
    static constexpr int32_t kAfterImage = 52;
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // Lifetime steps a tick runs at elapsed frame e: fade-in / reference
    // while fading in (1 for a reference of 0 or less), never past the
    // fade-in's end; 1 afterwards.
    static int32_t StepsPerTick(int32_t fadeIn, int32_t reference, int32_t elapsed);
    void SetParams(const float* words, int32_t count) override;
    void OnStart() override;
    void StepEffect() override;
    void LateUpdate() override;

    int32_t clip = 0;
    int32_t referenceFadeIn = -1;
    int32_t afterImageCount = 1;
    float afterImageScale = 1.0f;
    // After-images asked of the common factory so far.
    int32_t afterImagesAsked = 0;

private:
    void ShedAfterImages();
};

class AssassinHSPSwanEffect : public EffectTask {
public:
    using EffectTask::EffectTask;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // Plays on to the end of its own length.
    void RequestEnd() override {}
};
