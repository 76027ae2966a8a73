// The table behind the usage and match-up rankings: one row per selectable
// character from the character log (uses, battles and wins against each
// character, the win ratio and a 1-to-9 match-up rating against every other
// row), sortable by uses or by match-up total. The arcade ranking show and
// the option screen's viewer both read it.
#pragma once

#include <cstdint>

#include "records/RankingInfo.h"

class CRankingData {
public:
    static constexpr int kRows = 15;
    static constexpr int kWords = 48;
    enum Word : int {
        kCharacter = 0,
        kUses = 1,
        kBattles = 2,   // 2..15 against characters 0..13
        kWins = 16,     // 16..29
        kBattlesAll = 30,
        kWinsAll = 31,
        kWinRatio = 32,  // float bits
        kMatchupTotal = 33,
        kMatchup = 34,  // 34 + character
    };

    CRankingData() = default;
    virtual ~CRankingData() = default;

    // From the log (the game state's when null); the rows sorted by uses.
    void Build(const CCharacterLog* log = nullptr);
    void ComputeMatchups();
    static int32_t MatchupRating(int32_t a, int32_t b);
    void SortByUsage();
    void SortByMatchupTotal();

    int32_t Count() const { return count_; }
    uint32_t TotalUses() const { return totalUses_; }
    // Row n, or null outside the used rows.
    const int32_t* GetRow(int n) const { return n >= 0 && n < count_ ? rows_[n] : nullptr; }
    int32_t GetRowChara(int n) const { return n >= 0 && n < count_ ? rows_[n][kCharacter] : -1; }
    float GetWinRatio(int n) const;
    // Row a's rating against row b's character; 0 outside the used rows.
    int32_t GetMatchup(int a, int b) const;

private:
    void SortBy(int word);

    int32_t rows_[kRows][kWords] = {};
    uint32_t totalUses_ = 0;
    int32_t count_ = 0;
};

// Entry n (0..19) of the game state's score and consecutive-wins rankings;
// null outside them or while the tables are not linked.
const RankingRow* GetScoreRankingEntry(int n);
const RankingRow* GetWinsRankingEntry(int n);
