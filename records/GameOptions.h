// The options record: volumes, operator rules, the players' button layouts
// and a few display and online switches. Stored as a 420-byte block of the
// save image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/KeyMap.h"

struct SoundConfig {
    int32_t seVolume;
    int32_t bgmVolume;
    int32_t balance;
    int32_t fourthVolume;

    void SetDefaults();
};

struct SystemConfig {
    static constexpr int kRows = 4;

    int32_t operationMode;      // 0 normal, 1 VS cabinet, 2 free play, 3 event mode
    int32_t coinsPerCredit;
    int32_t creditsPerFee;
    int32_t continueCoins;      // 0: same as the play fee
    int32_t continuePlay;
    int32_t attractSound;
    int32_t layoutSelection[kRows];
    KeyMap layouts[kRows][2];
    KeyMap spare;
    int32_t onlineSendSwitch;
    int32_t menuHandOverSwitch;
    // The last word of the system settings is also the auto-save switch.
    int32_t& AutoSave() { return menuHandOverSwitch; }
    int32_t AutoSave() const { return menuHandOverSwitch; }

    // row 0..3: that row's selected layout takes its built-in preset; a
    // negative row resets every row, both layouts and the spare map.
    void ApplyButtonPreset(int row);
    void SetContinueCoins(int32_t n);
    bool IsFreePlay() const { return operationMode == 2 || operationMode == 3; }
};

struct GameRules {
    int32_t ruleSwitch;
    int32_t difficulty;     // 0..4
    int32_t timerSpeed;     // 0..3
    int32_t versusRounds;   // 0..4
    int32_t computerRounds; // 0..4
    int32_t damageLevel;    // 0..4
    int32_t damageDisplay;
    int32_t maxVersusWins;  // 0..5 a limit, 6 no limit
    int32_t reselection;

    // 5 to 30 wins, or -1 (no limit) for any other setting.
    int32_t GetMaxVsWins() const;
    void FixOutOfRange();
};

class GameOptions {
public:
    static constexpr size_t kStoredSize = 420;
    static constexpr uint32_t kHeader = 0x80000015u;

    GameOptions();

    void SetDefaults();
    // Defaults, and the built-in rows back in the ranking tables.
    void ResetToFactory();
    int Load() { return 1; }
    int Save() { return 1; }
    // Copies the spare key map over the player's selected preset.
    void StoreButtonPreset(int player);

    // The key map a fighter of this row reads.
    KeyMap* SelectedKeyMap(int row);

    void Pack(uint8_t* out) const;      // kStoredSize bytes
    void Unpack(const uint8_t* in);     // kStoredSize bytes, values mended
    // Values that other code uses as indices or counts, brought back into
    // range (each to its default).
    void Mend();

    uint32_t header = kHeader;
    SoundConfig sound{};
    SystemConfig system{};
    GameRules rules{};
    // The option screen's switches: value 7, which it writes as soon as it
    // changes (offset 392), and value 8, labelled vibration (396).
    int32_t instantSwitch = 0;
    int32_t vibrationSwitch = 1;
    int32_t fpsDisplay = 0;
    int32_t menuWord404 = 0;
    int32_t menuWord408 = 0;
    int32_t battleWord412 = 0;  // never defaulted
    int32_t word416 = 0;
};

GameOptions& GetGameOptions();
