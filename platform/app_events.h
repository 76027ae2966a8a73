// The window messages the application acts on: focus changes, Escape and
// the window's close request. Key events stay queued for the input device.
#pragma once

namespace plat {

struct AppEvents {
    int activate = -1;     // -1 no change, 0 focus lost, 1 focus gained
    bool escape = false;   // an Escape key press is waiting
    bool closed = false;   // the window was closed or the process asked to quit
};

// Takes the pending window messages; false when events are not running.
bool PollAppEvents(AppEvents& out);

// True under SDL's offscreen video driver, where no window ever gets focus.
bool IsOffscreenVideo();

}  // namespace plat
