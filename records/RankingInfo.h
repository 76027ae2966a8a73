// The arcade rankings and the character log, kept in the save image's live
// ranking block and reached through the game state.
#pragma once

#include <cstddef>
#include <cstdint>

// One row of an arcade ranking table; a game-state side block has the same
// shape.
struct RankingRow {
    char name[16];  // NUL-terminated, at most 4 characters
    int32_t character;
    uint32_t score;
    uint32_t streak;
};

constexpr int kRankingRows = 20;
constexpr int kLogCharacters = 15;
constexpr int kLogWords = 29;  // uses, battles against 0..13, wins against 0..13

// The built-in tables: score table S and streak table W.
extern const RankingRow kDefaultScoreRows[kRankingRows];
extern const RankingRow kDefaultStreakRows[kRankingRows];

class CRankingInfo {
public:
    virtual ~CRankingInfo() = default;

    void Link(RankingRow* scoreTable, RankingRow* streakTable) {
        tableS_ = scoreTable;
        tableW_ = streakTable;
    }
    RankingRow* ScoreTable() const { return tableS_; }
    RankingRow* StreakTable() const { return tableW_; }

    void SetDefaults();
    void RestoreDefaultRows();
    // Stores the save file when the entry was valid.
    void Insert(const RankingRow& entry);
    int ScoreRank(const RankingRow& entry) const;
    int StreakRank(const RankingRow& entry) const;
    bool Qualifies(const RankingRow& entry) const;

    static bool IsValidEntry(const RankingRow& entry);

private:
    RankingRow* tableS_ = nullptr;
    RankingRow* tableW_ = nullptr;
};

class CCharacterLog {
public:
    using Row = int32_t[kLogWords];

    virtual ~CCharacterLog() = default;

    void Link(Row* rows) { rows_ = rows; }
    Row* Rows() const { return rows_; }

    // Null for the final boss (14) and for numbers outside 0..14.
    int32_t* GetRow(int character) const;
    void AddUse(int character);
    void AddBattle(int a, int b);
    void AddWin(int winner, int loser);
    void Clear();

private:
    Row* rows_ = nullptr;
};

// The live ranking block, laid out like save-file offsets 45780..49867.
struct RankingBlock {
    static constexpr size_t kStoredSize = 4088;
    static constexpr size_t kShadowSize = 900 + 320;

    uint8_t reserved[8];
    RankingRow scoreTable[kRankingRows];
    RankingRow streakTable[kRankingRows];
    int32_t log[kLogCharacters][kLogWords];
    uint8_t shadow[kShadowSize];  // last stored copy of the two front-end tables

    void Pack(uint8_t* out) const;   // kStoredSize bytes
    void Unpack(const uint8_t* in);  // kStoredSize bytes; unusable rows mended
    void Zero();
};

// Rows are 28 bytes in the file.
// The ranking the running game shows (the game state's), linked to the
// stored ranking block. The game state installs the hooks; the save image
// relinks the view whenever it reads or writes the block, and the factory
// reset puts the view's defaults back. Without hooks both do nothing.
struct RankingViewHooks {
    void (*relink)() = nullptr;
    void (*setDefaults)() = nullptr;
};
void SetRankingViewHooks(const RankingViewHooks& hooks);
void RelinkRankingView();
void SetRankingViewDefaults();

void PackRankingRow(const RankingRow& row, uint8_t* out);
void UnpackRankingRow(const uint8_t* in, RankingRow& row);
