/*
 * Turns stick and button input into requested actions, and runs a dragon effect that lives
 * alongside the fighter during heat-up. The command checks request actions by name; a sorted table
 * then leads from that name to the handler that holds the fighter's state and chooses the next
 * action. OnHeatUpStart creates the dragon in the fighter's effect list and OnHeatUpEnd dismisses
 * it. While the dragon answers that it is ready, it takes over the ground special check, and
 * LateUpdate can also command it directly. Script messages reach it through the same
 * HandleMessage.
 */
#include "fighters/Yusya.h"

#include <new>

#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "actor/Heatup.h"
#include "app/BattleState.h"
#include "input/GameInputHistory.h"
#include "app/GameServices.h"
#include "engine/NextDebug.h"
#include "engine/NextMath.h"
#include "engine/NextModel.h"

namespace {

using Y = Yusya;
// The table holds one handler type for all fighters, so the pointer is cast to it. Such a pointer
// may only be called on an object that really is a Yusya; this table must not serve another class.
PlayerHandler H(void (Yusya::*h)()) { return static_cast<PlayerHandler>(h); }

// Declaration order; SortActionTable puts it in key order once at start-up.
ActionTableEntry g_table[Yusya::kActionCount] = {
    {"YUsp1", H(&Y::YUsp1_Update)},
    {"YUsp2", H(&Y::YUsp2_Update)},
    {"YUsp3A", H(&Y::YUsp3A_Update)},
    {"YUsp3C", H(&Y::YUsp3A_Update)},
    {"YUsp4B1", H(&Y::YUsp4B1_Update)},
    {"YUsp4D1", H(&Y::YUsp4D1_Update)},
    {"YUsp42", H(&Y::YUsp42_Update)},
    {"YUsp5", H(&Y::YUsp5_Update)},
    {"YUsp6", H(&Y::YUsp6_Update)},
    {"YUesp1A", H(&Y::YUesp1A_Update)},
    {"YUesp1B", H(&Y::YUesp1A_Update)},
    {"YUesp1C", H(&Y::YUesp1A_Update)},
    {"YUesp1D", H(&Y::YUesp1A_Update)},
    {"YUhsp11", H(&Y::YUhsp11_Update)},
    {"YUhsp21", H(&Y::YUhsp21_Update)},
    {"YUgiga1", H(&Y::YUgiga1_Update), H(&Y::YUgiga1_Enter)},
    {"YUgiga2", H(&Y::YUgiga2_Update)},
    {"YUgiga3", H(&Y::YUgiga3_Update)},
    {"YUggicg1", H(&Y::YUggicg1_Update)},
    {"YUggicg2", H(&Y::YUggicg2_Update)},
};

constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 16, 38, 43, 42};

// Where the dragon appears and its four parameter words.
constexpr float kDragonParams[4] = {1.0f, 0.05f, 10.0f, 10.0f};
constexpr float kDragonDx = -5.0f;
constexpr float kDragonDy = 16.0f;

// The aura's emitter bones.
constexpr int32_t kAuraBones[3] = {4, 34, 39};

// The dragon's query of readiness and its messages.
constexpr int32_t kQueryReady = 4;
constexpr int32_t kDragonPutAway = 2;
constexpr int32_t kDragonDismiss = 3;
// Script messages 0..3 start these dragon attacks.
constexpr int32_t kDragonAttackOfMessage[4] = {7, 8, 5, 6};

// LateUpdate uses this to tell that a 236 has already become a dragon action, whether playing or
// still queued.
bool IsDragonCommand(ActionKey k) {
    return k == ActionKey("YUesp1A") || k == ActionKey("YUesp1B") || k == ActionKey("YUesp1C") ||
           k == ActionKey("YUesp1D");
}
bool IsGiga(ActionKey k) { return k == ActionKey("YUgiga1") || k == ActionKey("YUgiga2"); }

}  // namespace

PlayerTask* Yusya::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Yusya(manager, scene, priority);
}

// The leading :: is needed: inside this method the plain name finds the member itself, which takes
// no arguments, and hides the free function.
void Yusya::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Yusya::ActionTable() { return g_table; }

