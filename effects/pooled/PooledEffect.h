// What the pooled particle and ribbon effects share: no sprite of their
// own, scenes drawn at the effect's draw priority (optionally through a
// fixed camera view), taken out of the draw list when the effect goes.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/EffectScene.h"
#include "effects/EffectTask.h"
#include "effects/pooled/PooledDraw.h"

class FixedViewHelper;
class EffectKeyChain;

namespace pooled {

// A particle scene of the pools, drawn by the particle scenes' draw.
class QuadScene : public EffectParticleScene {};

// A pool's size, held to what its quads may take: a count past the cap is
// cut (with a debug line) to whole bursts.
int32_t CapPool(double particles, int32_t perBurst, const char* who);

// A quad scene whose particles of type P come in bursts of a fixed size,
// every slot of the pool filled at its start.
template <class P>
class BurstPool : public QuadScene {
public:
    using Particle = P;
    int32_t regenerate = 1;
    int32_t living = 0;
    int32_t nextBurst = 0;
    const std::vector<P>& Particles() const { return particles_; }

protected:
    // Takes the texture, sizes the pool to n particles in bursts of
    // perBurst (at least 1) and fills burst k into slot k.
    template <class Generate>
    void StartPool(INextTex* tex, int32_t n, int32_t perBurst, Generate&& generate) {
        if (tex) tex->AddRef();
        ReleaseResources();
        texture = tex;
        particles_.assign(size_t(n), P{});
        AllocQuads(n);
        quadCount = 0;
        const int32_t slots = perBurst > 0 ? n / perBurst : 0;
        for (int32_t k = 0; k < slots; ++k) generate(k, k);
        nextBurst = slots;
        living = n;
    }
    // Steps the pool burst by burst at elapsed frame x. A particle whose
    // word `Life` is negative has ended; one whose start is still ahead
    // waits (and counts as living) while the pool regenerates, and ends at
    // once when it no longer does. step(q) moves a started particle and
    // answers false when it has ended, having marked it so. A burst whose
    // particles have all ended is refilled while the pool regenerates.
    template <auto Life, class Step, class Refill>
    void StepBursts(float x, int32_t perBurst, Step&& step, Refill&& refill) {
        living = 0;
        if (perBurst <= 0) return;
        const int32_t slots = int32_t(particles_.size()) / perBurst;
        for (int32_t slot = 0; slot < slots; ++slot) {
            int32_t ended = 0;
            for (int32_t j = 0; j < perBurst; ++j) {
                P& q = particles_[size_t(slot * perBurst + j)];
                if (q.*Life < 0) {
                    ++ended;
                } else if (x < q.start) {
                    if (regenerate) {
                        ++living;
                    } else {
                        q.*Life = -1;
                        ++ended;
                    }
                } else if (step(q)) {
                    ++living;
                } else {
                    ++ended;
                }
            }
            if (ended == perBurst && regenerate) refill(slot, nextBurst++);
        }
    }

    std::vector<P> particles_;
};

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
// The common chains' pooled keys ("37", "38", "57", "52", "83", the ship light cone "135").
void RegisterPooledEffects();
