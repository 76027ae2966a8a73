/*
 * Keeps each player's bindings in one table per device and answers questions about the current
 * device's table. The constructor borrows raw device pointers, so the manager must be initialised
 * first and must keep those devices alive. Action indexes aren't checked and must lie from 0 to
 * kActionCount - 1.
 */
#include "launcher/PlayerActionMap.h"

#include "common/PadCodes.h"

PlayerActionMap::PlayerActionMap(const InputDeviceManager& manager) {
    device_ = manager.keyboard().get();
    const auto& list = manager.joysticks();
    // Joysticks beyond the tenth get no table, so entry() returns null for them.
    for (size_t k = 0; k < list.size() && k < kJoystickTables; ++k)
        for (int a = 0; a < kActionCount; ++a)
            joysticks_[k][a] = {list[k].get(), common::kDefaultPadCodes[a]};
}

void PlayerActionMap::setDevice(DeviceHandle* device) {
    // A null device leaves the current one in place.
    if (device) device_ = device;
}

const PlayerActionMap::Table* PlayerActionMap::joystickTable(const DeviceHandle* device) const {
    for (const Table& table : joysticks_) {
        // A table is recognised by the device of its first entry. setEntry() keeps this intact
        // because it stores an event only in the table of the same device.
        if (table[0].device == nullptr) break;  // bound tables come first
        if (table[0].device->sameDevice(device)) return &table;
    }
    return nullptr;
}

PlayerActionMap::Table* PlayerActionMap::joystickTableFor(const DeviceHandle* device) {
    return const_cast<Table*>(joystickTable(device));
}

const PlayerActionMap::Table* PlayerActionMap::currentTable() const {
    if (!device_) return nullptr;
    switch (device_->type()) {
    case DeviceHandle::kKeyboard: return &keyboard_;
    case DeviceHandle::kJoystick: return currentJoystickTable();
    default: return nullptr;
    }
}

const InputDeviceEvent* PlayerActionMap::entry(int action) const {
    const Table* table = currentTable();
    return table ? &(*table)[action] : nullptr;
}

void PlayerActionMap::setEntry(int action, const InputDeviceEvent& event) {
    if (!event.device) return;
    switch (event.device->type()) {
    case DeviceHandle::kKeyboard:
        keyboard_[action] = event;
        break;
    case DeviceHandle::kJoystick:
        if (Table* table = joystickTableFor(event.device)) (*table)[action] = event;
        break;
    default:
        break;
    }
}

QString PlayerActionMap::actionCodeName(int action) const {
    const InputDeviceEvent* e = entry(action);
    return e ? e->codeName() : QString();
}

bool PlayerActionMap::isDuplicated(int action) const {
    const Table* table = currentTable();
    if (!table) return false;
    // Empty entries have no device and never compare equal, so unassigned actions aren't
    // duplicates. If actions 2 and 5 share a code, both report true.
    for (int b = 0; b < kActionCount; ++b)
        if (b != action && (*table)[b] == (*table)[action]) return true;
    return false;
}

bool PlayerActionMap::hasUniqueCodes() const {
    for (int a = 0; a < kActionCount; ++a)
        if (isDuplicated(a)) return false;
    return true;
}

bool PlayerActionMap::conflictsWith(const PlayerActionMap& other) const {
    // Players on different devices can't conflict, whatever their codes.
    if (!device_ || !other.device_ || !device_->sameDevice(other.device_)) return false;
    for (int a = 0; a < kActionCount; ++a) {
        const InputDeviceEvent* theirs = other.entry(a);
        if (!theirs) return false;
        const InputDeviceEvent* mine = entry(a);
        if (mine && *theirs == *mine) return true;
    }
    return false;
}
