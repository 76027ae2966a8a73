/*
 * Drives one fighter through a table of named actions, each with an update handler and, where
 * needed, enter and exit handlers. The command checks turn stick and button input into a requested
 * action, whose update then runs until its motion ends and a follow-on action takes over. Handlers
 * and move scripts talk through integer flags: a script message opens a window, an update records
 * the player's input inside it, and the script reads the answer back as a condition. Enter
 * handlers clear the window and request flags, so a move does not start with the last one's
 * answers. The stance flags also feed the ground command check, which offers the follow-ups while
 * a stance lasts.
 */
#include "fighters/Dancer.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "input/GameInput.h"
#include "input/GameInputHistory.h"
#include "app/GameServices.h"
#include "engine/NextCloth.h"
#include "engine/NextMath.h"
#include "fighters/ClothPointManager.h"

namespace {

using D = Dancer;
// Converts a Dancer member pointer to the base handler type. The result may be called only on an
// object that really is a Dancer.
PlayerHandler H(void (Dancer::*h)()) { return static_cast<PlayerHandler>(h); }

// Each row is the name, the update, then the optional enter and exit handlers. The array is not
// const because SortActionTable reorders it, so a row's position here must not be relied on.
ActionTableEntry g_table[Dancer::kActionCount] = {
    {"DAsp1", H(&D::DAsp1_Update)},
    {"DAsp2", H(&D::DAsp2_Update)},
    {"DAsp3", H(&D::Stance_Update), H(&D::Stance_Enter), H(&D::Stance_Exit)},
    {"DAsp4", H(&D::Stance_Update), H(&D::Stance_Enter), H(&D::Stance_Exit)},
    {"DAsp5", H(&D::Stance_Update), H(&D::Stance_Enter), H(&D::Stance_Exit)},
    {"DAsp6", H(&D::Stance_Update), H(&D::Stance_Enter), H(&D::Stance_Exit)},
    {"DAsp7", H(&D::Stance_Update), H(&D::Stance_Enter), H(&D::Stance_Exit)},
    {"DAsp8", H(&D::Stance_Update), H(&D::Stance_Enter), H(&D::Stance_Exit)},
    {"DAsp9", H(&D::Plain_Update)},
    {"DAsp101B", H(&D::DAsp101_Update), H(&D::DAsp101_Enter)},
    {"DAsp101D", H(&D::DAsp101_Update), H(&D::DAsp101_Enter)},
    {"DAsp11", H(&D::DAsp11_Update), H(&D::DAsp11_Enter)},
    {"DAhsp11", H(&D::DAhsp11_Update), H(&D::DAhsp11_Enter)},
    {"DAhsp12", H(&D::Plain_Update)},
    {"DAhsp2", H(&D::DAhsp2_Update), H(&D::DAhsp2_Enter)},
};

constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 15, 30, 35, 34};
constexpr int32_t kChains[8][2] = {{21, 22}, {39, 40}, {56, 57}, {58, 59}, {41, 42}, {43, 44}, {120, 122}, {124, 126}};
constexpr NextClothCapsule kClothPairs[7] = {{3, 4, 2.0f},     {20, 38, 1.0f}, {2, 3, 1.5f},  {145, 143, 1.0f},
                                             {146, 144, 1.2f}, {7, 8, 1.2f},   {25, 26, 1.2f}};
// Input bits of the mash count: back and forward, then the buttons and heat-up.
constexpr int32_t kMashStickBits[2] = {2, 3};
constexpr int32_t kMashButtonBits[5] = {4, 5, 6, 7, 8};
constexpr float kCrossClearance = 6.0f;
constexpr float kCrossFrames = 8.0f;

bool Is(const PlayerTask& f, const char* name) { return f.actionKey == ActionKey(name); }

}  // namespace

// A failed allocation gives null instead of an exception, so the caller has to test the result.
PlayerTask* Dancer::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Dancer(manager, scene, priority);
}

// The leading :: is needed: without it the name finds this member, which takes no arguments, and
// the call does not compile.
void Dancer::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Dancer::ActionTable() { return g_table; }

