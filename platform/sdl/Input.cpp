// Keyboard, mouse and controllers over SDL. Key and mouse state come from the
// window's events; controllers are polled.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Joystick.h"
#include "platform/KeyCodes.h"
#include "platform/input.h"
#include "platform/sdl/StickAxis.h"

namespace plat {
namespace {

// One reference on SDL's event queue for as long as an input object lives.
class EventSystem {
public:
    // SDL counts subsystem references, so only a successful init may be paired with a quit.
    EventSystem() : ok_(SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) {}
    ~EventSystem() {
        if (ok_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

// The guid stays when device is reset, so ReacquirePad can recognise the controller later.
struct OpenPad {
    std::unique_ptr<Joystick> device;
    std::array<uint8_t, 16> guid{};
};

// Pump turns queued events into key and mouse state, and the Read methods hand that state out.
// Reading also clears what was gathered since the last read, so one consumer should read each
// device.
class SdlInput final : public InputBackend {
public:
    SdlInput(bool keyboard, bool mouse, bool pads, int maxPads)
        : keyboard_(keyboard), mouse_(mouse) {
        if (pads) OpenPads(maxPads);
    }

    bool Ok() const { return events_.Ok(); }

    void Pump() override {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) > 0) TakeKey(e.key);
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL) > 0) TakeMouse(e);
        // Text and controller events are not used (controllers are polled);
        // drop them so the queue never fills.
        SDL_FlushEvents(SDL_TEXTEDITING, SDL_KEYMAPCHANGED);
        // This range includes device added and removed events, so a returning controller is found
        // by ReacquirePad searching the device list.
        SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    }

    bool HasKeyboard() const override { return keyboard_; }
    bool HasMouse() const override { return mouse_; }
    int PadCount() const override { return static_cast<int>(pads_.size()); }

    // Needs room for 256 bytes at state. A key pressed and released between reads has keys_ 0 and
    // tapped_ 0x80, so it reads 0x80 once and 0 the next time.
    bool ReadKeyboard(uint8_t* state) override {
        if (!keyboard_) return false;
        for (size_t i = 0; i < keys_.size(); ++i) state[i] = keys_[i] | tapped_[i];
        tapped_.fill(0);
        return true;
    }

    bool ReadMouse(MouseState& out) override {
        if (!mouse_) return false;
        out = mouseState_;
        for (size_t i = 0; i < out.buttons.size(); ++i) out.buttons[i] |= tappedButtons_[i];
        tappedButtons_.fill(0);
        // Movement and wheel are sums since the last read and start again at zero; cursor position
        // and held buttons carry over.
        mouseState_.dx = mouseState_.dy = mouseState_.wheel = 0;
        return true;
    }

    // Resets out before any check, so a failed read leaves no stale input. After a failure the
    // caller can try ReacquirePad.
    bool ReadPad(int pad, PadState& out) override {
        out = PadState{};
        if (pad < 0 || pad >= PadCount() || !pads_[pad].device) return false;
        Joystick& joy = *pads_[pad].device;
        JoystickState s;
        if (!joy.Poll(s)) return false;
        out.pov = s.pov;
        out.x = s.x;
        out.y = s.y;
        out.z = s.z;
        // The count comes from PadState, so JoystickState must have at least as many buttons.
        std::copy_n(s.buttons.begin(), out.buttons.size(), out.buttons.begin());
        ReadRightStick(joy, out);
        return true;
    }

    // Returns true at once while the pad is still attached. Otherwise the slot stays empty until a
    // later call finds the controller, and ReadPad fails meanwhile.
    bool ReacquirePad(int pad) override {
        if (pad < 0 || pad >= PadCount()) return false;
        OpenPad& p = pads_[pad];
        if (p.device && SDL_JoystickFromInstanceID(p.device->InstanceId())) {
            if (SDL_JoystickGetAttached(SDL_JoystickFromInstanceID(p.device->InstanceId()))) return true;
        }
        // The same controller plugged in again comes back under a new index.
        p.device.reset();
        const int count = joysticks_.Count();
        for (int i = 0; i < count; ++i) {
            // Two controllers of one model can share a GUID; skipping open ones keeps two slots
            // from taking the same device.
            if (IsOpen(SDL_JoystickGetDeviceInstanceID(i))) continue;
            SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
            if (std::memcmp(guid.data, p.guid.data(), p.guid.size()) != 0) continue;
            p.device = Joystick::Open(i);
            if (p.device) return true;
        }
        return false;
    }

private:
    void OpenPads(int maxPads) {
        const int count = joysticks_.Count();
        // Slots are numbered by successful opens: if device 0 fails and device 1 opens, device 1
        // becomes pad 0.
        for (int i = 0; i < count && PadCount() < maxPads; ++i) {
            OpenPad pad;
            pad.device = Joystick::Open(i);
            if (!pad.device) continue;  // a controller that cannot be opened is skipped
            pad.guid = pad.device->Guid();
            pads_.push_back(std::move(pad));
        }
    }

