// Naming and choosing story scenes from the story progress record.
#pragma once

#include <cstdint>
#include <string>

class StoryInfo;

namespace kdcs {

// What the scene rules read of the game: the settings' language, the player
// side's continue count, the unlock record's rotation counter.
struct StoryContext {
    int32_t language = 1;
    int32_t continueCount = 0;
    int32_t* rotation = nullptr;  // 0..3, advanced by the rotation condition
};
// The game's own values.
StoryContext CurrentStoryContext();

// "Main03B", "Sub99A", or "CommonGameOver" for a lost battle in the
// languages that share one game-over scene. Kinds outside 0..1 and letters
// outside 0..2 read as 0.
std::string StoryEntryName(const StoryInfo& info, int32_t kind, int32_t number, int32_t letter,
                           const StoryContext& context);

bool EvaluateBranchCondition(StoryInfo& info, uint32_t condition, int32_t value, bool useStored,
                             const StoryContext& context);
// At every scene start, before the entry name is built.
void SelectSceneBranch(StoryInfo& info, const StoryContext& context);
// _StoryBranch: the pending condition and, for the numeric bits, its threshold.
void StoryBranch(StoryInfo& info, int32_t condition, int32_t threshold);

}  // namespace kdcs
