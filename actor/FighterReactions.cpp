// Hit reactions that keep the fighter on the ground: the choice of the
// ordinary reaction, the knock-back of a hit, and the handlers of the
// standing, half-sitting and sitting reactions, the spins, the stun and the
// scripted reactions.
#include <cfloat>

#include "actor/BattleTuning.h"
#include "actor/PlayerTask.h"
#include "engine/NextDebug.h"

namespace {
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kMoveOffers = 0x40 | 0x80;  // EnableCommand bits a reaction withdraws
// Given when dg_Update and dgsit_Update finish; the spins, the stun and the scripted reactions do
// not set it.
constexpr int32_t kThrowProtectionAfterReaction = 5;
constexpr uint32_t kNoSpinFlag = 0x10000000;
// Cleared together when a scripted hold ends, whichever of the three were set.
constexpr uint32_t kScriptedHoldFlags = FighterBit::InThrow | FighterBit::ThrowPrepared | FighterBit::Held;
constexpr float kSpinFallLift = 0.2f;

// This is both the width of the name table and the clamp limit in GetDamageActionName, so a new
// level means a new column in every row.
constexpr int kLevels = 5;
// The values are row indices into kReactionNames, so the two orders must agree.
enum Posture : int { kStanding = 0, kHalfSitting = 1, kSitting = 2 };
constexpr ActionKey kReactionNames[3][kLevels] = {
    {"dg1", "dg2", "dg3", "dg4", "dg5"},
    {"dghfsit1", "dghfsit2", "dghfsit3", "dghfsit4", "dghfsit5"},
    {"dgsit1", "dgsit2", "dgsit3", "dgsit4", "dgsit5"},
};

float GroundFriction() { return BattleParam::GetGroundFriction(); }

// The knock-back velocity at rest keeps a sign: +0 while facing word 0.
void RestKnockVelocity(PlayerTask& f) { f.knockVelocityX = f.facing == 0 ? 0.0f : -0.0f; }

// Stricter than the ordinary reactions, which withdraw only kMoveOffers and leave the other offers
// as they are.
void LockCommands(PlayerTask& f) {
    f.ignoreCommand.Assign(kAllOnes);
    f.enableCommand.Assign(0);
}

// Every third frame of a moving, running fighter.
void DustWhileSliding(PlayerTask& f) {
    if (f.IsFighterStopped()) return;
    // Counts 0, 3 and 6 raise dust, 1 and 2 do not; a fighter at rest raises none.
    if (f.actionFrameCount % 3 == 0 && f.velocity[0] != 0.0f) f.SpawnMoveDustEffect();
}
}  // namespace

// --- choice and knock-back ----------------------------------------------------------

ActionKey PlayerTask::GetDamageActionName(const HitRecord& h) {
    const AttackRecord& a = h.hit;
    int32_t level = a.level;
    // The level becomes a column index, so it must end up in 0 to 4: level 7 becomes 4 and picks
    // "dg5", level -1 becomes 0 and picks "dg1".
    if (level < 0 || level >= kLevels) {
        NextDebug::Printf("PlayerTask: reaction level %d clamped to 0..4\n", level);
        level = level < 0 ? 0 : kLevels - 1;
    }
    Posture row = kStanding;
    int32_t length = a.atkParamE;
    // This flag outranks the posture: even a crouching fighter gets the standing row, and with it
    // the length from atkParamE.
    if (a.flags & 0x40) {
        row = kStanding;
    } else if (actionFlag.Test(FighterBit::Crouching)) {
        // Only the sitting row takes its length from atkParamF. A crouching fighter hit at level 2
        // without flag 0x40 gets "dgsit3".
        row = kSitting;
        length = a.atkParamF;
    } else if ((a.flags & HitFlag::GuardSitting) && !(a.flags & HitFlag::GuardStanding)) {
        // Reached when the fighter is not crouching and the attack carries GuardSitting without
        // GuardStanding; the length stays atkParamE.
        row = kHalfSitting;
    }
    // The choice has a side effect: it overwrites the stored reaction length, so calling it merely
    // to learn the name changes the fighter.
    hitReactionLength = length;
    return kReactionNames[row][level];
}

// reactionVector holds horizontal speed, vertical speed and gravity. The horizontal part is
// relative to the facing: 2 gives a velocity of 2 at facing 0 and -2 otherwise.
void PlayerTask::ApplyKnockback() {
    const float speed = facing == 0 ? reactionVector[0] : -reactionVector[0];
    velocity[0] = speed;
    SetVelocityY(reactionVector[1]);
    // Levels give -1 for "no override"; anything not a positive normal value
    // falls back to the fighter's knock-back gravity.
    const float g = reactionVector[2];
    // With this comparison -1, 0, a denormal and a NaN all take the fallback.
    gravity = g > FLT_MIN ? g : ParamF(CharaParam::Gravity14);
}

