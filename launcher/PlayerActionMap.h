// One player's device and the key or button of each of the 14 actions. The
// keyboard and every joystick (up to ten) keep tables of their own, so that
// switching device and back loses nothing; only the current device's table is
// stored.
#pragma once

#include <QString>

#include <array>

#include "common/SettingFile.h"
#include "launcher/InputDevices.h"

class PlayerActionMap {
public:
    static constexpr int kActionCount = common::kActionCount;
    static constexpr int kJoystickTables = 10;
    using Table = std::array<InputDeviceEvent, kActionCount>;

    explicit PlayerActionMap(const InputDeviceManager& manager);

    DeviceHandle* device() const { return device_; }
    void setDevice(DeviceHandle* device);

    const Table* joystickTable(const DeviceHandle* device) const;
    const Table* currentJoystickTable() const { return joystickTable(device_); }

    // The current device's entry, or null when the device has no table.
    const InputDeviceEvent* entry(int action) const;
    // Stores the event in the table of the event's device (nothing for a
    // joystick without a table). The current device is not changed.
    void setEntry(int action, const InputDeviceEvent& event);

    InputDeviceEvent defaultKeyboardEntry(int action) const { return defaultKeyboard_[action]; }
    void storeKeyboardDefaults() { defaultKeyboard_ = keyboard_; }

    QString actionCodeName(int action) const;
    bool isDuplicated(int action) const;
    bool hasUniqueCodes() const;
    bool conflictsWith(const PlayerActionMap& other) const;

private:
    Table* joystickTableFor(const DeviceHandle* device);
    const Table* currentTable() const;

    DeviceHandle* device_ = nullptr;
    Table keyboard_{};
    Table defaultKeyboard_{};
    std::array<Table, kJoystickTables> joysticks_{};
};
