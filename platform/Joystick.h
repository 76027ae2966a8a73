// Joysticks and game controllers, enumerated and polled without a window.
// Pads are presented in the classic DirectInput view that the settings file's
// codes are built on (common/PadCodes.h): one point-of-view hat in hundredths
// of a degree, axes in -1000..1000 with a 5 % dead zone, and 128 buttons.
// A game controller's buttons come in ControllerButtonIndex order, its d-pad
// is the hat and its triggers drive Z (left positive, right negative), so a
// trigger at rest reads 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

// One reference on the joystick and game-controller subsystems; they stay up
// while any reference (or open Joystick) lives. Joystick input is accepted
// in the background as well: a program without a focused window still sees
// presses.
class JoystickSystem {
public:
    JoystickSystem();
    ~JoystickSystem();
    JoystickSystem(const JoystickSystem&) = delete;
    JoystickSystem& operator=(const JoystickSystem&) = delete;

    bool Ok() const { return ok_; }
    // Looks for attached and removed devices, then gives how many there are
    // (0 when the subsystem is not up).
    int Count() const;

private:
    bool ok_ = false;
};

constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

struct JoystickState {
    uint32_t pov = kPovCentred;         // hat 0: 0 up, 9000 right, 18000 down, 27000 left
    int32_t x = 0, y = 0, z = 0;        // -1000..1000
    std::array<uint8_t, 128> buttons{};  // 0x80 while pressed
};

class Joystick {
public:
    // Opens the device at enumeration index (0 .. Count() - 1); game
    // controllers open as such. Null on failure.
    static std::unique_ptr<Joystick> Open(int index);
    ~Joystick();
    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;

    const std::string& Name() const { return name_; }
    const std::array<uint8_t, 16>& Guid() const { return guid_; }
    bool IsGameController() const { return controller_ != nullptr; }
    // Stable for as long as the device stays attached.
    int32_t InstanceId() const { return instanceId_; }

    // Reads the device's current state. False, with a neutral state, when the
    // device has gone. A button or hat direction that went down and up again
    // since the last Poll reads as pressed once.
    bool Poll(JoystickState& out);

private:
    Joystick();
    void MergeTaps(JoystickState& out);
    std::unique_ptr<struct JoystickTaps> taps_;
    JoystickSystem system_;
    void* joystick_ = nullptr;    // SDL_Joystick
    void* controller_ = nullptr;  // SDL_GameController, or null for a plain joystick
    int32_t instanceId_ = -1;
    bool zUsable_ = false;        // plain joysticks: axis 2 rests centred
    std::string name_;
    std::array<uint8_t, 16> guid_{};
};

// A software device for tests: attached on construction, detached on
// destruction. Values set here are seen by the next Poll.
class VirtualJoystick {
public:
    enum class Kind { Joystick, GameController };
    // Hat bits for SetHat.
    enum : uint8_t { kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8 };

    VirtualJoystick(Kind kind, int axes, int buttons, int hats, const char* name = nullptr);
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    bool Ok() const { return joystick_ != nullptr; }
    // The device's current enumeration index, or -1.
    int Index() const;
    bool SetButton(int button, bool pressed);
    bool SetAxis(int axis, int16_t value);
    bool SetHat(int hat, uint8_t bits);
    // Reports the values set so far, as a driver does between two polls, so
    // that a press set and cleared before the next Poll still happened.
    void Deliver();

private:
    JoystickSystem system_;
    void* joystick_ = nullptr;
    int32_t instanceId_ = -1;
};

}  // namespace plat
