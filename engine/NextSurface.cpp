/*
 * Makes render surfaces through the graphic's device or texture manager, and swaps the device's
 * targets for the length of a pass. NextRenderTarget pairs two CNextSurface objects, whose surface
 * pointers NextRenderTargetStack::Begin can set on the device after saving what was bound there.
 * End puts the saved targets back, so the two calls must pair up, last in, first out.
 */
#include "engine/NextSurface.h"

#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"

int CNextSurface::Create(int32_t k, CNextGraphic* graphic, uint32_t w, uint32_t h, gfx::Format format,
                         uint32_t multisample) {
    // What was held goes first, so a failed call leaves the object empty, with size and kind 0.
    Release();
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (k != kTexture && k != kPlain && k != kDepth) {
        if (graphic) return -1;
        width = w;
        height = h;
        kind = k;
        return 0;
    }
    if (!device) return -1;
    if (k == kTexture) {
        INextTexManager* mgr = graphic->TexManager();
        // With a null name the manager looks for no entry to share, so each target gets a texture
        // of its own.
        INextTex* tex = mgr ? mgr->Create(w, h, 1, format, kNextTexUsageRenderTarget, nullptr) : nullptr;
        if (!tex || !tex->GetTexture()) {
            if (tex) tex->Release();
            return -1;
        }
        surface = tex->GetTexture()->GetSurfaceLevel(0);
        if (!surface) {
            tex->Release();
            return -2;
        }
        texture = tex;
    } else {
        surface = k == kPlain ? device->CreateRenderTarget(w, h, format, multisample)
                              : device->CreateDepthStencil(w, h, format, multisample);
        if (!surface) return -1;
    }
    width = w;
    height = h;
    kind = k;
    return 0;
}

void CNextSurface::Release() {
    if (surface) surface->Release();
    if (texture) texture->Release();
    surface = nullptr;
    texture = nullptr;
    width = height = 0;
    kind = 0;
}

int NextRenderTarget::Create(CNextGraphic* graphic, uint32_t w, uint32_t h, gfx::Format colorFormat,
                             gfx::Format depthFormat, uint32_t multisample) {
    // Counts 0 and 1 mean no multisampling: 4 gives a plain colour target without a texture, 1
    // gives a texture target.
    bool ms = multisample >= 2;
    color.Create(ms ? CNextSurface::kPlain : CNextSurface::kTexture, graphic, w, h, colorFormat, multisample);
    depth.Create(CNextSurface::kDepth, graphic, w, h, depthFormat, multisample);
    // The size is recorded even when a part failed; a null surface in color or depth is the sign
    // of that.
    width = w;
    height = h;
    return 0;
}

void NextRenderTarget::Release() {
    color.Release();
    depth.Release();
    width = height = 0;
}

NextRenderTargetStack::~NextRenderTargetStack() {
    // Levels still open are only released, not set on the device again.
    for (; top_ >= 0; --top_) {
        Level& l = levels_[top_];
        for (gfx::Surface* s : {l.target0, l.target1, l.depth})
            if (s) s->Release();
        l = Level{};
    }
}

bool NextRenderTargetStack::Begin(CNextGraphic* graphic, CNextSurface* color, CNextSurface* depth, CNextView* view) {
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device) return false;
    // top_ is -1 when empty. At 15 all 16 levels are in use, and the push is refused before
    // anything is saved.
    if (top_ + 1 >= kLevels) {
        NextDebug::Printf("NextRenderTargetStack: more than %d levels refused\n", kLevels);
        return false;
    }
    Level& l = levels_[++top_];
    l.target0 = device->GetRenderTarget(0);
    l.target1 = device->GetRenderTarget(1);
    l.depth = device->GetDepthStencil();
    // A missing target still takes its level, so every Begin keeps its End.
    device->SetRenderTarget(0, color ? color->surface : nullptr);
    device->SetDepthStencil(depth ? depth->surface : nullptr);
    if (view) view->SetViewport(device);
    return true;
}

bool NextRenderTargetStack::End(CNextGraphic* graphic) {
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device) return false;
    if (top_ < 0) {
        NextDebug::Printf("NextRenderTargetStack: end without begin refused\n");
        return false;
    }
    Level& l = levels_[top_--];
    // Target 0 is set only if one was saved, whereas a null target 1 or depth surface is passed on
    // to the device.
    if (l.target0) device->SetRenderTarget(0, l.target0);
    device->SetRenderTarget(1, l.target1);
    device->SetDepthStencil(l.depth);
    for (gfx::Surface* s : {l.target0, l.target1, l.depth})
        if (s) s->Release();
    l = Level{};
    return true;
}
