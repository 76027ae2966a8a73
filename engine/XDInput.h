// The engine's input device: the keyboard (and the mouse), and up to three
// controllers, read once a frame into four pads of bits. Pad 0 is the
// keyboard's, pads 1 to 3 the controllers'; any pad can also take bits from
// its own keyboard map, so two players can share the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/input.h"

// Pad bits.
namespace PadBit {
enum : uint32_t {
    Up = 0x1, Down = 0x2, Left = 0x4, Right = 0x8,
    Button1 = 0x10,  // button n is Button1 << (n - 1), n = 1..10
    ZPositive = 0x1000, ZNegative = 0x2000,  // shared with buttons 9 and 10
    MouseLeft = 0x20, MouseRight = 0x40,
    WheelUp = 0x1, WheelDown = 0x2,
};
}

struct NextKeyMapEntry {
    uint32_t key;   // keyboard code
    uint32_t bits;  // pad bits; 0 ends a map
};

class CXDInput {
public:
    enum : uint32_t { kUseKeyboard = 1, kUseControllers = 2, kUseMouse = 4 };
    static constexpr int kPads = 4;
    static constexpr int kMaxControllers = 3;
    static constexpr int kRepeatBits = 15;  // bits 0x1 .. 0x4000
    static constexpr int kRepeatInterval = 6;
    static constexpr int kRepeatDelay = 30;

    CXDInput();
    // Reads its devices from the given back end instead of the system's.
    explicit CXDInput(std::unique_ptr<plat::InputBackend> backend);
    virtual ~CXDInput();
    CXDInput(const CXDInput&) = delete;
    CXDInput& operator=(const CXDInput&) = delete;

    // 0 on success or when already initialised; -1 when the input system
    // cannot start, -2 when none of the asked devices exists.
    int Init(void* window, uint32_t flags);
    int AcquireAll() { return 1; }
    void Update() { Update(true, true, true); }
    void Update(bool mouse, bool keyboard, bool controllers);
    void ClearKeyboard();

    // Copies the map: entries up to the first with bits 0, or count entries.
    // A null map (or count 0) removes the pad's map.
    void SetKeyMap(int pad, const NextKeyMapEntry* map, size_t count);
    bool HasKeyMap(int pad) const { return ValidPad(pad) && !keyMaps_[pad].empty(); }

    uint32_t IsHeld(int pad, uint32_t mask) const { return ValidPad(pad) ? held_[pad] & mask : 0; }
    uint32_t GetHeld(int pad) const { return ValidPad(pad) ? held_[pad] : 0; }
    uint32_t IsPressed(int pad, uint32_t mask) const { return ValidPad(pad) ? pressed_[pad] & mask : 0; }
    uint32_t IsReleased(int pad, uint32_t mask) const { return ValidPad(pad) ? released_[pad] & mask : 0; }
    uint32_t IsRepeat(int pad, uint32_t mask) const { return ValidPad(pad) ? repeat_[pad] & mask : 0; }
    bool HasChanged(int pad) const { return ValidPad(pad) && changed_[pad]; }

    bool IsKeyPressed(uint32_t code) const {
        return code < 256 && (keys_[code] & 0x80) && !(previousKeys_[code] & 0x80);
    }
    uint8_t KeyByte(uint32_t code) const { return code < 256 ? keys_[code] : 0; }

    int ConnectionState(int pad) const { return ValidPad(pad) ? connection_[pad] : 0; }
    void SetConnectionState(int pad, int state) {
        if (ValidPad(pad)) connection_[pad] = state;
    }

    bool IsInitialised() const { return initialised_; }
    int ControllerCount() const;
    bool ControllersEnabled() const { return controllersEnabled_; }
    // Stops (or restarts, when controllers were opened) controller polling.
    void EnableControllers(bool on) { controllersEnabled_ = on && ControllerCount() > 0; }

private:
    static bool ValidPad(int pad) { return pad >= 0 && pad < kPads; }
    uint32_t ReadMouseBits();
    void ReadKeyboard(uint32_t mouseBits);
    void ReadControllers();
    void FinishPads();

    bool initialised_ = false;
    bool keyboardEnabled_ = false;
    bool controllersEnabled_ = false;
    bool mouseEnabled_ = false;
    void* window_ = nullptr;
    std::unique_ptr<plat::InputBackend> backend_;
    int connection_[kPads] = {2, 2, 2, 2};
    uint8_t keys_[256] = {};
    uint8_t previousKeys_[256] = {};
    int32_t holdCounter_[kPads][kRepeatBits] = {};
    int32_t repeatCounter_[kPads][kRepeatBits] = {};
    uint32_t held_[kPads] = {};
    uint32_t pressed_[kPads] = {};
    uint32_t released_[kPads] = {};
    uint32_t repeat_[kPads] = {};
    uint32_t previousHeld_[kPads] = {};
    bool changed_[kPads] = {};
    std::vector<NextKeyMapEntry> keyMaps_[kPads];
    plat::MouseState mouse_;
};
