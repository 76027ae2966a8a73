// Render passes: draw-list nodes that, when the walk reaches them, switch
// the render target, open or close the sprite batch, switch the camera view,
// copy the screen or run a post-process. Pass nodes are owned by the draw
// list: their Detach frees them, so detaching a section frees its passes
// exactly once. Never delete a linked pass node yourself.
#pragma once

#include <cstdint>

#include "engine/Math3D.h"
#include "engine/NextScene.h"
#include "engine/NextView.h"

class CNextGraphic;
class CNextPostEffect;
class INextSpriteManager;
class NextShader;

// The common part: Detach unlinks and deletes.
class CNextPass : public CNextScene {
public:
    CNextPass() : CNextScene(0) {}
    void Detach() override;

protected:
    // Inserts the new node into section at priority and enables it; a null
    // section frees it and gives null.
    template <class T>
    static T* Insert(CNextScene* section, T* node, uint32_t priority);
};

// Writes the models' "g_Brightness" from the post effect's bloom vector.
class BGBrightnessSetter : public CNextPass {
public:
    enum Mode : int32_t { kReset = 0, kSet = 1 };

    static BGBrightnessSetter* Create(CNextScene* section, CNextPostEffect* post, uint32_t priority);
    static BGBrightnessSetter* CreateReset(CNextScene* section, CNextPostEffect* post, uint32_t priority);

    // The models' shared effect; until one is registered the node does nothing.
    static void SetMeshEffect(NextShader* effect);
    static NextShader* MeshEffect();
    // Mode 1: four copies of bloom[0]; mode 0: (1, 1, 1, 1).
    static void Apply(NextShader* meshEffect, const float* bloom, int32_t mode);

    void Draw(CNextGraphic* graphic) override;

    int32_t mode = kReset;
    CNextPostEffect* post = nullptr;
};

// Puts a fixed camera in view slot 1 for the nodes that follow, and takes it
// away again; used in pairs.
class FixedViewHelper : public CNextPass {
public:
    static FixedViewHelper* Create(CNextScene* section, const CNextView* view, uint32_t priority);
    static FixedViewHelper* CreateDefault(CNextScene* section, uint32_t priority);

    void Draw(CNextGraphic* graphic) override;

    CNextView view;
    int32_t useFixedView = 0;
};

// Begin: draws the following nodes into the quarter-size target. End: back
// to the previous target and the particle surface blended onto it.
class ParticleSurfaceBeginEndManager : public CNextPass {
public:
    // The begin node (the end node goes in at endPriority).
    static ParticleSurfaceBeginEndManager* Create(CNextScene* section, CNextPostEffect* post, uint32_t beginPriority,
                                                  uint32_t endPriority);

    void Draw(CNextGraphic* graphic) override;

    int32_t begin = 0;
    CNextPostEffect* post = nullptr;
};

// The bloom composite onto the current colour target.
class PostEffectManager : public CNextPass {
public:
    static PostEffectManager* Create(CNextScene* section, CNextPostEffect* post, uint32_t priority);

    void Draw(CNextGraphic* graphic) override;

    CNextPostEffect* post = nullptr;
    int32_t mode = 0;
};

// Render target 0 into the quarter-size screen copy that effects sample.
class ScreenCopyManager : public CNextPass {
public:
    static ScreenCopyManager* Create(CNextScene* section, uint32_t priority);

    void Draw(CNextGraphic* graphic) override;

    int32_t mode = 0;
};

// Around a section's content on the update walk: the shadow-map camera in
// view slot 2 and the shadow map as render target.
class ShadowMapBeginEndManager : public CNextPass {
public:
    static constexpr uint32_t kEndPriority = 0xFFFFFFFFu;

    // The light that casts the shadow: by default light 0 of the device's
    // light manager (position and target); a source set here replaces it,
    // null restores the default. With no light the passes do nothing.
    using LightSource = bool (*)(CNextGraphic* graphic, m3d::Vec3* position, m3d::Vec3* target);
    static void SetLightSource(LightSource source);

    // A begin node at priority 0 and an end node at the last priority; the
    // object is not used.
    static ShadowMapBeginEndManager* Create(CNextScene* section, void* object);
    // The shadow camera for a scene camera, a light and a square map.
    static CNextView MakeShadowView(const CNextView& camera, const m3d::Vec3& lightPosition,
                                    const m3d::Vec3& lightTarget, uint32_t mapWidth, uint32_t mapHeight);

    void Update(CNextGraphic* graphic) override;
    void Draw(CNextGraphic*) override {}

    int32_t begin = 0;
};

// Opens or closes the sprite batch.
class SpriteBeginEndManager : public CNextPass {
public:
    static SpriteBeginEndManager* Create(CNextScene* section, INextSpriteManager* batch, uint32_t priority,
                                         bool antialias);
    static SpriteBeginEndManager* CreateEnd(CNextScene* section, INextSpriteManager* batch, uint32_t priority);

    void Draw(CNextGraphic* graphic) override;

    INextSpriteManager* batch = nullptr;
    int32_t end = 0;
    int32_t antialias = 0;
};

// The frame so far resolved into the plain surface, which becomes the target.
class SwitchBackBuffer : public CNextPass {
public:
    static SwitchBackBuffer* Create(CNextScene* section, uint32_t priority);

    void Draw(CNextGraphic* graphic) override;
};
