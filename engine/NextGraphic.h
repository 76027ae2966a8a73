// The window, the display device and the graphics context that every draw
// receives. The game draws each frame offscreen at the render size and then
// stretches it into the back buffer, keeping its aspect ratio.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/NextShader.h"
#include "engine/NextSurface.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"

class CNextLightManager;

// The application's window procedure. Events reach the application through
// its own loop; the procedure is kept for the window's owner.
using NextWindowProc = intptr_t (*)(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

class NextWindow {
public:
    NextWindow() = default;
    NextWindow(const NextWindow&) = delete;
    NextWindow& operator=(const NextWindow&) = delete;
    ~NextWindow() { Destroy(); }

    // A framed window of that client size centred on the screen, or with
    // full screen a borderless one over the desktop. An existing window is
    // destroyed first, followed by a pause of one second. True when the
    // window exists.
    bool RegisterAndCreate(NextWindowProc proc, int clientWidth, int clientHeight, bool fullScreen,
                           const char* title, const char* className, int iconResource);
    void Show(bool show);
    void Destroy();

    gfx::Window* Handle() const { return window_.get(); }
    void* Instance() const { return instance_; }
    NextWindowProc Procedure() const { return proc_; }

private:
    void* instance_ = nullptr;
    std::unique_ptr<gfx::Window> window_;
    NextWindowProc proc_ = nullptr;
};

struct NextDisplayMode {
    int32_t width = 0, height = 0, refreshRate = 0;
    gfx::Format format = gfx::Format::X8R8G8B8;
};

// What a device would be reset with.
struct NextPresentParams {
    uint32_t backBufferWidth = 0, backBufferHeight = 0;
    gfx::Format backBufferFormat = gfx::Format::Unknown;
    uint32_t backBufferCount = 1;
    uint32_t multisample = 0, multisampleQuality = 0;
    uint32_t swapEffect = 1;  // discard
    NextWindow* window = nullptr;
    int32_t windowed = 1;
    int32_t autoDepthStencil = 0;
    gfx::Format autoDepthFormat = gfx::Format::D24S8;
    uint32_t flags = 0;
    uint32_t fullScreenRefresh = 0;
    uint32_t presentInterval = 0;
};

class CXDDisp {
public:
    CXDDisp() = default;
    CXDDisp(const CXDDisp&) = delete;
    CXDDisp& operator=(const CXDDisp&) = delete;
    virtual ~CXDDisp();
    virtual bool BeginScene();
    virtual bool EndScene();
    virtual void Present();
    virtual uint32_t BackBufferWidth() const { return backBufferWidth_; }
    virtual uint32_t BackBufferHeight() const { return backBufferHeight_; }

    // 0 on success (and at once when already created), -1 when no device can
    // be had for the window, -2 when the display mode cannot be read, -3
    // when device creation fails.
    int Create(NextWindow* window, uint32_t width, uint32_t height, gfx::Format format, bool fullScreen,
               bool autoDepthStencil, uint32_t multisample, uint32_t adapter);
    // The same on a device made elsewhere (the null device in tests).
    int CreateOnDevice(std::unique_ptr<gfx::Device> device);
    void Release();

    gfx::Device* Device() const { return device_.get(); }
    const gfx::DeviceCaps& Caps();
    bool IsCreated() const { return created_ != 0; }
    const NextDisplayMode& DisplayMode() const { return displayMode_; }
    const NextPresentParams& PresentParams() const { return present_; }
    uint32_t FreeVideoMemoryKb() const { return freeVideoMemoryKb_; }

protected:
    void FetchTargets();

    std::unique_ptr<gfx::Device> device_;
    NextDisplayMode displayMode_;
    NextPresentParams present_;
    int32_t deviceType_ = 0;
    gfx::DeviceCaps caps_;
    int32_t created_ = 0;
    NextWindow* focusWindow_ = nullptr;
    int32_t fixedRateFlag_ = 0;  // stays 0
    uint32_t backBufferWidth_ = 0, backBufferHeight_ = 0;
    uint32_t adapter_ = 0;
    // No portable query exists for it; kept at 0 as when the query fails.
    uint32_t freeVideoMemoryKb_ = 0;
    int32_t initialising_ = 0;
    gfx::Surface* target0_ = nullptr;
    gfx::Surface* target1_ = nullptr;
    gfx::Surface* depthStencil_ = nullptr;
};

struct NextGraphicInit {
    NextWindow* window = nullptr;
    uint32_t clientWidth = 0, clientHeight = 0;
    uint32_t renderWidth = 0, renderHeight = 0;
    gfx::Format renderFormat = gfx::Format::X8R8G8B8;
    uint32_t multisample = 0;
    bool fullScreen = false;
    uint32_t shadowSize = 1024;
    gfx::Format shadowFormat = gfx::Format::R32F;
    gfx::Format depthFormat = gfx::Format::D24S8;
};

class CNextGraphic : public CXDDisp {
public:
    static constexpr int kBorderInset = 1;

    CNextGraphic() = default;
    ~CNextGraphic() override;

    // True when everything was made; the first failure returns false and
    // what was made stays until Release.
    bool Init(const NextGraphicInit& init);
    // Init on a device made elsewhere (tests).
    bool InitOnDevice(std::unique_ptr<gfx::Device> device, const NextGraphicInit& init);
    void Release();

    void BeginFrame();
    void EndFrame();
    void ResolveFrame();
    void CopyToBackBuffer();

    uint32_t RenderWidth() const { return mainTarget_.width; }
    uint32_t RenderHeight() const { return mainTarget_.height; }
    CNextSurface* CurrentColor() const { return currentColor_; }
    CNextSurface* CurrentDepth() const { return currentDepth_; }
    INextTexManager* TexManager() const { return texManager_; }
    // Not built yet: null.
    CNextLightManager* LightManager() const { return lightManager_; }
    NextViewSet* Views() const { return views_.get(); }
    CNextView* CurrentView() const { return views_ ? &views_->Current() : nullptr; }
    NextShader* SharedEffect() const { return NextShader::Shared(); }
    NextRenderTargetStack& TargetStack() { return targetStack_; }

    NextRenderTarget& MainTarget() { return mainTarget_; }
    NextRenderTarget& QuarterTarget() { return quarterTarget_; }
    NextRenderTarget& FullTarget() { return fullTarget_; }
    CNextSurface& ShadowMap() { return shadowMap_; }
    CNextSurface& PlainSurface() { return plainSurface_; }
    CNextSurface& ScreenCopy() { return screenCopy_; }
    CNextSurface& QuarterCopy() { return quarterCopy_; }

    void SetNoLetterbox(bool on) { noLetterbox_ = on ? 1 : 0; }
    bool NoLetterbox() const { return noLetterbox_ != 0; }

private:
    bool InitParts(const NextGraphicInit& init);

    NextRenderTarget mainTarget_;
    NextRenderTarget quarterTarget_;
    CNextLightManager* lightManager_ = nullptr;
    std::unique_ptr<NextViewSet> views_;
    INextTexManager* texManager_ = nullptr;
    CNextSurface shadowMap_;
    NextRenderTarget fullTarget_;
    CNextSurface plainSurface_;
    CNextSurface* currentColor_ = nullptr;
    CNextSurface* currentDepth_ = nullptr;
    CNextSurface screenCopy_;
    CNextSurface quarterCopy_;
    CNextSurface spare_[3];
    NextRenderTargetStack targetStack_;
    int32_t frameWord_ = 0;
    int32_t noLetterbox_ = 0;
};
