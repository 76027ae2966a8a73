// The speed-line background of close-up moments (common effect 58): one
// shared quad model, drawn by a pass of its own that scrolls line layers over
// a base picture and tints them by a gradation. GyunBG is the scene node that
// draws a copy of the model; GyunGyunEX is the effect that owns a node, tilts
// it against the camera, grows it and fades it.
#pragma once

#include <cstdint>

#include "effects/EffectTask.h"
#include "engine/Math3D.h"
#include "engine/NextModel.h"
#include "engine/NextScene.h"

class CNextGraphic;

class GyunBG final : public CNextScene {
public:
    GyunBG() : CNextScene(0) {}
    ~GyunBG() override;

    // The shared model ("data/common/gyunbg/gyunbg.nxb") and the pass's
    // effect, once for the whole run; false when the effect cannot be made
    // (the model may still be missing: nothing draws then).
    static int LoadShared();
    static bool LoadShared(CNextGraphic* graphic, const uint8_t* nxb, size_t size);
    static void FreeShared();
    static bool HasModel();

    // The node's model becomes a copy of the shared one; false without it.
    bool TakeModel();
    void Draw(CNextGraphic* graphic) override;

    // The node's world transform: scale, then the x and y rotations, then
    // the position; the view is a copy of the current one at z -10 looking
    // along +z.
    m3d::Mat4 WorldMatrix() const;

    m3d::Vec3 position{0, 0, 0}, rotation{0, 0, 0}, scale{1, 1, 1};
    float uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    float phase = 0.0f, speed = 1.0f;
    int32_t vertical = 0;
    float alpha = 1.0f;
    // Primitives of the last draw.
    int32_t drawn = 0;

private:
    CNextAffModelManager model_;
    bool hasModel_ = false;
};

class GyunGyunEX final : public EffectTask {
public:
    GyunGyunEX(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {}
    ~GyunGyunEX() override;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    void CreateSprite() override {}
    void RegisterSprite() override {}
    void StepAnimation() override {}
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;

    const GyunBG& Node() const { return node_; }
    float Grow() const { return grow_; }
    int32_t Counter() const { return counter_; }

private:
    GyunBG node_;
    float grow_ = 1.0f;
    int32_t counter_ = 0;
    int32_t sideFlag_ = 0;
    bool inserted_ = false;
};

// Binds GyunGyunEX to its key in the common factory's chain.
void RegisterSpeedLineBackground();
