// Fixed numbers of the fight, read through small getters so the fighter
// runtime never spells them out.
#pragma once

#include <cstdint>

namespace BattleParam {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};

constexpr int32_t GetDefenceQuickFrames() { return 2; }
constexpr int32_t GetDefenceFrames() { return 3; }
void GetDefenceFlashColor(Color* out);
constexpr float GetDefenceValueA() { return 0.3f; }
constexpr float GetDefenceValueB() { return 0.1f; }
constexpr float GetDefenceDashSpeed() { return 1.2f; }
constexpr float GetGroundFriction() { return 0.2f; }
constexpr int32_t GetMaxLevel() { return 99; }
constexpr int32_t GetMaxExp() { return 1000; }
constexpr int32_t GetMaxGaugeStock() { return 4; }
constexpr int32_t GetMaxGuts() { return 1000; }
constexpr int32_t GetMaxStun() { return 750; }
constexpr int32_t GetMaxTension() { return 1000; }
// The starting x of a fighter at the round reset: +10 for side flag 1, else -10.
constexpr float GetSideOffsetX(int32_t sideFlag) { return sideFlag == 1 ? 10.0f : -10.0f; }
constexpr float GetThrowValueA() { return 0.2f; }
constexpr float GetThrowValueB() { return 0.02f; }
constexpr float GetThrowValueC() { return 0.3f; }
int32_t GetThrowAction();

}  // namespace BattleParam
