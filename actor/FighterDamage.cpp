// The damage rules of a fighter: damage with guts and combo scaling, juggle
// points, magic gains, the landed and received hits, the direct hit, the
// defence, the reaction choice and the end of a combo.
#include "actor/FighterDamage.h"

#include <algorithm>
#include <climits>

#include "actor/AttackRecord.h"
#include "actor/BattleTuning.h"
#include "actor/CharaServices.h"
#include "actor/PlayerTask.h"
#include "app/Application.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "records/LevelInfo.h"
#include "records/ModeInfo.h"
#include "records/TrainingInfo.h"

namespace FighterDamage {

namespace {
// Works out what a hit does to both fighters. OnReceiveHit stores the hit on the defender, and
// ApplyReceivedHit later takes it through counter stance, defence, throw and guard, then through
// damage, life, reaction and stun. TakeDirectHit serves storedHit first and passes over those
// defences. ResolveLandedHit is the attacker's side and makes the same decisions from the
// opponent's state. Damage runs from ComputeDamage through ScaleByOpponentCombo to ApplyLifeLoss,
// and the combo counter used is the opponent's. Reactions are left in the DamageReaction slot for
// the command check.
constexpr float kGutsThresholds[5] = {0.15f, 0.30f, 0.40f, 0.50f, 0.55f};
// One row for each guts grade, one column for each threshold above. Higher grades and lower life
// take a smaller share of the damage.
constexpr float kGutsTable[kGutsGrades][5] = {
    {0.70f, 0.86f, 0.92f, 1.00f, 1.00f}, {0.68f, 0.82f, 0.89f, 0.98f, 1.00f},
    {0.66f, 0.78f, 0.85f, 0.94f, 1.00f}, {0.64f, 0.76f, 0.82f, 0.91f, 0.98f},
    {0.58f, 0.70f, 0.75f, 0.85f, 0.94f},
};
}  // namespace

// The first threshold not below the life ratio picks the column. Grade 2 with 350 of 1000 life has
// ratio 0.35, falls under 0.40 and takes 0.85 of the damage. Above 0.55 the factor is 1. A lifeMax
// of 0 counts as ratio 0 and gets the strongest cut.
float GutsFactor(int32_t grade, int32_t life, int32_t lifeMax) {
    const int32_t g = std::clamp(grade, 0, kGutsGrades - 1);
    const float ratio = lifeMax > 0 ? static_cast<float>(life) / static_cast<float>(lifeMax) : 0.0f;
    for (int i = 0; i < 5; ++i)
        if (ratio <= kGutsThresholds[i]) return kGutsTable[g][i];
    return 1.0f;
}

int32_t ComboScaled(int32_t damage, int32_t hits, float factor, bool reeling) {
    const float x = static_cast<float>(damage) * factor;
    const bool early = hits <= 10;
    // Each cap is below its divisor, so the share stays above 0 however long the combo is. With
    // 100 damage, factor 1 and no reeling, 5 hits leave 1 - 5/20, which is 75; 40 hits are capped
    // at 28 and leave 1/15, which is 6.
    const int32_t cap = reeling ? (early ? 15 : 19) : (early ? 19 : 28);
    const float divisor = reeling ? (early ? 16.0f : 20.0f) : (early ? 20.0f : 30.0f);
    const float share = 1.0f - static_cast<float>(std::clamp(hits, 0, cap)) / divisor;
    const float r = x * share;
    // 2147483520 is the largest float below the int32 limit; casting anything larger would be
    // undefined.
    const int32_t v = r >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(r);
    // Even 0 comes out as 1, which is why the callers scale only damage above 0.
    return std::max(v, 1);
}

// The gain falls with the count: 100 points at count 2 give 40 for a hit and 30 for a guarded one.
// A count of 0 gives nothing, so the counter must be raised before this is called. The product is
// taken in 64 bits so that it cannot overflow.
int32_t MagicGain(int32_t gain, int32_t count, bool guarded) {
    int32_t tenths;
    if (guarded) tenths = count >= 3 ? 1 : count == 2 ? 3 : count == 1 ? 7 : 0;
    else tenths = count >= 4 ? 1 : count == 3 ? 3 : count == 2 ? 4 : count == 1 ? 10 : 0;
    return static_cast<int32_t>(int64_t(gain) * tenths / 10);
}

Voice HitReactionVoice(uint32_t flags, int32_t level) {
    static constexpr int32_t kSituation[5] = {0, 0, 1, 1, 1};
    static constexpr int32_t kChance[5] = {2, 2, 1, 1, 1};
    const int32_t l = std::clamp(level, 0, 4);
    Voice v{kSituation[l], kChance[l]};
    if (flags & HitFlag::ThroughGuard) v = {2, 1};
    // Tested last, so it wins when both flags are set.
    if (flags & HitFlag::Kind10) v = {8, 0};
    return v;
}

Voice GuardVoice(uint32_t flags, int32_t level) {
    static constexpr int32_t kSituation[5] = {3, 3, 4, 4, 4};
    if (flags & HitFlag::ThroughGuard) return {5, 2};
    return {kSituation[std::clamp(level, 0, 4)], 5};
}

}  // namespace FighterDamage

