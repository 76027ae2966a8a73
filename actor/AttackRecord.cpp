/*
 * Builds an attack's numbers in two stages and stores them in an AttackRecord. Filling takes the
 * script's flags, level and power, loads the defaults of that level, then sets the fields that do
 * not depend on it. Modifying comes later and changes the filled record in place: level factors
 * first, then the fighter's state, and last the scaling against a boss, which works on whole
 * numbers. Modifiers multiply and add to what is already there, so running them twice on one
 * record applies them twice. Script commands may change single fields between the two stages.
 */
#include "actor/AttackRecord.h"

#include "actor/HitDetectFighter.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "records/LevelInfo.h"
#include "engine/NextDebug.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace {

// Truncation toward zero that is defined for every float: NaN gives 0, and
// values beyond the int range saturate.
int32_t CutToInt(float v) {
    // Only NaN differs from itself. It must be caught first, because it fails both range tests and
    // converting it to int is undefined.
    if (!(v == v)) return 0;
    // This is the largest float below 2^31; the next one up no longer fits. The limit itself also
    // becomes INT32_MAX.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// One row of defaults per attack level. stun goes to every entry of stunFrames and knockSpeed to
// both knock speeds.
struct LevelDefaults {
    int32_t atkParamA;
    int32_t stun;
    float stunFactor;
    float knockSpeed;
    float reactionX, reactionY;
    int32_t atkParamB, atkParamE, atkParamF, atkParamG;
    float atkParamH;
    int32_t atkParamM, atkParamP;
};

constexpr LevelDefaults kLevels[kAttackLevelCount] = {
    {15, 8, 0.1f, 1.1f, 0.45f, 1.2f, 8, 8, 9, 5, 0.9f, 35, 30},
    {20, 10, 0.12f, 1.21f, 0.47f, 1.25f, 10, 11, 12, 6, 0.9f, 55, 40},
    {25, 12, 0.15f, 1.32f, 0.49f, 1.3f, 13, 14, 15, 7, 0.9f, 70, 60},
    {30, 14, 0.18f, 1.54f, 0.53f, 1.35f, 16, 17, 18, 8, 0.94f, 90, 70},
    {40, 15, 0.22f, 1.76f, 0.56f, 1.4f, 17, 18, 19, 9, 0.94f, 120, 90},
};

}  // namespace

// Keeps every table index in range: -3 becomes 0 and 9 becomes 4.
int32_t ClampAttackLevel(int32_t level) {
    if (level >= 0 && level < kAttackLevelCount) return level;
    NextDebug::Printf("attack level %d is outside 0..4\n", static_cast<int>(level));
    return level < 0 ? 0 : kAttackLevelCount - 1;
}

void LoadAttackDefaults(int32_t level, AttackRecord* r) {
    if (!r) return;
    const LevelDefaults& d = kLevels[ClampAttackLevel(level)];
    const bool special = (r->flags & AttackFlag::SpecialKind) != 0;
    r->atkParamA = special ? 0 : d.atkParamA;
    for (int32_t& s : r->stunFrames) s = d.stun;
    r->stunFactor = d.stunFactor;
    r->knockSpeed[0] = r->knockSpeed[1] = d.knockSpeed;
    r->reactionFactor = 0.16f;
    // Only x and y depend on the level; FillAttack sets the third component to -1 after the load.
    r->reactionVector[0] = d.reactionX;
    r->reactionVector[1] = d.reactionY;
    r->atkParamB = d.atkParamB;
    r->atkParamC = 20;
    r->atkParamD = 0.125f;
    r->atkParamE = d.atkParamE;
    r->atkParamF = d.atkParamF;
    r->atkParamG = d.atkParamG;
    r->atkParamH = special ? 1.0f : d.atkParamH;
    r->atkParamI = -1.0f;
    r->atkParamJ = 0.8f;
    r->atkParamM = d.atkParamM;
    // -1 marks the atkParamN group as unclaimed; ApplyFighterAttackModifiers fills it only while
    // it still holds this value.
    r->atkParamN = -1;
    for (int32_t& w : r->atkParamO) w = 0;
    r->counterHit = 0;
    r->atkParamP = d.atkParamP;
    for (int32_t& w : r->atkParamQ) w = 0;
    r->atkParamR[0] = r->atkParamR[1] = -1;
    r->atkParamS = 0;
    r->atkParamT = -1;
    for (int32_t& w : r->atkParamU) w = 0;
}

