/*
 * Builds the nodes that switch targets, views and sprite batches in the middle of a section's
 * walk, and does their work when the walk calls Draw or, for the shadow map, Update. The factories
 * allocate without throwing and pass the node to Insert, after which the section owns it. A begin
 * and its end hold no pointer to each other: the end undoes the begin through shared state, such
 * as the target stack, the view set's current and previous slots and a file-level draw count. A
 * begin must therefore run before its end, and pairs that use the same slot must not overlap.
 */
#include "engine/NextPass.h"

#include "engine/NextLight.h"

#include <new>

#include "engine/NextGraphic.h"
#include "engine/NextPostEffect.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"

namespace {

// Kept as a bare pointer and never freed here, so whoever registers an effect must register null
// or another one before deleting it.
NextShader* g_meshEffect = nullptr;
ShadowMapBeginEndManager::LightSource g_lightSource = nullptr;
// The device's draw count when the particle surface was begun: an end that
// finds it unchanged has a surface that still holds only its clear.
uint32_t g_particleDrawsAtBegin = 0;

// Without a device both readings are 0, so the end node sees no change and takes the skip path.
uint32_t DrawsSoFar(CNextGraphic* graphic) {
    gfx::Device* device = graphic->Device();
    return device ? device->DrawCallCount() : 0;
}

// On false the two outputs are left unwritten, so a caller has to test the result before reading
// them.
bool LightOfDevice(CNextGraphic* graphic, m3d::Vec3* position, m3d::Vec3* target) {
    CNextLightManager* lights = graphic ? graphic->LightManager() : nullptr;
    if (!lights) return false;
    *position = lights->Light(0).position;
    *target = lights->Light(0).target;
    return true;
}

}  // namespace

// Unlinking comes first because the neighbours still point at this node. Nothing may touch the
// node after the call.
void CNextPass::Detach() {
    Unlink();
    delete this;
}

// Takes ownership of the node on every path. A null node gives null back, so a factory can pass
// the result of a nothrow new straight in.
template <class T>
T* CNextPass::Insert(CNextScene* section, T* node, uint32_t priority) {
    if (!node) return nullptr;
    if (!section) {
        delete node;
        return nullptr;
    }
    section->InsertByPriority(node, priority);
    node->SetEnabled(true);
    return node;
}

// -- brightness ---------------------------------------------------------------

BGBrightnessSetter* BGBrightnessSetter::Create(CNextScene* section, CNextPostEffect* post, uint32_t priority) {
    auto* n = new (std::nothrow) BGBrightnessSetter;
    // The post effect is kept by pointer and its bloom vector is read at draw time, so a later
    // change to that vector shows in the next draw.
    if (n) n->mode = kSet, n->post = post;
    return Insert(section, n, priority);
}

BGBrightnessSetter* BGBrightnessSetter::CreateReset(CNextScene* section, CNextPostEffect* post, uint32_t priority) {
    auto* n = new (std::nothrow) BGBrightnessSetter;
    // A reset writes ones whatever the post effect holds, but Draw still tests post, so one has to
    // be given here too.
    if (n) n->mode = kReset, n->post = post;
    return Insert(section, n, priority);
}

void BGBrightnessSetter::SetMeshEffect(NextShader* effect) { g_meshEffect = effect; }
NextShader* BGBrightnessSetter::MeshEffect() { return g_meshEffect; }

void BGBrightnessSetter::Apply(NextShader* meshEffect, const float* bloom, int32_t mode) {
    NextEffect* fx = meshEffect ? meshEffect->Effect() : nullptr;
    if (!fx) return;
    float value[4] = {1, 1, 1, 1};
    // With bloom[0] at 0.8 the shader gets (0.8, 0.8, 0.8, 0.8). A null bloom keeps the ones even
    // in mode kSet.
    if (mode == kSet && bloom) value[0] = value[1] = value[2] = value[3] = bloom[0];
    fx->SetFloatArray(fx->GetParameterByName("g_Brightness"), value, 4);
}

void BGBrightnessSetter::Draw(CNextGraphic*) {
    if (g_meshEffect && post) Apply(g_meshEffect, post->BloomParam(), mode);
}

// -- fixed view ---------------------------------------------------------------

FixedViewHelper* FixedViewHelper::Create(CNextScene* section, const CNextView* view, uint32_t priority) {
    auto* n = new (std::nothrow) FixedViewHelper;
    if (n) {
        // The camera is copied, so the caller's view may go away afterwards. With a null view the
        // node still switches to slot 1, using its default-constructed view.
        if (view) n->view = *view;
        n->useFixedView = 1;
    }
    return Insert(section, n, priority);
}