Dancer::Dancer(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

void Dancer::AddClothChains(ClothPointManager& c) {
    for (const auto& chain : kChains) c.AddChain(ClothPointManager::kNone, chain[0], chain[1], true);
}

// The point manager lives for this call alone, and the chains go in before SetupModel is given it.
void Dancer::OnSetup() {
    ClothPointManager points;
    AddClothChains(points);
    points.SetupModel(GetModelManager(), nullptr, kClothPairs, std::size(kClothPairs), "Dancer");
}

// A round can stop in the middle of a stance; clearing the three flags keeps its follow-ups from
// being open when the next one starts.
void Dancer::InitForRound() {
    PlayerTask::InitForRound();
    inStance = aReleased = cReleased = 0;
}

// --- script hooks ---------------------------------------------------------------------

int32_t Dancer::EvalScriptCondition(const ScriptParams& p) {
    // The word at offset 4 picks the flag. The flags are written by the update handlers, so the
    // answer is the one left by their latest run.
    switch (p.I(4)) {
        case 0: return bNotMashed;
        case 1: return dNotMashed;
        case 6: return risingRequested;
        case 7: return airDashRequested;
        default: return 0;
    }
}

// Messages 1 to 3 open windows that the running action's update tests. The matching enter handler
// closes them again, so a message has to come after the action was entered.
int32_t Dancer::OnScriptMessage(const ScriptParams& p) {
    switch (p.I(0)) {
        case 0: CrossOver(); break;
        case 1: risingEnabled = 1; break;
        case 2: airDashEnabled = 1; break;
        // The operand comes as a float and is cut to a whole number; zero closes the window.
        case 3: mashWindow = NextMath::TruncToInt32(p.F(4)); break;
        default: break;
    }
    return 0;
}

// The clearance is the opponent's standing push box, both halves, and 6.
void Dancer::CrossOver() {
    if (!opponent) return;
    const float dx = opponent->position[0] - position[0];
    const float c = 2.0f * opponent->ParamF(CharaParam::StandHalfWidth) + kCrossClearance;
    // With a half width of 2 the clearance is 10, so an opponent 4 ahead gives (4 + 10) / 8 = 1.75
    // per frame. One 30 ahead would give 5 and is held to 2, which covers 16 in eight frames. An
    // opponent at the same position counts as ahead on the positive side.
    velocity[0] = dx >= 0.0f ? std::clamp((dx + c) / kCrossFrames, 0.5f, 2.0f)
                             : std::clamp((dx - c) / kCrossFrames, -2.0f, -0.5f);
}

// --- command checks -------------------------------------------------------------------

int32_t Dancer::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    // A move needs its own bit in this word as well as its input. The tests run in priority order
    // and the first match wins.
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    const bool a = IsButtonAPressedOrReleased(in, *this), b = IsButtonBPressedOrReleased(in, *this);
    const bool c = IsButtonCPressedOrReleased(in, *this), d = IsButtonDPressedOrReleased(in, *this);
    auto request = [&](const char* key) {
        RequestAction(key);
        return 1;
    };
    // The digits 23623 contain both 623 and 236, so this command is tried before those two.
    // Without stock to spend, the same input goes on to them.
    if (CanSpendMPStock() && IsCommand23623(in, *this)) {
        if ((allowed & 0x20000) && (b || d)) return request("DAhsp2");
        if ((allowed & 0x10000) && (a || c)) return request("DAhsp11");
    }
    if (IsCommand623(in, *this) && (allowed & 0x200)) {
        if (d) return request("DAsp101D");
        if (b) return request("DAsp101B");
    }
    if (IsCommand236(in, *this)) {
        if ((allowed & 0x8) && c) return request("DAsp4");
        if ((allowed & 0x4) && a) return request("DAsp3");
    }
    // The commands above work outside the stance too; the follow-ups below need it.
    if (!inStance) return 0;
    // A button released during the stance counts again on its next press or release.
    const bool aAgain = IsButtonAPressed(in, *this) || (aReleased && a);
    // A and C are the buttons that start the stance, so one may still be held from that input.
    // Letting it go must not fire a follow-up by itself, hence the release counts only once the
    // flag shows an earlier release. B and D do not start the stance and need no such memory.
    const bool cAgain = IsButtonCPressed(in, *this) || (cReleased && c);
    if ((allowed & 0x80) && d) return request("DAsp8");
    if ((allowed & 0x40) && cAgain) return request("DAsp7");
    // Forward with B is tested before plain B, which would otherwise take the input. If bit 0x800
    // is missing, forward with B still gives "DAsp6" when 0x20 is set. The A pair below works the
    // same way.
    if ((allowed & 0x800) && IsForwardHeldRaw(in, *this) && b) return request("AtLB");
    if ((allowed & 0x20) && b) return request("DAsp6");
    if ((allowed & 0x1000) && IsForwardHeldRaw(in, *this) && aAgain) return request("AtLS");
    if ((allowed & 0x10) && aAgain) return request("DAsp5");
    return 0;
}

