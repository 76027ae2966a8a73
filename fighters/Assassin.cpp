/*
 * Supplies one fighter's action table, command checks, per-frame action handlers and battle hooks.
 * A command check matches input against the allowed bits and requests an action by key; the table
 * maps that key to handlers, which run each frame and switch to a follow-up when the motion ends
 * or an attack connects. Results pass between these stages in members: special1 and special2
 * remember whether a heat-up special caused the knockout, rushVariant and stepCounter answer
 * script conditions, and powerMode changes which special a command gives. The win action chosen at
 * the end reads special1 back.
 */
#include "fighters/Assassin.h"

#include <iterator>
#include <new>

#include "actor/CharaServices.h"
#include "app/BattleState.h"
#include "input/GameInputHistory.h"
#include "app/GameServices.h"
#include "engine/NextCloth.h"
#include "engine/NextMath.h"
#include "fighters/ClothPointManager.h"

namespace {

using A = Assassin;
// Casting to the base handler type is valid only while the handler is called on an Assassin
// object, so these rows must not be used for another fighter.
PlayerHandler H(void (Assassin::*h)()) { return static_cast<PlayerHandler>(h); }
constexpr PlayerHandler kNone = nullptr;

// Not const, because SortActionTable reorders it in place, and ActionTable returns this same
// array. Each row holds the key, then the update, enter and exit handlers; several rows share one
// handler, and some use PlayerTask's own.
ActionTableEntry g_table[Assassin::kActionCount] = {
    {"WinAsHM1", H(&A::WinAsHM1_Update), H(&A::WinAsHM1_Enter)},
    {"WinAsHM2", H(&A::WinAsHM2_Update)},
    {"WinAsHM3", H(&A::WinAsHM3_Update)},
    {"ASsp11A", &PlayerTask::StandReturn_Update, &PlayerTask::ThrowCatchReset_Enter, &PlayerTask::thrcatch_Exit},
    {"ASsp12A", &PlayerTask::throwF_Update, kNone, &PlayerTask::throwF_Exit},
    {"ASsp2A", H(&A::Special_Update)},
    {"ASsp2C", H(&A::Special_Update)},
    {"ASsp2H", H(&A::Special_Update)},
    {"ASsp4A", H(&A::Special_Update)},
    {"ASsp4C", H(&A::Special_Update)},
    {"ASsp4SA", H(&A::Special_Update)},
    {"ASsp4SC", H(&A::Special_Update)},
    {"ASsp5A", H(&A::Special_Update)},
    {"ASsp5C", H(&A::Special_Update)},
    {"ASsp71", H(&A::ASsp71_Update)},
    {"ASsp72", H(&A::ASsp72_Update), H(&A::ASsp72_Enter)},
    {"ASsp73", H(&A::ASsp73_Update), H(&A::ASsp72_Enter)},
    {"ASsp74", H(&A::ASsp74_Update), kNone, H(&A::ASsp74_Exit)},
    {"AShsp11", H(&A::AShsp11_Update)},
    {"AShsp12", H(&A::AShsp12_Update)},
    {"AShsp21", H(&A::AShsp21_Update)},
    {"AShsp22", H(&A::AShsp22_Update)},
    {"AShsp23", H(&A::AShsp23_Update)},
    {"AShsp24", H(&A::AShsp24_Update)},
    {"AShsp25", H(&A::AShsp25_Update)},
    {"AShsp31", H(&A::AShsp31_Update)},
};

// Read through VoiceFromTable in GetVoiceId, except for the one case that method answers itself.
constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 16, 36, 41, 40};

// Where the placement puts the Assassin on each character's body.
constexpr float kPlacement[roster::kCharaCount][2] = {
    {1.3f, 0.0f}, {-1.0f, 5.0f}, {0.0f, 4.0f}, {2.0f, 0.0f}, {0.0f, 7.0f}, {0.8f, 5.0f}, {1.0f, 4.5f}, {0.0f, 5.5f},
    {0.0f, 0.0f}, {0.0f, 8.0f},  {1.0f, 8.0f}, {0.0f, 0.0f}, {-1.0f, 5.0f}, {3.0f, 4.0f}, {1.0f, 8.0f},
};

constexpr float kClothTuning[6] = {-0.2f, 0.7f, 0.0f, 0.0f, 0.7f, 0.2f};
constexpr NextClothCapsule kClothPairs[2] = {{20, 21, 1.0f}, {21, 22, 1.0f}};

