/*
 * Keeps the arcade score and streak tables and the per-character battle log, and converts them to
 * and from their stored bytes. CRankingInfo and CCharacterLog own no rows: they work on memory
 * given to them through Link and do nothing useful before that. Inserting a valid entry or
 * counting a use, battle or win ends in a save, while resets and clears leave saving to the
 * caller. RankingBlock holds the rows and moves them through fixed byte offsets, replacing
 * unusable rows with defaults on the way in. The hooks at the end let the owner of the displayed
 * view follow those changes.
 */
#include "records/RankingInfo.h"

#include <array>
#include <cstring>
#include <utility>

#include "records/LeBytes.h"
#include "records/SaveImage.h"

namespace {

// One fixed name per character.
constexpr const char* kDefaultNames[15] = {"ARN", "BEA", "CAL", "DEX", "EVE", "FIN", "GIA", "HUX",
                                           "IDA", "JAY", "KOA", "LOU", "MAE", "NIK", "OTT"};
// Also indexes kDefaultNames, so values must stay within 0..14. The same ten characters appear
// twice.
constexpr int32_t kDefaultCharacters[kRankingRows] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10,
                                                      0, 1, 2, 3, 4, 5, 6, 7, 9, 10};
// Must never rise from one row to the next: FindPlace stops at the first smaller key and relies on
// that order.
constexpr uint32_t kDefaultScores[kRankingRows] = {50000, 45000, 40000, 35000, 30000, 25000, 20000,
                                                   15000, 10000, 9000,  8000,  7000,  6000,  5000,
                                                   4000,  3000,  2000,  1000,  1000,  1000};
// Streaks shown in the score table. They need no order, because that table is ranked by score
// alone.
constexpr uint32_t kStreaksS[kRankingRows] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 0,
                                              1, 1, 1, 1, 2, 2, 2, 2, 1, 0};
// Streaks that rank the streak table, so these must not rise.
constexpr uint32_t kStreaksW[kRankingRows] = {5, 4, 4, 4, 4, 3, 3, 3, 3, 3,
                                              3, 2, 2, 2, 2, 1, 1, 1, 1, 1};

// The row starts zeroed, so the three copied letters are always followed by a terminator. Row 0
// becomes ARN, character 0, score 50000, with streak 1 in the score table and 5 in the streak
// table.
constexpr RankingRow MakeRow(int i, const uint32_t* streaks) {
    RankingRow row{};
    const char* name = kDefaultNames[kDefaultCharacters[i]];
    for (int k = 0; k < 3; ++k) row.name[k] = name[k];
    row.character = kDefaultCharacters[i];
    row.score = kDefaultScores[i];
    row.streak = streaks[i];
    return row;
}

// Expands the index list into one MakeRow call per row, which lets the whole table be built at
// compile time.
template <size_t... I>
constexpr auto MakeTable(const uint32_t* streaks, std::index_sequence<I...>) {
    return std::array<RankingRow, sizeof...(I)>{MakeRow(I, streaks)...};
}

constexpr auto kRowsS = MakeTable(kStreaksS, std::make_index_sequence<kRankingRows>{});
constexpr auto kRowsW = MakeTable(kStreaksW, std::make_index_sequence<kRankingRows>{});

uint32_t ScoreKey(const RankingRow& r) { return r.score; }
uint32_t StreakKey(const RankingRow& r) { return r.streak; }

// Place of the first row whose key is smaller, or -1.
int FindPlace(const RankingRow* table, uint32_t key, uint32_t (*keyOf)(const RankingRow&)) {
    // The comparison is strict, so a tie goes below the rows already there. Against the default
    // scores, 20000 equals row 6 and gets place 7; 1000 equals the last row and gets -1.
    for (int i = 0; i < kRankingRows; ++i)
        if (keyOf(table[i]) < key) return i;
    return -1;
}

// Shifts from the bottom up so no row is overwritten before it is copied; the last row drops out.
// The entry must not itself be a row of this table, since the shift could change it first.
void InsertAt(RankingRow* table, int place, const RankingRow& entry) {
    for (int i = kRankingRows - 1; i > place; --i) table[i] = table[i - 1];
    table[place] = entry;
}

// Sorts from largest to smallest. Only strictly smaller rows move down, so ties keep their order,
// and 19 passes are enough for 20 rows.
void BubbleSort(RankingRow* table, uint32_t (*keyOf)(const RankingRow&)) {
    for (int pass = 0; pass < kRankingRows - 1; ++pass)
        for (int i = 0; i + 1 < kRankingRows; ++i)
            if (keyOf(table[i]) < keyOf(table[i + 1])) {
                RankingRow t = table[i];
                table[i] = table[i + 1];
                table[i + 1] = t;
            }
}

