/*
 * Decides which scene a story goes to next and builds that scene's name. StoryBranch records a
 * condition in the progress record, SelectSceneBranch later tests it once and changes the scene's
 * kind or letter, and StoryEntryName turns the result into text. Conditions compare against the
 * session's battle statistics, the continue count or a shared rotation counter.
 */
#include "story/StoryProgress.h"

#include <cstdio>

#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "records/StoryInfo.h"
#include "records/UnlockRecord.h"

namespace kdcs {

StoryContext CurrentStoryContext() {
    StoryContext c;
    KDCSInfo& info = GetKDCSInfo();
    c.language = info.language;
    const int side = info.playerSide == 1 ? 1 : 0;
    c.continueCount = GetGameState().progress[side].continueCount;
    // This points into the live unlock record, so a rotation condition that holds advances the
    // stored counter itself.
    c.rotation = &GetUnlockRecord().eventRotation;
    return c;
}

std::string StoryEntryName(const StoryInfo& info, int32_t kind, int32_t number, int32_t letter,
                           const StoryContext& context) {
    static const char* const kKinds[2] = {"Main", "Sub"};
    static const char* const kLetters[3] = {"A", "B", "L"};
    if (kind < 0 || kind > 1) kind = 0;
    if (letter < 0 || letter > 2) letter = 0;
    // Character 10 keeps its own lost scene when the kind is 1: with language 2 it gets a "Sub..L"
    // name, while kind 0 gives the common one.
    if (context.language != 0 && context.language != 1 && letter == 2 && !(info.character == 10 && kind == 1))
        return "CommonGameOver";
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d%s", kKinds[kind], static_cast<int>(StoryNumberForName(number)),
                  kLetters[letter]);
    return text;
}

bool EvaluateBranchCondition(StoryInfo& info, uint32_t condition, int32_t value, bool useStored,
                             const StoryContext& context) {
    const StorySessionWords& s = GetStorySession();
    auto v = [&](uint32_t bit) {
        const int slot = StoryInfo::ThresholdSlot(bit);
        return useStored && slot >= 0 ? info.thresholds[slot] : value;
    };
    // The tests run in a fixed order and the first bit found decides; further bits in the same
    // condition are ignored.
    if (condition & 0x1) return true;
    if (condition & 0x40) return context.continueCount == 0;
    if (condition & 0x100) {
        const int32_t t = v(0x100);
        // A negative threshold turns the test into an upper limit: -3 holds for statistics of 3 or
        // less. The 64-bit cast keeps the negation from overflowing.
        return t >= 0 ? s.stats[0] >= t : s.stats[0] <= -static_cast<int64_t>(t);
    }
    static const uint32_t kAtLeast[4][2] = {{0x200, 1}, {0x400, 2}, {0x80000, 3}, {0x200000, 4}};
    for (const auto& rule : kAtLeast)
        if (condition & rule[0]) return s.stats[rule[1]] >= v(rule[0]);
    // The counter moves only on a match, and wraps from 3 to 0. The stored thresholds play no part
    // here.
    if (condition & 0x400000) {
        if (context.rotation == nullptr || value != *context.rotation) return false;
        *context.rotation = (*context.rotation + 1) & 3;
        return true;
    }
    if (condition & 0x800000) return s.stats[5] >= v(0x800000);
    if (condition & 0x1000000) return s.stats[6] >= v(0x1000000);
    return (condition & s.resultBits) != 0;
}

void SelectSceneBranch(StoryInfo& info, const StoryContext& context) {
    if (GetStorySession().battleWon == 0) {
        info.letter = 2;
        return;
    }
    if (info.pendingCondition == 0) return;
    const bool holds = EvaluateBranchCondition(info, static_cast<uint32_t>(info.pendingCondition), 0, true, context);
    const bool sharedLanguage = context.language == 0 || context.language == 1;
    if (holds && (sharedLanguage || info.character == 10)) info.kind = info.kind == 0 ? 1 : 0;
    // Cleared whether or not it held, so a condition is tested for one scene only.
    info.pendingCondition = 0;
}

void StoryBranch(StoryInfo& info, int32_t condition, int32_t threshold) {
    info.pendingCondition = condition;
    // A negative threshold leaves the previously stored one in force.
    if (threshold < 0) return;
    for (int i = 0; i < 7; ++i)
        if (static_cast<uint32_t>(condition) & StoryInfo::kThresholdBits[i]) {
            // The bit that would decide the condition gets the threshold.
            info.thresholds[i] = threshold;
            return;
        }
}

}  // namespace kdcs