Yusya::Yusya(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

// --- the dragon ------------------------------------------------------------------------

bool Yusya::DragonReady() {
    // All three must hold: the heat-up flag, a dragon found among the own effects, and a query
    // that succeeds with a value above zero. The value starts at 0, so a query that writes nothing
    // counts as not ready.
    if (!actionFlag.Test(FighterBit::HeatUp)) return false;
    CharaTask* dragon = FindOwnEffect(kDragon);
    float ready = 0.0f;
    return dragon && GetEffectServices().Query(dragon, kQueryReady, &ready) && ready > 0.0f;
}

void Yusya::HandleMessage(int32_t number, float value) {
    // The range test also guards the array index. Message 2, for example, sends the dragon attack
    // 5. Only the dragon's presence is tested here, not its readiness; LateUpdate tests that
    // itself before calling. Without a dragon the message is dropped, and numbers outside 0..4 do
    // nothing.
    if (number >= 0 && number < 4) {
        if (OwnEffectAlive(kDragon)) SendOwnEffect(kDragon, kDragonAttackOfMessage[number]);
    } else if (number == 4) {
        heatUpState = NextMath::TruncToInt32(value);
    }
}

int32_t Yusya::OnScriptMessage(const ScriptParams& p) {
    // Slot 0 is read as the integer number and slot 4 as the float value, which only message 4
    // uses.
    HandleMessage(p.I(0), p.F(4));
    return 0;
}

// A dragon left over from the last heat-up blocks the next one, so two never share the effect
// number by which it is looked up.
bool Yusya::CanHeatUp() { return PlayerTask::CanHeatUp() && !OwnEffectAlive(kDragon); }

void Yusya::OnHeatUpStart() {
    heatUpState = 1;
    EffectEvent e{};
    e.Reset();
    // Mirrors the offset so that the dragon appears behind the fighter: at x = 100 it is placed at
    // 95 when facing is nonzero and at 105 when it is 0.
    const float s = facing != 0 ? 1.0f : -1.0f;
    e.effectNo = kDragon;
    e.position[0] = position[0] + s * kDragonDx;
    e.position[1] = position[1] + kDragonDy;
    e.position[2] = 0.0f;
    e.facing = facing;
    e.side = side;
    e.drawFlag = 1;
    // OnHeatUpEnd searches this same list for the dragon, so it must be entered here.
    e.ownerList = &effects;
    for (int i = 0; i < 4; ++i) e.exParam[i] = kDragonParams[i];
    e.attachA = 1;
    e.attachC = 0;
    // Passed on without the mirroring that the position above received; the facing travels in the
    // event beside it.
    e.offset2[0] = kDragonDx;
    e.offset2[1] = kDragonDy;
    e.offset2[2] = 0.0f;
    e.owner = this;
    e.ownerTask = this;
    CreateEffect(e);
}

void Yusya::OnHeatUpEnd() {
    SendOwnEffect(kDragon, kDragonDismiss);
    // Also drops whatever value a script stored through message 4 during heat-up.
    heatUpState = 0;
    effects.FindAndNotify(kDragon, -1, 1);
}

void Yusya::LateUpdate() {
    PlayerTask::LateUpdate();
    const bool ready = DragonReady();
    CGameInput* in = PlayerInput();
    // Keeps one 236 from commanding the dragon twice: if the ground check has turned it into a
    // dragon action, this path stays shut. It is also shut during a hit reaction and, under
    // survival rules, during the first two grab actions. Of several buttons the order D, C, B, A
    // decides, giving attacks 6, 8, 5 and 7.
    if (in && ready && IsCommand236(*in, *this) && !IsDragonCommand(actionKey) && !IsDragonCommand(nextActionKey) &&
        !(SurvivalRules() && (IsGiga(actionKey) || IsGiga(nextActionKey))) &&
        !actionFlag.Test(FighterBit::InHitReaction)) {
        // A 236 outside the special-move check commands the dragon directly.
        if (IsButtonDPressedOrReleased(*in, *this)) HandleMessage(3, 0.0f);
        else if (IsButtonCPressedOrReleased(*in, *this)) HandleMessage(1, 0.0f);
        else if (IsButtonBPressedOrReleased(*in, *this)) HandleMessage(2, 0.0f);
        else if (IsButtonAPressedOrReleased(*in, *this)) HandleMessage(0, 0.0f);
    }
    // Asked anew instead of reusing the earlier answer, since a command sent just above may have
    // changed it. The hint goes out even when there is no player input.
    HintComputer(0, DragonReady() ? 1.0f : 0.0f);
}

// --- command checks ----------------------------------------------------------------------

bool Yusya::ShotAlive(const int32_t (&numbers)[2]) const {
    // Either number counts, so the special stays closed until both effects are gone.
    return OwnEffectAlive(numbers[0]) || OwnEffectAlive(numbers[1]);
}

bool Yusya::Try236(CGameInput& in, uint32_t allowed) {
    // One bit opens both projectile specials. False means nothing was requested and the caller may
    // try its next command; a lone C press while effect 11 or 13 is alive ends that way.
    if (!(allowed & 0x1) || !IsCommand236(in, *this)) return false;
    // A C press while its own shot flies leaves the A shot to be tried.
    if (IsButtonCPressedOrReleased(in, *this) && !ShotAlive(kSp2Shots)) {
        RequestAction("YUsp2");
        return true;
    }
    if (!ShotAlive(kSp1Shots) && IsButtonAPressedOrReleased(in, *this)) {
        RequestAction("YUsp1");
        return true;
    }
    return false;
}

bool Yusya::Try623(CGameInput& in, uint32_t allowed) {
    // C is tried before A, and no projectile check applies here.
    if (!(allowed & 0x4) || !IsCommand623(in, *this)) return false;
    if (IsButtonCPressedOrReleased(in, *this)) {
        RequestAction("YUsp3C");
        return true;
    }
    if (IsButtonAPressedOrReleased(in, *this)) {
        RequestAction("YUsp3A");
        return true;
    }
    return false;
}

int32_t Yusya::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // A ready dragon claims the whole check: only 236 with a button is answered, and each other
    // special, the heat-up ones included, is refused until it is no longer ready.
    if (DragonReady()) {
        if (!(allowed & 0x200) || !IsCommand236(in, *this) || !actionFlag.Test(FighterBit::HeatUp) || !DragonReady())
            return 0;
        if (IsButtonDPressedOrReleased(in, *this)) RequestAction("YUesp1D");
        else if (IsButtonCPressedOrReleased(in, *this)) RequestAction("YUesp1C");
        else if (IsButtonBPressedOrReleased(in, *this)) RequestAction("YUesp1B");
        else if (IsButtonAPressedOrReleased(in, *this)) RequestAction("YUesp1A");
        else return 0;
        return 1;
    }
    // Tested ahead of the shorter motions because 23623 contains 236, which would otherwise take
    // the input. If the buttons or allowed bits do not fit, the check falls through to the
    // ordinary specials.
    if (CanSpendMPStock() && IsCommand23623(in, *this)) {
        if ((allowed & 0x10000) && (IsButtonCPressedOrReleased(in, *this) || IsButtonAPressedOrReleased(in, *this))) {
            RequestAction("YUhsp11");
            return 1;
        }
        if ((allowed & 0x40000) && (IsButtonBPressedOrReleased(in, *this) || IsButtonDPressedOrReleased(in, *this))) {
            RequestAction("YUgiga1");
            return 1;
        }
    }
    // The motion 6236 contains both 623 and 236, so the order decides. Normally 623 wins; during
    // "AtLHS" or "FStep" the forward input may belong to that action, so 236 is tried first.
    const bool quarterFirst = actionKey == ActionKey("AtLHS") || actionKey == ActionKey("FStep");
    if (quarterFirst ? Try236(in, allowed) || Try623(in, allowed) : Try623(in, allowed) || Try236(in, allowed))
        return 1;
    if (!IsCommand214(in, *this)) return 0;
    // Each button is tested together with its own bit, so a closed one does not block the next:
    // with A and C pressed and only 0x10 allowed, the result is "YUsp5". Bit 0x8 covers both D and
    // B.
    if ((allowed & 0x20) && IsButtonCPressedOrReleased(in, *this)) {
        RequestAction("YUsp6");
        return 1;
    }
    if ((allowed & 0x10) && IsButtonAPressedOrReleased(in, *this)) {
        RequestAction("YUsp5");
        return 1;
    }
    if (allowed & 0x8) {
        if (IsButtonDPressedOrReleased(in, *this)) {
            RequestAction("YUsp4D1");
            return 1;
        }
        if (IsButtonBPressedOrReleased(in, *this)) {
            RequestAction("YUsp4B1");
            return 1;
        }
    }
    return 0;
}

