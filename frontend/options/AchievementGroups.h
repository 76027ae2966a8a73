// Hidden items earned by collecting achievements: each grant marks the
// achievement in the unlock record, and every group of achievements that is
// now complete unlocks its secret with a notice in the information box.
#pragma once

#include <cstdint>

namespace kdcs {

constexpr int32_t kAchievementGroups = 51;
constexpr int32_t kFirstGroupSecret = 83;

// The group's achievement numbers (up to four, ended by -1).
const int32_t* GetAchievementGroup(int32_t group);

// Marks achievement n and unlocks every group it completes; a number outside
// the unlock record's marks changes nothing.
void SetUnlockCondition(int32_t n);

}  // namespace kdcs
