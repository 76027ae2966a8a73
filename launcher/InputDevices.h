// The launcher's device layer: the keyboard (from Qt's key events) and the
// joysticks (platform/Joystick.h), each able to report one pressed key or
// button at a time in the codes the settings file stores.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <vector>

#include "platform/Joystick.h"

class DeviceHandle;
class QKeyEvent;

// One input of one device: the value a poll yields and the entry type of the
// action maps. Empty: {none, -1}.
struct InputDeviceEvent {
    DeviceHandle* device = nullptr;
    int code = -1;

    // Equal when both have a device, it is the same object and the codes match.
    bool operator==(const InputDeviceEvent& other) const {
        return device != nullptr && other.device != nullptr && device == other.device &&
               code == other.code;
    }
    bool operator!=(const InputDeviceEvent& other) const { return !(*this == other); }
    QString codeName() const;
};
Q_DECLARE_METATYPE(InputDeviceEvent)

class DeviceHandle {
public:
    enum Type { kKeyboard = 0, kJoystick = 1 };

    DeviceHandle(QString name, std::array<uint8_t, 16> guid, int index, const void* identity)
        : name_(std::move(name)), guid_(guid), index_(index), identity_(identity) {}
    virtual ~DeviceHandle() = default;
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    // One-shot read: the first input held now (or pressed since the last
    // poll), as {this, code}; true when there is one, else {this, 0}.
    virtual bool poll(InputDeviceEvent& out) = 0;
    virtual bool setUp() = 0;
    virtual int type() const = 0;
    virtual QString codeName(int code) const = 0;
    virtual bool isShareable() const = 0;
    // Forgets inputs that were pressed and released before now, so that a
    // fresh round of polls starts from what is held.
    virtual void clearPending() {}
    // True for the same underlying device (never across managers).
    virtual bool sameDevice(const DeviceHandle* other) const {
        return other != nullptr && identity_ != nullptr && identity_ == other->identity_;
    }

    int index() const { return index_; }
    QString name() const { return name_; }
    const std::array<uint8_t, 16>& guid() const { return guid_; }

private:
    QString name_;
    std::array<uint8_t, 16> guid_;
    int index_;
    const void* identity_;
};

// The keyboard. Key events are watched application-wide; a key counts while
// it is held and also once after a press that was released before the next
// poll, so a short tap is never lost between two polls.
class KeyboardDevice final : public QObject, public DeviceHandle {
    Q_OBJECT
public:
    KeyboardDevice();
    ~KeyboardDevice() override;

    bool poll(InputDeviceEvent& out) override;
    bool setUp() override;
    int type() const override { return kKeyboard; }
    QString codeName(int code) const override;
    bool isShareable() const override { return true; }
    void clearPending() override { pressedSincePoll_.fill(false); }

    // The scan code of a Qt key event: from the native key code where the
    // window system gives evdev numbers, else from the Qt key (and the
    // keypad modifier). 0 when the key has none.
    static int scanCodeOf(const QKeyEvent& event);
    // Feeds a key directly (what the event filter does).
    void keyChanged(int scanCode, bool down);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<bool, 256> held_{};
    std::array<bool, 256> pressedSincePoll_{};
    bool filtering_ = false;
};

class JoystickDevice final : public DeviceHandle {
public:
    JoystickDevice(std::unique_ptr<plat::Joystick> joystick, int index);

    bool poll(InputDeviceEvent& out) override;
    bool setUp() override { return joystick_ != nullptr; }
    int type() const override { return kJoystick; }
    QString codeName(int code) const override;
    bool isShareable() const override { return false; }

    // The joystick code of a state: a cardinal hat direction first, then the
    // Z axis, then the lowest pressed button; 0 for none.
    static int codeOf(const plat::JoystickState& state);
    static QString nameOfCode(int code);

private:
    std::unique_ptr<plat::Joystick> joystick_;
};

// Enumerates the devices. Joysticks are numbered in the platform's
// enumeration order, the order the game numbers its pads in.
class InputDeviceManager {
public:
    InputDeviceManager() = default;
    ~InputDeviceManager();
    InputDeviceManager(const InputDeviceManager&) = delete;
    InputDeviceManager& operator=(const InputDeviceManager&) = delete;

    // Opens the attached joysticks (closing earlier ones) and makes sure the
    // keyboard exists, even when no joystick subsystem is available. Returns
    // the number of joysticks.
    int init();

    std::shared_ptr<KeyboardDevice> keyboard() const { return keyboard_; }
    const std::vector<std::shared_ptr<JoystickDevice>>& joysticks() const { return joysticks_; }
    JoystickDevice* joystick(int index) const;
    void clearJoysticks() { joysticks_.clear(); }

private:
    void createKeyboard();

    std::shared_ptr<KeyboardDevice> keyboard_;
    std::vector<std::shared_ptr<JoystickDevice>> joysticks_;
    std::unique_ptr<plat::JoystickSystem> system_;
};
