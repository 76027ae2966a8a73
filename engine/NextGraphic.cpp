// The graphics context: offscreen targets, views, texture manager, target
// stack and the aspect-keeping copy to the back buffer.
#include "engine/NextGraphic.h"

#include "engine/NextLight.h"

#include <cmath>

// Runs while the members and the base's device still exist; the surfaces and targets need to go
// before that device.
CNextGraphic::~CNextGraphic() { Release(); }

bool CNextGraphic::Init(const NextGraphicInit& init) {
    initialising_ = 1;
    // The back buffer gets no depth stencil and no multisampling, because the scene is drawn into
    // mainTarget_, which has its own. The different error codes of Create all become false here.
    if (Create(init.window, init.clientWidth, init.clientHeight, init.renderFormat, init.fullScreen, false, 0, 0) != 0)
        return false;
    return InitParts(init);
}

bool CNextGraphic::InitOnDevice(std::unique_ptr<gfx::Device> device, const NextGraphicInit& init) {
    initialising_ = 1;
    if (CreateOnDevice(std::move(device)) != 0) return false;
    return InitParts(init);
}

bool CNextGraphic::InitParts(const NextGraphicInit& init) {
    texManager_ = CNextTexManager::Create(Device());
    if (!texManager_) return false;
    uint32_t rw = init.renderWidth, rh = init.renderHeight;
    mainTarget_.Create(this, rw, rh, init.renderFormat, init.depthFormat, init.multisample);
    // Success is judged by the surfaces themselves: both colour and depth must exist.
    if (!mainTarget_.color.surface || !mainTarget_.depth.surface) return false;
    views_ = std::make_unique<NextViewSet>();
    // Frees the manager of an earlier Init that was not followed by Release; on the first call the
    // pointer is null.
    delete lightManager_;
    lightManager_ = new CNextLightManager;
    if (shadowMap_.Create(CNextSurface::kTexture, this, init.shadowSize, init.shadowSize, init.shadowFormat, 0) != 0)
        return false;
    // Integer division rounds down: 1280x720 gives 320x180, and a width of 1366 gives 341.
    quarterTarget_.Create(this, rw / 4, rh / 4, gfx::Format::A8R8G8B8, gfx::Format::D24S8, 0);
    if (!quarterTarget_.color.surface || !quarterTarget_.depth.surface) return false;
    fullTarget_.Create(this, rw, rh, gfx::Format::A8R8G8B8, gfx::Format::D24S8, 0);
    if (!fullTarget_.color.surface || !fullTarget_.depth.surface) return false;
    if (plainSurface_.Create(CNextSurface::kPlain, this, rw, rh, gfx::Format::X8R8G8B8, 0) != 0) return false;
    // Effects sample the screen copies, so they are textures unless multisampled.
    int32_t copyKind = init.multisample >= 2 ? CNextSurface::kPlain : CNextSurface::kTexture;
    if (screenCopy_.Create(copyKind, this, rw, rh, init.renderFormat, init.multisample) != 0) return false;
    if (quarterCopy_.Create(CNextSurface::kTexture, this, rw / 4, rh / 4, init.renderFormat, 0) != 0) return false;
    return true;
}

void CNextGraphic::Release() {
    // What other services keep of this device (effects, textures of the
    // manager below, the context itself) goes while all of it is still here.
    if (Device()) gfx::RunDeviceReleaseHooks(Device());
    // Closes targets still open, for example when a frame was cut short, before their surfaces are
    // released. The loop also stops when End reports false, so a failing End cannot hang it.
    while (targetStack_.Top() >= 0 && targetStack_.End(this)) {
    }
    for (CNextSurface* s : {&spare_[0], &spare_[1], &spare_[2], &quarterCopy_, &screenCopy_, &plainSurface_, &shadowMap_})
        s->Release();
    fullTarget_.Release();
    quarterTarget_.Release();
    mainTarget_.Release();
    // These point at member surfaces released just above; null makes CopyToBackBuffer fall back to
    // the render size instead of reading one of them.
    currentColor_ = currentDepth_ = nullptr;
    delete lightManager_;
    lightManager_ = nullptr;
    views_.reset();
    if (texManager_) texManager_->Release();
    texManager_ = nullptr;
    // Comes last because everything above was made on the device that the base class owns.
    CXDDisp::Release();
}

