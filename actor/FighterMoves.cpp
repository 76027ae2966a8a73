// Ground movement: the neutral stand and sit, sitting down and standing up,
// the turns, the walks and the steps, and the binding of every movement,
// jump and normal-attack row into the common motion table.
#include "actor/PlayerTask.h"

#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/GameServices.h"
#include "app/BattleState.h"

namespace {
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// Command masks of the neutral postures.
constexpr uint32_t kStandIgnored = 0x1;
// The standing and sitting masks mirror each other: standing withholds 0x80 and sitting 0x40, the
// two bits of kStepOffers, and both withhold 0x200 and 0x400.
constexpr uint32_t kStandEnabled = ~uint32_t(0x80 | 0x200 | 0x400);
constexpr uint32_t kSitIgnored = 0x8;
constexpr uint32_t kSitEnabled = ~uint32_t(0x40 | 0x200 | 0x400);
constexpr uint32_t kPostureTurnIgnored = 0x9;
constexpr uint32_t kStepOffers = 0x40 | 0x80;  // EnableCommand bits a move withdraws

// What a forward step lets through once its start is over: normal attacks,
// throw, defence and special moves.
constexpr uint32_t kStepOpened = 0x20 | 0x80 | 0x800 | 0x8000;

// State that must not survive into a new movement; ResetMotionFlags clears it for walks, take-offs
// and the neutral postures.
constexpr uint32_t kMotionFlagsReset = 0x10000000 | FighterBit::ThrowPrepared | FighterBit::DefenceStance |
                                       FighterBit::CounterHitState;
constexpr uint32_t kBufferedDefenceDirections = 0x100 | 0x200 | 0x400 | 0x800;

// The reactions counted since the last return to neutral that, past one,
// keep the juggle points spent under the survival rules.
constexpr int32_t kSweepReactionsKeepingJuggle = 1;

void SetSettled(int32_t side, int32_t value) {
    BattleState& st = GetBattleState();
    // A side outside the array is ignored, so a fighter without a valid side leaves no mark.
    if (side >= 0 && side < BattleState::kSides) st.settled[side] = value;
}

// The walking velocity of a speed towards the facing (back walks pass a
// negative speed).
float FacingVelocity(int32_t facing, float speed) { return facing == 0 ? -speed : speed; }
}  // namespace

bool PlayerTask::SurvivalRules() {
    // The rule switch turns these rules on in any mode; modes 8 and 11 have them regardless of the
    // switch.
    const int32_t mode = GameStateMode();
    return GetGameOptions().rules.ruleSwitch == 1 || mode == 8 || mode == 11;
}

// --- helpers ---------------------------------------------------------------------