// Characters against whom the two hit voices take a random variant.
bool VariantOpponent(int32_t c) {
    switch (c) {
        case 2: case 4: case 5: case 7: case 8: case 9: case 10: case 13: case 14: return true;
        default: return false;
    }
}

// Compares with the action running now, not with one that has only been requested.
bool IsAction(const PlayerTask& f, const char* name) { return f.actionKey == ActionKey(name); }

}  // namespace

// Returns null when the allocation fails. Otherwise the power layer starts cleared, in step with
// powerMode's initial 0.
PlayerTask* Assassin::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    Assassin* a = new (std::nothrow) Assassin(manager, scene, priority);
    if (a) a->ClearColorLayer(kPowerLayer);
    return a;
}

void Assassin::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Assassin::ActionTable() { return g_table; }

Assassin::Assassin(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

// Links three chains of three points, each entry naming its neighbours before and after. From 32
// the entries are 32 (next 33), 33 (between 32 and 33 + kTip) and 33 + kTip (previous 33), so the
// last point is the tip of the second.
void Assassin::AddClothChains(ClothPointManager& c) {
    constexpr int32_t T = ClothPointManager::kTip, N = ClothPointManager::kNone;
    for (int32_t first : {32, 35, 44}) {
        const int32_t second = first + 1;
        c.AddEntry(first, N, second, N, N);
        c.AddEntry(second, first, second + T, N, N);
        c.AddEntry(second + T, second, N, N, N);
    }
}

void Assassin::PlacementOffset(int32_t chara, float& dx, float& dy) {
    // The range check comes before the table is indexed; an unknown character gets offset 0, 0,
    // which puts the Assassin exactly on the opponent's position.
    const bool known = chara >= 0 && chara < roster::kCharaCount;
    dx = known ? kPlacement[chara][0] : 0.0f;
    dy = known ? kPlacement[chara][1] : 0.0f;
}

// --- round, set-up ----------------------------------------------------------------------

void Assassin::InitForRound() {
    PlayerTask::InitForRound();
    stepCounter = 0;
    // Drops an earlier round's knockout, which GetWinActionName would otherwise take for one
    // scored in this round.
    special1 = {};
    SetPowerMode(0);
}

// The point manager lives only for this call: the chains have to be added before SetupModel hands
// them to the model.
void Assassin::OnSetup() {
    ClothPointManager points;
    AddClothChains(points);
    points.SetupModel(GetModelManager(), kClothTuning, kClothPairs, std::size(kClothPairs), "Assassin");
}

// --- power mode, placement, script hooks -------------------------------------------------

void Assassin::SetPowerMode(int32_t on) {
    // Stored as exactly 0 or 1 because EvalScriptCondition returns it as a condition's result. The
    // colour layer is switched in the same place so that it can't disagree with the mode.
    powerMode = on != 0 ? 1 : 0;
    if (powerMode) SetColorLayer(kPowerLayer, 5.0f, 0.4f, 1.0f, -1);
    else ClearColorLayer(kPowerLayer);
}

void Assassin::PlaceOnOpponent(int32_t facingBits) {
    if (!opponent) return;
    // Bit 0x4 wins when both bits are set; with neither, both fighters keep their facing. This has
    // to come before the position, since the offset is mirrored by the new facing.
    if (facingBits & 0x4) facing = opponent->facing = 1;
    else if (facingBits & 0x2) facing = opponent->facing = 0;
    float dx, dy;
    PlacementOffset(opponent->kindNo, dx, dy);
    // The table's dx applies to facing 0 and is negated for facing 1. Against character 3, with dx
    // 2.0, the Assassin stands at the opponent's x + 2 for facing 0 and at x - 2 for facing 1.
    position[0] = opponent->position[0] + dx * (facing == 1 ? -1.0f : 1.0f);
    position[1] = opponent->position[1] + dy;
}

// Conditions 0 to 4 ask whether stepCounter equals that number, 5 reads the power mode and 6 the
// rush variant. Any other number is false.
int32_t Assassin::EvalScriptCondition(const ScriptParams& p) {
    const int32_t n = p.I(4);
    if (n >= 0 && n <= 4) return stepCounter == n ? 1 : 0;
    if (n == 5) return powerMode;
    if (n == 6) return rushVariant;
    return 0;
}

// Message 0's value carries the placement's facing request.
int32_t Assassin::OnScriptMessage(const ScriptParams& p) {
    const float value = p.F(4);
    switch (p.I(0)) {
        case 0: PlaceOnOpponent(NextMath::TruncToInt32(value)); break;
        case 1:
            // Counts in a cycle whose length is the message's value: with 3, stepCounter goes 0,
            // 1, 2, 0. A value of 1 or less keeps it at 0.
            ++stepCounter;
            if (stepCounter >= NextMath::TruncToInt32(value)) stepCounter = 0;
            break;
        case 3: SetPowerMode(NextMath::TruncToInt32(value)); break;
        default: break;
    }
    return 0;
}

// --- command checks ------------------------------------------------------------------------

namespace {
bool AorC(CGameInput& in, PlayerTask& f) { return IsButtonAPressedOrReleased(in, f) || IsButtonCPressedOrReleased(in, f); }
bool BorD(CGameInput& in, PlayerTask& f) { return IsButtonBPressedOrReleased(in, f) || IsButtonDPressedOrReleased(in, f); }
}  // namespace

bool Assassin::OpponentKnockedOut() const {
    return opponent && opponent->actionFlag.Test(FighterBit::KnockedOut);
}

// Notes the opponent's state before the special can change it, so that its handlers can tell a
// knockout they caused from one that was already there. The old knockedOut is cleared for the same
// reason.
void Assassin::StartHeatUpSpecial(ActionKey key, SpecialResult& result) {
    result.knockedOut = 0;
    result.opponentWasDown = OpponentKnockedOut() ? 1 : 0;
    RequestAction(key);
}

// Returns 1 once an action has been requested and 0 when nothing matched. The order is the
// priority: a motion whose button or allowed bit is missing falls through to the next, so one
// input can still give a later special.
int32_t Assassin::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // Tested first because the digits of 23623 contain both 236 and 623, and a shorter check
    // placed earlier could claim the input. Without a stock to spend, the shorter motions still
    // get their turn.
    if (CanSpendMPStock() && IsCommand23623(in, *this)) {
        if ((allowed & 0x20000) && BorD(in, *this)) {
            StartHeatUpSpecial("AShsp21", special2);
            return 1;
        }
        if ((allowed & 0x10000) && AorC(in, *this)) {
            StartHeatUpSpecial("AShsp11", special1);
            return 1;
        }
    }
    if (IsCommand63214(in, *this)) {
        if ((allowed & 0x1) && AorC(in, *this)) {
            RequestAction("ASsp11A");
            return 1;
        }
        if ((allowed & 0x40) && BorD(in, *this)) {
            // Kept for the script, which reads it as condition 6. D decides when B and D come
            // together.
            rushVariant = IsButtonDPressedOrReleased(in, *this) ? 1 : 0;
            RequestAction("ASsp71");
            return 1;
        }
    }
    if (IsCommand623(in, *this) && (allowed & 0x20)) {
        // D is tested before B, so both together give ASsp5C.
        if (IsButtonDPressedOrReleased(in, *this)) {
            RequestAction("ASsp5C");
            return 1;
        }
        if (IsButtonBPressedOrReleased(in, *this)) {
            RequestAction("ASsp5A");
            return 1;
        }
    }
    if (!IsCommand236(in, *this)) return 0;
    // In power mode A or C gives ASsp2H ahead of the other 236 specials, and either of the two
    // allowed bits is enough. B or D passes on to the checks below.
    if (powerMode && (allowed & (0x2 | 0x8)) && AorC(in, *this)) {
        RequestAction("ASsp2H");
        return 1;
    }
    // Outside heat-up, or where bit 0x8 isn't allowed, 236 gives only ASsp2C or ASsp2A. With both
    // conditions met those two are out of reach and the ASsp4 pair takes over.
    if (!actionFlag.Test(FighterBit::HeatUp) || !(allowed & 0x8)) {
        if (!(allowed & 0x2)) return 0;
        if (IsButtonCPressedOrReleased(in, *this)) RequestAction("ASsp2C");
        else if (IsButtonAPressedOrReleased(in, *this)) RequestAction("ASsp2A");
        else return 0;
        return 1;
    }
    // An action can't restart itself, but each of the pair can lead to the other: during ASsp4C,
    // 236 with A gives ASsp4A, while 236 with B gives nothing.
    if (BorD(in, *this) && !IsAction(*this, "ASsp4C")) {
        RequestAction("ASsp4C");
        return 1;
    }
    if (AorC(in, *this) && !IsAction(*this, "ASsp4A")) {
        RequestAction("ASsp4A");
        return 1;
    }
    return 0;
}

