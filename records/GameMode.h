// The game's modes and the cast every mode picks from: the character count,
// an arcade route's length, the characters' names, rivals and stages.
#pragma once

#include <cstdint>

namespace GameMode {
enum : int32_t {
    None = 0,
    ArcadeSide0 = 1,
    ArcadeSide1 = 2,
    ArcadeSide0Challenged = 3,
    ArcadeSide1Challenged = 4,
    ArcadeTwoPlayers = 5,
    VersusComputer = 6,
    Versus = 7,
    Survival = 8,
    Training = 9,
    Story = 10,
    TimeAttack = 11,
};
}

constexpr int kCharacterCount = 15;
constexpr int kRouteBattles = 9;

// Who plays a side: the device, the character and the colour.
struct SideSelection {
    int32_t side;
    int32_t device;
    int32_t character;
    int32_t colour;
    int32_t extra;
};

// A stage from the character's candidates, different from avoid when the
// candidates allow it. Draws from the game generator.
int32_t PickStageForCharacter(int character, int32_t avoid);
int32_t GetRival(int character);
const char* GetCharaName(int character);