// Each row of character 12 takes the next unused default, counted from the top, not the default of
// its own position. Rows 4 and 9 would get defaults 0 and 1, so the caller has to sort afterwards.
void RestoreRowsOf(RankingRow* table, const RankingRow* defaults) {
    int next = 0;
    for (int i = 0; i < kRankingRows && next < kRankingRows; ++i)
        if (table[i].character == 12) table[i] = defaults[next++];
}

}  // namespace

const RankingRow kDefaultScoreRows[kRankingRows] = {
    kRowsS[0],  kRowsS[1],  kRowsS[2],  kRowsS[3],  kRowsS[4],  kRowsS[5],  kRowsS[6],
    kRowsS[7],  kRowsS[8],  kRowsS[9],  kRowsS[10], kRowsS[11], kRowsS[12], kRowsS[13],
    kRowsS[14], kRowsS[15], kRowsS[16], kRowsS[17], kRowsS[18], kRowsS[19]};
const RankingRow kDefaultStreakRows[kRankingRows] = {
    kRowsW[0],  kRowsW[1],  kRowsW[2],  kRowsW[3],  kRowsW[4],  kRowsW[5],  kRowsW[6],
    kRowsW[7],  kRowsW[8],  kRowsW[9],  kRowsW[10], kRowsW[11], kRowsW[12], kRowsW[13],
    kRowsW[14], kRowsW[15], kRowsW[16], kRowsW[17], kRowsW[18], kRowsW[19]};

bool CRankingInfo::IsValidEntry(const RankingRow& entry) {
    if (entry.character < 0 || entry.character > 14) return false;
    // A name of more than 4 characters (or one without its terminator) is refused.
    return std::memchr(entry.name, '\0', 5) != nullptr;
}

// Each table is filled if it is linked, independently of the other.
void CRankingInfo::SetDefaults() {
    if (tableS_) std::memcpy(tableS_, kDefaultScoreRows, sizeof kDefaultScoreRows);
    if (tableW_) std::memcpy(tableW_, kDefaultStreakRows, sizeof kDefaultStreakRows);
}

void CRankingInfo::RestoreDefaultRows() {
    if (!tableS_ || !tableW_) return;
    RestoreRowsOf(tableS_, kDefaultScoreRows);
    RestoreRowsOf(tableW_, kDefaultStreakRows);
    BubbleSort(tableS_, ScoreKey);
    BubbleSort(tableW_, StreakKey);
}

// The two tables are judged separately, so an entry can land in both, one or neither. On the
// default tables a score of 60000 with a streak of 2 takes score place 0 and streak place 15. The
// save happens even when it lands in neither.
void CRankingInfo::Insert(const RankingRow& entry) {
    if (!tableS_ || !tableW_ || !IsValidEntry(entry)) return;
    const int s = FindPlace(tableS_, entry.score, ScoreKey);
    if (s >= 0) InsertAt(tableS_, s, entry);
    const int w = FindPlace(tableW_, entry.streak, StreakKey);
    if (w >= 0) InsertAt(tableW_, w, entry);
    SaveSaveData();
}

// Returns 1..20 for a place, -1 when the score is too low, and 0 when the table is not linked or
// the entry is invalid.
int CRankingInfo::ScoreRank(const RankingRow& entry) const {
    if (!tableS_ || !IsValidEntry(entry)) return 0;
    const int place = FindPlace(tableS_, entry.score, ScoreKey);
    return place < 0 ? -1 : place + 1;
}

int CRankingInfo::StreakRank(const RankingRow& entry) const {
    if (!tableW_ || !IsValidEntry(entry)) return 0;
    const int place = FindPlace(tableW_, entry.streak, StreakKey);
    return place < 0 ? -1 : place + 1;
}

bool CRankingInfo::Qualifies(const RankingRow& entry) const {
    // Testing for more than 0 rules out both the 0 and the -1 answers.
    return ScoreRank(entry) > 0 || StreakRank(entry) > 0;
}

int32_t* CCharacterLog::GetRow(int character) const {
    // Character 14 has a stored row, but a row has opponent columns only for 0..13, so it is left
    // out of the counting.
    if (!rows_ || character < 0 || character >= 14) return nullptr;
    return rows_[character];
}