int32_t Assassin::CheckAirSpecialCommands(CGameInput& in, int32_t allowed) {
    if (!actionFlag.Test(FighterBit::HeatUp)) return 0;
    // Either motion counts, so an input that runs on to 9 is accepted as well as a plain 236.
    if (!IsCommand236(in, *this) && !IsCommand2369(in, *this)) return 0;
    if (!(static_cast<uint32_t>(allowed) & 0x8)) return 0;
    // As on the ground, neither air version can restart itself, though one may follow the other.
    if (AorC(in, *this) && !IsAction(*this, "ASsp4SA")) {
        RequestAction("ASsp4SA");
        return 1;
    }
    if (BorD(in, *this) && !IsAction(*this, "ASsp4SC")) {
        RequestAction("ASsp4SC");
        return 1;
    }
    return 0;
}

int32_t Assassin::CheckStandLeverAttack(CGameInput& in, int32_t allowed) {
    // Needs a fresh press of B, while the special commands also accept a release. AtLB has no row
    // in this fighter's own table.
    if (!IsForwardHeldRaw(in, *this) || !(static_cast<uint32_t>(allowed) & 0x200) || !IsButtonBPressed(in, *this))
        return 0;
    RequestAction("AtLB");
    return 1;
}

int32_t Assassin::CheckSitLeverAttack(CGameInput& in, int32_t allowed) {
    if (!IsForwardHeldRaw(in, *this) || !(static_cast<uint32_t>(allowed) & 0x8000) || !IsButtonDPressed(in, *this))
        return 0;
    RequestAction("AtSitLHB");
    return 1;
}