int32_t Yusya::CheckStandLeverAttack(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    if (!IsForwardHeldRaw(in, *this)) return 0;
    // The strongest claim goes to D, then C, then B, each only if its bit is set. With allowed
    // 0x600 and both D and C pressed, D is passed over and "AtLHS" is requested.
    if ((allowed & 0x800) && IsButtonDPressed(in, *this)) RequestAction("AtLHB");
    else if ((allowed & 0x400) && IsButtonCPressed(in, *this)) RequestAction("AtLHS");
    else if ((allowed & 0x200) && IsButtonBPressed(in, *this)) RequestAction("AtLB");
    else return 0;
    return 1;
}

int32_t Yusya::CheckSitLeverAttack(CGameInput& in, int32_t allowed) {
    if (!IsBackHeldRaw(in, *this) || !(static_cast<uint32_t>(allowed) & 0x8000) || !IsButtonDPressed(in, *this))
        return 0;
    RequestAction("AtSitLHB");
    return 1;
}

int32_t Yusya::CheckJumpLeverAttack(CGameInput& in, int32_t allowed) {
    // Bit 0x400 is the one that also opens the C attack in the standing check.
    if (!IsDownHeld(in, *this) || !(static_cast<uint32_t>(allowed) & 0x400) || !IsButtonCPressed(in, *this)) return 0;
    RequestAction("AtJLHS");
    return 1;
}

