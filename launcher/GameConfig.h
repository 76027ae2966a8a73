// The launcher's configuration: both players' action maps and the ten
// settings bytes of "setting.cfg", read and written through the shared
// record codec (common/SettingFile.h).
#pragma once

#include <QObject>

#include <array>

#include "common/SettingFile.h"
#include "launcher/PlayerActionMap.h"

class GameConfig : public QObject {
    Q_OBJECT
public:
    enum Validity { kValid = 1, kSharedDevice = 2, kDuplicateCodes = 3 };

    // The manager must be initialised and must outlive the configuration.
    explicit GameConfig(InputDeviceManager* manager, QObject* parent = nullptr);

    PlayerActionMap& actionMap(int player) { return maps_[player]; }
    const PlayerActionMap& actionMap(int player) const { return maps_[player]; }
    int playerCount() const { return common::kSettingPlayerCount; }
    int validate() const;

    // The record serialize writes.
    common::SettingRecord toRecord() const;
    // What load applies from a record.
    void applyRecord(const common::SettingRecord& record);
    // The ten settings bytes only; the players keep their maps.
    void applySettings(const common::SettingRecord& record);

public slots:
    void setScreenResolution(int resolution) { resolution_ = static_cast<uint8_t>(resolution); }
    int getScreenResolution() { return resolution_; }
    void enableFullscreen(bool flag) { fullScreen_ = flag; }
    bool isFullScreenEnabled() { return fullScreen_ != 0; }
    void setTextLanguage(int lang) { textLanguage_ = static_cast<uint8_t>(lang); }
    int getTextLanguage() { return textLanguage_; }
    void setAudioLanguage(int lang) { audioLanguage_ = static_cast<uint8_t>(lang); }
    int getAudioLanguage() { return audioLanguage_; }
    void makePlayer1Invincible(bool flag) { p1Invincible_ = flag; }
    bool isPlayer1Invincible() { return p1Invincible_ != 0; }
    void makePlayer2Invincible(bool flag) { p2Invincible_ = flag; }
    bool isPlayer2Invincible() { return p2Invincible_ != 0; }
    void unlockAllGameScenarios(bool flag) { allScenarios_ = flag; }
    bool isAllScenariosUnlocked() { return allScenarios_ != 0; }
    void unlockGallery(bool flag) { gallery_ = flag; }
    bool isGalleryUnlocked() { return gallery_ != 0; }
    void unlockAllCharacters(bool flag) { allCharacters_ = flag; }
    bool isCharactersUnlocked() { return allCharacters_ != 0; }
    void displayFPS(bool flag) { showFps_ = flag; }
    bool isFpsDisplayEnabled() { return showFps_ != 0; }
    // Writes the record (temporary file, then rename); false when it could
    // not be written, the old file then being unchanged.
    bool serialize(const char* filePath);
    // Reads the file as the game does (common::ReadGameSettings): true when
    // the game takes it. A missing file changes nothing (the launcher writes
    // its defaults before the game starts); one the game would not take
    // shows the game's fallbacks, so that what is shown is what it runs with.
    bool load(const char* filePath);
    common::GameSettings read(const char* filePath);

    // The raw stored bytes, including values outside the dialog's lists.
    uint8_t screenResolutionByte() const { return resolution_; }
    uint8_t textLanguageByte() const { return textLanguage_; }

private:
    std::array<PlayerActionMap, common::kSettingPlayerCount> maps_;
    InputDeviceManager* manager_;
    uint8_t resolution_ = 1;
    uint8_t fullScreen_ = 0;
    uint8_t showFps_ = 0;
    uint8_t textLanguage_ = 1;
    uint8_t audioLanguage_ = 1;
    uint8_t p1Invincible_ = 0;
    uint8_t p2Invincible_ = 0;
    uint8_t allScenarios_ = 0;
    uint8_t gallery_ = 0;
    uint8_t allCharacters_ = 0;
};