int32_t Dancer::CheckAirSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // In the air the rising move needs heat-up, unlike on the ground. D is tested before B, so D
    // wins when both are in play.
    if (actionFlag.Test(FighterBit::HeatUp) && (allowed & 0x200) && IsCommand623(in, *this)) {
        if (IsButtonDPressedOrReleased(in, *this)) {
            RequestAction("DAsp101D");
            return 1;
        }
        if (IsButtonBPressedOrReleased(in, *this)) {
            RequestAction("DAsp101B");
            return 1;
        }
    }
    // The height limit is inclusive: a double tap at 5.0 dashes, one at 4.9 does not.
    if ((allowed & 0x400) && IsDoubleTapForward(in, *this) && position[1] >= kAirDashHeight) {
        RequestAction("DAsp11");
        return 1;
    }
    return 0;
}

// A fresh press of B is needed here, while the stance follow-up to the same action also takes a
// release.
int32_t Dancer::CheckStandLeverAttack(CGameInput& in, int32_t allowed) {
    if (!IsForwardHeldRaw(in, *this) || !(static_cast<uint32_t>(allowed) & 0x200) || !IsButtonBPressed(in, *this))
        return 0;
    RequestAction("AtLB");
    return 1;
}

// --- handlers -------------------------------------------------------------------------