// --- standing, half-sitting and sitting ---------------------------------------------

void PlayerTask::dg_Enter() { ResetMotionFlags(); }

void PlayerTask::dg_Update() {
    // Repeats the reset of dg_Enter for as long as the first-frame countdown runs.
    if (firstFrameCountdown != 0) ResetMotionFlags();
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Clear(kMoveOffers);
    actionFlag.Clear(FighterBit::GuardHit | FighterBit::Crouching | FighterBit::Crouching200 |
                     FighterBit::GuardStance);
    // Friction comes before the dust here, so the dust test sees the velocity friction has left;
    // dgsit_Update does it the other way round.
    ApplyFriction(GroundFriction(), true, true);
    DustWhileSliding(*this);
    if (!scriptState.passEnded) return;
    actionFlag.Clear(FighterBit::InHitReaction);
    RestKnockVelocity(*this);
    // A fighter that holds its action stays in it, yet the reaction flag is already cleared and
    // the throw protection still follows.
    if (!HoldsCurrentAction()) SwitchAction("Stand0");
    throwProtection = kThrowProtectionAfterReaction;
}

void PlayerTask::dgsit_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Clear(kMoveOffers);
    // Keeping the bit set makes GetDamageActionName choose the sitting row again for a further
    // hit, unless that attack has flag 0x40.
    actionFlag.Set(FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200 | FighterBit::GuardHit | FighterBit::GuardStance);
    DustWhileSliding(*this);
    ApplyFriction(GroundFriction(), true, true);
    if (!scriptState.passEnded) return;
    RestKnockVelocity(*this);
    if (!HoldsCurrentAction()) ChangeActionSit1();
    // Cleared after the change of action, so ChangeActionSit1 still sees the flag set; dg_Update
    // clears it before switching.
    actionFlag.Clear(FighterBit::InHitReaction);
    throwProtection = kThrowProtectionAfterReaction;
}

// --- spins -----------------------------------------------------------------------------

void PlayerTask::dgspnstd_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Clear(kMoveOffers);
    if (scriptState.passEnded) {
        actionFlag.Clear(FighterBit::InHitReaction);
        RestKnockVelocity(*this);
    }
    // Requested on every frame, outside the test above, which only does the bookkeeping of the
    // final frame.
    ChangeActionOnEnd("dgftd");
}

// The reaction flag goes at the start of this spin, not at its end as in dgspnstd_Update.
void PlayerTask::dmgspinX_Enter() { actionFlag.Clear(FighterBit::InHitReaction | kNoSpinFlag); }

void PlayerTask::dmgspinX_Update() {
    LockCommands(*this);
    actionFlag.Clear(FighterBit::Crouching);
    RestKnockVelocity(*this);
    DustWhileSliding(*this);
    if (!scriptState.passEnded) return;
    // The lift and the NoJuggle bit are applied only once the pass is over, just ahead of the fall
    // into dgfonf2d.
    SetVelocityY(kSpinFallLift);
    actionFlag.Set(FighterBit::NoJuggle);
    ChangeActionOnEnd("dgfonf2d");
}

// --- stun ------------------------------------------------------------------------------

void PlayerTask::dgstun_Enter() {
    enableCommand.Assign(0);
    ResetMotionFlags();
}

void PlayerTask::dgstun_Update() {
    LockCommands(*this);
    actionFlag.Clear(FighterBit::Crouching);
    // A reserved action takes precedence over the return to Stand0, and the cleanup below is then
    // skipped.
    if (TakeReservedAction()) return;
    if (firstFrameCountdown != 0) {
        ClearColorLayer(1);
        ClearColorLayer(2);
    }
    StopHorizontal();
    SetPushBack(0.0f, false);
    SetMotionSpeed(1.0f);
    SwitchAction("Stand0");
}

// Covers the way out through a reserved action, where the update returns before it restores the
// motion speed.
void PlayerTask::dgstun_Exit() { SetMotionSpeed(1.0f); }

// --- scripted reactions ------------------------------------------------------------------

void PlayerTask::sdmgLock_Update() { LockCommands(*this); }

void PlayerTask::sdmgLockTint_Update() {
    LockCommands(*this);
    // The mesh pass and the tint are set only while the countdown runs. The actions using this
    // handler have no exit of their own; hdmgdw13_Exit is what writes the tint back to zero.
    if (firstFrameCountdown == 0) return;
    SetMeshPass(-2, 1);
    SetModelTint(2, 3, 0, 1.0f, 0);
}

// The held fighter lies down once its reaction's pass (and the hit that
// ends it) is over; a class may choose another way down.
void PlayerTask::sdmgas_Update() {
    LockCommands(*this);
    ChangeActionOnEnd("downf");
}

// Shares the tint and flag cleanup of hdmgdw13_Exit and adds the motion speed.
void PlayerTask::sdmgdw13_Exit() {
    hdmgdw13_Exit();
    SetMotionSpeed(1.0f);
}

