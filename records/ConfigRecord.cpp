/*
 * Takes the launcher's settings into the run. Load reads the file, copies some values to run-time
 * fields and passes unlocks and the language on to other records. The lookups by player then
 * answer from block, which holds defaults until a file is taken.
 */
#include "records/ConfigRecord.h"

#include "records/GameOptions.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"

common::SettingRecord ConfigRecord::DefaultBlock() {
    common::SettingRecord r = common::DefaultSettingRecord();
    r.tag = 0;
    r.fullScreen = 0;
    r.showFps = 0;
    r.textLanguage = 1;
    r.audioLanguage = 0;
    r.playerCount = 2;
    return r;
}

ConfigRecord::ConfigRecord() : block(DefaultBlock()) {}

int ConfigRecord::Load(std::string_view path) {
    read = common::ReadGameSettings(path);
    // Leaves before anything but read is touched, so a refused file neither unlocks anything nor
    // changes the language.
    if (!read.Taken()) return -1;
    // Every byte is in range: an index that names nothing took the default.
    block = read.record;
    displayMode = block.fullScreen;
    tag = common::kSettingTag;
    resolutionIndex = block.resolution;
    if (block.galleryUnlocked) GetUnlockRecord().UnlockGallery();
    if (block.allScenariosUnlocked) GetUnlockRecord().UnlockAllScenarios();
    // A language that names nothing leaves the one the game has.
    if (!read.languageReplaced) kdcs::GetKDCSInfo().language = block.textLanguage;
    return 1;
}

void ConfigRecord::ApplyToOptions() const {
    // tag stays 0 until a file is taken, so a default block cannot override the saved switch.
    if (tag == common::kSettingTag) GetGameOptions().fpsDisplay = block.showFps;
}

uint8_t ConfigRecord::PlayerDevice(int p) const {
    return p == 0 || p == 1 ? block.players[p].device : common::kDeviceKeyboard;
}

int ConfigRecord::PlayerJoystick(int p) const {
    const uint8_t device = PlayerDevice(p);
    if (device == common::kDeviceKeyboard) return -1;
    const int n = common::JoystickIndexOfDeviceByte(device);
    return n >= 0 ? n : -1;
}

uint32_t ConfigRecord::KeyboardCode(int p, int action) const {
    if ((p != 0 && p != 1) || action < 0 || action >= common::kActionCount) return 0;
    const uint32_t code = block.players[p].codes[action];
    // 0xFE is the highest code let through; 0xFF or more reads as no key.
    return code <= 0xFE ? code : 0;
}

uint32_t ConfigRecord::DefaultKeyboardCode(int p, int action) const {
    if ((p != 0 && p != 1) || action < 0 || action >= common::kActionCount) return 0;
    const uint32_t code = block.players[p].defaultKeys[action];
    return code <= 0xFE ? code : 0;
}

ConfigRecord& GetConfig() {
    static ConfigRecord config;
    return config;
}