int32_t Assassin::CheckJumpLeverAttack(CGameInput& in, int32_t allowed) {
    if (!IsDownHeld(in, *this) || !(static_cast<uint32_t>(allowed) & 0x400) || !IsButtonCPressed(in, *this)) return 0;
    RequestAction("AtJLHS");
    return 1;
}

// --- handlers --------------------------------------------------------------------------------

void Assassin::SpecialMasks() {
    EnterSpecialState();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
}

void Assassin::WinAsHM1_Enter() {
    win_Enter();
    // Marks the opponent as held for the paired win; the two later stages switch both fighters in
    // the same update to keep their motions together.
    if (opponent) opponent->actionFlag.Set(FighterBit::Held);
    TurnToTarget();
}

void Assassin::WinAsHM1_Update() {
    EnterSpecialState();
    if (opponent) opponent->EndCombo();
    if (!IsMotionEnd()) return;
    // Lines the two up on x before the next pair of motions starts. Doing it earlier would shift
    // the Assassin in the middle of this one.
    if (opponent) position[0] = opponent->position[0];
    SwitchAction("WinAsHM2");
    if (opponent) opponent->SwitchAction("WinAsHI1");
}

void Assassin::WinAsHM2_Update() {
    EnterSpecialState();
    if (!IsMotionEnd()) return;
    // Reported as the second motion ends, before the last pose starts. The range check protects
    // the two-element array.
    if (side >= 0 && side < 2) GetBattleState().winPoseDone[side] = 1;
    SwitchAction("WinAsHM3");
    if (opponent) opponent->SwitchAction("WinAsHI2");
}

// No follow-up is requested, so this pose is the last link of the chain.
void Assassin::WinAsHM3_Update() { EnterSpecialState(); }

void Assassin::Special_Update() {
    SpecialMasks();
    ChangeActionStand0();
}

void Assassin::ASsp71_Update() {
    SpecialMasks();
    ChangeActionOnEnd("ASsp72");
}

// The rush's hit turns into its throw: the catch is taken at once.
void Assassin::ASsp72_Enter() {
    // Passes the existing throw values back unchanged and replaces only the catch setting and the
    // two names, so a catch leads to ASsp74. ASsp73 enters through this method too, which renews
    // the catch for that stage.
    SetThrowInfo(throwBlock.catchFrame, throwBlock.reach, throwBlock.heightLimit, 1, "ASsp74", "sdmgas71",
                 throwBlock.heldReaction);
}

void Assassin::ASsp72_Update() {
    EnterSpecialState();
    ChangeActionOnEnd("ASsp73");
}

void Assassin::ASsp73_Update() {
    EnterSpecialState();
    ChangeActionOnEnd("Stand0");
}

void Assassin::ASsp74_Update() {
    EnterSpecialState();
    ChangeActionOnEnd("JumpNV2");
}