// Leaves useFixedView at 0, which makes this the closing half of a pair.
FixedViewHelper* FixedViewHelper::CreateDefault(CNextScene* section, uint32_t priority) {
    return Insert(section, new (std::nothrow) FixedViewHelper, priority);
}

void FixedViewHelper::Draw(CNextGraphic* graphic) {
    NextViewSet* set = graphic ? graphic->Views() : nullptr;
    if (!set) return;
    if (useFixedView) {
        // There is one previous slot, not a stack. From current 0 the begin gives previous 0 and
        // current 1, and the end swaps them back to current 0. A second begin before that end
        // would store 1 as previous and lose the way back to 0.
        set->previous = set->current;
        set->current = 1;
        // Slot 1 is refilled from the node at each draw, so changes made to the slot in between do
        // not last.
        set->views[1] = view;
        set->views[1].Apply(false);
    } else {
        int old = set->current;
        set->current = NextViewSet::Clamp(set->previous);
        set->previous = old;
    }
}

// -- particle surface ---------------------------------------------------------

ParticleSurfaceBeginEndManager* ParticleSurfaceBeginEndManager::Create(CNextScene* section, CNextPostEffect* post,
                                                                       uint32_t beginPriority, uint32_t endPriority) {
    // Tested before allocating, because Insert would free both nodes for a null section and b
    // would then be returned dangling.
    if (!section) return nullptr;
    auto* b = new (std::nothrow) ParticleSurfaceBeginEndManager;
    auto* e = new (std::nothrow) ParticleSurfaceBeginEndManager;
    // Neither half goes in unless both exist: a begin alone would leave the quarter target pushed
    // for the rest of the walk.
    if (!b || !e) {
        delete b;
        delete e;
        return nullptr;
    }
    b->begin = 1, b->post = post;
    e->begin = 0, e->post = post;
    // The begin goes first, so a pair at one priority still runs in order.
    Insert(section, b, beginPriority);
    Insert(section, e, endPriority);
    return b;
}

void ParticleSurfaceBeginEndManager::Draw(CNextGraphic* graphic) {
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!view) return;
    NextRenderTarget& quarter = graphic->QuarterTarget();
    if (begin) {
        graphic->TargetStack().Begin(graphic, &quarter.color, &quarter.depth, view);
        view->PushViewport(gfx::Viewport{0, 0, static_cast<int32_t>(quarter.width),
                                         static_cast<int32_t>(quarter.height), 0.0f, 1.0f});
        view->SetViewport(graphic);
        g_particleDrawsAtBegin = DrawsSoFar(graphic);
    } else {
        // Read before the composite below issues draws of its own, so the difference covers just
        // the nodes between begin and end. With 120 at the begin, 120 here means skip and 123
        // means composite.
        const bool drawn = DrawsSoFar(graphic) != g_particleDrawsAtBegin;
        graphic->TargetStack().End(graphic);
        view->PopViewport();
        view->SetViewport(graphic);
        // This has to follow End, so that CurrentColor is the outer target again and not the
        // quarter surface being read.
        if (post && drawn)
            post->DrawParticleSurface(graphic, graphic->CurrentColor(), &quarter.color);
        else if (post)
            post->SkipParticleSurface(graphic, graphic->CurrentColor());
    }
}

// -- post, screen copy, back buffer -------------------------------------------

PostEffectManager* PostEffectManager::Create(CNextScene* section, CNextPostEffect* post, uint32_t priority) {
    auto* n = new (std::nothrow) PostEffectManager;
    if (n) n->post = post;
    return Insert(section, n, priority);
}

void PostEffectManager::Draw(CNextGraphic* graphic) {
    if (graphic && post) post->DrawBloom(graphic, graphic->CurrentColor());
}

ScreenCopyManager* ScreenCopyManager::Create(CNextScene* section, uint32_t priority) {
    return Insert(section, new (std::nothrow) ScreenCopyManager, priority);
}

void ScreenCopyManager::Draw(CNextGraphic* graphic) {
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    if (!d) return;
    gfx::Surface* target = d->GetRenderTarget(0);
    d->StretchRect(target, nullptr, graphic->QuarterCopy().surface, nullptr, gfx::Filter::Linear);
    // GetRenderTarget hands out a reference, which has to be given back here or the surface would
    // be held once more per frame.
    if (target) target->Release();
}

SwitchBackBuffer* SwitchBackBuffer::Create(CNextScene* section, uint32_t priority) {
    return Insert(section, new (std::nothrow) SwitchBackBuffer, priority);
}

