// The story progress that survives from one story screen to the next: as far
// as the battle uses it, the scene number and the player's level and
// experience carried between battles.
#pragma once

#include <cstdint>

class StoryInfo {
public:
    static constexpr int32_t kLastScene = 10;

    void Reset() { *this = StoryInfo{}; }
    // Scene number + 1, not past the last scene.
    void CountUp() {
        if (scene < kLastScene) ++scene;
    }
    void SetPosition(int32_t newLevel, int32_t newExperience) {
        level = newLevel;
        experience = newExperience;
    }

    int32_t scene = 0;
    int32_t level = 0;
    int32_t experience = 0;
    // The character whose story this is (the pause menu shows its completion).
    int32_t character = 0;
};

StoryInfo& GetStoryInfo();