// Leaves one entry on the target stack, which EndFrame takes off again, so the two calls must be
// paired.
void CNextGraphic::BeginFrame() {
    if (!Device()) return;
    frameWord_ = 0;
    BeginScene();
    targetStack_.Begin(this, &mainTarget_.color, &mainTarget_.depth, CurrentView());
    Device()->SetRenderState(gfx::RS::MultisampleAntialias, 1);
    currentColor_ = &mainTarget_.color;
    currentDepth_ = &mainTarget_.depth;
}

void CNextGraphic::EndFrame() {
    if (!Device()) return;
    targetStack_.End(this);
    EndScene();
}

// Call between BeginFrame and EndFrame. It copies the possibly multisampled main target into
// plainSurface_ and makes that the current target, so later draws land on the resolved picture.
void CNextGraphic::ResolveFrame() {
    gfx::Device* d = Device();
    if (!d) return;
    d->SetRenderState(gfx::RS::MultisampleAntialias, 0);
    d->StretchRect(mainTarget_.color.surface, nullptr, plainSurface_.surface, nullptr, gfx::Filter::Linear);
    currentColor_ = &plainSurface_;
    // The depth must suit the new colour target: this one is created without multisampling, as
    // plainSurface_ is, while mainTarget_'s depth uses init.multisample.
    currentDepth_ = &fullTarget_.depth;
    // Ending before beginning replaces the entry from BeginFrame instead of adding one, so the
    // single End in EndFrame still balances the stack.
    targetStack_.End(this);
    targetStack_.Begin(this, currentColor_, currentDepth_, CurrentView());
}

// Takes whatever sits in target slot 0 as the back buffer, so no offscreen target may be bound
// there when this is called.
void CNextGraphic::CopyToBackBuffer() {
    gfx::Device* d = Device();
    gfx::Surface* back = d ? d->GetRenderTarget(0) : nullptr;
    if (!back) return;
    gfx::Surface* src = currentColor_ ? currentColor_->surface : nullptr;
    int32_t W = static_cast<int32_t>(back->Width()), H = static_cast<int32_t>(back->Height());
    int32_t rw = static_cast<int32_t>(RenderWidth()), rh = static_cast<int32_t>(RenderHeight());
    gfx::Rect srcRect{0, 0, src ? static_cast<int32_t>(src->Width()) : rw, src ? static_cast<int32_t>(src->Height()) : rh};
    gfx::Rect dstRect{0, 0, W, H};
    if (!noLetterbox_ && rh > 0 && H > 0) {
        const float fourThirds = 4.0f / 3.0f;
        float a = static_cast<float>(rw) / static_cast<float>(rh);
        float b = static_cast<float>(W) / static_cast<float>(H);
        // Exactly 4:3 counts as not wide. When both sides fall in the same class, the picture is
        // stretched over the whole back buffer.
        bool wideRender = a > fourThirds, wideBack = b > fourThirds;
        if (wideRender && !wideBack) {
            srcRect = {kBorderInset, kBorderInset, srcRect.right - kBorderInset, srcRect.bottom - kBorderInset};
            int32_t y = static_cast<int32_t>(std::fabs((static_cast<float>(H) - static_cast<float>(H) * b / a) * 0.5f));
            dstRect = {0, y, W, H - y};
            // The stretch below does not touch the bars, so without this clear they would keep old
            // contents.
            d->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
        } else if (!wideRender && wideBack) {
            // Bars left and right: a 1024x768 render on 1920x1080 is 1440 wide, so x is 240 and
            // the picture ends at 1680.
            int32_t x = static_cast<int32_t>(std::fabs((static_cast<float>(W) - static_cast<float>(H) * a) * 0.5f));
            dstRect = {x, 0, W - x, H};
            d->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
        }
    }
    d->StretchRect(src, &srcRect, back, &dstRect, gfx::Filter::Linear);
    // Gives back the reference obtained from GetRenderTarget; the early return above holds none.
    back->Release();
}
