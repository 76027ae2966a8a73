/*
 * Records an achievement and unlocks the secrets of all groups that are complete by then. Group g
 * stands for secret 83 + g and notice text 65 + g, so a group's place in the table is its
 * identity. The secret's own flag in the unlock record keeps a group from giving its notice twice.
 */
#include "frontend/options/AchievementGroups.h"

#include "app/GameServices.h"
#include "records/UnlockRecord.h"
#include "engine/NextDebug.h"

namespace kdcs {

namespace {

constexpr int32_t kNoticeHeadline = 116;
constexpr int32_t kFirstGroupMessage = 65;

// Rows must keep their places. Rows 2 and 3 both list only 51, so that one achievement unlocks
// secrets 85 and 86.
const int32_t kGroups[kAchievementGroups][4] = {
    {49, -1, -1, -1},   {50, -1, -1, -1},   {51, -1, -1, -1},   {51, -1, -1, -1},   {33, -1, -1, -1},
    {33, -1, -1, -1},   {34, -1, -1, -1},   {22, 23, -1, -1},   {22, 26, -1, -1},   {25, 21, -1, -1},
    {49, 33, -1, -1},   {50, 33, -1, -1},   {32, 28, -1, -1},   {19, 22, 25, 23},   {19, 27, 24, -1},
    {0, -1, -1, -1},    {25, 14, -1, -1},   {3, -1, -1, -1},    {25, 14, 23, 28},   {19, -1, -1, -1},
    {18, -1, -1, -1},   {18, 1, -1, -1},    {22, -1, -1, -1},   {21, -1, -1, -1},   {20, -1, -1, -1},
    {23, -1, -1, -1},   {26, -1, -1, -1},   {24, -1, -1, -1},   {27, -1, -1, -1},   {25, -1, -1, -1},
    {25, 14, -1, -1},   {28, -1, -1, -1},   {29, -1, -1, -1},   {26, 25, -1, -1},   {26, 23, -1, -1},
    {22, 20, 23, 29},   {22, 34, 30, -1},   {22, 34, 30, -1},   {22, 34, 30, -1},   {22, 34, 30, -1},
    {26, 34, 30, -1},   {26, 34, 30, -1},   {26, 34, 30, -1},   {48, -1, -1, -1},   {48, -1, -1, -1},
    {48, -1, -1, -1},   {19, 27, 34, -1},   {19, 27, 32, -1},   {17, -1, -1, -1},   {17, -1, -1, -1},
    {48, -1, -1, -1},
};

}  // namespace

// A row with four numbers has no -1 at its end, so a caller must stop after four.
const int32_t* GetAchievementGroup(int32_t group) {
    return group >= 0 && group < kAchievementGroups ? kGroups[group] : nullptr;
}

void SetUnlockCondition(int32_t n) {
    if (n < 0 || n >= UnlockRecord::kAchievements) return;
    UnlockRecord& record = GetUnlockRecord();
    // The mark is set before the scan so that it counts below. The scan covers every locked group,
    // not just those that list n.
    record.SetAchievementFlag(n);
    for (int32_t g = 0; g < kAchievementGroups; ++g) {
        if (record.Secret(kFirstGroupSecret + g)) continue;
        int32_t listed = 0, marked = 0;
        for (int32_t k = 0; k < 4 && kGroups[g][k] >= 0; ++k) {
            ++listed;
            const int32_t a = kGroups[g][k];
            if (a < UnlockRecord::kAchievements && record.achievements[a]) ++marked;
        }
        // Group 7 lists 22 and 23: with only 22 marked it has 1 of 2 and stays locked; with both,
        // secret 90 opens with message 72.
        if (listed == 0 || marked != listed) continue;
        NextDebug::Printf("kd10: achievement %d completes group %d: secret %d unlocked\n", n, g, kFirstGroupSecret + g);
        // Without an information box the secret is still unlocked, just with no notice.
        if (IInfoBox* box = GetInfoBox()) box->Post(kNoticeHeadline, kFirstGroupMessage + g, false);
        record.UnlockSecret(kFirstGroupSecret + g);
    }
}

}  // namespace kdcs