void PlayerTask::ChangeActionStand0() {
    // The posture bits change at once, while the switch waits for the motion's end. Updates call
    // this repeatedly until then.
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void PlayerTask::ChangeActionSit1() {
    // The Crouching bit is set before the motion ends, so the fighter already counts as crouching
    // during the transition.
    actionFlag.Set(FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200);
    ChangeActionOnEnd("Sit1");
}

void PlayerTask::ChangeActionJumpNV2() { ChangeActionOnEnd("JumpNV2"); }

void PlayerTask::ResetMotionFlags() {
    actionFlag.Clear(kMotionFlagsReset);
    branchFlag.Clear(kBufferedDefenceDirections);
    // Under the survival rules a count of 0 or 1 refills the juggle points; from 2 on they stay as
    // they are. Other rules refill them at any count.
    if (SurvivalRules() && sweepReactionCount > kSweepReactionsKeepingJuggle) return;
    jugglePoints = kJugglePointsFull;
}

void PlayerTask::EnterNeutral() {
    ReturnToNeutral();
    GetCombo().ClearRunHits();
    risingMark = 0;
    // Needed here because the timer asks only once, when it reaches 0.
    CheckHeatupEnd();
    // Refilled without the sweep test, which ResetMotionFlags applies below; a return to neutral
    // thus restores the points at any count.
    jugglePoints = kJugglePointsFull;
    actionFlag.Clear(FighterBit::CounterHitState);
    ClearColorLayer(1);
    ClearColorLayer(2);
    StopHorizontal();
    neutralAction = 1;
    ResetMotionFlags();
}

// --- standing and sitting -------------------------------------------------------

void PlayerTask::Stand_Enter() {
    actionFlag.Clear(FighterBit::InHitReaction | FighterBit::GuardHit | FighterBit::Crouching |
                     FighterBit::Crouching200);
    ignoreCommand.Assign(kStandIgnored);
    enableCommand.Assign(kStandEnabled);
    EnterNeutral();
    // Marks the side as settled for as long as the standing action runs; Stand_Exit takes the mark
    // back. The sitting posture does not set it.
    SetSettled(side, 1);
}

void PlayerTask::Stand_Exit() { SetSettled(side, 0); }

void PlayerTask::Stand_Update() {
    // Returning at once matters: the masks and posture bits below would overwrite what the
    // reserved action may have just set.
    if (TakeReservedAction()) return;
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ignoreCommand.Assign(kStandIgnored);
    enableCommand.Assign(kStandEnabled);
    StopHorizontal();
}

void PlayerTask::Sit1_Enter() {
    actionFlag.Set(FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200 | FighterBit::GuardHit | FighterBit::InHitReaction);
    ignoreCommand.Assign(kSitIgnored);
    enableCommand.Assign(kSitEnabled);
    // Sitting counts as neutral too: it clears the run hits, refills the juggle points and zeroes
    // the jump count just as standing does.
    EnterNeutral();
}

void PlayerTask::Sit1_Update() {
    if (TakeReservedAction()) return;
    actionFlag.Set(FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200);
    ignoreCommand.Assign(kSitIgnored);
    enableCommand.Assign(kSitEnabled);
    StopHorizontal();
}

void PlayerTask::Sit0_Enter() {
    neutralAction = 1;
    StopHorizontal();
}

void PlayerTask::Sit0_Update() {
    // Both 0x40 and 0x80 stay on offer while sitting down, whereas the settled postures each
    // withhold one.
    enableCommand.Assign(~uint32_t(0x200 | 0x400));
    // 0x9 is the standing and sitting ignore bits together, 0x1 and 0x8, as the fighter is between
    // the two postures.
    ignoreCommand.Assign(kPostureTurnIgnored);
    actionFlag.Clear(FighterBit::Crouching);
    actionFlag.Set(FighterBit::Crouching200);
    StopHorizontal();
    ChangeActionSit1();
}

void PlayerTask::Sit2_Enter() { neutralAction = 1; }

// The posture change bit is set after the switch on purpose: "Stand0" clears
// it on its first update.
void PlayerTask::Sit2_Update() {
    ignoreCommand.Assign(kStandIgnored);
    StopHorizontal();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
    actionFlag.Clear(FighterBit::Crouching);
    actionFlag.Set(FighterBit::Crouching200);
}

// --- turns (the facing itself changes in the turn's script) -----------------------

void PlayerTask::Turn_Enter() { neutralAction = 1; }

void PlayerTask::TurnL_Update() {
    // Withdraws both step offers for the turn; the neutral entry assigns its own mask and brings
    // one of them back.
    enableCommand.Clear(kStepOffers);
    ignoreCommand.Assign(kPostureTurnIgnored);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void PlayerTask::TurnR_Update() {
    enableCommand.Clear(kStepOffers);
    ignoreCommand.Assign(kPostureTurnIgnored);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

// Sitting turns keep the Crouching bit throughout and ignore just 0x8, as Sit1 does, so the
// fighter does not count as standing on the way.
void PlayerTask::TurnSL_Update() {
    enableCommand.Clear(kStepOffers);
    actionFlag.Set(FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200);
    ignoreCommand.Assign(kSitIgnored);
    ChangeActionSit1();
}

void PlayerTask::TurnSR_Update() {
    enableCommand.Clear(kStepOffers);
    actionFlag.Set(FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200);
    ignoreCommand.Assign(kSitIgnored);
    ChangeActionSit1();
}

// --- walks ----------------------------------------------------------------------------
// A walk that reverses starts at the old walk's speed; from its fourth frame
// on a light walker takes its own speed, a heavy walker keeps the first.

void PlayerTask::FWalk_Enter() {
    ResetMotionFlags();
    // Example for a light walker with a forward speed of 4 and a back speed of 3: coming from
    // "BWalk" it starts at 3 and takes 4 once the frame count passes 3. A heavy walker starts at
    // 4.
    const bool fromBack = prevActionKey == ActionKey("BWalk") && !IsHeavyWalker();
    const float speed = ParamF(fromBack ? CharaParam::WalkBack : CharaParam::WalkForward);
    velocity[0] = FacingVelocity(facing, speed);
    neutralAction = 1;
}

void PlayerTask::FWalk_Update() {
    ignoreCommand.Assign(0x102);
    actionFlag.Clear(FighterBit::Crouching);
    // From here on a light walker's velocity is rewritten on each update, so a change of facing
    // turns the walk as well.
    if (actionFrameCount > 3 && !IsHeavyWalker())
        velocity[0] = FacingVelocity(facing, ParamF(CharaParam::WalkForward));
}

void PlayerTask::BWalk_Enter() {
    ResetMotionFlags();
    const bool fromForward = prevActionKey == ActionKey("FWalk") && !IsHeavyWalker();
    const float speed = ParamF(fromForward ? CharaParam::WalkForward : CharaParam::WalkBack);
    // The minus sign makes the walk go away from the facing: at facing 0 a speed of 3 becomes a
    // velocity of +3.
    velocity[0] = FacingVelocity(facing, -speed);
    neutralAction = 1;
}

void PlayerTask::BWalk_Update() {
    // The mirror of the forward walk's 0x102, one bit position up; the guard stance assigns the
    // same mask.
    ignoreCommand.Assign(0x204);
    actionFlag.Clear(FighterBit::Crouching);
    if (actionFrameCount > 3 && !IsHeavyWalker())
        velocity[0] = FacingVelocity(facing, -ParamF(CharaParam::WalkBack));
}

// --- steps ------------------------------------------------------------------------------

void PlayerTask::FStep_Enter() { actionFlag.Set(ActionBit::ForwardStep); }

// The jump's take-off recognises this action by its name and carries part of its speed over, so
// renaming the row would lose that carry.
void PlayerTask::FStep_Update() {
    // Only a jump (and what 0x4000 stands for) may cut the step's start.
    ignoreCommand.Assign(~uint32_t(0x10 | 0x4000));
    enableCommand.Clear(kStepOffers);
    if (!IsStopped() && actionFrameCount % 3 == 0 && !actionFlag.Test(FighterBit::Airborne))
        SpawnMoveDustEffect();
    // The bit set on entry marks the step's start. Once it is gone, each update has to open the
    // commands again, because the mask above is assigned afresh.
    if (!actionFlag.Test(ActionBit::ForwardStep)) {
        ignoreCommand.Clear(kStepOpened);
        neutralAction = 1;
    }
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void PlayerTask::BStep_Enter() {
    ignoreCommand.Set(0x400);
    // Under the survival rules the back step is throw-proof from entry to exit, not just for its
    // first frames.
    if (SurvivalRules()) actionFlag.Set(FighterBit::CannotBeThrown);
}

void PlayerTask::BStep_Exit() {
    // Tests the same rule as the entry, so under other rules a mark set elsewhere is left alone.
    if (SurvivalRules()) actionFlag.Clear(FighterBit::CannotBeThrown);
}

void PlayerTask::BStep_Update() {
    // A back step stays closed to the end, unlike the forward step, which opens part-way.
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Clear(kStepOffers);
    if (!IsStopped() && actionFrameCount % 3 == 0 && !actionFlag.Test(FighterBit::Airborne))
        SpawnMoveDustEffect();
    // One more puff at the end of the script's pass, whatever the frame count.
    if (scriptState.passEnded) SpawnMoveDustEffect();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

// --- binding --------------------------------------------------------------------------

void PlayerTask::BindMoveActions() {
    using P = PlayerTask;
    // The field order is name, update, enter, exit, the same as the arguments of BindCommonAction;
    // two swapped handlers would still compile, as all three share one type.
    struct Row {
        const char* name;
        PlayerHandler update, enter, exit;
    };
    // Static, so it is built once and shared by all fighters: it holds member pointers, which
    // belong to no particular instance.
    static const Row kRows[] = {
        // ground movement and turning
        {"Stand0", &P::Stand_Update, &P::Stand_Enter, &P::Stand_Exit},
        {"Stand1", &P::Stand_Update, &P::Stand_Enter, &P::Stand_Exit},
        {"Sit0", &P::Sit0_Update, &P::Sit0_Enter, nullptr},
        {"Sit1", &P::Sit1_Update, &P::Sit1_Enter, nullptr},
        {"SitPtn1", &P::Sit1_Update, &P::Sit1_Enter, nullptr},
        {"SitPtn2", &P::Sit1_Update, &P::Sit1_Enter, nullptr},
        {"Sit2", &P::Sit2_Update, &P::Sit2_Enter, nullptr},
        {"TurnL", &P::TurnL_Update, &P::Turn_Enter, nullptr},
        {"TurnR", &P::TurnR_Update, &P::Turn_Enter, nullptr},
        {"TurnSL", &P::TurnSL_Update, &P::Turn_Enter, nullptr},
        {"TurnSR", &P::TurnSR_Update, &P::Turn_Enter, nullptr},
        {"FWalk", &P::FWalk_Update, &P::FWalk_Enter, nullptr},
        {"BWalk", &P::BWalk_Update, &P::BWalk_Enter, &P::BWalk_Exit},
        {"FStep", &P::FStep_Update, &P::FStep_Enter, nullptr},
        {"BStep", &P::BStep_Update, &P::BStep_Enter, &P::BStep_Exit},
        // jumps and landing
        {"NJBegin", &P::JumpBegin_Update, &P::JumpBegin_Enter, &P::JumpBegin_Exit},
        {"HJBegin", &P::JumpBegin_Update, &P::JumpBegin_Enter, &P::JumpBegin_Exit},
        {"JumpNV0", &P::JumpNV0_Update, nullptr, nullptr},
        {"JumpNF0", &P::JumpNF0_Update, nullptr, nullptr},
        {"JumpNB0", &P::JumpNB0_Update, nullptr, nullptr},
        {"JumpNV1", &P::JumpNV1_Update, nullptr, nullptr},
        {"JumpNF1", &P::JumpNF1_Update, nullptr, nullptr},
        {"JumpNB1", &P::JumpNB1_Update, nullptr, nullptr},
        {"JumpNV2", &P::JumpNV2_Update, &P::JumpNV2_Enter, nullptr},
        {"JumpNF2", &P::JumpNF2_Update, nullptr, nullptr},
        {"JumpNB2", &P::JumpNB2_Update, nullptr, nullptr},
        {"NJLand", &P::NJLand_Update, &P::NJLand_Enter, &P::NJLand_Exit},
        {"Landstf", &P::Landstf_Update, &P::Landstf_Enter, nullptr},
        // normal attacks
        {"AtS", &P::AtS_Update, &P::AtS_Enter, &P::At_Exit},
        {"gcsmash", &P::AtS_Update, nullptr, nullptr},
        {"AtB", &P::AtB_Update, &P::AtB_Enter, &P::At_Exit},
        {"AtHS", &P::AtHS_Update, &P::At_Enter, &P::At_Exit},
        {"AtHB", &P::AtHB_Update, &P::At_Enter, &P::At_Exit},
        {"AtLS", &P::AtLS_Update, &P::AtL_Enter, &P::At_Exit},
        {"AtLHS", &P::AtLHS_Update, &P::AtL_Enter, &P::At_Exit},
        {"AtLB", &P::AtLB_Update, &P::AtL_Enter, &P::At_Exit},
        {"AtLHB", &P::AtLHB_Update, &P::AtL_Enter, &P::At_Exit},
        {"AtNS", &P::AtNS_Update, &P::At_Enter, &P::At_Exit},
        {"AtNHS", &P::AtNHS_Update, &P::At_Enter, &P::At_Exit},
        {"AtNB", &P::AtNB_Update, &P::At_Enter, &P::At_Exit},
        {"AtNHB", &P::AtNHB_Update, &P::At_Enter, &P::At_Exit},
        {"AtSitS", &P::AtSitS_Update, &P::At_Enter, &P::At_Exit},
        {"AtSitHS", &P::AtSitHS_Update, &P::At_Enter, &P::At_Exit},
        {"AtSitB", &P::AtSitB_Update, &P::At_Enter, &P::At_Exit},
        {"AtSitHB", &P::AtSitHB_Update, &P::At_Enter, &P::At_Exit},
        {"AtSitNS", &P::AtSitNS_Update, &P::At_Enter, &P::At_Exit},
        {"AtSitNHS", &P::AtSitNHS_Update, &P::At_Enter, &P::At_Exit},
        {"AtSitNB", &P::AtSitNB_Update, &P::At_Enter, &P::At_Exit},
        {"AtSitNHB", &P::AtSitNHB_Update, &P::At_Enter, &P::At_Exit},
        {"AtSitLS", &P::AtSitNS_Update, &P::AtL_Enter, &P::At_Exit},
        {"AtSitLHS", &P::AtSitNHS_Update, &P::AtL_Enter, &P::At_Exit},
        {"AtSitLB", &P::AtSitNB_Update, &P::AtL_Enter, &P::At_Exit},
        {"AtSitLHB", &P::AtSitNHB_Update, &P::AtL_Enter, &P::At_Exit},
        {"AtJS", &P::AtJS_Update, &P::AtJS_Enter, &P::AtJS_Exit},
        {"AtJHS", &P::AtJHS_Update, nullptr, nullptr},
        {"AtJB", &P::AtJB_Update, nullptr, nullptr},
        {"AtJHB", &P::AtJHB_Update, nullptr, nullptr},
        {"AtJLS", &P::AtJLS_Update, nullptr, nullptr},
        {"AtJLHS", &P::AtJLHS_Update, nullptr, nullptr},
        {"AtJLB", &P::AtJLB_Update, nullptr, nullptr},
        {"AtJLHB", &P::AtJLHB_Update, nullptr, nullptr},
    };
    // A null handler is passed on as it is. Several names share handlers: "SitPtn1" and "SitPtn2"
    // use those of "Sit1", and the "AtSitL" rows pair the "AtSitN" updates with AtL_Enter, so a
    // change there reaches both.
    for (const Row& r : kRows) BindCommonAction(r.name, r.update, r.enter, r.exit);
}