// The loader is a parameter so that an actor can route the defaults through its LoadAttackLevel,
// while FillAttackParam uses the plain table.
template <class Loader>
void FillAttack(const AttackParams& params, float powerScale, AttackRecord* r, Loader&& load) {
    if (!r) return;
    const int32_t level = ClampAttackLevel(params.level);
    // Stored before the load, since the defaults for atkParamA and atkParamH test SpecialKind.
    r->flags = params.flags;
    load(level, r);
    r->atkParamL = -32768;
    r->reactionVector[2] = -1.0f;
    r->atkParamK[0] = r->atkParamK[1] = r->atkParamK[2] = 0;
    r->power = powerScale * params.power;
    // Stored again, so a change the loader makes to flags does not last and the stun test below
    // sees the script's flags.
    r->flags = params.flags;
    r->level = level;
    if (r->flags & (AttackFlag::SpecialKind | AttackFlag::ExtraStun))
        for (int32_t& s : r->stunFrames) s += 1;
}

void FillAttackParam(const AttackParams& params, float powerScale, AttackRecord* r) {
    FillAttack(params, powerScale, r, LoadAttackDefaults);
}

float AttackPowerByDamageLevel(float power, int32_t damageLevel) {
    // Written as a negated test so that NaN is also returned unchanged. A power of 100 at damage
    // level 4 gives 120.
    if (!(power > 1.0f)) return power;
    static constexpr float kFactors[5] = {0.95f, 1.0f, 1.1f, 1.15f, 1.2f};
    if (damageLevel < 0 || damageLevel > 4) return power;
    return power * kFactors[damageLevel];
}

float AttackPowerByDamageLevel(const AttackRecord& record) {
    return AttackPowerByDamageLevel(record.power, GetGameOptions().rules.damageLevel);
}

float BossDamageFactor(int32_t gameMode, int32_t difficulty) {
    const bool arcadeOrStory = gameMode == 1 || gameMode == 2 || gameMode == 10;
    if (!arcadeOrStory) return 4.0f;
    switch (difficulty) {
        case 0: return 5.5f;
        case 1: return 5.0f;
        case 2:
        case 3:
        case 4: return 4.0f;
        // Reached by negative difficulties as well as those above 4.
        default: return 3.0f;
    }
}

int32_t StunFramesFromHit(const AttackRecord& r, bool a, bool b) {
    if (b) return a ? r.stunFrames[2] : r.stunFrames[3];
    return a ? r.stunFrames[0] : r.stunFrames[1];
}


int32_t ScaleAttackPower(int32_t power, uint32_t flags, CharaTask* attacker, CharaTask* defender) {
    if (!attacker || !defender || !defender->IsPlayer()) return power;
    // An attacker that is not a player, such as a spawned actor, counts through the player that
    // owns it; without one the power stays as it is.
    CharaTask* source = attacker->IsPlayer() ? attacker : attacker->FindPlayerOwner();
    if (!source) return power;
    const IHitFighter* target = GetHitFighter(defender);
    int32_t result = power;
    if (target && target->IsBoss()) {
        const IHitFighter* self = GetHitFighter(attacker);
        if (self && self->IsBoss()) {
            result = CutToInt(static_cast<float>(power) * 4.5f);
        } else if (attacker->actionFlag.Test(ActionBit::DrawFlag)) {
            // In mode 1 at difficulty 0 with a fighter factor of 1, a power of 100 becomes 550.
            const float f = BossDamageFactor(GameStateMode(), GetGameOptions().rules.difficulty);
            const IHitFighter* src = GetHitFighter(source);
            const float s = src ? src->GetBossPowerFactor((flags & AttackFlag::SpecialKind) != 0) : 1.0f;
            result = CutToInt(f * s * static_cast<float>(power));
        } else {
            // The factor is 1/85: a power of 100 gives 1, and 50 gives 0, which the check below
            // raises to 1.
            result = CutToInt(static_cast<float>(power) * 0.011764706f);
        }
    }
    if (power > 0 && result <= 0) result = 1;
    return result;
}

void ApplyLevelFactors(const kdcs::lv::ILevelInfo* level, AttackRecord* r) {
    if (!level || !r) return;
    float g = static_cast<float>(r->atkParamG) * level->GetHitFactor();
    // A small positive product would be cut to 0: 5 x 0.1 gives 0.5, stored as 1. Zero and
    // negative values pass unchanged.
    if (g > 0.0f && g < 1.0f) g = 1.0f;
    r->atkParamG = CutToInt(g);
    const float k = level->GetKnockBackFactor();
    r->knockSpeed[0] *= k;
    r->knockSpeed[1] *= k;
}