namespace {

// Stands in for the opponent's counter when there is no opponent, so the hit code can call it
// without null tests.
NullComboCounter g_noCombo;

int32_t CutToInt(float v) {
    // Only NaN differs from itself; it gives 0. Other values are cut towards zero, and those out
    // of range go to the nearest limit because the plain cast would be undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Null for no actor and for one that is not a fighter, such as another kind of attacker.
PlayerTask* AsFighter(CharaTask* actor) {
    return actor && actor->IsPlayer() ? dynamic_cast<PlayerTask*>(actor) : nullptr;
}

// Either bit makes the fighter take hits without a reaction: ComputeDamage halves the damage for
// 0x10000 and divides it by 100 for 0x20000.
bool Absorbing(const CharaTask& t) { return t.guardFlag.Test(0x10000 | 0x20000) != 0; }

// The pad of the fighter's player vibrates (not forced); a fighter without a
// device has none.
void Vibrate(const PlayerTask& f, int strength, int frames) {
    if (f.device >= 0) RequestPadVibration(strength, frames, f.device, 0);
}

void VibrateForHit(const PlayerTask& f, int32_t level) {
    const int32_t l = ClampAttackLevel(level);
    // Level 2 gives strength 11 for 3 frames.
    Vibrate(f, l * 2 + 7, l + 1);
}

}  // namespace

// --- arithmetic --------------------------------------------------------------

int32_t PlayerTask::ComputeDamage(const AttackRecord& hit, bool guarded) const {
    float base = AttackPowerByDamageLevel(hit);
    // Written as a negated test so that NaN becomes 0 as well as negative power.
    if (!(base > 0.0f)) base = 0.0f;
    // A defence of 0 or less (never set by the script) counts as 1.
    float defence = ParamF(CharaParam::Defence);
    if (!(defence > 0.0f)) defence = 1.0f;
    float d = base / defence * FighterDamage::GutsFactor(ParamI(CharaParam::GutsGrade), life, lifeMax);
    // Decides the minimum at the end: an unguarded or absorbed hit costs at least 1, while a
    // guarded one may cost nothing.
    bool unguarded = !guarded;
    if (guardFlag.Test(0x10000)) {
        d *= 0.5f;
        unguarded = true;
    } else if (guardFlag.Test(0x20000)) {
        d /= 100.0f;
        unguarded = true;
    } else if (guarded) {
        // A guarded hit does no damage unless it goes through guard, and then only the share
        // atkParamD.
        d = (hit.flags & HitFlag::ThroughGuard) ? d * hit.atkParamD : 0.0f;
    } else if (actionFlag.Test(FighterBit::Bit40000000)) {
        d *= 0.5f;
    }
    const float factor = GetLevelInfo().GetPowerFactor();
    // A level power factor above 1 raises the cap but does not multiply the damage here.
    const float cap = factor > 1.0f ? factor * float(kDamageCap) : float(kDamageCap);
    d = std::min(d, cap);
    const int32_t r = CutToInt(d);
    return unguarded ? std::max(r, 1) : r;
}

int32_t PlayerTask::ScaleByCombo(int32_t damage, int32_t hits, float factor) const {
    return FighterDamage::ComboScaled(damage, hits, factor, actionFlag.Test(FighterBit::Reeling) != 0);
}

int32_t PlayerTask::ScaleByOpponentCombo(int32_t damage) const {
    if (!opponent) return ScaleByCombo(damage, 0, 1.0f);
    const IComboCounter& combo = opponent->GetCombo();
    // Before the combo's first hit comboDamageFactor may still hold the last combo's value, so 1
    // is used instead.
    const float factor = combo.GetHits() != 0 ? opponent->comboDamageFactor : 1.0f;
    return ScaleByCombo(damage, combo.GetRunHits(), factor);
}

int32_t PlayerTask::ConsumeJugglePoints(HitRecord& hit, bool guarded) {
    if (guarded || actionFlag.Test(FighterBit::Bit40000000)) return 0;
    // On the ground only the juggle kinds cost points; other hits leave the count as it is.
    if (!(hit.hit.flags & HitFlag::JuggleKinds) && !actionFlag.Test(FighterBit::Airborne)) return jugglePoints;
    if (hit.other && hit.other->actionFlag.Test(FighterBit::HeatUp))
        hit.hit.atkParamG = std::max(hit.hit.atkParamG / 2, 1);
    // INT32_MIN has no positive counterpart, so negating it would overflow; the largest value is
    // added instead.
    AddClamped(jugglePoints, hit.hit.atkParamG == INT32_MIN ? INT32_MAX : -hit.hit.atkParamG);
    if (jugglePoints == 0) actionFlag.Set(FighterBit::NoJuggle);
    return jugglePoints;
}

int32_t PlayerTask::GainHitMagic(const AttackRecord& hit, bool guarded) {
    const IComboCounter& combo = GetCombo();
    const int32_t count = guarded ? combo.GetTally() : combo.GetHits();
    const int32_t gain = FighterDamage::MagicGain(hit.atkParamM, count, guarded);
    // A special move earns its user nothing, but the gain is still returned, because
    // GainMagicFromHit gives the defender a fifth of it.
    if (!(hit.flags & HitFlag::Special)) AddMagicPoint(gain);
    return gain;
}

void PlayerTask::UpdateComboFactors(const AttackRecord& hit) {
    // The first hit sets the factor from atkParamH. Later a non-negative atkParamI replaces it,
    // and otherwise it can only fall: 0.8 stays 0.8 against an atkParamH of 0.9. This must run
    // before the hit is added to the counter, or no hit would look like the first.
    if (GetCombo().GetHits() == 0) comboDamageFactor = hit.atkParamH;
    else if (hit.atkParamI >= 0.0f) comboDamageFactor = hit.atkParamI;
    else comboDamageFactor = std::min(comboDamageFactor, hit.atkParamH);
    // RequestAction and CheckPendingAction take this as the action speed while the slow bit is
    // set.
    slowSpeed = hit.atkParamJ;
}

// g holds the direction bits of branchFlag: 0x100 and 0x400 are the ones with down held, 0x200 and
// 0x800 those without, and 0x1000 is the air defence, the only one that meets an air throw.
bool PlayerTask::IsDefenseMatching(uint32_t g, const AttackRecord& hit) {
    const uint32_t a = hit.flags;
    const bool mid = hit.atkParamQ[0] != 0;
    if (a & HitFlag::AirThrow) return (g & 0x1000) != 0;
    if (!(a & (HitFlag::GuardSitting | HitFlag::GuardStanding))) {
        if (g & 0x1000) return true;
        // With neither guard flag on the hit, atkParamQ[0] decides: non-zero needs a direction
        // with down, zero one without.
        return mid ? !(g & (0x800 | 0x200)) : !(g & (0x400 | 0x100));
    }
    if (!(a & HitFlag::GuardStanding)) return (g & (0x400 | 0x100 | 0x1000)) != 0;
    return mid || !(g & (0x400 | 0x100));
}

int32_t PlayerTask::GetDefenseStun(const AttackRecord& hit, int32_t base, bool air) {
    const int32_t bonus = air ? 2 : 0;
    if (hit.flags & (HitFlag::Special | HitFlag::Throws)) return base;
    if (hit.flags & HitFlag::ThroughGuard400) return base + bonus + 1;
    // With base 20 on the ground a level 1 hit gives 23 and a level 3 hit 22; in the air each is 2
    // longer. Special moves and throws have left above with the bare base.
    return base + bonus + (ClampAttackLevel(hit.level) >= 3 ? 2 : 3);
}

// --- landed hit ----------------------------------------------------------------

namespace {

// The training dummy's guard choice in place of its defence stance: no
// defence while it reels or its defence is locked, and the crouching choice
// defends nothing while the dummy is in the air.
bool TrainingDefends(const PlayerTask& dummy) {
    if (dummy.stunCount > 0 || dummy.ignoreCommand.Test(0x800)) return false;
    return !(dummy.guardCrouch && dummy.actionFlag.Test(FighterBit::Airborne));
}

}  // namespace

void PlayerTask::ResolveLandedHit() {
    if (!landedHit.valid) return;
    const AttackRecord& a = landedHit.hit;
    actionFlag.Clear(FighterBit::AttackActive);
    // The hit has landed, so the cancel kept for later is dropped with its any-time words. From
    // here the on-hit permissions decide.
    keptRequests[KeptRequest::CancelWindow] = ActionKey{};
    keptPending[KeptRequest::CancelWindow] = 0;
    actionWords[0][3].Assign(0);
    actionWords[0][4].Assign(0);
    PlayerTask* opp = opponent;
    if (opp) {
        // These conditions answer for the defender what TryDefense and ApplyReceivedHit decide on
        // its own side. A change to one side needs the same change on the other, or attacker and
        // defender will disagree about the result.
        const bool blocked = opp->CheckGuard(a) != 0 || Absorbing(*opp);
        const bool defended = opp->UsesTrainingGuardChoice()
                                  ? TrainingDefends(*opp)
                                  : opp->actionFlag.Test(FighterBit::DefenceStance) &&
                                        IsDefenseMatching(opp->branchFlag.Get(), a);
        const bool counter = opp->actionFlag.Test(FighterBit::CounterStance) && a.atkParamS == 0;
        const bool isThrow = (a.flags & HitFlag::Throws) != 0;
        if (isThrow && !blocked && !defended) {
            // A throw that is neither blocked nor defended is the defender's to take.
        } else if (counter && !isThrow) {
            actionFlag.Set(FighterBit::Stunned);
            // Drops a hit waiting on this fighter too, so ApplyReceivedHit will not resolve it
            // after the counter.
            receivedHit.valid = 0;
            Vibrate(*this, 12, 5);
        } else if (defended) {
            actionFlag.Set(FighterBit::Stunned);
            Vibrate(*this, 12, 4);
        } else {
            ForceTrainingCounterHit(landedHit, true);
            hitConfirm = 1;
            if (a.atkParamQ[1]) forcedStep = 1;
            // Here the hit counts as landed, guarded or not, so the attacker gets its own stun
            // from the record.
            SetStunFromHit(a, true, blocked);
            if (!blocked) {
                if (a.atkParamO[3]) PlaySECommon(95);
                if (a.flags & 0x10800) PlaySECommon(64);
            }
            OnHitConfirmed(1, blocked ? 1 : 0);
            VibrateForHit(*this, a.level);
        }
    }
    throwConnectSkip = 1;
}

// --- received hit ----------------------------------------------------------------

void PlayerTask::CounterStance(HitRecord& h) {
    // The attacker is used without a null test below; ApplyReceivedHit has made sure that it
    // exists and is a fighter.
    SpawnDefenseEffect(h, 0);
    CharaTask* attacker = h.other;
    attacker->actionFlag.Set(FighterBit::NoJuggle);
    attacker->SetStun(counterStunAttacker);
    PlayerTask* fighter = AsFighter(attacker);
    if (fighter) {
        fighter->EndHeatup(0);
        fighter->StopSpectrum(-1);
        fighter->OnCounteredHook();
    }
    SetStun(counterStunSelf);
    // Both actions go into the slot that CheckPendingAction serves second, behind a damage
    // reaction.
    SetKeptRequest(KeptRequest::ThrowOrGuard, counterAction);
    if (fighter && !counterForcedAction.Empty()) fighter->SetKeptRequest(KeptRequest::ThrowOrGuard, counterForcedAction);
    // One counter uses the stance up.
    actionFlag.Clear(FighterBit::CounterStance);
}

// True means the throw is finished for ApplyReceivedHit, whether it was absorbed, missed or
// caught. False is the guarded throw, which goes on there as a guarded hit.
bool PlayerTask::ResolveReceivedThrow(HitRecord& h, bool& guarded) {
    const uint32_t a = h.hit.flags;
    if (Absorbing(*this)) {
        SpawnHitEffect(h, 0, 0);
        h.valid = 0;
        return true;
    }
    const bool air = (a & HitFlag::AirThrow) != 0;
    if (air ? !CanBeAirThrown() : !CanBeThrown()) return true;
    const bool airborne = actionFlag.Test(FighterBit::Airborne);
    const bool crouching = actionFlag.Test(FighterBit::Crouching | FighterBit::Crouching200);
    // A throw must suit the posture: an airborne fighter needs an air throw, a crouching one the
    // crouching flag and a standing one the standing flag.
    const bool fits = airborne ? air : crouching ? (a & HitFlag::CrouchingThrow) != 0
                                                 : (a & HitFlag::StandingThrow) != 0;
    if (!fits) return true;
    if (guarded && (((a & HitFlag::GuardSitting) && crouching) || ((a & HitFlag::GuardStanding) && !crouching && !airborne))) {
        SpawnHitEffect(h, 1, 0);
        return false;
    }
    guarded = false;
    SpawnHitEffect(h, 0, 0);
    throwConnectSkip = 1;
    if (opponent) {
        opponent->branchFlag.Set(0x40000);
        facing = opponent->SideOfTarget() == 0 ? 1 : 0;
    }
    return true;
}

// Returns true only when this hit moves life into the danger level, so the danger voice is not
// repeated by later hits while life stays low.
bool PlayerTask::ApplyLifeLoss(HitRecord& h, int32_t d, bool guarded) {
    BattleState& b = GetBattleState();
    // The settings' fighter flag (player 1 or 2 invincible) keeps life as the
    // debug switch does.
    if (d <= 0 || b.debugWords[BattleState::kDebugInvincible] || noDamage || fighterFlag != 0) return false;
    auto ratio = [this] { return lifeMax > 0 ? static_cast<float>(life) / static_cast<float>(lifeMax) : 0.0f; };
    const bool wasInDanger = IGauge::IsDangerLevel(ratio());
    // Taken in 64 bits so a huge damage cannot wrap round: life 30 and damage 50 give -20, which
    // is held at 0.
    const int64_t left = int64_t(life) - d;
    life = static_cast<int32_t>(std::clamp<int64_t>(left, 0, std::max(lifeMax, 0)));
    if (opponent) {
        // This is the damage of the hit, not the life lost: in that case 50 and not 30.
        opponent->lastDamage = std::min(d, 99999);
        opponent->lastRawDamage = std::clamp(CutToInt(h.hit.power), INT32_MIN, 99999);
    }
    const bool crossed = !wasInDanger && IGauge::IsDangerLevel(ratio());
    if (!guarded && b.gauges) b.gauges->FlashPortrait({side, d, actionFlag.Test(0x10) ? 1 : 0});
    return crossed;
}

void PlayerTask::PlayDangerVoice() {
    // Running voices are stopped first so that they do not cover the warning.
    StopVoices();
    PostVoice(GetVoiceId(kDangerVoiceSituation), 0);
}

void PlayerTask::GainMagicFromHit(const HitRecord& h, bool guarded) {
    if (!opponent) return;
    const int32_t gain = opponent->GainHitMagic(h.hit, guarded);
    // The opponent's gain has been added in GainHitMagic unless the hit was special; the defender
    // gets a fifth, cut down, so 49 gives 9.
    AddMagicPoint(gain / 5);
}

void PlayerTask::CheckKnockOut(HitRecord& h, bool wasKnockedOut) {
    if (life >= 1) return;
    if (GameStateMode() == GameMode::Training && GetTrainingInfo().GetLifeRecovery() == 1) {
        life = std::min(1, lifeMax);  // the training dummy is never knocked out
        return;
    }
    actionFlag.Set(FighterBit::KnockedOut);
    // A further hit on a fighter already knocked out does not repeat the effects or the opponent's
    // record, though finishKind is written again.
    const bool fresh = !wasKnockedOut;
    if (fresh) {
        if (h.hit.flags & HitFlag::Special) SpawnKnockOutEffects(h);
        else SpawnKnockOutAura(h);
    }
    GetBattleState().finishKind = (h.hit.flags & HitFlag::ThroughGuard) ? 1 : 0;
    if (actionFlag.Test(FighterBit::HeatUp)) EndHeatup(0);
    effects.FindAndNotify(26, -1, 0);
    if (fresh && opponent) {
        opponent->RecordKnockOut(h);
        opponent->OnKnockOutLanded(h);
    }
}

void PlayerTask::TurnAfterHit(const HitRecord& h, bool absorbing) {
    if (absorbing) return;
    CharaTask* attacker = h.other;
    const bool byFighter = attacker && attacker->IsPlayer();
    if (actionFlag.Test(FighterBit::Airborne)) {
        if (byFighter) TurnToTarget();
        return;
    }
    if (actionFlag.Test(FighterBit::Bit40000000)) {
        // The cast tests the top bit of the flags; such a hit leaves the facing alone.
        // SelectDamageAction tests the same bit.
        if (static_cast<int32_t>(h.hit.flags) >= 0) TurnToTarget();
        return;
    }
    const IComboCounter& combo = opponent ? opponent->GetCombo() : g_noCombo;
    // From the second hit or guard of a string the fighter turns whatever struck it; a first hit
    // turns it only when a fighter struck and the target is on the ground.
    if (combo.GetHits() > 1 || combo.GetTally() > 1) TurnToTarget();
    if (byFighter && target && !target->actionFlag.Test(FighterBit::Airborne)) TurnToTarget();
}

void PlayerTask::ApplyReceivedHit() {
    // A direct hit takes the whole call, so a received hit stored beside it is not looked at this
    // time.
    if (TakeDirectHit()) return;
    HitRecord& h = receivedHit;
    if (!h.valid) return;
    AttackRecord& a = h.hit;
    CharaTask* attacker = h.other;
    PlayerTask* opp = opponent;
    IComboCounter& combo = opp ? opp->GetCombo() : g_noCombo;

    // The counter stance works only against a fighter facing the other way, on hits with atkParamS
    // 0, and comes before the defence.
    if (a.atkParamS == 0 && attacker && attacker->IsPlayer() && attacker->facing != facing &&
        actionFlag.Test(FighterBit::CounterStance)) {
        CounterStance(h);
        return;
    }
    // Ground throws cannot be defended, only air throws can; other hits get the defence first.
    if (!(a.flags & HitFlag::Throws) || (a.flags & HitFlag::AirThrow)) {
        if (TryDefense(h)) {
            AddMagicPoint(180);
            return;
        }
    }
    // Absorbing counts as guarded for damage and combo, but further down it shows a normal hit
    // effect and gets its own stun.
    const bool absorbing = Absorbing(*this);
    bool guarded = absorbing || IsGuardedBy(a, attacker);
    if ((a.flags & HitFlag::Throws) && ResolveReceivedThrow(h, guarded)) return;

    // A fighter already knocked out, or hit once the round is decided, still
    // reels from the hit but it counts for nothing: no life, no number, no
    // score and no combo hit.
    const bool counts = !actionFlag.Test(FighterBit::KnockedOut) && !GetBattleState().roundDecided;
    int32_t d = counts ? ComputeDamage(a, guarded) : 0;
    // Without the test a fully guarded hit of 0 would come back from the scaling as 1.
    if (d > 0) d = ScaleByOpponentCombo(d);
    if (guarded) {
        // Raised before GainMagicFromHit, which gives nothing at a tally of 0. The mark set on the
        // attacker takes away its clean-hit jump cancel in CheckJump.
        combo.IncrementTally();
        if (attacker) attacker->scriptMarks[0] = 1;
    } else if (!counts) {
        ConsumeJugglePoints(h, false);
        OnHitTaken(h);
    } else {
        if (ForceTrainingCounterHit(h, false)) {
            // The training setting has acted on the hit record, so the damage is worked out again
            // from the start.
            d = ComputeDamage(a, false);
            if (d > 0) d = ScaleByOpponentCombo(d);
        }
        ConsumeJugglePoints(h, false);
        if (opp) opp->AddHitScore(d, combo, a.flags);
        AddClamped(heatUpTime, a.atkParamP == INT32_MIN ? INT32_MAX : -a.atkParamP);
        CheckHeatupEnd();
        if (opp) {
            // Placed after the damage was scaled, so a hit is not reduced by its own factor, and
            // before AddHit, so the first hit is still seen as the first.
            opp->UpdateComboFactors(a);
            opp->OnHitLanded(h);
        }
        OnHitTaken(h);
    }
    SpawnStrongHitEffect(h, guarded ? 1 : 0);
    // Leaves at least 1 life: with 40 life a damage of 60 becomes 39. At 1 life it becomes 0 and
    // ApplyLifeLoss does nothing.
    if (a.flags & HitFlag::CannotKnockOut) d = std::min(d, life - 1);

    // Read before CheckKnockOut sets the bit, so that only the hit that ends the fight counts as
    // the new knock-out.
    const bool wasKnockedOut = actionFlag.Test(FighterBit::KnockedOut);
    const bool danger = ApplyLifeLoss(h, d, guarded);
    if (!guarded && counts) {
        // The hit is added first because the magic gain depends on the count, and a count of 0
        // gives nothing.
        combo.AddHit(a.flags, d);
        GainMagicFromHit(h, false);
        if (opp) opp->GetLevelInfo().AddHitExp(GetLevelInfo().GetLevel(), &combo, a);
    } else if (guarded) {
        GainMagicFromHit(h, true);
    }
    CheckKnockOut(h, wasKnockedOut);
    const bool newKnockOut = !wasKnockedOut && actionFlag.Test(FighterBit::KnockedOut);

    if (!guarded) actionFlag.Set(FighterBit::InHitReaction);
    if (attacker) {
        attacker->landedHit.extra[0] = guarded ? 1 : 0;
        // A fighter confirms its own hit in ResolveLandedHit; other attackers have to be told
        // here.
        if (!attacker->IsPlayer()) attacker->OnHitConfirmed(1, guarded ? 1 : 0);
    }
    // Must come before SelectDamageAction, which can set Airborne and so change the turning rule.
    TurnAfterHit(h, absorbing);
    SelectDamageAction(h, guarded);
    SpawnHitEffect(h, guarded && !absorbing ? 1 : 0, d, counts);
    forcedStep = 1;

    if (absorbing) {
        // An absorbed hit gives no knock-back and no separate guarded or unguarded stun length.
        a.stunFactor = 0.0f;
        a.stunFrames[1] = a.stunFrames[0];
        SetStunFromHit(a, false, false);
        // Each absorbed hit uses one count, and the last one takes both absorbing bits away.
        guardStateCount = std::max(guardStateCount - 1, 0);
        if (guardStateCount == 0) guardFlag.Clear(0x10000 | 0x20000);
    } else {
        // The airborne test comes after the reaction choice, so a hit that has just lifted the
        // fighter keeps its full knock speed. On the ground 2.0 becomes 1.8.
        if (attacker && attacker->IsPlayer() && attacker->actionFlag.Test(FighterBit::HeatUp) &&
            !actionFlag.Test(FighterBit::Airborne) && !(a.flags & HitFlag::Kind8))
            a.knockSpeed[0] *= 0.9f;
        SetKnockBackFromAttack(a, guarded);
        downTimer = a.atkParamC;
        SetStunFromHit(a, false, guarded);
    }

    keepState = 1;
    throwConnectSkip = 1;
    // At most one voice follows, in the order knock-out, danger, reaction. The Bit40000000 state
    // silences the last two but not the knock-out.
    if (newKnockOut) {
        pendingVoice = 1;
        pendingVoiceKind = (a.flags & HitFlag::Special) ? 7 : 6;
    } else if (!actionFlag.Test(FighterBit::Bit40000000)) {
        if (danger) {
            PlayDangerVoice();
        } else if (!guarded && !actionFlag.Test(FighterBit::KnockedOut)) {
            const FighterDamage::Voice v = FighterDamage::HitReactionVoice(a.flags, a.level);
            PostVoice(GetVoiceId(v.situation), v.chance);
        }
    }
    h.valid = 0;
    recoverDelay = 90;
    guardWindow = 30;
}

// --- direct hit ------------------------------------------------------------------

bool PlayerTask::TakeDirectHit() {
    HitRecord& h = storedHit;
    // A stored direct hit passes over counter stance, defence and guard; from here on the call
    // reports it as handled.
    if (!h.valid) return false;
    AttackRecord& a = h.hit;
    CharaTask* attacker = h.other;
    PlayerTask* opp = opponent;
    IComboCounter& combo = opp ? opp->GetCombo() : g_noCombo;
    recoverDelay = 90;
    guardWindow = 30;
    if (opp && opp->actionFlag.Test(FighterBit::HeatUp)) {
        // An opponent in heat-up adds a tenth to a special move and a twentieth to the other kind:
        // 100 becomes 110 or 105.
        if (a.flags & HitFlag::Special) a.power *= 1.1f;
        else if (a.flags & HitFlag::ThroughGuard400) a.power *= 1.05f;
    }
    a.power = static_cast<float>(ScaleAttackPower(CutToInt(a.power), a.flags, opp, this));
    // As for a received hit: once knocked out or the round decided, no damage.
    const bool counts = !actionFlag.Test(FighterBit::KnockedOut) && !GetBattleState().roundDecided;
    int32_t d = counts ? ComputeDamage(a, false) : 0;
    if (d > 0) d = ScaleByOpponentCombo(d);
    if (a.atkParamQ[1])
        if (PlayerTask* f = AsFighter(attacker)) f->forcedStep = 1;
    // A hit without damage skips score, juggle and combo, but the reaction, knock-back and stun
    // below still follow.
    if (d > 0) {
        ConsumeJugglePoints(h, false);
        if (opp) opp->AddHitScore(d, combo, a.flags);
        AddClamped(heatUpTime, a.atkParamP == INT32_MIN ? INT32_MAX : -a.atkParamP);
        CheckHeatupEnd();
        if (opp) {
            opp->UpdateComboFactors(a);
            opp->OnHitLanded(h);
        }
        OnHitTaken(h);
        if (opp) VibrateForHit(*opp, a.level);
    }
    SpawnStrongHitEffect(h, 0);
    if (a.flags & HitFlag::CannotKnockOut) d = std::min(d, life - 1);
    const bool wasKnockedOut = actionFlag.Test(FighterBit::KnockedOut);
    bool danger = false;
    if (d > 0) {
        danger = ApplyLifeLoss(h, d, false);
        combo.AddHit(a.flags, d);
        GainMagicFromHit(h, false);
        if (opp) opp->GetLevelInfo().AddHitExp(GetLevelInfo().GetLevel(), &combo, a);
    }
    // A direct hit ends the heat-up whatever time is left, while a received hit only takes time
    // off it.
    if (actionFlag.Test(FighterBit::HeatUp)) EndHeatup(0);
    CheckKnockOut(h, wasKnockedOut);
    const bool newKnockOut = !wasKnockedOut && actionFlag.Test(FighterBit::KnockedOut);

    SelectDamageAction(h, false);
    SpawnHitEffect(h, 0, d, counts);
    SetKnockBackFromAttack(a, false);
    downTimer = a.atkParamC;
    SetStunFromHit(a, false, false);
    if (attacker) {
        // The attacker gets its stun and confirmation here, fighter or not; for a received hit a
        // fighter gets them in ResolveLandedHit.
        attacker->SetStunFromHit(a, true, false);
        attacker->OnHitConfirmed(1, 0);
    }
    forcedStep = 1;
    actionFlag.Set(FighterBit::InHitReaction);
    throwConnectSkip = 1;
    keepState = 1;
    h.valid = 0;
    if (newKnockOut) {
        pendingVoice = 1;
        pendingVoiceKind = (a.flags & HitFlag::Special) ? 7 : 6;
    } else if (danger) {
        PlayDangerVoice();
    } else if (!actionFlag.Test(FighterBit::KnockedOut) && !IsVoicePlaying()) {
        const FighterDamage::Voice v = FighterDamage::HitReactionVoice(a.flags, a.level);
        PostVoice(GetVoiceId(v.situation), v.chance);
    }
    return true;
}

// --- defence ----------------------------------------------------------------------

bool PlayerTask::TryDefense(HitRecord& h) {
    const AttackRecord& a = h.hit;
    if (UsesTrainingGuardChoice()) {
        // The dummy's guard choice sets the one direction that meets the hit.
        if (!ApplyTrainingGuard(a)) return false;
    } else {
        if (!actionFlag.Test(FighterBit::DefenceStance)) return false;
        // The guard bits go even when the direction then fails to match, so IsGuardedBy afterwards
        // sees a fighter out of its guard stance.
        actionFlag.Clear(FighterBit::GuardStance | FighterBit::GuardHit);
        if (!IsDefenseMatching(branchFlag.Get(), a)) return false;
    }
    // Read only now, because ApplyTrainingGuard may just have set the direction for the dummy.
    const uint32_t g = branchFlag.Get();

    CharaTask* attacker = h.other;
    if (attacker) {
        attacker->landedHit.extra[1] = 1;
        // Marks the hit as defended, which takes away the attacker's clean-hit jump cancel in
        // CheckJump.
        attacker->scriptMarks[1] = 1;
        if (attacker->IsPlayer()) BringModelToFront();
    }
    TurnToTarget();
    const bool attackerAirborne = attacker && attacker->actionFlag.Test(FighterBit::Airborne);
    const bool plain = !(a.flags & HitFlag::ThroughGuard);
    uint32_t direction = 0;
    if (g & 0x1000) {
        direction = 0x1000;
        velocity[0] *= 0.4f;
        // A falling fighter gets a small lift; one still rising keeps its speed.
        if (velocity[1] < 0.0f) SetVelocityY(0.4f);
        // CheckJump refuses a jump cancel while 0x2000 is set, so a defence in the air lifts that
        // lock.
        branchFlag.Clear(0x2000);
        SetKeptRequest(KeptRequest::DamageReaction, "dfsky");
    } else if (g & 0x100) {
        direction = 0x100;
        SetPushBack(BattleParam::GetDefenceDashSpeed(), false);
        SetKeptRequest(KeptRequest::DamageReaction, "dfsitdsh");
    } else if (g & 0x200) {
        direction = 0x200;
        SetPushBack(BattleParam::GetDefenceDashSpeed(), false);
        SetKeptRequest(KeptRequest::DamageReaction, "dfdash");
        if (plain && attackerAirborne) {
            // An airborne attacker slides back against its facing and loses most of its vertical
            // speed. attackerAirborne already proves that attacker is not null.
            attacker->slideVelocity = attacker->facing == 1 ? -0.6f : 0.6f;
            attacker->velocity[1] *= 0.2f;
        }
    } else if (g & 0x800) {
        direction = 0x800;
        SetPushBack(0.0f, false);
        SetKeptRequest(KeptRequest::DamageReaction, "dfnt");
        if (plain && attackerAirborne) {
            attacker->slideVelocity = attacker->facing == 1 ? -0.5f : 0.5f;
            // In the neutral defence only a falling attacker is slowed, so a rising one keeps its
            // height.
            if (attacker->velocity[1] < 0.0f) attacker->velocity[1] *= 0.2f;
        }
    } else if (g & 0x400) {
        direction = 0x400;
        SetKeptRequest(KeptRequest::DamageReaction, "dfsit");
    }

    SpawnDefenseEffect(h, (g & 0x200) ? 1 : 0);
    BattleParam::Color c;
    BattleParam::GetDefenceFlashColor(&c);
    FlashModel(BattleParam::GetDefenceFrames() + 6, c.r, c.g, c.b, c.a);
    forcedStep = 1;
    if (opponent) GetLevelInfo().AddDefenceExp(opponent->GetLevelInfo().GetLevel());

    // These stay for an attacker that is not a fighter.
    int32_t attackerStun = 13, defenderStun = 13;
    if (attacker && attacker->IsPlayer()) {
        if (direction == 0x200 || direction == 0x100) {
            attackerStun = 19;
            defenderStun = 25;
        } else if (a.flags & HitFlag::Special) {
            attackerStun = defenderStun = 15;
        } else {
            // A level 1 hit met on the ground stuns the attacker for 23 frames against the
            // defender's 20, before the overrides below.
            attackerStun = GetDefenseStun(a, 20, direction == 0x1000);
            defenderStun = 20;
        }
        if (a.atkParamR[0] >= 0) defenderStun = a.atkParamR[0];
        if (a.atkParamR[1] >= 0) defenderStun = a.atkParamR[1];
    }
    if (attacker) {
        // The defence can lengthen the attacker's stun but not make it shorter than the hit's own.
        attacker->SetStun(std::max(attackerStun, a.stunFrames[0]));
        attacker->stunFactor = BattleParam::GetDefenceValueA();
    }
    SetStun(defenderStun);
    stunFactor = BattleParam::GetDefenceValueB();
    throwConnectSkip = 1;
    AddDefenseScore();
    return true;
}

// --- reaction choice ----------------------------------------------------------------

void PlayerTask::SelectDamageAction(HitRecord& h, bool guarded) {
    const uint32_t a = h.hit.flags;
    const bool ko = actionFlag.Test(FighterBit::KnockedOut);
    const bool airborne = actionFlag.Test(FighterBit::Airborne);
    // A guarding fighter keeps its action and only gets a voice. Past this point guarded means
    // knocked out through the guard.
    if (guarded && !ko) {
        const FighterDamage::Voice v = FighterDamage::GuardVoice(a, h.hit.level);
        PostVoice(GetVoiceId(v.situation), v.chance);
        return;
    }
    auto resetTint = [this] {
        if (actionFlag.Test(FighterBit::NoJuggle)) SetModelTint(0, 0, 0, 0.0f, 0);
    };
    ActionKey name;
    bool air = false;
    // Only a first choice: FinishDamageAction may turn dgup into dgutf or dgspnup.
    auto up = [&] {
        name = "dgup";
        air = true;
    };
    if (guarded) {
        branchFlag.Clear(0x4000);
        if (a & HitFlag::Kind8) {
            name = "dg2side";
            branchFlag.Clear(0x2000000 | 0x80000);
        } else {
            up();
        }
    } else if (a & HitFlag::Sweep) {
        // On the ground the heights 0, 1 and 2 each have their own action; another value leaves
        // the name empty, and then no reaction is requested.
        const int32_t height = h.hit.atkParamQ[3];
        if (ko || actionFlag.Test(FighterBit::Bit40000000)) up();
        else if (airborne) {
            if (height == 2) name = "sdmgwi43";
            else up();
        } else if (height == 0) name = "sdmgwi41";
        else if (height == 1) name = "sdmgwi42";
        else if (height == 2) name = "sdmgwi43";
    } else if (actionFlag.Test(FighterBit::Bit40000000) && static_cast<int32_t>(a) < 0) {
        if (ko) up();
        else h.hit.knockSpeed[0] = 0.0f;
    } else if (a & HitFlag::Kind20) {
        resetTint();
        branchFlag.Clear(0x4000);
        up();
    } else if (a & HitFlag::Kind10) {
        resetTint();
        name = "dgfon";
        air = true;
    } else if (a & HitFlag::Kind8) {
        resetTint();
        name = "dg2side";
        // Must be read before the branches below set Reeling, or the fighter would look as if it
        // had been reeling already.
        branchFlag.Put(0x2000000, actionFlag.Test(FighterBit::Reeling) != 0);
        if (a & HitFlag::Kind10000000) {
            branchFlag.Set(0x80000);
            branchFlag.Clear(0x4);
            sweepFrames = 8;
        } else {
            branchFlag.Clear(0x80000);
        }
        if (a & HitFlag::Kind800) {
            actionFlag.Set(FighterBit::Reeling);
            branchFlag.Set(0x2000000);
            // A new reel restores the juggle points that follow-up hits will use: 20 for this kind
            // and 10 for the next.
            jugglePoints = 20;
            SetMeshPass(-2, 1);
            SetModelTint(2, 3, 2, 0.0f, 0);
        } else if (a & HitFlag::Kind10000) {
            actionFlag.Set(FighterBit::Reeling);
            branchFlag.Clear(0x2000000);
            jugglePoints = 10;
            SetMeshPass(-2, 1);
            SetModelTint(2, 3, 3, 0.0f, 0);
        }
    } else if (a & HitFlag::Spin) {
        name = "dgspnstd";
    } else if (airborne) {
        // 0x4000 is set only for a living fighter in the air that is not reeling and was not hit
        // by this kind.
        const bool keep = (a & HitFlag::Kind400000) || ko || actionFlag.Test(FighterBit::Reeling);
        branchFlag.Put(0x4000, !keep);
        up();
    } else if (ko) {
        up();
    } else {
        name = GetDamageActionName(h);
    }

    branchFlag.Clear(0x8);
    branchFlag.Put(0x200000, !(a & 0x40002000) && !ko);
    FinishDamageAction(h, name, air, airborne, FighterBit::NoJuggle | FighterBit::KnockedOut, true);
}

void PlayerTask::FinishDamageAction(HitRecord& h, ActionKey name, bool knockDown, bool airborne, uint32_t noSpin,
                                    bool endReeling) {
    if (name == ActionKey("dgup")) {
        // Without an upward part the fighter cannot be thrown up, so the falling action is used.
        if (reactionVector[1] <= 0.0f) {
            name = "dgutf";
        } else if (actionFlag.Test(FighterBit::Reeling)) {
            // A reeling fighter spins up unless it has one of the noSpin bits, that is, no juggle
            // left or knocked out.
            if (!actionFlag.Test(noSpin)) {
                name = "dgspnup";
                // A negative value asks for the character's own figure, which must be filled in
                // before the scaling below.
                if (reactionVector[2] < 0.0f) reactionVector[2] = ParamF(CharaParam::Word15);
                reactionVector[0] *= 0.7f;
                reactionVector[1] *= 0.75f;
                reactionVector[2] *= 0.8f;
            } else {
                // From the ground the name stays dgup; from the air it becomes the falling action.
                if (airborne || GetPosition()[1] > 0.0f) name = "dgutf";
                SetModelTint(0, 0, 0, 0.0f, 0);
                if (endReeling) actionFlag.Clear(FighterBit::Reeling);
            }
        }
    }
    if (knockDown) {
        ApplyKnockback();
        // Copied back because SetKnockBackFromAttack runs after the reaction choice and reads the
        // record, not reactionVector.
        h.hit.knockSpeed[0] = reactionVector[0];
        actionFlag.Set(FighterBit::Airborne);
    }
    actionFlag.Set(FighterBit::InHitReaction);
    scriptState.motionRestart = 1;
    // The slot is the first one CheckPendingAction serves, so the reaction beats the fighter's
    // other kept requests.
    if (!(h.hit.flags & HitFlag::NoReactionRequest) && !name.Empty())
        SetKeptRequest(KeptRequest::DamageReaction, name);
    fallCounter = 0;
    branchCounterCopy = INT32_MAX;
    throwConnectSkip = 1;
    keepState = 1;
}

// --- combo end and knock-out record -----------------------------------------------

void PlayerTask::EndCombo() {
    IComboCounter& combo = GetCombo();
    // Read before the counter is closed, since the heat-up test below needs the length of the
    // combo that is ending.
    const int32_t hits = combo.GetHits();
    combo.EndCombo();
    combo.ResetTally();
    keptRequests[KeptRequest::LastComboHit] = ActionKey{};
    keptPending[KeptRequest::LastComboHit] = 0;
    repeatMarkedAction = ActionKey{};
    kdcs::lv::ILevelInfo& level = GetLevelInfo();
    if (level.HasLevels() && level.GetComboExp() != 0) level.ClearComboExp();
    comboSpecialCount = 0;
    const bool running = hits >= 1 && hits <= 50;
    // Heat-up ends here only when its time is used up, the combo had 0 or more than 50 hits, and
    // neither flag is set.
    if (heatUpTime <= 0 && !running && !actionFlag.Test(FighterBit::SuperRunning | 0x2)) EndHeatup(0);
}

void PlayerTask::RecordKnockOut(const HitRecord& h) {
    // Feats are recorded only for the side the player controls. One knock-out can set both bits.
    if (side != kdcs::GetKDCSInfo().playerSide) return;
    if (GameStateMode() == 10) {
        if (h.hit.flags & HitFlag::Special) featFlags |= 0x80;
        if (opponent && opponent->actionFlag.Test(FighterBit::Reeling)) featFlags |= 0x2000;
    }
}

int32_t PlayerTask::OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker) {
    if (!record) return 0;
    // The hit is only stored here; life and action change later in ApplyReceivedHit.
    StoreHitRecord(receivedHit, *record, contact, attacker);
    // A copy, because FinishDamageAction scales the vector for a spin and must not touch the
    // attacker's record.
    for (int i = 0; i < 3; ++i) reactionVector[i] = record->reactionVector[i];
    reactionFactor = record->reactionFactor;
    // The guard decision is taken from the stick as it is at the hit.
    if (CGameInput* input = PlayerInput()) UpdateGuardPosture(*input);
    hitByFighter = attacker && attacker->IsPlayer() ? 1 : 0;
    return 0;
}
