/*
 * Turns the character log into a table of integer words and keeps it ordered for the ranking
 * pages. Build fills the rows, then rates the pairings, then sorts; the ratings read the wins of
 * both rows, so filling must be finished first. Battle, win and match-up words are indexed by
 * character id, not by row, so sorting whole rows leaves them valid. The two functions at the end
 * read the game state's rankings and share nothing with the table.
 */
#include "frontend/options/RankingData.h"

#include <cstring>
#include <utility>

#include "app/GameState.h"

namespace {

// Rank of each character id 0..15 in the display order.
constexpr int32_t kDisplayRank[16] = {1, 2, 3, 4, 5, 6, 7, 8, 13, 10, 11, 14, 12, 0, 15, 16};

int32_t RankOf(int32_t character) { return character >= 0 && character < 16 ? kDisplayRank[character] : 16; }

}  // namespace

void CRankingData::Build(const CCharacterLog* log) {
    if (!log) log = &GetGameState().characterLog;
    std::memset(rows_, 0, sizeof rows_);
    count_ = 0;
    totalUses_ = 0;
    for (int32_t c = 0; c < kLogCharacters && count_ < kRows; ++c) {
        if (c == 8 || c == 11 || c == 14) continue;
        int32_t* row = rows_[count_++];
        row[kCharacter] = c;
        // The log's words land from word 1 on, where uses, battles and wins have their offsets; a
        // character with no log row keeps its zeros.
        if (const int32_t* logged = log->GetRow(c)) std::memcpy(row + 1, logged, sizeof(int32_t) * kLogWords);
        int64_t battles = 0, wins = 0;
        for (int k = 0; k < 14; ++k) battles += row[kBattles + k], wins += row[kWins + k];
        row[kBattlesAll] = static_cast<int32_t>(battles);
        row[kWinsAll] = static_cast<int32_t>(wins);
        const float ratio = battles != 0 ? static_cast<float>(wins) / static_cast<float>(battles) : 0.0f;
        // The float's bits sit in an integer word, so row swaps carry them unchanged and
        // GetWinRatio copies them back.
        std::memcpy(&row[kWinRatio], &ratio, sizeof ratio);
        // A corrupt log could hold negative uses; they count as none.
        totalUses_ += row[kUses] > 0 ? static_cast<uint32_t>(row[kUses]) : 0u;
    }
    ComputeMatchups();
    SortByUsage();
}

int32_t CRankingData::MatchupRating(int32_t a, int32_t b) {
    // Adding 5 to both counts damps small samples: 10 wins against 0 gives 15 / 5 = 3, which
    // reaches 7 / 3 but not 8 / 2, so the rating is 7 and the reverse pairing gets 3.
    const double x = static_cast<double>(a) + 5.0, y = static_cast<double>(b) + 5.0;
    if (x == y) return 5;
    const double big = x > y ? x : y, small = x > y ? y : x;
    const double q = small != 0.0 ? big / small : 1e30;
    int32_t n = 1;
    for (int32_t k = 9; k >= 2; --k)
        if (static_cast<double>(k) / static_cast<double>(10 - k) <= q) {
            n = k;
            break;
        }
    return x > y ? n : 10 - n;
}

void CRankingData::ComputeMatchups() {
    for (int i = 0; i < count_; ++i) {
        int32_t total = 0;
        const int32_t ci = rows_[i][kCharacter];
        for (int j = 0; j < count_; ++j) {
            const int32_t cj = rows_[j][kCharacter];
            // A row against itself compares equal counts, so it adds 5 to its own total.
            const int32_t rating = MatchupRating(rows_[i][kWins + cj], rows_[j][kWins + ci]);
            rows_[i][kMatchup + cj] = rating;
            total += rating;
        }
        rows_[i][kMatchupTotal] = total;
    }
}

void CRankingData::SortBy(int word) {
    auto swap = [&](int a, int b) {
        for (int w = 0; w < kWords; ++w) std::swap(rows_[a][w], rows_[b][w]);
    };
    // Restoring the display order first makes ties come out the same whichever sort ran before.
    for (int pass = 0; pass + 1 < count_; ++pass)
        for (int i = 0; i + 1 < count_; ++i)
            if (RankOf(rows_[i][kCharacter]) > RankOf(rows_[i + 1][kCharacter])) swap(i, i + 1);
    // Neighbours swap only on a strictly smaller key: equal keys keep the
    // display order.
    for (int pass = 0; pass + 1 < count_; ++pass)
        for (int i = 0; i + 1 < count_; ++i)
            if (rows_[i][word] < rows_[i + 1][word]) swap(i, i + 1);
}

void CRankingData::SortByUsage() { SortBy(kUses); }
void CRankingData::SortByMatchupTotal() { SortBy(kMatchupTotal); }

float CRankingData::GetWinRatio(int n) const {
    float ratio = 0.0f;
    if (const int32_t* row = GetRow(n)) std::memcpy(&ratio, &row[kWinRatio], sizeof ratio);
    return ratio;
}

int32_t CRankingData::GetMatchup(int a, int b) const {
    const int32_t* row = GetRow(a);
    const int32_t c = GetRowChara(b);
    // The bound keeps the column inside the row's words 34 to 47.
    return row && c >= 0 && c < 14 ? row[kMatchup + c] : 0;
}

const RankingRow* GetScoreRankingEntry(int n) {
    const RankingRow* table = GetGameState().ranking.ScoreTable();
    return table && n >= 0 && n < kRankingRows ? &table[n] : nullptr;
}

const RankingRow* GetWinsRankingEntry(int n) {
    const RankingRow* table = GetGameState().ranking.StreakTable();
    return table && n >= 0 && n < kRankingRows ? &table[n] : nullptr;
}