void CCharacterLog::AddUse(int character) {
    int32_t* row = GetRow(character);
    if (!row) return;
    ++row[0];
    SaveSaveData();
}

void CCharacterLog::AddBattle(int a, int b) {
    int32_t* rowA = GetRow(a);
    int32_t* rowB = GetRow(b);
    if (!rowA || !rowB) return;
    // Words 1..14 count battles by opponent. Character 2 against 5 raises word 6 of row 2 and word
    // 3 of row 5.
    ++rowA[1 + b];
    // In a mirror match both rows are the same one, and a second step would count the battle
    // twice.
    if (a != b) ++rowB[1 + a];
    SaveSaveData();
}

void CCharacterLog::AddWin(int winner, int loser) {
    int32_t* row = GetRow(winner);
    if (!row || !GetRow(loser)) return;
    // Words 15..28 count wins by loser. GetRow has limited the loser to 13, so the last word used
    // is 28 of 29.
    ++row[15 + loser];
    SaveSaveData();
}

void CCharacterLog::Clear() {
    if (rows_) std::memset(rows_, 0, sizeof(Row) * kLogCharacters);
}

// Writes 28 bytes field by field, which keeps the stored form independent of the compiler's struct
// layout.
void PackRankingRow(const RankingRow& row, uint8_t* out) {
    le::PutBytes(out, 0, row.name, sizeof row.name);
    le::PutI32(out, 16, row.character);
    le::PutU32(out, 20, row.score);
    le::PutU32(out, 24, row.streak);
}

void UnpackRankingRow(const uint8_t* in, RankingRow& row) {
    le::GetBytes(in, 0, row.name, sizeof row.name);
    row.character = le::GetI32(in, 16);
    row.score = le::GetU32(in, 20);
    row.streak = le::GetU32(in, 24);
}

// The offsets follow from the sizes: 8 reserved bytes, two tables of 20 * 28 = 560 bytes at 8 and
// 568, the log of 15 * 116 = 1740 bytes at 1128, and the shadow from 2868 to 4088. A change in row
// or word counts must move every later offset here and in Unpack.
void RankingBlock::Pack(uint8_t* out) const {
    le::PutBytes(out, 0, reserved, sizeof reserved);
    for (int i = 0; i < kRankingRows; ++i) {
        PackRankingRow(scoreTable[i], out + 8 + 28 * i);
        PackRankingRow(streakTable[i], out + 568 + 28 * i);
    }
    for (int c = 0; c < kLogCharacters; ++c)
        for (int w = 0; w < kLogWords; ++w) le::PutI32(out, 1128 + 116 * c + 4 * w, log[c][w]);
    le::PutBytes(out, 2868, shadow, sizeof shadow);
}

void RankingBlock::Unpack(const uint8_t* in) {
    le::GetBytes(in, 0, reserved, sizeof reserved);
    for (int i = 0; i < kRankingRows; ++i) {
        UnpackRankingRow(in + 8 + 28 * i, scoreTable[i]);
        UnpackRankingRow(in + 568 + 28 * i, streakTable[i]);
        // Rows are drawn as text and their characters index tables.
        const auto usable = [](const RankingRow& r) {
            return le::HasTerminator(r.name, sizeof r.name) && r.character >= 0 && r.character <= 14;
        };
        // A bad row is replaced by the default of the same position; good rows around it are kept.
        if (!usable(scoreTable[i])) scoreTable[i] = kDefaultScoreRows[i];
        if (!usable(streakTable[i])) streakTable[i] = kDefaultStreakRows[i];
    }
    for (int c = 0; c < kLogCharacters; ++c)
        for (int w = 0; w < kLogWords; ++w) log[c][w] = le::GetI32(in, 1128 + 116 * c + 4 * w);
    le::GetBytes(in, 2868, shadow, sizeof shadow);
}

// Clearing by memset works because the block holds only plain numbers and characters; a virtual
// method or owning member would break it.
void RankingBlock::Zero() { std::memset(this, 0, sizeof *this); }

namespace {
RankingViewHooks g_rankingViewHooks;
}  // namespace

// Replaces both hooks at once, so passing an empty set detaches the view.
void SetRankingViewHooks(const RankingViewHooks& hooks) { g_rankingViewHooks = hooks; }

void RelinkRankingView() {
    if (g_rankingViewHooks.relink) g_rankingViewHooks.relink();
}

void SetRankingViewDefaults() {
    if (g_rankingViewHooks.setDefaults) g_rankingViewHooks.setDefaults();
}
