/*
 * Runs the rules behind the mode records: which gallery entries are open, who the next opponent
 * is, how much health a survival win restores and how stage times add up. Each record is a single
 * shared object handed out by its getter, and the unlock record decides both gallery entries and
 * locked colours. A survival run goes Reset, then NextBattle before a fight and OnRoundEnd after
 * it, whose win counts feed the next NextBattle. In time attack, Tick, AddStageTime and
 * NextOpponent all work on the current stage index, so closing a stage must come before choosing
 * the next opponent.
 */
#include "records/ModeInfo.h"

#include <algorithm>
#include <cstdint>

#include "records/LevelInfo.h"
#include "records/UnlockRecord.h"
#include "engine/NextRandom.h"

namespace kdcs {

namespace {

// Both modes draw through here so that the counter moves once for each number taken; a direct call
// to the generator would leave it behind.
uint32_t Draw() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}

bool ValidCharacter(int c) { return c >= 0 && c < kCharacterCount; }

// Colours 4 and 5 of a character wait for their unlocks.
bool ColourLocked(int c, int colour) {
    // Character 3, for example, needs secret 5 for colour 4 and secret 20 for colour 5. Character
    // 14 ends the first group at 16, just before the second starts at 17.
    const UnlockRecord& u = GetUnlockRecord();
    if (colour == 4) return u.Secret(2 + c) == 0;
    if (colour == 5) return u.Secret(17 + c) == 0;
    return false;
}

}  // namespace

KDCSInfo& GetKDCSInfo() {
    // Built on the first call, so it can be used from other static objects whatever their order of
    // construction.
    static KDCSInfo info;
    return info;
}

namespace gallery {

namespace {
// The first 28 entries follow no regular order, hence a table; the later ones are computed in
// SecretOfEntry.
constexpr int kFirstUnlockBytes[28] = {1637, 1650, 1638, 1641, 1639, 1640, 1643, 1644, 1642, 1646,
                                       1647, 1649, 1652, 1665, 1653, 1656, 1654, 1655, 1658, 1659,
                                       1657, 1661, 1662, 1664, 1667, 1669, 1670, 1671};
}

// Turns a gallery entry into a byte position and then into a secret number. Entry 28 gives byte
// 1677, 35 gives 1684, 36 gives 1688 and 86 gives 1738. Entries 87 and 88 have no secret and yield
// -1, as does a number outside the gallery.
int KDCSGalleryInfo::SecretOfEntry(int entry) {
    int byte;
    if (entry >= 0 && entry < 28) byte = kFirstUnlockBytes[entry];
    else if (entry >= 28 && entry <= 35) byte = 1677 + (entry - 28);
    else if (entry >= 36 && entry <= 86) byte = 1688 + (entry - 36);
    else return -1;
    return byte - static_cast<int>(UnlockRecord::kSecretOffset);
}

void KDCSGalleryInfo::LoadUnlocks() {
    const UnlockRecord& u = GetUnlockRecord();
    for (int e = 0; e < kEntries; ++e) {
        const int n = SecretOfEntry(e);
        if (n < 0) {
            opened[e] = 1;
            isNew[e] = 0;
            continue;
        }
        opened[e] = u.Secret(n) != 0;
        // New means unlocked but not yet seen, so a locked entry is never flagged.
        isNew[e] = opened[e] && u.Seen(n) == 0;
    }
}

// Run LoadUnlocks first: the flags start at 0, and storing them in that state would mark every
// unlocked secret as seen.
void KDCSGalleryInfo::StoreUnlocks() const {
    UnlockRecord& u = GetUnlockRecord();
    for (int e = 0; e < kEntries; ++e) {
        const int n = SecretOfEntry(e);
        // A secret that is still locked is written as unseen, so it can show up as new once it
        // opens.
        if (n >= 0) u.SetSeen(n, (!isNew[e] && u.Secret(n) != 0) ? 1 : 0);
    }
}

float KDCSGalleryInfo::GetOpenedPercent() const {
    int count = 0;
    for (uint8_t o : opened) count += o != 0;
    // Entries without a secret count as well, so after loading the result starts at 2 of 89, about
    // 2.2 percent, even with nothing unlocked.
    return static_cast<float>(count) / static_cast<float>(kEntries) * 100.0f;
}

KDCSGalleryInfo& GetGalleryInfo() {
    static KDCSGalleryInfo info;
    return info;
}

}  // namespace gallery

void ClampedCounter::Set(int32_t n) {
    value = n < 0 ? 0 : (n > maximum ? maximum : n);
}

void ClampedCounter::Add(int32_t n) {
    // The sum is formed in 64 bits and cut to the 32-bit range before Set clamps it, so a huge
    // gain ends at the maximum instead of wrapping to a negative number.
    Set(static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, int64_t{value} + n))));
}