// Clears the throw bits on exit rather than at motion end, so they also go when something else
// interrupts the action.
void Assassin::ASsp74_Exit() { actionFlag.Clear(FighterBit::InThrow | FighterBit::ThrowPrepared | FighterBit::Held); }

void Assassin::AShsp11_Update() {
    // Switches on contact instead of waiting for the motion to end. The early return keeps the
    // rest, including the move to Stand0, from acting on the action just entered.
    if (AttackConnected()) {
        SwitchAction("AShsp12");
        return;
    }
    SpecialMasks();
    ChangeActionOnEnd("Stand0");
}

void Assassin::AShsp12_Update() {
    EnterSpecialState();
    jumpFlag.Assign(2);
    ChangeActionOnEnd("JumpNV2");
    // Counts a knockout only if the opponent wasn't already knocked out when the special began.
    // Once set, the result stays for GetWinActionName to read.
    if (AttackConnected() && special1.opponentWasDown == 0 && OpponentKnockedOut()) special1.knockedOut = 1;
}

void Assassin::AShsp21_Update() {
    EnterSpecialState();
    ChangeActionOnEnd("AShsp22");
}

void Assassin::AShsp22_Update() {
    EnterSpecialState();
    // Checked before the motion-end test, so that a knockout on the last frame still counts for
    // the choice below.
    if (AttackConnected() && special2.opponentWasDown == 0 && OpponentKnockedOut()) special2.knockedOut = 1;
    if (!IsMotionEnd()) return;
    // A new knockout leads to the finishing pose AShsp24, except against a boss; everything else
    // recovers through AShsp23 to Stand0.
    if (special2.knockedOut && !(opponent && opponent->IsBoss())) {
        actionFlag.Set(FighterBit::NoJuggle);
        SwitchAction("AShsp24");
    } else {
        SwitchAction("AShsp23");
    }
}

void Assassin::AShsp23_Update() {
    EnterSpecialState();
    ChangeActionOnEnd("Stand0");
}

void Assassin::AShsp24_Update() {
    EnterSpecialState();
    if (!IsMotionEnd()) return;
    if (side >= 0 && side < 2) {
        // Marks this side as settled and its win pose as done, so the finish stands in for the
        // usual win action.
        GetBattleState().settled[side] = 1;
        GetBattleState().winPoseDone[side] = 1;
    }
    SwitchAction("AShsp25");
}

void Assassin::AShsp25_Update() {
    SpecialMasks();
    // Cleared on every update, so a queued action can't pull the fighter out of the final pose.
    nextActionKey = ActionKey{};
}

void Assassin::AShsp31_Update() {
    EnterSpecialState();
    // Needs a connecting attack whose landed hit carries the Throws flag; other contact lets the
    // motion run on to JumpNV2.
    if (AttackConnected() && (landedHit.hit.flags & HitFlag::Throws)) {
        SwitchAction("AShsp12");
        return;
    }
    ChangeActionOnEnd("JumpNV2");
}

// --- other hooks ---------------------------------------------------------------------------

void Assassin::ApplyAttackModifiers(AttackRecord* r) {
    // The base class goes first, so the tests and factors below work on the values it leaves. The
    // changes apply under survival rules only, and one branch at most is taken.
    PlayerTask::ApplyAttackModifiers(r);
    if (!r || !SurvivalRules()) return;
    if (IsAction(*this, "AtHS")) {
        // Setting atkParamG to 1 also stops the 0.75 factor from being applied to the same record
        // twice.
        if (r->atkParamG == 0) {
            r->atkParamG = 1;
            r->reactionVector[1] *= 0.75f;
        }
        const ActionKey prev = prevActionKey;
        if (prev == ActionKey("AtS") || prev == ActionKey("AtHS") || prev == ActionKey("AtB") ||
            prev == ActionKey("AtHB"))
            r->reactionVector[1] *= 1.0f - 0.1f * static_cast<float>(GetCombo().GetHits());
    } else if (IsAction(*this, "AtJHS") && actionFlag.Test(FighterBit::HeatUp) && prevActionKey == ActionKey("AtJS")) {
        r->atkParamG = 4;
    } else if (IsAction(*this, "AShsp11") && r->power == 200.0f) {
        r->power = 250.0f;
    } else if (IsAction(*this, "AShsp12") && r->power == 300.0f) {
        r->power = 450.0f;
    }
}

