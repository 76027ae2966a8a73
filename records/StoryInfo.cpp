/*
 * Holds the two shared story objects, each made on first use, and turns story numbers into levels,
 * slots and indices, with several helpers falling back to 0 for numbers out of range.
 */
#include "records/StoryInfo.h"

StoryInfo& GetStoryInfo() {
    static StoryInfo info;
    return info;
}

StorySessionWords& GetStorySession() {
    static StorySessionWords words;
    return words;
}

bool StoryInfo::IsFlagSet(int32_t n) const {
    if (n < 0 || n >= kFlagCount) return false;
    // Flag 37 is bit 5 of word 1.
    return (flags[n / 32] >> (n % 32) & 1u) != 0;
}

void StoryInfo::SetFlag(int32_t n) {
    if (n >= 0 && n < kFlagCount) flags[n / 32] |= 1u << (n % 32);
}

void StoryInfo::ClearFlag(int32_t n) {
    if (n >= 0 && n < kFlagCount) flags[n / 32] &= ~(1u << (n % 32));
}

int32_t StoryInfo::GetStageLevel() const {
    static const int32_t kBonus[10] = {1, 1, 5, 10, 14, 20, 25, 30, 40, 50};
    // Scenes outside 1..9 add 1. At start level 21, scene 4 gives 10 + 14 = 24.
    const int32_t bonus = scene >= 1 && scene <= 9 ? kBonus[scene] : 1;
    return startLevel / 2 + bonus;
}

int StoryInfo::ThresholdSlot(uint32_t bit) {
    for (int i = 0; i < 7; ++i)
        if (kThresholdBits[i] == bit) return i;
    return -1;
}

int32_t StoryCharacterIndex(int32_t character) {
    if ((character >= 1 && character <= 10) || character == 12 || character == 13) return character;
    return 0;
}

int32_t StoryStageIndex(int32_t n) { return n >= 0 && n <= 11 ? n : 0; }

int32_t StoryOpponentIndex(int32_t n) {
    static const int32_t kTable[20] = {0, 1, 2, 3, 4, 5, 6, 7, 15, 9, 10, 12, 13, 14, 15, 12, 15, 15, 15, 15};
    if (n < 0 || n >= 20) return 0;
    // 15 in the table marks a number without an index: 8 reads 15 and gives 0, while 11 gives 12.
    return kTable[n] == 15 ? 0 : kTable[n];
}

int32_t StoryColourIndex(int32_t n, uint32_t (*draw)()) {
    if (n != 6) return n;
    return static_cast<int32_t>(draw() % 7u);
}

int32_t StoryNumberForName(int32_t n) { return n == 10 ? 99 : n; }
