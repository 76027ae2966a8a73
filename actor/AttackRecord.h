// Filling, scaling and storing attack records: the level defaults, the
// script's attack parameters, the damage-level option, the damage against
// the final boss, and the fighter's own modifiers of an attack.
#pragma once

#include <cstdint>

#include "actor/CharaTask.h"
#include "records/AttackRecord.h"

namespace kdcs::lv {
class ILevelInfo;
}

constexpr int32_t kAttackLevelCount = 5;

// A level outside 0..4 is taken as the nearest level (with a debug line).
int32_t ClampAttackLevel(int32_t level);

// Writes the level defaults; power, flags, flags2, level, atkParamK and
// atkParamL stay as they were. flags must already hold the attack's flags.
void LoadAttackDefaults(int32_t level, AttackRecord* record);

// The script's attack: flags, the level defaults, power = powerScale x the
// script's power, one more stun frame for flags 0x2000 or 0x400.
void FillAttackParam(const AttackParams& params, float powerScale, AttackRecord* record);

// The power adjusted by a damage level 0..4; a power of 1 or less, or any
// other level, leaves it unchanged.
float AttackPowerByDamageLevel(float power, int32_t damageLevel);
// The same with the game option's damage level.
float AttackPowerByDamageLevel(const AttackRecord& record);

// The boss factor of a non-boss attacker: 4.0, or by the difficulty option
// in the arcade modes (1, 2) and story mode (10).
float BossDamageFactor(int32_t gameMode, int32_t difficulty);

// The damage against the final boss; never turns a positive power into 0 or
// less.
int32_t ScaleAttackPower(int32_t power, uint32_t flags, CharaTask* attacker, CharaTask* defender);

// The level record's share of the modifiers: hit factor on atkParamG
// (raised to 1 between 0 and 1, then cut), knock-back factor on both knock
// speeds. Nothing without a record.
void ApplyLevelFactors(const kdcs::lv::ILevelInfo* level, AttackRecord* record);

// The stun frames a hit gives: stunFrames[2] when b and a, [3] when b only,
// [0] when a only, [1] when neither.
int32_t StunFramesFromHit(const AttackRecord& record, bool a, bool b);

// What the fighter's own modifiers read and report. The fighter gathers
// the state, runs ApplyFighterAttackModifiers and then acts on the results.
struct FighterAttackState {
    const kdcs::lv::ILevelInfo* level = nullptr;
    bool repeatMarkedAction = false;  // the current action is the repeat-marked one
    bool opponentReeling = false;     // the opponent's ActionFlag 0x800000
    bool heatUp = false;              // ActionFlag 0x4000000
    bool counterHitState = false;     // ActionFlag 0x1000000
    int32_t comboCount = 0;           // the running combo's hit count
    CharaTask* fighter = nullptr;
    CharaTask* opponent = nullptr;

    // Results
    bool clearCounterHitState = false;  // clear ActionFlag 0x1000000
    bool flashModel = false;            // flash 5 frames in (1, 1, 0, 1)
};

void ApplyFighterAttackModifiers(FighterAttackState& state, AttackRecord* record);