void SwitchBackBuffer::Draw(CNextGraphic* graphic) {
    if (graphic) graphic->ResolveFrame();
}

// -- sprites -----------------------------------------------------------------

SpriteBeginEndManager* SpriteBeginEndManager::Create(CNextScene* section, INextSpriteManager* batch,
                                                     uint32_t priority, bool antialias) {
    auto* n = new (std::nothrow) SpriteBeginEndManager;
    if (n) n->batch = batch, n->end = 0, n->antialias = antialias ? 1 : 0;
    return Insert(section, n, priority);
}

SpriteBeginEndManager* SpriteBeginEndManager::CreateEnd(CNextScene* section, INextSpriteManager* batch,
                                                        uint32_t priority) {
    auto* n = new (std::nothrow) SpriteBeginEndManager;
    // The antialias flag stays 0, as Draw reads it just for a begin.
    if (n) n->batch = batch, n->end = 1;
    return Insert(section, n, priority);
}

void SpriteBeginEndManager::Draw(CNextGraphic*) {
    if (!batch) return;
    if (end)
        batch->End();
    else
        batch->Begin(antialias != 0, false);
}

// -- shadow map ---------------------------------------------------------------

void ShadowMapBeginEndManager::SetLightSource(LightSource source) { g_lightSource = source; }

ShadowMapBeginEndManager* ShadowMapBeginEndManager::Create(CNextScene* section, void*) {
    if (!section) return nullptr;
    auto* b = new (std::nothrow) ShadowMapBeginEndManager;
    auto* e = new (std::nothrow) ShadowMapBeginEndManager;
    if (!b || !e) {
        delete b;
        delete e;
        return nullptr;
    }
    // The end node keeps the default begin of 0, which is all that tells the two apart in Update.
    b->begin = 1;
    Insert(section, b, 0);
    Insert(section, e, kEndPriority);
    return b;
}

// Starts from a copy of the scene camera, so fields not set here carry over. The light's position
// serves as an offset from the camera's eye, which makes the shadow volume travel with the camera.
CNextView ShadowMapBeginEndManager::MakeShadowView(const CNextView& camera, const m3d::Vec3& light,
                                                   const m3d::Vec3& lightTarget, uint32_t w, uint32_t h) {
    CNextView v = camera;
    v.CurrentViewport() = gfx::Viewport{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), 0.0f, 1.0f};
    v.fov = m3d::kPi / 6;
    // The test on h avoids a division by zero for a map without a size.
    v.aspect = h ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
    v.orthographic = 1;
    v.orthoWidth = v.orthoHeight = 64.0f;
    float cameraHeight = camera.eye.y;
    // The planes lie 600 apart whatever the heights: with the light at y 200 and the camera at y
    // 10, near is 90 and far is 690.
    v.nearPlane = light.y - cameraHeight - 100.0f;
    v.farPlane = 500.0f + light.y - cameraHeight;
    v.eye = camera.eye + light;
    // Above a height of 50 the eye climbs four extra units per unit: a camera at y 60 adds 40.
    if (cameraHeight > 50.0f) v.eye.y += (cameraHeight - 50.0f) * 4.0f;
    v.target = m3d::Vec3(camera.target.x + lightTarget.x, camera.target.y + lightTarget.y, lightTarget.z);
    v.Apply(true);
    return v;
}

void ShadowMapBeginEndManager::Update(CNextGraphic* graphic) {
    NextViewSet* set = graphic ? graphic->Views() : nullptr;
    m3d::Vec3 light, target;
    // The device's light 0 places the shadow camera unless a source is set;
    // without a light both nodes stand aside.
    LightSource source = g_lightSource ? g_lightSource : &LightOfDevice;
    // Begin and end both ask the source, so its answer must not change between them; otherwise a
    // pushed target would stay or one never pushed would be popped.
    if (!set || !source(graphic, &light, &target)) return;
    CNextSurface& map = graphic->ShadowMap();
    if (begin) {
        // Rebuilt from slot 0 at each update, so the scene camera has to be in that slot before
        // this node runs.
        set->views[2] = MakeShadowView(set->views[0], light, target, map.width, map.height);
        set->previous = set->current;
        set->current = 2;
        graphic->TargetStack().Begin(graphic, &map, nullptr, &set->views[2]);
    } else {
        graphic->TargetStack().End(graphic);
        set->current = NextViewSet::Clamp(set->previous);
        // The viewport is set last, once the old target and view are back, so that it fits the
        // target it will be used with.
        set->Current().SetViewport(graphic);
    }
}
