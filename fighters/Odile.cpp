/*
 * Command checks choose the special moves, and small marks decide what may follow.
 * JumpBegin_Update records whether a jump goes forward, which later bars the dive; a script
 * message sets followUp, which lets ODhsp21 go on to ODhsp22 once it has hit. The remaining hooks
 * react to the fight: they scale push-back in long combos under survival rules, record feats in
 * featFlags and end certain effects when she is countered.
 */
#include "fighters/Odile.h"

#include "actor/AttackRecord.h"
#include "input/GameInputHistory.h"
#include "app/GameServices.h"

namespace {

using O = Odile;
PlayerHandler H(void (Odile::*h)()) { return static_cast<PlayerHandler>(h); }

ActionTableEntry g_table[Odile::kActionCount] = {
    {"ODsp1A", H(&O::SpecialEnd)},
    {"ODsp1C", H(&O::SpecialEnd)},
    {"ODsp3A", H(&O::SpecialEnd), H(&O::ODsp3_Enter)},
    {"ODsp3C", H(&O::SpecialEnd), H(&O::ODsp3_Enter)},
    {"ODsp4A", H(&O::ClearNext_Update)},
    {"ODsp4C", H(&O::ClearNext_Update)},
    {"ODsp9A", H(&O::SpecialEnd)},
    {"ODsp9C", H(&O::SpecialEnd)},
    {"ODhsp1", H(&O::ClearNext_Update)},
    {"ODhsp21", H(&O::ODhsp21_Update)},
    {"ODhsp22", H(&O::SpecialEnd)},
};

constexpr int32_t kVoices[12] = {8, 9, 10, 14, 15, 16, 17, 18, 23, 40, 45, 43};
// Own effects a counter ends.
constexpr int32_t kCounterEnds[2] = {21, 18};
constexpr uint32_t kForwardJump = 0x1;
constexpr uint32_t kSpecialMoves = 0x8000;

}  // namespace

PlayerTask* Odile::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return CreateFighterOf<Odile>(manager, scene, priority);
}

void Odile::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Odile::ActionTable() { return g_table; }

Odile::Odile(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

// Growth starts above 20 hits, at a quarter per hit: 20 gives 1.0, 21 gives 1.25 and 24 gives 2.0.
float Odile::PushBackFactor(int32_t n) { return n >= 20 ? 1.0f + static_cast<float>(n - 20) * 0.25f : 1.0f; }

// One live skull of any listed kind is enough to refuse ODsp1A and ODsp1C, so a new one has to
// wait until the old ones are gone.
bool Odile::SkullAlive() const {
    for (int32_t n : kSkulls)
        if (effects.Contains(n, 0, 1)) return true;
    return false;
}

// --- command checks --------------------------------------------------------------------

int32_t Odile::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // The longer motion goes first because it contains 214; tested later, the same input with A or
    // C could be taken as ODsp9A or ODsp9C.
    if (CanSpendMPStock() && (allowed & 0x20000) && IsCommand21421(in, *this) &&
        (IsButtonAPressedOrReleased(in, *this) || IsButtonCPressedOrReleased(in, *this))) {
        // Clears a mark left by an earlier use, which would otherwise let the first hit switch to
        // ODhsp22 before this run's script has sent its message.
        followUp = 0;
        RequestAction("ODhsp21");
        return 1;
    }
    if (IsCommand236(in, *this) && (allowed & 0x1) && !SkullAlive()) {
        if (IsButtonCPressedOrReleased(in, *this)) {
            RequestAction("ODsp1C");
            return 1;
        }
        if (IsButtonAPressedOrReleased(in, *this)) {
            RequestAction("ODsp1A");
            return 1;
        }
    }
    if (!IsCommand214(in, *this)) return 0;
    const char* move = nullptr;
    // D and B are asked before C and A, so with several buttons at once ODsp3 wins over ODsp9
    // where both are allowed.
    if ((allowed & 0x4) && IsButtonDPressedOrReleased(in, *this)) move = "ODsp3C";
    else if ((allowed & 0x4) && IsButtonBPressedOrReleased(in, *this)) move = "ODsp3A";
    else if ((allowed & 0x100) && IsButtonCPressedOrReleased(in, *this)) move = "ODsp9C";
    else if ((allowed & 0x100) && IsButtonAPressedOrReleased(in, *this)) move = "ODsp9A";
    if (!move) return 0;
    RequestAction(move);
    return 1;
}

int32_t Odile::CheckAirSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // The second form ends in 9, up-forward in keypad notation, so a motion rolled into a jump
    // counts as well.
    if (CanSpendMPStock() && (allowed & 0x10000) && (IsCommand23623(in, *this) || IsCommand2362369(in, *this)) &&
        (IsButtonBPressedOrReleased(in, *this) || IsButtonDPressedOrReleased(in, *this))) {
        RequestAction("ODhsp1");
        return 1;
    }
    // Placed below the heat-up check, so a forward jump bars only the dives. Entering ODsp3 clears
    // the mark.
    if (forwardJump) return 0;
    // Rising at or below kDiveHeight is refused, which prevents a dive straight after take-off;
    // once he falls, any height will do.
    if (!IsDownHeld(in, *this) || !(position[1] > kDiveHeight || velocity[1] < 0.0f) || !(allowed & 0x8)) return 0;
    if (IsButtonDPressedOrReleased(in, *this)) RequestAction("ODsp4C");
    else if (IsButtonBPressedOrReleased(in, *this)) RequestAction("ODsp4A");
    else return 0;
    return 1;
}

