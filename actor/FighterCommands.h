// Helpers shared by the fighter's command-check files.
#pragma once

#include "actor/PlayerTask.h"

class CGameInput;

namespace fightercmd {

// The fighter's player record; null for a device outside the player group.
CGameInput* PlayerRecord(const PlayerTask& f);
// Airborne by the flag or by a height above the ground.
bool IsAirborne(PlayerTask& f);
bool IsTrainingMode();

}  // namespace fightercmd
