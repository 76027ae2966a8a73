// The story progress that survives from one story screen to the next: which
// scene comes next, the pending battle, branch conditions, the script's flags
// and the player's level and experience carried between battles.
#pragma once

#include <cstdint>

class StoryInfo {
public:
    static constexpr int32_t kLastScene = 10;
    static constexpr int32_t kFlagCount = 128;
    static constexpr int32_t kNoStage = 12;
    // Condition bits that carry a stored threshold, in threshold order.
    static constexpr uint32_t kThresholdBits[7] = {0x100, 0x200, 0x400, 0x200000, 0x80000, 0x1000000, 0x800000};

    void Reset() { *this = StoryInfo{}; }
    void ClearRequests() {
        sceneEnded = battleStart = nextScene = stageChanged = gameOver = retry = 0;
    }
    // Scene number + 1, not past the last scene.
    void CountUp() {
        if (scene < kLastScene) ++scene;
    }
    void SetPosition(int32_t newLevel, int32_t newExperience) {
        level = newLevel;
        experience = newExperience;
    }
    void SetBoth(int32_t newLevel, int32_t newExperience) {
        level = startLevel = newLevel;
        experience = startExperience = newExperience;
    }
    // Flag numbers outside 0..127 are ignored and read as clear.
    bool IsFlagSet(int32_t n) const;
    void SetFlag(int32_t n);
    void ClearFlag(int32_t n);
    // The computer opponent's level in a story battle.
    int32_t GetStageLevel() const;
    // The stored threshold slot of a condition bit; -1 for a bit without one.
    static int ThresholdSlot(uint32_t bit);

    int32_t sceneEnded = 0;
    int32_t battleStart = 0;
    int32_t nextScene = 0;
    int32_t stageChanged = 0;
    int32_t gameOver = 0;
    int32_t retry = 0;
    int32_t bossFlag = 0;
    int32_t chainedPending = 0;
    int32_t storyCharacter = 0;  // story character index (StoryCharacterIndex)
    int32_t kind = 0;            // 0 "Main", 1 "Sub"
    int32_t scene = 0;           // 0..10; 10 is written 99 in names
    int32_t letter = 0;          // 0 "A", 1 "B", 2 "L"
    int32_t pendingCondition = 0;
    int32_t thresholds[7] = {};
    // The character whose story this is (the pause menu shows its completion).
    int32_t character = 0;
    int32_t colour = 0;
    int32_t opponent = 0;
    int32_t opponentColour = 0;
    int32_t chainedOpponent = 0;
    int32_t chainedColour = 0;
    int32_t chainedStage = 0;
    int32_t stage = kNoStage;
    int32_t battleBackground = 1;
    int32_t battleOption = 0;
    // Read by the endings; the gallery sets it to 0 while it replays one.
    int32_t endingWord = 1;
    uint32_t flags[4] = {};
    int32_t pauseIgnore = 0;
    int32_t pauseOpen = 0;
    int32_t level = 1;
    int32_t experience = 0;
    int32_t startLevel = 1;
    int32_t startExperience = 0;
};

StoryInfo& GetStoryInfo();

// The words a story battle and the story scenes pass to each other through
// the game state: what the battle reports at its end and what the story asks
// of the next battle.
struct StorySessionWords {
    void Reset() { *this = StorySessionWords{}; }
    int32_t battleWon = 1;       // the last story battle was won (the "L" scene follows when 0)
    int32_t stats[7] = {};       // the battle statistics the branch conditions test
    uint32_t resultBits = 0;     // battle-result bits
    int32_t bossPresentation = 0;
    int32_t bgmLock = 0;         // the story's music plays on into the battle
    int32_t retry = 0;
    int32_t battleBackground = 1;
    int32_t battleOption = 0;
    int32_t currentTrack = -1;   // the music track the story plays
};

StorySessionWords& GetStorySession();

// Index helpers of the story.
int32_t StoryCharacterIndex(int32_t character);
int32_t StoryStageIndex(int32_t n);
int32_t StoryOpponentIndex(int32_t n);
// n, except 6, which draws a colour 0..6 from the given 32-bit draw.
int32_t StoryColourIndex(int32_t n, uint32_t (*draw)());
int32_t StoryNumberForName(int32_t n);