void Dancer::Plain_Update() {
    // The shared body for actions with no state of their own. The crouching bits are cleared on
    // each update, so the fighter counts as standing for as long as the action runs.
    EnterSpecialState();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void Dancer::DAsp1_Update() {
    EnterSpecialState();
    CGameInput* in = PlayerInput();
    // Worked out anew on each update, so one counted press turns it to 0. Without an input source
    // it is 0 as well, which the script reads as mashed.
    bNotMashed = in && GetButtonBMashCount(*in, *this) == 0 ? 1 : 0;
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void Dancer::DAsp2_Update() {
    EnterSpecialState();
    CGameInput* in = PlayerInput();
    dNotMashed = in && GetButtonDMashCount(*in, *this) == 0 ? 1 : 0;
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

// Follow-ups are stance actions themselves, so going from one to the next runs an exit and an
// enter. The exit has to come first, or it would wipe the inStance set here.
void Dancer::Stance_Enter() {
    inStance = 1;
    aReleased = cReleased = 0;
}

void Dancer::Stance_Update() {
    EnterSpecialState();
    if (CGameInput* in = PlayerInput()) {
        // The flag stays set until the stance action changes, so the release and the next press
        // may be many frames apart.
        if (IsButtonAReleased(*in, *this)) aReleased = 1;
        if (IsButtonCReleased(*in, *this)) cReleased = 1;
    }
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void Dancer::Stance_Exit() { aReleased = cReleased = inStance = 0; }

void Dancer::DAsp101_Enter() { risingEnabled = risingRequested = 0; }

void Dancer::DAsp101_Update() {
    EnterSpecialState();
    CGameInput* in = PlayerInput();
    // The script must have opened the window, down must be held and D or B newly pressed in the
    // same frame. The request then stays set for the script's condition 6, even if the stick is
    // let go.
    if (risingEnabled && in && IsDownHeld(*in, *this) && (IsButtonDPressed(*in, *this) || IsButtonBPressed(*in, *this)))
        risingRequested = 1;
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void Dancer::DAsp11_Enter() { airDashEnabled = airDashRequested = 0; }

void Dancer::DAsp11_Update() {
    EnterSpecialState();
    // This stands before the window test so that a dash whose window does not open still ends in
    // its jump action.
    ChangeActionOnEnd("JumpNF2");
    if (!airDashEnabled) return;
    // Once the window is open these two bits are cleared on each update, so the commands they
    // stand for are no longer ignored.
    ignoreCommand.Clear(0x20 | 0x800);
    CGameInput* in = PlayerInput();
    if (in && (IsDownHeld(*in, *this) || IsBackHeld(*in, *this))) airDashRequested = 1;
}

void Dancer::DAhsp11_Enter() { heatUpConnected = 0; }

void Dancer::DAhsp11_Update() {
    EnterSpecialState();
    // The mark is set and used in the same update: a landed hit with script mark 0 still at zero
    // moves on to "DAhsp12" at once, without waiting for the motion's end. Otherwise the move ends
    // standing.
    if (hitLanded != 0 && scriptMarks[0] == 0) heatUpConnected = 1;
    if (heatUpConnected) {
        SwitchAction("DAhsp12");
        return;
    }
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void Dancer::DAhsp2_Enter() { mashWindow = mashCount = 0; }

// A frame adds at most two, one for the stick and one for the buttons, however many buttons go
// down together. In heat-up, where two are enough, a single frame with both can re-arm the attack.
void Dancer::CountMash(const CGameInput& in) {
    if (!mashWindow) return;
    for (int32_t bit : kMashStickBits)
        if (in.IsPressed(bit)) {
            ++mashCount;
            break;
        }
    for (int32_t bit : kMashButtonBits)
        if (in.IsPressed(bit)) {
            ++mashCount;
            break;
        }
    const int32_t rearm = actionFlag.Test(FighterBit::HeatUp) ? 2 : 4;
    // Presses during a hit stop are still counted, but the re-arm waits until the stop is over.
    // The count then starts from zero, so a surplus is lost: 5 against a need of 4 leaves 0, not
    // 1.
    if (mashCount >= rearm && !IsFighterStopped()) {
        // The attack may hit once more.
        actionFlag.Set(FighterBit::AttackActive);
        mashCount = 0;
    }
}

void Dancer::DAhsp2_Update() {
    EnterSpecialState();
    if (CGameInput* in = PlayerInput()) CountMash(*in);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

// --- other hooks ----------------------------------------------------------------------

void Dancer::ApplyAttackModifiers(AttackRecord* r) {
    PlayerTask::ApplyAttackModifiers(r);
    if (!r || !SurvivalRules() || !actionFlag.Test(FighterBit::HeatUp) || !Is(*this, "AtSitHB")) return;
    if (r->atkParamG == 0) r->atkParamG = 1;
    // Applies only when this action follows itself. At 4 hits the factor is 1 - 0.05 * 4 = 0.8, so
    // a component of 2.0 becomes 1.6.
    if (prevActionKey == ActionKey("AtSitHB"))
        r->reactionVector[1] *= 1.0f - 0.05f * static_cast<float>(GetCombo().GetHits());
}

// Runs as the hit lands, before the defender counts it: 49 earlier hits.
void Dancer::OnHitConfirmed(int32_t, int32_t guarded) {
    // The test is for equality, so the 50th hit unlocks it and later hits of the same combo do not
    // ask again.
    if (!guarded && GetCombo().GetHits() == kAchievementHits) UnlockAchievement(kAchievement);
}

void Dancer::OnHeatUpStart() { SetModelTint(2, 5, 1, 0.0f, 0); }
void Dancer::OnHeatUpEnd() { SetModelTint(0, 0, 0, 0.0f, 0); }

const void* Dancer::GetHeatUpMaterialOverride() {
    // The string is a constant with static lifetime, so the pointer stays valid after heat-up
    // ends.
    return actionFlag.Test(FighterBit::HeatUp) ? kHeatUpMaterial : nullptr;
}

// The appeal ends crouched.
void Dancer::Appl1_Update() {
    EnterSpecialState();
    ChangeActionOnEnd("Sit1");
}

int32_t Dancer::GetVoiceId(int32_t kind) { return VoiceFromTable(kVoices, kind); }

void Dancer::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    // An empty key leaves the opponent without an entrance named by this fighter.
    forOpponent = ActionKey{};
    if (IsStory()) own = "Appear1";
    else own = (ChoiceValue() & 1) == 0 ? "AppearDa" : "Appear1";
}

void Dancer::GetWinActionName(ActionKey& out, int32_t flag) {
    // A nonzero flag fixes "win1"; otherwise an even choice value gives "win2" and an odd one
    // "win1".
    if (flag) out = "win1";
    else out = (ChoiceValue() & 1) == 0 ? "win2" : "win1";
}

// Its own set's effects 0 and 1 are its dust clouds.
void Dancer::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
