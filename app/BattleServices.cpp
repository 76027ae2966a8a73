/*
 * Keeps the single shake record and gives out its offsets with their sign flipped.
 */
#include "app/BattleServices.h"

namespace {

ShakeRecord g_shake;

}  // namespace

ShakeRecord& GetShakeRecord() { return g_shake; }

void ResetShake() { g_shake = ShakeRecord{}; }

float GetShakeOffsetX() { return -g_shake.offsetX; }

float GetShakeOffsetY() { return -g_shake.offsetY; }