namespace sr {

namespace {

// The result runs from low to high while the total goes from the previous row's threshold to this
// row's.
struct Row {
    int32_t threshold, low, high;
};
// Row 0 only supplies the starting threshold for row 1. Thresholds must rise strictly, because
// their difference is a divisor.
constexpr Row kTableA[] = {{0, 0, 0}, {7, 0, 30}, {15, 31, 50}, {25, 51, 70}, {35, 71, 100}};
constexpr Row kTableB[] = {{0, 0, 0}, {10, 0, 10}, {20, 11, 30}, {30, 31, 50}, {40, 51, 70}, {50, 71, 99}};

// Finds the first row whose threshold is not below the total and interpolates inside it, dropping
// the fraction. In kTableA a total of 10 falls in the row for 15: t is (10 - 7) / 8 = 0.375, and
// 31 + 0.375 * 19 gives 38. A total past the last threshold returns the cap.
template <size_t N>
int32_t Interpolate(const Row (&table)[N], int32_t total, int32_t cap) {
    for (size_t i = 1; i < N; ++i) {
        if (table[i].threshold < total) continue;
        const float t = static_cast<float>(total - table[i - 1].threshold) /
                        static_cast<float>(table[i].threshold - table[i - 1].threshold);
        return static_cast<int32_t>(static_cast<float>(table[i].low) +
                                    t * static_cast<float>(table[i].high - table[i].low));
    }
    return cap;
}

}  // namespace

void KDCSSrInfo::ResetFought() {
    // Characters 8, 11 and 14 start out as already fought, which keeps them from ever being drawn
    // in NextBattle.
    for (int c = 0; c < kCharacterCount; ++c) record.fought[c] = (c == 8 || c == 11 || c == 14);
}

void KDCSSrInfo::ResetColours(int c) {
    for (int k = 0; k < 7; ++k) record.coloursUsed[c][k] = 0;
    // Locked colours are entered as used, so the draw needs no lock test of its own. The locks are
    // read at this moment; a colour unlocked later joins at the character's next reset.
    record.coloursUsed[c][4] = ColourLocked(c, 4);
    record.coloursUsed[c][5] = ColourLocked(c, 5);
}

// Clears the run's progress but keeps the ranking tables, the health copy and the last opponent.
// The constructor calls it too, so the first use of GetSrInfo already reads the unlock record.
void KDCSSrInfo::Reset() {
    for (int32_t& w : record.wins) w = 0;
    record.level = 1;
    record.experience = 0;
    ResetFought();
    for (int c = 0; c < kCharacterCount; ++c) ResetColours(c);
}

int32_t KDCSSrInfo::Total() const {
    int32_t sum = 0;
    for (int32_t w : record.wins) sum += w;
    return sum;
}

void KDCSSrInfo::NextBattle(const SideSelection (&sides)[2]) {
    int candidates[kCharacterCount];
    int count = 0;
    // When everyone has been fought, the second pass starts a new cycle. That also guarantees a
    // count above 0 for the modulo below.
    for (int pass = 0; pass < 2 && count == 0; ++pass) {
        if (pass == 1) ResetFought();
        for (int c = 0; c < kCharacterCount; ++c)
            if (!record.fought[c]) candidates[count++] = c;
    }
    const int opponent = candidates[Draw() % static_cast<uint32_t>(count)];
    record.fought[opponent] = 1;
    record.opponent = opponent;

    // In a mirror match the player's own colour is marked as used, so the first pass below skips
    // it.
    const SideSelection& player = sides[0];
    if (opponent == player.character && player.colour >= 0 && player.colour < 7)
        record.coloursUsed[opponent][player.colour] = 1;
    int colours[7];
    count = 0;
    for (int pass = 0; pass < 2 && count == 0; ++pass) {
        if (pass == 1) ResetColours(opponent);
        for (int k = 0; k < 7; ++k)
            if (!record.coloursUsed[opponent][k]) colours[count++] = k;
    }
    // Colours 0..3 and 6 are never locked, so the second pass always finds one.
    const int colour = colours[Draw() % static_cast<uint32_t>(count)];
    record.coloursUsed[opponent][colour] = 1;
    record.opponentColour = colour;

    // The total covers wins so far, before the coming fight. With 10 wins valueA becomes 38 and
    // valueB 10.
    const int32_t total = Total();
    record.valueA = Interpolate(kTableA, total, 100);
    record.valueB = Interpolate(kTableB, total, 99);
}

// The restore is worked out before the win is counted, so it depends on the earlier wins only.
void KDCSSrInfo::OnRoundEnd(const RoundRecord& round) {
    if (ClampedCounter* health = round.winnerHealth) {
        float s = static_cast<float>(Total());
        // Holds the total at 48, which keeps the second share of the gain above zero: g stays at
        // or below 0.9216.
        if (s + 2.0f >= 50.0f) s = 48.0f;
        const float g = (s / 50.0f) * (s / 50.0f);
        const float maximum = static_cast<float>(health->maximum);
        const float q = round.r / 100.0f;
        // With a maximum of 1000, r of 50 and 10 earlier wins, the first share is 0.25 * 500 = 125
        // and the second 0.96 * 0.4 * 1000 = 384, about 509 in all. Add then stops at the maximum.
        const auto gain = static_cast<int32_t>(q * q * (maximum * 0.5f) + (1.0f - g) * 0.4f * maximum);
        health->Add(gain);
        record.health = *health;
    }
    const int loser = round.loser.character;
    if (ValidCharacter(loser) && record.wins[loser] < kMaxWins) ++record.wins[loser];
    record.fighterWord = round.winnerWord;
    // Without a level record the run keeps the level and experience it had.
    if (round.winnerLevel) {
        record.level = round.winnerLevel->GetLevel();
        record.experience = round.winnerLevel->GetExp();
    }
}

KDCSSrInfo& GetSrInfo() {
    static KDCSSrInfo info;
    return info;
}

}  // namespace sr

