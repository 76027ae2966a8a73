// Keyboard, mouse and game controllers for the engine's input device.
//
// Keys are the keyboard codes that key maps and the settings file store
// (platform/KeyCodes.h). The keyboard state is kept from the window's key
// events, not from the system's key array, so that injected events
// (PushKeyEvent) drive it exactly as real ones do.
// Controllers are read in the classic pad view of platform/Joystick.h, with
// the right stick added.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace plat {

struct PadState {
    uint32_t pov = 0xFFFFFFFFu;  // hat 0 in hundredths of a degree; centred 0xFFFFFFFF
    int32_t x = 0, y = 0, z = 0;  // -1000..1000
    int32_t rx = 0, ry = 0;       // right stick
    std::array<uint8_t, 32> buttons{};  // 0x80 while pressed
};

struct MouseState {
    int32_t dx = 0, dy = 0, wheel = 0;  // since the last read
    std::array<uint8_t, 4> buttons{};    // 0x80 while pressed: left, right, middle, fourth
    int32_t cursorX = 0, cursorY = 0;    // relative to the window
};

// The devices behind the engine's input object. All calls on the main thread.
class InputBackend {
public:
    virtual ~InputBackend() = default;

    // Takes the pending window events into the key and mouse state.
    virtual void Pump() = 0;
    virtual bool HasKeyboard() const = 0;
    virtual bool HasMouse() const = 0;
    // Controllers opened (at most the number asked for at creation).
    virtual int PadCount() const = 0;

    // 256 bytes, bit 7 set while a key is down. False when it cannot be read.
    virtual bool ReadKeyboard(uint8_t* state) = 0;
    virtual bool ReadMouse(MouseState& out) = 0;
    // False (and a neutral state) when the controller is gone.
    virtual bool ReadPad(int pad, PadState& out) = 0;
    // Tries to get a lost controller back (the same device attached again).
    virtual bool ReacquirePad(int pad) = 0;
};

// SDL back end: the keyboard (and the mouse when asked), and the first
// maxPads controllers in the system's order when pads is set. Null when the
// event system cannot start.
std::unique_ptr<InputBackend> CreateSdlInput(bool keyboard, bool mouse, bool pads, int maxPads);

// Puts a key event into the window's event queue, as the system would. False
// for a code that names no key, or when events are not running.
bool PushKeyEvent(uint32_t keyCode, bool down);
// Mouse button (0 left, 1 right, 2 middle) and wheel events, likewise.
bool PushMouseButtonEvent(int button, bool down);
bool PushMouseWheelEvent(int amount);

}  // namespace plat