// --- handlers ------------------------------------------------------------------------------

void Yusya::SpecialEnd() {
    // YUesp1A_Update repeats these two calls with a step between them instead of calling this, so
    // a change here has to be considered there too.
    EnterSpecialState();
    ChangeActionStand0();
}

void Yusya::YUsp1_Update() { SpecialEnd(); }
void Yusya::YUsp2_Update() { SpecialEnd(); }
void Yusya::YUsp3A_Update() { SpecialEnd(); }
void Yusya::YUsp4B1_Update() { SpecialEnd(); }
void Yusya::YUsp4D1_Update() { SpecialEnd(); }
void Yusya::YUsp42_Update() { SpecialEnd(); }
void Yusya::YUsp5_Update() { SpecialEnd(); }
void Yusya::YUsp6_Update() { SpecialEnd(); }
void Yusya::YUhsp11_Update() { SpecialEnd(); }
void Yusya::YUhsp21_Update() { SpecialEnd(); }

// Forward movement stays open while the dragon attacks.
void Yusya::YUesp1A_Update() {
    EnterSpecialState();
    // Must follow EnterSpecialState, so that nothing that call does to ignoreCommand can close the
    // bit again.
    ignoreCommand.Clear(0x10000);
    ChangeActionStand0();
}

void Yusya::YUgiga1_Enter() {
    if (OwnEffectAlive(kDragon)) {
        // Both messages go out, the dismissal first; the end of heat-up sends only the dismissal.
        SendOwnEffect(kDragon, kDragonDismiss);
        SendOwnEffect(kDragon, kDragonPutAway);
    }
    finisherFlag = 0;
}

void Yusya::GrabHold() {
    // Called first by each of the grab handlers, so the fighter stays put and ignores commands
    // through the whole sequence. Handlers that adjust the command words further do so after it.
    ignoreCommand.Assign(0xFFFFFFFFu);
    StopHorizontal();
}

