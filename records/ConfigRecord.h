// The configuration of one run: the image of "setting.cfg" that the launcher
// writes, read once at start-up, and the run-time values taken from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/SettingFile.h"

class ConfigRecord {
public:
    static constexpr const char* kFileName = "setting.cfg";

    ConfigRecord();

    // 1 when a 252-byte (or longer) file with the right tag was taken, -1
    // otherwise; a file not taken leaves every field at its default. What was
    // read, and what replaced, stays in `read`.
    int Load(std::string_view path = kFileName);

    // The settings that live in the options word after a save was read: the
    // frame-rate display of a taken file decides over the saved one.
    void ApplyToOptions() const;

    // Device byte of player p (0 keyboard, 2n + 1 joystick n).
    uint8_t PlayerDevice(int p) const;
    // The joystick the player's block names, or -1 for the keyboard or a byte
    // that names none.
    int PlayerJoystick(int p) const;
    // A keyboard code of the block's code area; 0 where the stored value is
    // no keyboard scan code, so it can never index a key-state table.
    uint32_t KeyboardCode(int p, int action) const;
    uint32_t DefaultKeyboardCode(int p, int action) const;

    uint32_t tag = 0;           // kSettingTag after a valid file
    uint8_t displayMode = 1;    // 1 full screen, 0 windowed
    uint8_t drawEveryFrame = 1;
    int32_t multisample = 0;
    int32_t resolutionIndex = 1;  // always 0..3
    int32_t arcadeDevices = 0;
    int32_t fullStretch = 1;
    common::SettingRecord block;
    common::GameSettings read;

    static common::SettingRecord DefaultBlock();
};

ConfigRecord& GetConfig();

namespace Config {
inline int Load() { return GetConfig().Load(); }
}  // namespace Config
