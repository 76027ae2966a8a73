// Window messages for the application loop, read from SDL's queue.
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/app_events.h"

namespace plat {

bool PollAppEvents(AppEvents& out) {
    out = AppEvents{};
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0) {
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.activate = 1; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.activate = 0; break;
        case SDL_WINDOWEVENT_CLOSE: out.closed = true; break;
        default: break;
        }
    }
    if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) out.closed = true;
    // Key events are only looked at: the input device takes them when it polls.
    SDL_Event keys[64];
    const int n = SDL_PeepEvents(keys, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    for (int i = 0; i < n; ++i)
        if (keys[i].key.keysym.scancode == SDL_SCANCODE_ESCAPE && !keys[i].key.repeat) out.escape = true;
    return true;
}

bool IsOffscreenVideo() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver && std::strcmp(driver, "offscreen") == 0;
}

}  // namespace plat