int32_t Odile::CheckStandLeverAttack(CGameInput& in, int32_t allowed) {
    if (!IsForwardHeldRaw(in, *this) || !(static_cast<uint32_t>(allowed) & 0x200) || !IsButtonBPressed(in, *this))
        return 0;
    RequestAction("AtLB");
    return 1;
}

void Odile::JumpBegin_Update() {
    // Read before the base handler, so the mark does not depend on what that does to branchFlag.
    // The ignore bit below is set after it for the same reason: an assignment in the base would
    // drop it.
    forwardJump = branchFlag.Test(kForwardJump) ? 1 : 0;
    PlayerTask::JumpBegin_Update();
    ignoreCommand.Set(kSpecialMoves);
}

// --- handlers ----------------------------------------------------------------------------

void Odile::ODsp3_Enter() { forwardJump = 0; }

void Odile::ClearNext_Update() {
    SpecialEnd();
    // Emptied after SpecialEnd on every update, so a follow-up stored there does not last into the
    // next frame.
    nextActionKey = ActionKey{};
}

void Odile::ODhsp21_Update() {
    EnterSpecialState();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    // Both conditions are tested on every frame, so the hit and the script message may come in
    // either order. Without both, the move ends in "Stand0".
    if (followUp && hitLanded != 0) {
        SwitchAction("ODhsp22");
        return;
    }
    ChangeActionOnEnd("Stand0");
}

void Odile::sdmgas_Update() {
    EnterSpecialState();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("downb");
}

// --- other hooks ------------------------------------------------------------------------

int32_t Odile::OnScriptMessage(const ScriptParams& p) {
    if (p.I(0) == 0) followUp = 1;
    return 0;
}

void Odile::ApplyAttackModifiers(AttackRecord* record) {
    PlayerTask::ApplyAttackModifiers(record);
    if (!record || !SurvivalRules()) return;
    // The combo counts the earlier hits only: this hit is counted later.
    const int32_t n = GetCombo().GetHits();
    if (n < 20) return;
    // Attacks flagged ThroughGuard keep their normal push-back, except the two dives, which are
    // scaled like the rest.
    if ((record->flags & HitFlag::ThroughGuard) && !InAction("ODsp4A") && !InAction("ODsp4C")) return;
    // With 22 earlier hits a speed of 2 becomes 3. The record is changed in place, so a second
    // call on the same record would scale it again.
    record->knockSpeed[0] *= PushBackFactor(n);
}

// Runs as the hit lands, before the defender counts it: 59 earlier hits.
void Odile::OnHitConfirmed(int32_t, int32_t guarded) {
    // The test is for equality, so later hits of the same combo do not ask for the achievement
    // again.
    if (!guarded && GetCombo().GetHits() == kAchievementHits) UnlockAchievement(kAchievement);
}

void Odile::OnHitTaken(const HitRecord&) {
    // opponent is read only after OpponentIndex has matched kHime, so the order of these tests
    // matters.
    if (IsStory() && IsSelectedSide() && OpponentIndex() == roster::kHime && opponent->actionKey == ActionKey("HIsp8Tr"))
        featFlags |= kHitByHimeThrow;
}

void Odile::Appl1_Update() {
    PlayerTask::Appl1_Update();
    if (IsSelectedSide() && opponent && opponent->actionFlag.Test(FighterBit::KnockedOut))
        featFlags |= kAppealOverKnockOut;
}

void Odile::OnCounteredHook() {
    for (int32_t n : kCounterEnds) effects.FindAndNotify(n, -1, 1);
}

int32_t Odile::GetVoiceId(int32_t kind) { return VoiceFromTable(kVoices, kind); }

void Odile::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    const bool even = (ChoiceValue() & 1) == 0;
    forOpponent = ActionKey{};
    const int32_t opp = OpponentIndex();
    // Against these two opponents both entrances are fixed and the choice value plays no part;
    // otherwise its parity picks her own, and the opponent's key stays empty.
    if (opp == roster::kHime) {
        own = "Appear3";
        forOpponent = "Appear3";
    } else if (opp == roster::kWizard) {
        own = "Appear4";
        forOpponent = "Appear3";
    } else {
        own = even ? "Appear2" : "Appear1";
    }
}

void Odile::GetWinActionName(ActionKey& out, int32_t) { out = (ChoiceValue() & 1) == 0 ? "win2" : "win1"; }

// Its own set's effects 0 and 1 are its dust clouds.
void Odile::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
