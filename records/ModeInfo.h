// Small records that one game mode carries between its screens: the mode
// info, the gallery state, the survival run, the time-attack run and the
// versus win counters.
#pragma once

#include <cstdint>

#include "records/GameMode.h"
#include "records/RecordTables.h"

namespace kdcs {

class IAchievement;
namespace lv {
class ILevelInfo;
}

class KDCSInfo {
public:
    virtual ~KDCSInfo() = default;

    void SetPlayerSide(int32_t side) { playerSide = side; }
    void SetMenuDevice(int32_t device) { menuDevice = device; }
    void SetOtherDevice(int32_t device) { otherDevice = device; }

    int32_t playerSide = 0;
    int32_t menuDevice = 0;
    int32_t otherDevice = 1;
    int32_t language = 1;  // 0..6
    // The store's achievement object; null until online play provides one.
    IAchievement* achievements = nullptr;
    int32_t screenFlags[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Set when the main menu starts a game mode; the mode's screens read it
    // to offer the way back to the menu.
    int32_t& MainMenuReturnFlag() { return screenFlags[0]; }
    // Words 1 to 4: one for each menu device 0..3, all 0 at start; the
    // training dummy is never handed to a device whose word is set.
    static constexpr int32_t kMenuDevices = 4;
    int32_t& DeviceWord(int32_t device) { return screenFlags[1 + (device & 3)]; }
    int32_t DeviceWord(int32_t device) const {
        return device >= 0 && device < kMenuDevices ? screenFlags[1 + device] : 0;
    }
    int32_t logosSeen = 0;   // set once the company logos have ended
    int32_t titleEntry = 0;  // set when the title hands over to the menus
};

KDCSInfo& GetKDCSInfo();

namespace gallery {

class KDCSGalleryInfo {
public:
    static constexpr int kEntries = 89;

    virtual ~KDCSGalleryInfo() = default;

    void LoadUnlocks();
    void StoreUnlocks() const;
    bool IsOpened(int entry) const { return Valid(entry) && opened[entry] != 0; }
    bool IsNew(int entry) const { return Valid(entry) && isNew[entry] != 0; }
    void SetNew(int entry, bool flag) {
        if (Valid(entry)) isNew[entry] = flag ? 1 : 0;
    }
    float GetOpenedPercent() const;
    // The secret behind an entry, or -1 for the two entries that are always open.
    static int SecretOfEntry(int entry);

    uint8_t opened[kEntries] = {};
    uint8_t isNew[kEntries] = {};

private:
    static bool Valid(int entry) { return entry >= 0 && entry < kEntries; }
};

KDCSGalleryInfo& GetGalleryInfo();

}  // namespace gallery

// {maximum, value}, the value kept within 0 and the maximum.
struct ClampedCounter {
    int32_t maximum = 0;
    int32_t value = 0;

    void Set(int32_t n);
    void Add(int32_t n);
};

namespace sr {

// What the battle hands over when the human side wins a survival round.
struct RoundRecord {
    SideSelection winner;
    SideSelection loser;
    ClampedCounter* winnerHealth;      // restored in place
    int32_t winnerWord;
    const lv::ILevelInfo* winnerLevel;  // may be null
    float r;                            // battle value that scales the restore
};

// The survival run from the opponent on, as the battle reads it.
struct SurvivalRecord {
    int32_t opponent = 0;
    int32_t opponentColour = 0;
    int32_t valueA = 0;  // 0..100
    int32_t valueB = 0;  // 0..99
    int32_t wins[kCharacterCount] = {};
    uint8_t fought[kCharacterCount] = {};
    uint8_t coloursUsed[kCharacterCount][7] = {};
    ClampedCounter health;
    int32_t fighterWord = 0;
    int32_t level = 1;
    uint32_t experience = 0;
};

class KDCSSrInfo {
public:
    static constexpr int32_t kMaxWins = 999;

    KDCSSrInfo() { Reset(); }
    virtual ~KDCSSrInfo() = default;

    void Reset();
    // The next opponent and colour; the player is sides[0].
    void NextBattle(const SideSelection (&sides)[2]);
    void OnRoundEnd(const RoundRecord& round);
    int32_t GetValue(int n) const { return n >= 0 && n < kCharacterCount ? record.wins[n] : 0; }
    int32_t Total() const;
    SurvivalRecord* GetRecord() { return &record; }

    SurvivalRecord record;
    RankingTables rankings;

private:
    void ResetFought();
    void ResetColours(int c);
};

KDCSSrInfo& GetSrInfo();

}  // namespace sr

namespace ta {

class KDCSTAInfo {
public:
    static constexpr int kStages = 13;
    static constexpr uint32_t kMaxFrames = 360000;

    KDCSTAInfo() { Reset(); }
    virtual ~KDCSTAInfo() = default;

    void Reset();
    void Tick();
    void AddStageTime(int32_t value);
    bool GetStageTime(int stage, int32_t* value, int* minutes, int* seconds, int* hundredths) const;
    uint32_t GetTotalTime() const;
    void GetTotalTimeSplit(int* minutes, int* seconds, int* hundredths) const;
    // Sets the computer's side of sides to the stage's opponent.
    void NextOpponent(SideSelection (&sides)[2]);
    static int32_t OpponentOfStage(int stage);

    struct Stage {
        int32_t value;
        uint32_t frames;
    };
    Stage stages[kStages] = {};
    int32_t stageIndex = 0;  // 0..13
    int32_t stopped = 1;
    RecordTable records;
};

KDCSTAInfo& GetTAInfo();

}  // namespace ta

namespace vs {

class KDCSVSModeInfo {
public:
    static constexpr int32_t kMaxWins = 9999;

    virtual ~KDCSVSModeInfo() = default;

    int32_t GetWins(int side) const { return side == 0 || side == 1 ? wins[side] : 0; }
    void AddWin(int side);
    void ClearWins() { wins[0] = wins[1] = 0; }
    void ClearSideWins(int side) {
        if (side == 0 || side == 1) wins[side] = 0;
    }

    int32_t wins[2] = {};
};

KDCSVSModeInfo& GetVSModeInfo();

}  // namespace vs

}  // namespace kdcs