void Yusya::YUgiga1_Update() {
    GrabHold();
    enableCommand.Clear(0x04 | 0x40 | 0x80);
    // A connected grab returns at once, so the change to "Stand0" below cannot compete with the
    // requested follow-up. A miss clears the crouching bits and plays out to standing.
    if (AttackConnected()) {
        RequestAction(finisherFlag ? "YUggicg1" : "YUgiga2");
        return;
    }
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void Yusya::YUgiga2_Update() {
    GrabHold();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void Yusya::YUgiga3_Update() {
    GrabHold();
    ChangeActionOnEnd("dgup");
}

void Yusya::YUggicg1_Update() {
    GrabHold();
    enableCommand.Assign(0);
    ChangeActionOnEnd("YUggicg2");
}

// Ends as a win pose does: the battle waits for the word, the action holds.
void Yusya::YUggicg2_Update() {
    GrabHold();
    enableCommand.Assign(0);
    // The side check guards the index into the per-side array. Later calls merely write the same 1
    // again, and no action change is requested here.
    if (scriptState.passEnded && side >= 0 && side < 2) GetBattleState().winPoseDone[side] = 1;
}

// --- other hooks ------------------------------------------------------------------------------

void Yusya::ApplyAttackModifiers(AttackRecord* record) {
    PlayerTask::ApplyAttackModifiers(record);
    // Comes second so that the bonus works on the record as the base class left it.
    ApplyLongComboPushBonus(record);
}

int32_t Yusya::GetVoiceId(int32_t kind) {
    // Against this opponent kinds 6 and 7 get voice 11, which the table does not contain; all else
    // is looked up.
    if ((kind == 6 || kind == 7) && OpponentIndex() == roster::kHero) return 11;
    return VoiceFromTable(kVoices, kind);
}

void Yusya::OnSetup() {
    if (!heatupTask) return;
    CNextAffModelManager* m = GetModelManager();
    // Without a model the count is 0, so each bone is reported and skipped instead of being
    // attached.
    const uint32_t bones = m ? m->Kinetic().GetBoneCount() : 0;
    for (int32_t bone : kAuraBones) {
        // The unsigned cast would also reject a negative bone. A skeleton of 35 bones, for
        // example, accepts 4 and 34 and skips 39, and the aura keeps the valid ones.
        if (static_cast<uint32_t>(bone) >= bones) {
            NextDebug::Printf("Yusya: aura bone %d outside the skeleton (%u bones), skipped\n", bone, bones);
            continue;
        }
        heatupTask->AddBone(bone, 1.0f);
    }
}

void Yusya::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    // Cleared first, so the opponent is given a matching entrance only in the two special
    // pairings. Otherwise the low bit of ChoiceValue picks: even gives "Appear2", odd "Appear1".
    forOpponent = ActionKey{};
    const int32_t opp = OpponentIndex();
    if (opp == roster::kSouryo) {
        own = "Appear3";
        forOpponent = "Appear3";
    } else if (opp == roster::kHero) {
        own = "Appear4";
        forOpponent = "Appear3";
    } else {
        own = (ChoiceValue() & 1) == 0 ? "Appear2" : "Appear1";
    }
}

void Yusya::GetWinActionName(ActionKey& out, int32_t) { out = (ChoiceValue() & 1) == 0 ? "win2" : "win1"; }

void Yusya::OnKnockOutLanded(const HitRecord&) {
    // Counts only for a selected side in arcade mode whose current action is still "throwF" when
    // the hook runs. Which achievement is unlocked, if any, then depends on the opponent.
    if (!IsSelectedSide() || !IsArcade() || actionKey != ActionKey("throwF")) return;
    const int32_t opp = OpponentIndex();
    if (opp == roster::kDancer || opp == roster::kHime || opp == roster::kOdile) UnlockAchievement(6);
    else if (opp == roster::kGunner) UnlockAchievement(0);
}

// Its own set's effects 0 and 1 are its dust clouds.
void Yusya::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
