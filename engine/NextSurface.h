// Render surfaces (texture targets, plain targets, depth surfaces), the
// colour-and-depth pair of a render target, and the stack that saves and
// restores the device's targets around a pass.
#pragma once

#include <cstdint>

#include "platform/gfx.h"

class CNextGraphic;
class CNextView;
class INextTex;

class CNextSurface {
public:
    enum Kind : int32_t { kTexture = 0, kPlain = 1, kDepth = 2 };

    CNextSurface() = default;
    CNextSurface(const CNextSurface&) = delete;
    CNextSurface& operator=(const CNextSurface&) = delete;
    virtual ~CNextSurface() { Release(); }

    // 0 on success. A texture target gives -1 when its texture fails and -2
    // when its surface cannot be had; every other failure gives -1. Any
    // other kind with a null graphic only records the size. What was made
    // is released on failure; new surfaces start cleared.
    int Create(int32_t kind, CNextGraphic* graphic, uint32_t width, uint32_t height, gfx::Format format,
               uint32_t multisample);
    void Release();

    INextTex* texture = nullptr;  // texture targets only
    gfx::Surface* surface = nullptr;
    uint32_t width = 0, height = 0;
    int32_t kind = 0;
};

struct NextRenderTarget {
    NextRenderTarget() = default;
    NextRenderTarget(const NextRenderTarget&) = delete;
    NextRenderTarget& operator=(const NextRenderTarget&) = delete;

    // Multisampled: a plain colour target; otherwise a texture target. The
    // depth part has the same multisampling. A failing part stays empty;
    // the result is 0.
    int Create(CNextGraphic* graphic, uint32_t width, uint32_t height, gfx::Format colorFormat,
               gfx::Format depthFormat, uint32_t multisample);
    void Release();

    CNextSurface color;
    CNextSurface depth;
    uint32_t width = 0, height = 0;
};

class NextRenderTargetStack {
public:
    static constexpr int kLevels = 16;

    NextRenderTargetStack() = default;
    NextRenderTargetStack(const NextRenderTargetStack&) = delete;
    NextRenderTargetStack& operator=(const NextRenderTargetStack&) = delete;
    ~NextRenderTargetStack();

    // Saves the device's targets 0 and 1 and depth surface, then draws to
    // color (and depth, none for null) with the view's current viewport when
    // a view is given. A push beyond 16 levels is refused (false, with a
    // debug line) and changes nothing.
    bool Begin(CNextGraphic* graphic, CNextSurface* color, CNextSurface* depth, CNextView* view);
    // Restores the top level; refused on an empty stack.
    bool End(CNextGraphic* graphic);
    int Top() const { return top_; }

private:
    struct Level {
        gfx::Surface* target0 = nullptr;
        gfx::Surface* target1 = nullptr;
        gfx::Surface* depth = nullptr;
    };
    int top_ = -1;
    Level levels_[kLevels];
};
