// SDL2 window prepared for an OpenGL 3.3 core context.
#include <SDL2/SDL.h>

#include "platform/gfx.h"

#if defined(__SANITIZE_ADDRESS__)
#define KD_HAS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_HAS_LEAK_CHECK 1
#endif
#endif
#if KD_HAS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace gfx {
namespace {

// The leak check at exit stops every thread to scan it, and its tracer can
// crash on the GL driver's worker threads as they wind down. So a process
// that opens a window has its leaks checked here, once, before the driver
// starts any thread; the check at exit is then skipped.
void CheckLeaksBeforeTheDriverStarts() {
#if KD_HAS_LEAK_CHECK
    static bool done = false;
    if (done) return;
    done = true;
    __lsan_do_leak_check();
#endif
}

class SdlWindow final : public Window {
public:
    explicit SdlWindow(SDL_Window* w) : window_(w) {}
    ~SdlWindow() override {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void Show(bool show) override {
        if (show)
            SDL_ShowWindow(window_);
        else
            SDL_HideWindow(window_);
    }
    int ClientWidth() const override {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return w;
    }
    int ClientHeight() const override {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return h;
    }
    bool PumpEvents() override {
        SDL_PumpEvents();
        // Only the quit request is taken here; the input layer reads the rest.
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0) open_ = false;
        return open_;
    }
    void* NativeHandle() const override { return window_; }

private:
    SDL_Window* window_;
    bool open_ = true;
};

}  // namespace

bool Window::DesktopSize(int* w, int* h) {
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        *w = *h = 0;
        return false;
    }
    *w = mode.w;
    *h = mode.h;
    return true;
}

std::unique_ptr<Window> CreateWindow(const WindowDesc& desc, std::string* error) {
    CheckLeaksBeforeTheDriverStarts();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    // The video subsystem and the GL driver stay loaded for the rest of the
    // process: a window re-created later (device reset, tests) skips the
    // reload, and the driver's own allocations stay attributable.
    static bool pinned = false;
    if (!pinned && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_GL_LoadLibrary(nullptr);
        pinned = true;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Drawing goes to offscreen targets; the window needs no depth buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    int w = desc.clientWidth, h = desc.clientHeight;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (desc.fullScreen) {
        int dw = 0, dh = 0;
        if (Window::DesktopSize(&dw, &dh) && dw > 0 && dh > 0) {
            w = dw;
            h = dh;
        }
        x = y = 0;
        flags |= SDL_WINDOW_BORDERLESS;
    }
    SDL_Window* window = SDL_CreateWindow(desc.title.c_str(), x, y, w, h, flags);
    if (!window) {
        if (error) *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::make_unique<SdlWindow>(window);
}

}  // namespace gfx