void ApplyFighterAttackModifiers(FighterAttackState& st, AttackRecord* r) {
    if (!r) return;
    static constexpr int32_t kHeatUpStunBonus[kAttackLevelCount] = {1, 2, 2, 3, 3};
    static constexpr float kCounterTable[kAttackLevelCount] = {0.1f, 0.15f, 0.2f, 0.3f, 0.35f};
    static constexpr float kHeatUpTable[kAttackLevelCount] = {0.1f, 0.12f, 0.15f, 0.2f, 0.25f};
    const int32_t level = ClampAttackLevel(r->level);
    const float hitFactor = st.level ? st.level->GetHitFactor() : 1.0f;

    ApplyLevelFactors(st.level, r);
    // Multiplies the value already cut by the level factors: 5 at hit factor 0.5 is cut to 2, then
    // tripled to 6; at factor 1 it is doubled to 10.
    if (st.repeatMarkedAction) r->atkParamG *= hitFactor < 1.0f ? 3 : 2;
    if (st.opponentReeling) r->atkParamA /= 2;
    bool markH = false, markC = false;
    if (st.heatUp) {
        // Overrides the halving above, so the order of these two steps does not matter.
        r->atkParamA = 0;
        if (!(r->flags & (AttackFlag::SpecialKind | AttackFlag::ExtraStun))) {
            r->stunFrames[0] += kHeatUpStunBonus[level];
            r->stunFrames[1] += kHeatUpStunBonus[level];
        }
        r->stunFactor *= 1.5f;
        if (!(r->flags & AttackFlag::SpecialKind)) r->power *= (r->flags & AttackFlag::ExtraStun) ? 0.85f : 0.9f;
        r->atkParamE += 1;
        r->atkParamF += 1;
        markH = true;
    }
    // Stacks with heat-up: with both, stunFactor grows by 1.5 x 1.5 = 2.25 and atkParamE by 3.
    if (st.counterHitState) {
        r->atkParamE += 2;
        r->atkParamF += 2;
        r->atkParamO[3] = 1;
        r->stunFactor *= 1.5f;
        // Only reported here; the fighter clears its own flag and starts the flash after the call.
        st.clearCounterHitState = true;
        st.flashModel = true;
        r->power *= (r->flags & (AttackFlag::SpecialKind | AttackFlag::ExtraStun)) ? 1.2f : 1.4f;
        markC = true;
    } else if (r->counterHit) {
        // Multiplying before dividing keeps the fraction: 10 x 25 / 20 gives 12, whereas 25 / 20
        // alone would be 1.
        if (!(r->flags & AttackFlag::SpecialKind)) r->stunFrames[1] = r->stunFrames[1] * 25 / 20;
        r->atkParamO[3] = 0;
    }
    const float bonus = st.level ? st.level->GetHighLevelBonus() : 0.0f;
    r->atkParamE = CutToInt(static_cast<float>(r->atkParamE) + bonus);
    r->atkParamF = CutToInt(static_cast<float>(r->atkParamF) + bonus);
    if (st.opponentReeling) {
        const float c = static_cast<float>(std::clamp(st.comboCount, 0, 7));
        // Runs from half speed at combo 0 to full speed at 7 hits or more; only the first knock
        // speed is scaled.
        r->knockSpeed[0] *= c / 7.0f * 0.5f + 0.5f;
    }
    r->power = static_cast<float>(ScaleAttackPower(CutToInt(r->power), r->flags, st.fighter, st.opponent));
    // A value the script put in atkParamN wins over these marks, and a counter hit wins over
    // heat-up.
    if ((markC || markH) && r->atkParamN == -1) {
        const float v = markC ? kCounterTable[level] : kHeatUpTable[level];
        r->atkParamO[2] = markC ? 12 : 10;
        // These two words carry float values.
        r->atkParamO[0] = r->atkParamO[1] = std::bit_cast<int32_t>(v);
        r->atkParamN = 2;
    }
}

// --- the actor's attack-record operations -----------------------------------

void CharaTask::LoadAttackLevel(int32_t level, AttackRecord* record) { LoadAttackDefaults(level, record); }

void CharaTask::SetAttackParam(const AttackParams& params, AttackRecord* record) {
    FillAttack(params, GetAttackPowerScale(), record,
               [this](int32_t level, AttackRecord* r) { LoadAttackLevel(level, r); });
}

void CharaTask::ApplyAttackModifiers(AttackRecord* record) {
    if (!record) return;
    CharaTask* fighter = FindPlayerOwner();
    if (!fighter) return;
    const kdcs::lv::ILevelInfo* level = fighter->GetLevelRecord();
    // Applied before the cut to a whole number below, so the fraction still counts.
    if (level) record->power *= level->GetPowerFactor();
    ApplyLevelFactors(level, record);
    record->power = static_cast<float>(
        ScaleAttackPower(CutToInt(record->power), record->flags, this, GetFighterOpponent(fighter)));
}