    bool IsOpen(SDL_JoystickID id) const {
        for (const OpenPad& p : pads_)
            if (p.device && p.device->InstanceId() == id) return true;
        return false;
    }

    void TakeKey(const SDL_KeyboardEvent& key) {
        const uint32_t code = KeyCodeFromScancode(key.keysym.scancode);
        // Code 0 means the key has no mapping. Other codes come from a byte table, so they fit the
        // 256-entry arrays.
        if (code == 0) return;
        const bool down = key.type == SDL_KEYDOWN;
        keys_[code] = down ? 0x80 : 0;
        // A tap that ends before the next read still shows for one read.
        if (down) tapped_[code] = 0x80;
    }

    void TakeMouse(const SDL_Event& e) {
        switch (e.type) {
        case SDL_MOUSEMOTION:
            // Several motions may arrive between reads, so the deltas add up while the cursor
            // takes the latest position.
            mouseState_.dx += e.motion.xrel;
            mouseState_.dy += e.motion.yrel;
            mouseState_.cursorX = e.motion.x;
            mouseState_.cursorY = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL numbers buttons from 1, so entry 0 is unused. Right is 3 in SDL and lands in
            // slot 1, middle is 2 and stays in slot 2; numbers from 5 up are ignored.
            static constexpr int kOrder[] = {-1, 0, 2, 1, 3};  // SDL left, middle, right, x1
            const int b = e.button.button < 5 ? kOrder[e.button.button] : -1;
            if (b < 0) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            mouseState_.buttons[b] = down ? 0x80 : 0;
            if (down) tappedButtons_[b] = 0x80;
            break;
        }
        case SDL_MOUSEWHEEL:
            mouseState_.wheel += e.wheel.y * 120;  // one notch is 120, as the pad bits expect
            break;
        default:
            break;
        }
    }

    static void ReadRightStick(const Joystick& joy, PadState& out) {
        // Both lookups return handles that the Joystick already holds open, so nothing is closed
        // here. ReadPad polls first, which makes these axis values current.
        if (SDL_GameController* gc = SDL_GameControllerFromInstanceID(joy.InstanceId())) {
            out.rx = ScaleStickAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTX));
            out.ry = ScaleStickAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTY));
        } else if (SDL_Joystick* j = SDL_JoystickFromInstanceID(joy.InstanceId())) {
            // Axes in the usual order X, Y, Z, Rx, Ry.
            if (SDL_JoystickNumAxes(j) > 3) out.rx = ScaleStickAxis(SDL_JoystickGetAxis(j, 3));
            if (SDL_JoystickNumAxes(j) > 4) out.ry = ScaleStickAxis(SDL_JoystickGetAxis(j, 4));
        }
    }

    EventSystem events_;
    JoystickSystem joysticks_;
    bool keyboard_;
    bool mouse_;
    std::array<uint8_t, 256> keys_{};
    std::array<uint8_t, 256> tapped_{};  // went down since the last read
    MouseState mouseState_;
    std::array<uint8_t, 4> tappedButtons_{};
    // Declared last so that it is destroyed first: devices close before the subsystem references
    // above are given up.
    std::vector<OpenPad> pads_;
};

// SDL_PushEvent returns 0 when a filter drops the event and a negative value on error, so only 1
// counts as queued.
bool Push(SDL_Event& e) {
    return SDL_WasInit(SDL_INIT_EVENTS) != 0 && SDL_PushEvent(&e) == 1;
}

}  // namespace

// Null only when the event subsystem fails to start; finding no controllers still gives a usable
// object with PadCount 0.
std::unique_ptr<InputBackend> CreateSdlInput(bool keyboard, bool mouse, bool pads, int maxPads) {
    auto input = std::make_unique<SdlInput>(keyboard, mouse, pads, maxPads);
    if (!input->Ok()) return nullptr;
    return input;
}

// The event goes through SDL's queue, so it reaches the key state at the next Pump, like a real
// key press.
bool PushKeyEvent(uint32_t keyCode, bool down) {
    const int scancode = ScancodeFromKeyCode(keyCode);
    if (scancode == 0) return false;
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    return Push(e);
}

bool PushMouseButtonEvent(int button, bool down) {
    // Same slot order as MouseState: button 1 is sent as SDL's right button, 3, which TakeMouse
    // maps back to 1.
    static constexpr Uint8 kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    if (button < 0 || button > 2) return false;
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = kButtons[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return Push(e);
}

bool PushMouseWheelEvent(int amount) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    // Counted in notches: an amount of 2 adds 240 to the wheel in TakeMouse.
    e.wheel.y = amount;
    return Push(e);
}

}  // namespace plat