namespace ta {

namespace {
// One opponent per stage in a fixed order; 8 and 11 do not appear and 14 comes last.
constexpr int32_t kOpponents[KDCSTAInfo::kStages] = {3, 1, 2, 6, 4, 9, 7, 5, 12, 0, 13, 10, 14};
}

int32_t KDCSTAInfo::OpponentOfStage(int stage) {
    return stage >= 0 && stage < kStages ? kOpponents[stage] : -1;
}

void KDCSTAInfo::Reset() {
    for (Stage& s : stages) s = Stage{0, 0};
    stageIndex = 0;
    // Tick counts nothing until stopped is cleared, so a reset run does not start its clock by
    // itself.
    stopped = 1;
}

// After the last stage the index stands at 13, past the pairs: nothing runs.
void KDCSTAInfo::Tick() {
    if (stopped || stageIndex < 0 || stageIndex >= kStages) return;
    if (stages[stageIndex].frames < kMaxFrames) ++stages[stageIndex].frames;
}

// Moving the index on also freezes the closed stage's frames, since Tick only touches the current
// stage. Calls after the last stage are ignored.
void KDCSTAInfo::AddStageTime(int32_t value) {
    if (stageIndex < 0 || stageIndex >= kStages) return;
    stages[stageIndex].value = value;
    ++stageIndex;
}

bool KDCSTAInfo::GetStageTime(int stage, int32_t* value, int* minutes, int* seconds,
                              int* hundredths) const {
    if (stage < 0 || stage >= kStages) return false;
    if (value) *value = stages[stage].value;
    SplitTimeFrames(stages[stage].frames, minutes, seconds, hundredths);
    return true;
}

uint32_t KDCSTAInfo::GetTotalTime() const {
    uint64_t sum = 0;
    for (const Stage& s : stages) sum += s.frames;
    // The whole run shares the limit of a single stage, so the total also fits the 99:59:99
    // display.
    return sum > kMaxFrames ? kMaxFrames : static_cast<uint32_t>(sum);
}

void KDCSTAInfo::GetTotalTimeSplit(int* minutes, int* seconds, int* hundredths) const {
    SplitTimeFrames(GetTotalTime(), minutes, seconds, hundredths);
}

void KDCSTAInfo::NextOpponent(SideSelection (&sides)[2]) {
    const int h = GetKDCSInfo().playerSide;
    if ((h != 0 && h != 1) || stageIndex < 0 || stageIndex >= kStages) return;
    const int o = 1 - h;
    const int32_t c = kOpponents[stageIndex];
    const SideSelection& human = sides[h];
    int32_t colour;
    // Draws again until the colour is unlocked and differs from a human playing the same
    // character. It must end: colours 0 to 3 and 6 are never locked, and the human can block only
    // one of them.
    for (;;) {
        colour = static_cast<int32_t>(Draw() % 7);
        if (ColourLocked(c, colour)) continue;
        if (c == human.character && colour == human.colour) continue;
        break;
    }
    // The side keeps its extra value; everything else is replaced.
    sides[o] = SideSelection{o, GetKDCSInfo().otherDevice, c, colour, sides[o].extra};
}

KDCSTAInfo& GetTAInfo() {
    static KDCSTAInfo info;
    return info;
}

}  // namespace ta

namespace vs {

void KDCSVSModeInfo::AddWin(int side) {
    if (side != 0 && side != 1) return;
    // The limit is tested before adding, so 9999 stays put; the next line turns a negative count
    // into 0.
    int32_t n = wins[side] >= kMaxWins ? kMaxWins : wins[side] + 1;
    wins[side] = n < 0 ? 0 : n;
}

KDCSVSModeInfo& GetVSModeInfo() {
    static KDCSVSModeInfo info;
    return info;
}

}  // namespace vs

}  // namespace kdcs
