// The window and the display device.
#include "engine/NextGraphic.h"
#include "platform/os.h"

// An existing window is destroyed first and followed by a one-second pause before the new one is
// made. The last two parameters are ignored, and a null title becomes an empty one.
bool NextWindow::RegisterAndCreate(NextWindowProc proc, int clientWidth, int clientHeight, bool fullScreen,
                                   const char* title, const char*, int) {
    if (window_) {
        Destroy();
        plat::SleepMs(1000);
    }
    proc_ = proc;
    gfx::WindowDesc d;
    d.clientWidth = clientWidth;
    d.clientHeight = clientHeight;
    d.fullScreen = fullScreen;
    d.title = title ? title : "";
    window_ = gfx::CreateWindow(d);
    return window_ != nullptr;
}

void NextWindow::Show(bool show) {
    if (window_) window_->Show(show);
}

void NextWindow::Destroy() { window_.reset(); }

CXDDisp::~CXDDisp() { CXDDisp::Release(); }

// Returns 0 on success, -1 without a usable window, -2 when the desktop size cannot be read and -3
// when no device is made. A second call on a created display also returns 0 but ignores its
// arguments, so Release must come before a change of settings.
int CXDDisp::Create(NextWindow* window, uint32_t width, uint32_t height, gfx::Format format, bool fullScreen,
                    bool autoDepthStencil, uint32_t multisample, uint32_t adapter) {
    if (created_) return 0;
    if (!window || !window->Handle()) return -1;
    int dw = 0, dh = 0;
    if (!gfx::Window::DesktopSize(&dw, &dh)) {
        Release();
        return -2;
    }
    // Width and height come from the desktop; the refresh rate and the format are fixed here.
    displayMode_ = NextDisplayMode{dw, dh, 60, gfx::Format::X8R8G8B8};
    present_ = NextPresentParams{};
    present_.window = window;
    present_.multisample = multisample;
    present_.autoDepthStencil = autoDepthStencil ? 1 : 0;
    present_.windowed = fullScreen ? 0 : 1;
    // A windowed display leaves the back buffer size at its default and takes the format from
    // displayMode_, so width, height and format count in full screen alone.
    if (fullScreen) {
        present_.backBufferWidth = width;
        present_.backBufferHeight = height;
        present_.backBufferFormat = format;
        present_.fullScreenRefresh = 60;
        present_.presentInterval = 1;
    } else {
        present_.backBufferFormat = displayMode_.format;
    }
    adapter_ = adapter;
    focusWindow_ = window;
    deviceType_ = 1;
    device_ = gfx::CreateGlDevice(window->Handle());
    // Release also clears the display mode and present parameters filled in above, so a failed
    // call leaves no half-set state.
    if (!device_) {
        Release();
        return -3;
    }
    FetchTargets();
    created_ = 1;
    return 0;
}

int CXDDisp::CreateOnDevice(std::unique_ptr<gfx::Device> device) {
    if (created_) return 0;
    if (!device) return -3;
    device_ = std::move(device);
    deviceType_ = 1;
    FetchTargets();
    created_ = 1;
    return 0;
}

// Needs device_. The surfaces stored here are given back by Release; without a first target the
// back buffer size is 0.
void CXDDisp::FetchTargets() {
    target0_ = device_->GetRenderTarget(0);
    target1_ = device_->GetRenderTarget(1);
    depthStencil_ = device_->GetDepthStencil();
    backBufferWidth_ = target0_ ? target0_->Width() : 0;
    backBufferHeight_ = target0_ ? target0_->Height() : 0;
}

// Surfaces go before the device they were obtained from. Clearing created_ lets Create run again.
void CXDDisp::Release() {
    for (gfx::Surface** s : {&depthStencil_, &target1_, &target0_}) {
        if (*s) (*s)->Release();
        *s = nullptr;
    }
    device_.reset();
    displayMode_ = NextDisplayMode{};
    present_ = NextPresentParams{};
    deviceType_ = 0;
    caps_ = gfx::DeviceCaps{};
    created_ = 0;
    focusWindow_ = nullptr;
    fixedRateFlag_ = 0;
    backBufferWidth_ = backBufferHeight_ = 0;
    adapter_ = 0;
    freeVideoMemoryKb_ = 0;
    initialising_ = 0;
}

// Refreshes the stored copy while a device exists; after Release the caller gets default values.
const gfx::DeviceCaps& CXDDisp::Caps() {
    if (device_) caps_ = device_->Caps();
    return caps_;
}

bool CXDDisp::BeginScene() { return device_ && device_->BeginScene(); }

bool CXDDisp::EndScene() { return device_ && device_->EndScene(); }

// An OpenGL context is never lost, so presenting needs no recovery step.
void CXDDisp::Present() {
    if (device_) device_->Present();
}