void Assassin::SpawnStrongHitEffect(const HitRecord& hit, int32_t guarded) {
    PlayerTask::SpawnStrongHitEffect(hit, guarded);
    // An unguarded hit passed here ends power mode, while a guarded one leaves it running.
    if (!guarded) SetPowerMode(0);
}

void Assassin::OnCounteredHook() {
    effects.FindAndNotify(1, 1, 0);
    effects.FindAndNotify(12, -1, 1);
}

void Assassin::Appl1_Update() {
    PlayerTask::Appl1_Update();
    if (IsStory() && IsSelectedSide()) featFlags |= 0x40000;
}

void Assassin::OnHitLanded(const HitRecord&) {
    if (IsStory() && IsSelectedSide() && IsAction(*this, "ASsp12A")) featFlags |= 0x8000;
}

void Assassin::OnKnockOutLanded(const HitRecord&) {
    if (!IsSelectedSide()) return;
    // The running action names the move that won: ASsp12A in arcade against Hime unlocks an
    // achievement, and three 236 specials during heat-up set a story flag.
    if (IsArcade() && IsAction(*this, "ASsp12A") && OpponentIndex() == roster::kHime) UnlockAchievement(3);
    if (IsStory() && actionFlag.Test(FighterBit::HeatUp) &&
        (IsAction(*this, "ASsp4C") || IsAction(*this, "ASsp4A") || IsAction(*this, "ASsp2H")))
        featFlags |= 0x20000;
}

int32_t Assassin::GetVoiceId(int32_t kind) {
    if (kind == 7 && OpponentIndex() == roster::kHime) return 11;
    return VoiceFromTable(kVoices, kind);
}

void Assassin::PlayVoiceVariant(int32_t id) {
    const int32_t opp = OpponentIndex();
    if (opp == roster::kHime || opp == roster::kDNight || opp == roster::kLastBoss) {
        PlayVoice(11, false);
        return;
    }
    PickVoiceChannel();
    if (VariantOpponent(opp)) {
        // Runs after PickVoiceChannel so that it overrides the pick: id 9 takes channel 0 or 1, id
        // 10 channel 1 or 2. Other ids draw no random number.
        if (id == 9) voiceChannel = static_cast<int32_t>(CountedRandomInt() & 1u);
        else if (id == 10) voiceChannel = 1 + static_cast<int32_t>(CountedRandomInt() & 1u);
    }
    // The fixed setting is meant for this one voice, so the previous value is saved and put back
    // afterwards.
    const int32_t held = fixedVoiceChannel;
    fixedVoiceChannel = 1;
    PlayVoice(id, false);
    fixedVoiceChannel = held;
}

void Assassin::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    // An empty key asks nothing of the opponent. Hime and Odile always get Appear1; against others
    // an even choice value gives Appear2, an odd one Appear1.
    forOpponent = ActionKey{};
    const int32_t opp = OpponentIndex();
    if (opp == roster::kHime || opp == roster::kOdile) own = "Appear1";
    else own = (ChoiceValue() & 1) == 0 ? "Appear2" : "Appear1";
}

void Assassin::GetWinActionName(ActionKey& out, int32_t flag) {
    if (flag) {
        out = "win1";
        return;
    }
    // Comes before the Hime case, so an opponent lying in one of these four actions gets the plain
    // win1 and not the paired win.
    const ActionKey o = opponent ? opponent->actionKey : ActionKey{};
    if (o == ActionKey("downf") || o == ActionKey("dgfon") || o == ActionKey("dgfonf") || o == ActionKey("dgfonf2d")) {
        out = "win1";
        return;
    }
    const int32_t opp = OpponentIndex();
    if (opp == roster::kHime) {
        const BattleState& b = GetBattleState();
        const bool matchOpen = side >= 0 && side < 2 && b.roundWins[side] < b.GetWinsNeeded();
        // The paired win needs a decided match or a knockout by AShsp12. With 2 wins needed and 1
        // on record the match is open, so without that knockout the choice is between win1 and
        // win2.
        if (matchOpen && special1.knockedOut == 0) {
            out = (ChoiceValue() & 1) == 0 ? "win2" : "win1";
        } else {
            out = "WinAsHM1";
            if (IsSelectedSide()) featFlags |= 0x100000;
        }
        return;
    }
    if (opp == roster::kDwarf || opp == roster::kLastBoss) {
        out = "win1";
        return;
    }
    out = (ChoiceValue() & 1) == 0 ? "win2" : "win1";
}

// Its own set's effects 0 and 1 are its dust clouds.
void Assassin::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
