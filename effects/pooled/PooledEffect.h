// What the pooled particle and ribbon effects share: no sprite of their
// own, scenes drawn at the effect's draw priority (optionally through a
// fixed camera view), taken out of the draw list when the effect goes.
#pragma once

#include <cstdint>

#include "effects/EffectScene.h"
#include "effects/EffectTask.h"
#include "effects/pooled/PooledDraw.h"

class FixedViewHelper;
class EffectKeyChain;

namespace pooled {

// A particle scene drawn by the pooled quad draw.
class QuadScene : public EffectParticleScene {
public:
    void Draw(CNextGraphic* graphic) override { DrawQuads(graphic, *this); }
};

// A pool's size, held to what its quads may take: a count past the cap is
// cut (with a debug line) to whole bursts.
int32_t CapPool(double particles, int32_t perBurst, const char* who);

// The word of parameter i, 0 when the event gave fewer.
inline float Param(const float* w, int32_t count, int32_t i) { return w && i >= 0 && i < count ? w[i] : 0.0f; }

class PooledEffect : public EffectTask {
public:
    using EffectTask::EffectTask;
    ~PooledEffect() override;

    void CreateSprite() override { spriteCount_ = 0; }
    int32_t GetExtraDelay() override { return 0; }
    void OnStandAction() override {}
    void OnDying() override;

    // The instance's texture n, or null.
    INextTex* Texture(int32_t n);

protected:
    // Links the scene into the effect's draw list at its priority; with
    // fixedView, between two view passes made from the current camera.
    void InsertScene(CNextScene& scene, bool fixedView = false);
    // Takes the scenes (and the view passes) out of the draw list.
    void RemoveScenes();

    static constexpr int kMaxScenes = 8;
    CNextScene* scenes_[kMaxScenes] = {};
    int32_t sceneCount_ = 0;
    FixedViewHelper* views_[2] = {nullptr, nullptr};
};

}  // namespace pooled

// Binds the pooled classes to the rows of a key chain that name them.
void BindPooledClasses(EffectKeyChain& chain);
// The common chains' pooled keys ("37", "38", "57", "52", "83").
void RegisterPooledEffects();
