/*
 * Holds the launcher's settings and both players' action maps, and converts them to and from the
 * setting record. Writing goes through toRecord; reading goes through applyRecord or, when the
 * game would not take the file, through applySettings alone. Joystick codes are masks in the
 * record and pad codes in the maps, while keyboard codes are the same number in both.
 */
#include "launcher/GameConfig.h"

#include "platform/KeyCodes.h"
#include "common/PadCodes.h"

namespace {

// Default keys by virtual key, so that the scan codes follow the keyboard
// layout; player 2's Start is numpad Enter, which has no virtual key of its
// own. Zero marks it.
constexpr uint32_t kDefaultVirtualKeys[common::kSettingPlayerCount][common::kActionCount] = {
    {0x57, 0x53, 0x41, 0x44, 0x55, 0x4A, 0x49, 0x4B, 0x4F, 0x4C, 0x37, 0x38, 0x0D, 0x08},
    {0x26, 0x28, 0x25, 0x27, 0x67, 0x64, 0x68, 0x65, 0x69, 0x66, 0x61, 0x62, 0, 0x6D},
};

}  // namespace

GameConfig::GameConfig(InputDeviceManager* manager, QObject* parent)
    : QObject(parent), maps_{PlayerActionMap(*manager), PlayerActionMap(*manager)}, manager_(manager) {
    // Both players start on the one keyboard handle. The maps are given this plain pointer, which
    // is why the manager must outlive them.
    DeviceHandle* keyboard = manager->keyboard().get();
    for (int p = 0; p < common::kSettingPlayerCount; ++p) {
        for (int a = 0; a < common::kActionCount; ++a) {
            const uint32_t vk = kDefaultVirtualKeys[p][a];
            const uint32_t scan = vk ? plat::VirtualKeyToScanCode(vk) : uint32_t{plat::key::NumpadEnter};
            maps_[p].setEntry(a, {keyboard, static_cast<int>(scan)});
        }
        // Has to follow the loop, since the entries must be in place before they are stored as
        // defaults.
        maps_[p].storeKeyboardDefaults();
    }
}

// The first problem found is returned, with player 1's own duplicates checked first. A shared
// device is tested before clashing codes, so two players on the same unshareable joystick get
// kSharedDevice. All results are nonzero, so compare with kValid and do not test for true. The 1 -
// i below works for two players only.
int GameConfig::validate() const {
    for (int i = 0; i < common::kSettingPlayerCount; ++i) {
        const PlayerActionMap& mine = maps_[i];
        if (!mine.hasUniqueCodes()) return kDuplicateCodes;
        const PlayerActionMap& other = maps_[1 - i];
        if (mine.device() && !mine.device()->isShareable() && mine.device()->sameDevice(other.device()))
            return kSharedDevice;
        if (mine.conflictsWith(other)) return kDuplicateCodes;
    }
    return kValid;
}

common::SettingRecord GameConfig::toRecord() const {
    common::SettingRecord r;
    r.tag = common::kSettingTag;
    // A slot stores any byte; the file gets only values that name something.
    r.resolution = common::IsValidResolution(resolution_) ? resolution_ : 1;
    r.fullScreen = fullScreen_ != 0;
    r.showFps = showFps_ != 0;
    r.textLanguage = common::IsValidGameLanguage(textLanguage_) ? textLanguage_ : 1;
    r.audioLanguage = common::IsValidGameLanguage(audioLanguage_) ? audioLanguage_ : 1;
    r.playerCount = common::kSettingPlayerCount;
    for (int p = 0; p < common::kSettingPlayerCount; ++p) {
        const PlayerActionMap& map = maps_[p];
        const DeviceHandle* d = map.device();
        const bool joystick = d && d->type() == DeviceHandle::kJoystick;
        common::SettingPlayerBlock& blk = r.players[p];
        // applyRecord undoes this through JoystickIndexOfDeviceByte. A player without a device is
        // stored as 0.
        blk.device = joystick ? common::DeviceByteForJoystick(d->index())
                              : static_cast<uint8_t>(d ? d->type() : 0);
        for (int a = 0; a < common::kActionCount; ++a) {
            const InputDeviceEvent* e = map.entry(a);
            const int code = e ? e->code : 0;
            // Codes without a bit in the mask (0, above 32) store "none".
            blk.codes[a] = joystick ? common::PadCodeToMask(code) : static_cast<uint32_t>(code);
            // These are keyboard codes even when the player uses a joystick, so they are not
            // turned into masks.
            blk.defaultKeys[a] = static_cast<uint32_t>(map.defaultKeyboardEntry(a).code);
        }
    }
    r.p1Invincible = p1Invincible_ != 0;
    r.p2Invincible = p2Invincible_ != 0;
    r.allScenariosUnlocked = allScenarios_ != 0;
    r.galleryUnlocked = gallery_ != 0;
    r.allCharactersUnlocked = allCharacters_ != 0;
    return r;
}

void GameConfig::applySettings(const common::SettingRecord& r) {
    // Bytes are taken as they come, without a range check; toRecord replaces invalid resolutions
    // and languages with 1 when writing.
    resolution_ = r.resolution;
    fullScreen_ = r.fullScreen;
    showFps_ = r.showFps;
    textLanguage_ = r.textLanguage;
    audioLanguage_ = r.audioLanguage;
    p1Invincible_ = r.p1Invincible;
    p2Invincible_ = r.p2Invincible;
    allScenarios_ = r.allScenariosUnlocked;
    gallery_ = r.galleryUnlocked;
    allCharacters_ = r.allCharactersUnlocked;
}

void GameConfig::applyRecord(const common::SettingRecord& r) {
    applySettings(r);
    for (int p = 0; p < common::kSettingPlayerCount; ++p) {
        const common::SettingPlayerBlock& blk = r.players[p];
        PlayerActionMap& map = maps_[p];
        // Any device byte other than the keyboard's takes the joystick route below. When that
        // lookup finds nothing, the settings bytes have still been applied and just this player's
        // map stays as it was.
        if (blk.device == common::kDeviceKeyboard) {
            DeviceHandle* keyboard = manager_->keyboard().get();
            map.setDevice(keyboard);
            for (int a = 0; a < common::kActionCount; ++a)
                map.setEntry(a, {keyboard, static_cast<int>(blk.codes[a])});
            continue;
        }
        DeviceHandle* joystick = manager_->joystick(common::JoystickIndexOfDeviceByte(blk.device));
        if (!joystick) continue;  // not attached: the player keeps what it had
        map.setDevice(joystick);
        for (int a = 0; a < common::kActionCount; ++a)
            map.setEntry(a, {joystick, common::PadMaskToCode(blk.codes[a])});
    }
}

bool GameConfig::serialize(const char* filePath) {
    // A null path fails here before a record is built.
    return filePath && common::SaveSettingFile(filePath, toRecord());
}

common::GameSettings GameConfig::read(const char* filePath) {
    common::GameSettings settings = common::ReadGameSettings(filePath ? filePath : "");
    // A file the game takes sets both maps and settings. One that exists but is refused changes
    // the settings bytes and leaves the maps alone.
    if (settings.Taken()) applyRecord(settings.record);
    else if (settings.state != common::SettingFileState::Missing) applySettings(settings.record);
    return settings;
}

// Callers that need to tell a missing file from a refused one should use read, since both give
// false here.
bool GameConfig::load(const char* filePath) { return read(filePath).Taken(); }