void PlayerTask::hdmgdw13_Exit() {
    SetModelTint(0, 0, 0, 0.0f, 0);
    actionFlag.Clear(kScriptedHoldFlags);
}

void PlayerTask::sdmgdw33_Exit() { actionFlag.Clear(kScriptedHoldFlags); }

void PlayerTask::hdmgso2_Update() {
    LockCommands(*this);
    actionFlag.Clear(FighterBit::Crouching);
    // Set anew on each frame, so a clear from elsewhere does not end the hold while this action
    // runs.
    actionFlag.Set(FighterBit::InThrow | FighterBit::Held);
}

void PlayerTask::sdmgwi_Enter() {
    actionFlag.Set(FighterBit::InHitReaction | FighterBit::Bit40000000);
    // Counted once per entry and only under survival rules; the clamped add keeps the counter from
    // wrapping.
    if (SurvivalRules()) AddClamped(sweepReactionCount, 1);
}

void PlayerTask::sdmgwi_Update() {
    LockCommands(*this);
    actionFlag.Clear(FighterBit::Crouching);
    // Bit40000000, set on entry, splits the reaction in two: while it is set the knock-back
    // velocity is kept at rest, and once it is cleared ground friction acts. This handler does not
    // clear it itself.
    if (!actionFlag.Test(FighterBit::Bit40000000)) ApplyFriction(GroundFriction(), true, true);
    else RestKnockVelocity(*this);
    if (scriptState.passEnded && !HoldsCurrentAction()) ChangeActionStand0();
}

// Both bits from the enter step are taken back here, so an interrupted reaction leaves neither
// behind.
void PlayerTask::sdmgwi_Exit() { actionFlag.Clear(FighterBit::InHitReaction | FighterBit::Bit40000000); }

// --- binding -----------------------------------------------------------------------------

void PlayerTask::BindReactionActions() {
    using P = PlayerTask;
    for (const auto& row : kReactionNames) {
        // The test compares addresses, so row must stay a reference; a copy would never match and
        // the sitting names would get dg_Update.
        const bool sitting = &row == &kReactionNames[kSitting];
        for (ActionKey key : row)
            BindCommonAction(key, sitting ? &P::dgsit_Update : &P::dg_Update, &P::dg_Enter, nullptr);
    }
    BindCommonAction("dgspnstd", &P::dgspnstd_Update, nullptr, nullptr);
    BindCommonAction("dmgspinX", &P::dmgspinX_Update, &P::dmgspinX_Enter, &P::dmgspinX_Exit);
    BindCommonAction("dgstun", &P::dgstun_Update, &P::dgstun_Enter, &P::dgstun_Exit);

    // These rows carry an exit where the pose table carries an enter, since none of these actions
    // has an enter step.
    struct LockRow {
        const char* name;
        PlayerHandler update;
        PlayerHandler exit;
    };
    const LockRow locks[] = {
        {"sdmgdw11", &P::sdmgLock_Update, nullptr},     {"sdgdw991", &P::sdmgLock_Update, nullptr},
        {"hdmgdw11", &P::sdmgLock_Update, nullptr},     {"hdmgdw12", &P::sdmgLock_Update, nullptr},
        {"hdmgdw13", &P::sdmgLock_Update, &P::hdmgdw13_Exit},
        {"sdmgdw13", &P::sdmgLock_Update, &P::sdmgdw13_Exit},
        {"sdgdw993", &P::sdmgLock_Update, &P::sdmgdw13_Exit},
        {"sdmgdw31", &P::sdmgLock_Update, nullptr},     {"sdmgdw32", &P::sdmgLock_Update, nullptr},
        {"sdmgdw33", &P::sdmgLock_Update, &P::sdmgdw33_Exit},
        {"hdmgdw23", &P::sdmgLock_Update, &P::hdmgdw13_Exit},
        {"sdmgas11", &P::sdmgas_Update, &P::sdmgdw33_Exit},
        {"sdmgas71", &P::sdmgas_Update, &P::sdmgdw33_Exit},
        {"sdmgdw12", &P::sdmgLockTint_Update, nullptr}, {"sdgdw992", &P::sdmgLockTint_Update, nullptr},
        {"hdmgdw22", &P::sdmgLockTint_Update, nullptr}, {"hdmgdw21", &P::sdmgLockTint_Update, nullptr},
    };
    for (const LockRow& r : locks) BindCommonAction(r.name, r.update, nullptr, r.exit);

    for (const char* name : {"sdmgwi41", "sdmgwi42", "sdmgwi43"})
        BindCommonAction(name, &P::sdmgwi_Update, &P::sdmgwi_Enter, &P::sdmgwi_Exit);
    // Leaving it ends the hold: the thrown actions' exit.
    BindCommonAction("hdmgso2", &P::hdmgso2_Update, nullptr, &P::thrdmg_Exit);
}
