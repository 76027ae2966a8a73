/*
 * Runs a grappler whose moves are chains of named actions played by both fighters together. A
 * command check stores which kind of grab was asked for and requests its first action; the grab,
 * throw, spin and ending handlers then read those fields to choose the next pair of actions. The
 * spin repeats one motion, speeding both fighters up by a growth factor until enough loops are
 * done, and a script message can replace its numbers. One of the spins is a duel, in which stick
 * rotations add points and further loops. Speeds, hold flags and the screen clamp changed along
 * the way are put back when the action that used them is left.
 */
#include "fighters/Dwarf.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/HitDetect.h"
#include "app/BattleState.h"
#include "input/GameInput.h"
#include "input/GameInputHistory.h"
#include "app/GameStateWords.h"
#include "engine/NextMath.h"
#include "engine/NextSoundBank.h"
#include "fighters/ClothPointManager.h"

namespace {

using W = Dwarf;
PlayerHandler H(void (Dwarf::*h)()) { return static_cast<PlayerHandler>(h); }
// Fills the enter slot in rows that have an exit handler but no enter handler.
constexpr PlayerHandler kNone = nullptr;

// Rows that share handlers are variants of one step. The handlers pick the next name from
// heatUpGrab and closeCatch, so a renamed row must be changed there too.
ActionTableEntry g_table[Dwarf::kActionCount] = {
    {"DWsp1Cct", H(&W::GrabStart_Update), H(&W::GrabStart_Enter), H(&W::GrabStart_Exit)},
    {"DWsp991", H(&W::GrabStart_Update), H(&W::GrabStart_Enter), H(&W::GrabStart_Exit)},
    {"DWsp1t", H(&W::ThrowStart_Update)},
    {"DWsp992", H(&W::ThrowStart_Update)},
    {"DWsp1tlp", H(&W::SpinLoop_Update)},
    {"DWsp1tcl", H(&W::SpinLoop_Update)},
    {"DWsp993", H(&W::SpinLoop_Update)},
    {"DWsp1end", H(&W::SpinEnd_Update), kNone, H(&W::ReleaseHold_Exit)},
    {"DWsp1ced", H(&W::SpinEnd_Update), kNone, H(&W::ReleaseHold_Exit)},
    {"DWsp994", H(&W::SpinEnd_Update), kNone, H(&W::ReleaseHold_Exit)},
    {"DWsp3A", H(&W::ToStand_Update)},
    {"DWsp3C", H(&W::DWsp3C_Update)},
    {"DWsp3Cct", H(&W::GrabStart_Update), H(&W::GrabStart_Enter), H(&W::GrabStart_Exit)},
    {"DWsp3Ct1", H(&W::DWsp3Ct1_Update)},
    {"DWsp3Ct2", H(&W::DWsp3Ct2_Update)},
    {"DWsp3Ct3", H(&W::SpinEnd_Update), kNone, H(&W::ReleaseHold_Exit)},
    {"DWsp4A", H(&W::DWsp4_Update)},
    {"DWsp4C", H(&W::DWsp4_Update)},
    {"DWhsp11", H(&W::DWhsp11_Update), H(&W::DWhsp11_Enter)},
    {"DWhsp12", H(&W::ToStand_Update), H(&W::DWhsp12_Enter)},
    {"DWhsp13", H(&W::DWhsp13_Update)},
    {"DWhsp14", H(&W::DWhsp14_Update)},
    {"DWhsp15", H(&W::DWhsp15_Update), kNone, H(&W::ReleaseHold_Exit)},
    {"DWhsp16", H(&W::ToStand_Update)},
    {"DWhsp21", H(&W::DWhsp21_Update)},
    {"DWhsp22", H(&W::GrabStart_Update), H(&W::DWhsp22_Enter), H(&W::GrabStart_Exit)},
    {"DWhsp23", H(&W::DWhsp23_Update), H(&W::DWhsp23_Enter), H(&W::DWhsp23_Exit)},
    {"DWhsp24", H(&W::DWhsp24_Update), H(&W::DWhsp24_Enter)},
    {"DWhsp25", H(&W::DWhsp25_Update), kNone, H(&W::ReleaseHold_Exit)},
};

constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 15, 33, 38, 37};
constexpr int32_t kClothPoints[4] = {83, 85, 87, 89};
// Raw masks for actionFlag. The first is held for the length of a grab attempt; the second is
// cleared when one starts.
constexpr uint32_t kGrabbing = 0x40000, kCatchPrepared = 0x80000;

bool Is(const PlayerTask& f, const char* name) { return f.actionKey == ActionKey(name); }

}  // namespace

// Gives null when memory runs out, as the allocation does not throw.
PlayerTask* Dwarf::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Dwarf(manager, scene, priority);
}

void Dwarf::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Dwarf::ActionTable() { return g_table; }

Dwarf::Dwarf(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

void Dwarf::AddClothChains(ClothPointManager& c) {
    constexpr int32_t T = ClothPointManager::kTip, N = ClothPointManager::kNone;
    // The two entries of a point refer to each other: 83 names 83 + kTip in its third argument,
    // and 83 + kTip names 83 in its second.
    for (int32_t p : kClothPoints) {
        c.AddEntry(p, N, p + T, N, N);
        c.AddEntry(p + T, p, N, N, N);
    }
}

void Dwarf::OnSetup() {
    ClothPointManager points;
    AddClothChains(points);
    points.SetupModel(GetModelManager(), nullptr, nullptr, 0, "Dwarf");
}

// A factor that is zero, negative, infinite or not a number becomes 1, which leaves the speed as
// it is. A fraction such as 0.5 is kept and slows the spin.
float Dwarf::SafeGrowth(float growth) { return std::isfinite(growth) && growth > 0.0f ? growth : 1.0f; }

// --- the spin ---------------------------------------------------------------------------

void Dwarf::SetUpSpin(int32_t loops, float speed, float growth, int32_t needed) {
    // Loops are counted before they are compared with this target, so zero or a negative number
    // still plays one loop.
    targetLoops = loops;
    // The finite test has to come first, because std::clamp hands a NaN straight through. An
    // infinite speed also becomes 1.0, not the maximum.
    spinSpeed = std::isfinite(speed) ? std::clamp(speed, kMinSpin, kMaxSpin) : 1.0f;
    spinGrowth = SafeGrowth(growth);
    duelScoreNeeded = needed;
}

void Dwarf::SpinStep() {
    // Frames of a hit stop must not speed up the spin.
    if (IsFighterStopped()) return;
    // The growth compounds: from 1.0 with a factor of 1.1 the speed goes 1.1, 1.21, 1.331 and on
    // until the upper limit holds it.
    spinSpeed = std::clamp(spinSpeed * SafeGrowth(spinGrowth), kMinSpin, kMaxSpin);
    SetMotionSpeed(spinSpeed);
    // Both motions need the same speed, or the held fighter would drift out of step with the
    // holder.
    if (opponent) opponent->SetMotionSpeed(spinSpeed);
}

void Dwarf::ResetSpeeds() {
    SetMotionSpeed(1.0f);
    if (opponent) opponent->SetMotionSpeed(1.0f);
}

// Moves both halves of a throw in the same frame. Without an opponent the own action still
// changes, so the move cannot get stuck.
void Dwarf::BothTo(ActionKey self, ActionKey other) {
    if (opponent) opponent->SwitchAction(other);
    SwitchAction(self);
}

void Dwarf::ClearInput() {
    if (CGameInput* in = PlayerInput()) in->Clear();
}

// --- handlers ---------------------------------------------------------------------------

void Dwarf::Masks() {
    // Called at the top of handlers for standing actions. DWsp4_Update leaves it out, since it
    // needs the crouching bit set.
    EnterSpecialState();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
}

void Dwarf::FrameCountStep() {
    if (!IsFighterStopped()) ++actionFrameCount;
}

void Dwarf::GrabStart_Enter() {
    closeCatch = 0;
    // "DWhsp22" keeps the recorded input, which was already cleared when its chain was requested.
    // The test relies on actionKey holding the new name by the time this handler runs.
    if (!Is(*this, "DWhsp22")) ClearInput();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200 | kCatchPrepared);
    actionFrameCount = 0;
    catchFrameCount = 0;
}

void Dwarf::DWhsp22_Enter() { GrabStart_Enter(); }

void Dwarf::GrabStart_Update() {
    Masks();
    // Set again on each update and removed by the exit handler, so the bit does not outlive the
    // attempt, whether it ends by itself or is cut short.
    actionFlag.Set(kGrabbing);
    FrameCountStep();
    ChangeActionOnEnd("Stand0");
}

void Dwarf::GrabStart_Exit() { actionFlag.Clear(kGrabbing); }

void Dwarf::ThrowStart_Update() {
    Masks();
    if (!IsMotionEnd()) return;
    // The heat-up grab wins over a close catch. A close catch changes only the own action; the
    // opponent gets the same one as in the normal throw.
    if (heatUpGrab) BothTo("DWsp993", "sdgdw992");
    else if (closeCatch) BothTo("DWsp1tcl", "sdmgdw12");
    else BothTo("DWsp1tlp", "sdmgdw12");
    // Starting values for the loop handler. It has no enter handler to reset them, so without this
    // a second throw would begin with the old count and speed.
    loopCount = 0;
    spinSpeed = 1.0f;
    spinGrowth = kSpinGrowth;
    targetLoops = kLoops;
}

// The spinning motion repeats; each end of it is one loop.
void Dwarf::SpinLoop_Update() {
    Masks();
    loop = 1;
    SpinStep();
    if (!IsMotionEnd()) return;
    ++loopCount;
    // With a target of 3, the first two motion ends return here and the third starts the ending.
    if (loopCount < targetLoops) return;
    if (heatUpGrab) BothTo("DWsp994", "sdgdw993");
    else if (closeCatch) BothTo("DWsp1ced", "sdmgdw13");
    else BothTo("DWsp1end", "sdmgdw13");
    // Both speeds go back to 1, or the ending would play at the speed the spin had reached.
    ResetSpeeds();
}

void Dwarf::SpinEnd_Update() {
    Masks();
    ChangeActionOnEnd("Stand0");
}

// Clearing the flag on exit covers an ending that is interrupted as well as one that plays out.
void Dwarf::ReleaseHold_Exit() { actionFlag.Clear(FighterBit::InThrow); }

void Dwarf::ToStand_Update() {
    Masks();
    ChangeActionOnEnd("Stand0");
}

void Dwarf::DWsp3C_Update() {
    Masks();
    ChangeActionOnEnd("DWsp3Cct");
}

// Unlike BothTo, this leaves the opponent a kept damage reaction request instead of switching the
// action directly.
void Dwarf::Carry(ActionKey reaction, ActionKey self) {
    if (opponent) opponent->SetKeptRequest(KeptRequest::DamageReaction, reaction);
    SwitchAction(self);
}

void Dwarf::DWsp3Ct1_Update() {
    Masks();
    if (!IsMotionEnd()) return;
    // At exactly kCarryEdge the run starts, and DWsp3Ct2_Update ends it only below that value. The
    // two tests must stay opposites, or a run could end on its first update.
    if (GetDistanceToStageEdge(this) >= kCarryEdge) Carry("sdmgdw32", "DWsp3Ct2");
    else Carry("sdmgdw33", "DWsp3Ct3");
}

// The run ends near the stage edge, or after one pass of its motion when
// the screen or a wall holds it short of the edge.
void Dwarf::DWsp3Ct2_Update() {
    Masks();
    if (GetDistanceToStageEdge(this) < kCarryEdge || IsMotionEnd()) Carry("sdmgdw33", "DWsp3Ct3");
}

void Dwarf::DWsp4_Update() {
    // The action stays crouched throughout and ends in the crouching action, not in "Stand0".
    EnterSpecialState();
    actionFlag.Set(FighterBit::Crouching);
    ChangeActionOnEnd("Sit1");
}

void Dwarf::DWhsp11_Enter() { ClearInput(); }

void Dwarf::DWhsp11_Update() {
    Masks();
    ChangeActionOnEnd("DWhsp12");
}

void Dwarf::DWhsp12_Enter() {
    // Passes the present throw values back unchanged and replaces just the two action names, so a
    // catch from this action leads to "DWhsp13" and "hdmgdw11".
    SetThrowInfo(throwBlock.catchFrame, throwBlock.reach, throwBlock.heightLimit, throwBlock.immediate, "DWhsp13",
                 "hdmgdw11", throwBlock.heldReaction);
}

void Dwarf::DWhsp13_Update() {
    Masks();
    if (IsMotionEnd()) BothTo("DWhsp14", "hdmgdw12");
}

void Dwarf::DWhsp14_Update() {
    Masks();
    if (IsMotionEnd()) BothTo("DWhsp15", "hdmgdw13");
}

void Dwarf::DWhsp15_Update() {
    Masks();
    // Only the own action moves on here; the exit handler then lets go of the hold.
    ChangeActionOnEnd("DWhsp16");
}

void Dwarf::DWhsp21_Update() {
    Masks();
    ChangeActionOnEnd("DWhsp22");
}

// The clamp is switched off on entry and back on at exit, so leaving the action early restores it
// too.
void Dwarf::DWhsp23_Enter() { SetScreenClampOff(true); }
void Dwarf::DWhsp23_Exit() { SetScreenClampOff(false); }

void Dwarf::DWhsp23_Update() {
    Masks();
    if (!IsMotionEnd()) return;
    BothTo("DWhsp24", "hdmgdw22");
    // DWhsp24_Enter clears the counters and duel flags but not these four values, so they are set
    // here for the duel.
    spinSpeed = 1.0f;
    spinGrowth = kSpinGrowth;
    targetLoops = kLoops;
    duelScoreNeeded = kDuelScore;
}

void Dwarf::DWhsp24_Enter() { loopCount = duelScore = duelSuccess = mashWindow = mashedThisLoop = 0; }

// The duel: in the last loop two stick rotations earn a point and one loop more.
void Dwarf::DWhsp24_Update() {
    Masks();
    loop = 1;
    // A hit stop holds up the whole duel: rotations are not looked at and loops are not counted.
    if (IsFighterStopped()) return;
    SpinStep();
    CGameInput* in = PlayerInput();
    // Say the target is 3. After two loops one is left and the window opens; two rotations make
    // the score 1 and the target 4. After the third loop one is left again, so the window reopens
    // if points are still missing. With no rotations, the third loop ends the duel.
    if (mashWindow && !mashedThisLoop && in && CountStickRotationsGap12(*in, *this) >= 2) {
        ++duelScore;
        ++targetLoops;
        // Limits a loop to one point; clearing the input keeps the same rotations from paying
        // again in the next loop.
        mashedThisLoop = 1;
        in->Clear();
    }
    if (!IsMotionEnd()) return;
    ++loopCount;
    if (loopCount < targetLoops) {
        mashedThisLoop = 0;
        // The window is decided at a loop's end for the loop to come, so the first loop cannot
        // score.
        mashWindow = targetLoops - loopCount == 1 && duelScore < duelScoreNeeded ? 1 : 0;
        return;
    }
    duelSuccess = duelScore >= duelScoreNeeded ? 1 : 0;
    if (duelSuccess && IsArcade() && IsSelectedSide()) UnlockAchievement(kDuelAchievement);
    BothTo("DWhsp25", "hdmgdw23");
    ResetSpeeds();
}

void Dwarf::DWhsp25_Update() {
    Masks();
    jumpFlag.Assign(2);
    // This ending leaves through a jump action, where the other spin endings go back to "Stand0".
    ChangeActionOnEnd("JumpNB1");
}

// --- command checks ---------------------------------------------------------------------

int32_t Dwarf::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    const bool a = IsButtonAPressedOrReleased(in, *this), b = IsButtonBPressedOrReleased(in, *this);
    const bool c = IsButtonCPressedOrReleased(in, *this), d = IsButtonDPressedOrReleased(in, *this);
    const int rotations = CountStickRotationsGap12(in, *this);
    if (CanSpendMPStock()) {
        // Two rotations also satisfy the test for one further down, so the costlier move is tried
        // first. Without stock, or without its bit, the same input can give the ordinary grab.
        if ((allowed & 0x20000) && rotations >= 2 && (a || c)) {
            in.Clear();
            RequestAction("DWhsp21");
            return 1;
        }
        if ((allowed & 0x10000) && IsCommand23623(in, *this) && (b || d)) {
            RequestAction("DWhsp11");
            return 1;
        }
    }
    if ((allowed & 0x1) && rotations >= 1 && (a || c)) {
        // C decides when both buttons are in play: the value is 1 for A alone. The script reads it
        // as condition 0.
        aVersion = c ? 0 : 1;
        // Wipes the mark of an earlier heat-up grab, which would send ThrowStart_Update down the
        // wrong chain.
        heatUpGrab = 0;
        RequestAction("DWsp1Cct");
        return 1;
    }
    if ((allowed & 0x4) && IsCommand41236(in, *this)) {
        if (d) {
            RequestAction("DWsp3C");
            return 1;
        }
        if (b) {
            RequestAction("DWsp3A");
            return 1;
        }
    }
    if ((allowed & 0x8) && IsCommand214(in, *this) && (b || d)) {
        RequestAction("DWsp4A");
        return 1;
    }
    return 0;
}

int32_t Dwarf::CheckStandLeverAttack(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    int32_t r = 0;
    if (IsForwardHeldRaw(in, *this)) {
        if ((allowed & 0x800) && IsButtonDPressed(in, *this)) {
            RequestAction("AtLHB");
            r = 1;
        } else if ((allowed & 0x200) && IsButtonBPressed(in, *this)) {
            RequestAction("AtLB");
            // Forward with C is the grab in heat-up and "AtHS" otherwise, so the heat-up test has
            // to stand first. If bit 0x400 is missing, heat-up also falls through to "AtHS".
            r = 1;
        } else if ((allowed & 0x400) && IsButtonCPressed(in, *this) && actionFlag.Test(FighterBit::HeatUp)) {
            closeCatch = 0;
            heatUpGrab = 1;
            RequestAction("DWsp991");
            r = 1;
        } else if ((allowed & 0x4) && IsButtonCPressed(in, *this)) {
            RequestAction("AtHS");
            r = 1;
        }
    }
    if (IsBackHeldRaw(in, *this) && (allowed & 0x40000) && IsButtonCPressed(in, *this)) {
        RequestAction("AtNHS");
        r = 1;
    }
    return r;
}

// --- other hooks ------------------------------------------------------------------------

int32_t Dwarf::EvalScriptCondition(const ScriptParams& p) {
    CGameInput* in = PlayerInput();
    // The distance must be strictly below the script's limit.
    const bool near = GetDistanceToOpponent() < p.F(12);
    switch (p.I(4)) {
        case 0: return aVersion;
        // A missing input source counts as the button not being held, so the answer then rests on
        // distance alone.
        case 1: return near && !(in && IsButtonBHeld(*in, *this)) ? 1 : 0;
        case 2: return near && !(in && IsButtonDHeld(*in, *this)) ? 1 : 0;
        case 3: return duelSuccess;
        case 4: return loopCount < 2 ? 1 : 0;
        default: return 0;
    }
}

int32_t Dwarf::OnScriptMessage(const ScriptParams& p) {
    if (p.I(0) == 0)
        SetUpSpin(NextMath::TruncToInt32(p.F(4)), p.F(8), p.F(12), NextMath::TruncToInt32(p.F(16)));
    return 0;
}

// A change of heat-up starts the walk again, at the walk of the new state.
void Dwarf::FWalk_Update() {
    PlayerTask::FWalk_Update();
    const int32_t heat = actionFlag.Test(FighterBit::HeatUp) ? 1 : 0;
    // While the countdown runs, the state is only noted. Later a difference restarts the walk,
    // which has to bring the countdown back so that the new state is noted; otherwise the walk
    // would restart on each update.
    if (firstFrameCountdown != 0) walkHeatUp = heat;
    else if (heat != walkHeatUp) SwitchAction("FWalk");
}

void Dwarf::SpawnLandingEffect() {
    PostCharaEvent1(2, 0.0f, 0.5f, 5);
    EffectEvent e{};
    e.Reset();
    e.effectNo = kLandingEffect;
    // The position is copied, so the event keeps the landing spot even if the fighter moves on.
    for (int i = 0; i < 3; ++i) e.position[i] = position[i];
    e.facing = facing;
    e.side = side;
    e.owner = this;
    e.ownerTask = this;
    GetEffectServices().SpawnCommon(e, GetManager(), GetScene());
    if (CNextSoundBank* bank = GetCommonSoundBank()) bank->Play(kLandingSound, false);
    // The base class effect is added to the ones above, not replaced by them.
    PlayerTask::SpawnLandingEffect();
}

void Dwarf::OnKnockOutLanded(const HitRecord&) {
    if (IsSelectedSide() && IsArcade() && OpponentIndex() == roster::kWizard && Is(*this, "throwF"))
        UnlockAchievement(5);
}

void Dwarf::OnHitLanded(const HitRecord&) {
    // The count stops at kStoryThrows, so the flag is set by the one hit that reaches it.
    if (!IsStory() || !IsSelectedSide() || storyThrows >= kStoryThrows || !Is(*this, "DWsp4A")) return;
    if (++storyThrows == kStoryThrows) featFlags |= kStoryThrowFlag;
}

int32_t Dwarf::GetVoiceId(int32_t kind) { return VoiceFromTable(kVoices, kind); }

void Dwarf::PlayVoice(int32_t id, bool keep) {
    // The side is checked before it is used as an index. In story mode colour 4 keeps the fighter
    // silent.
    if (IsStory() && side >= 0 && side < 2 && GameStateSelections()[side].colour == 4) return;
    PlayerTask::PlayVoice(id, keep);
}

void Dwarf::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    forOpponent = ActionKey{};
    own = (ChoiceValue() & 1) == 0 ? "Appear2" : "Appear1";
}

void Dwarf::GetWinActionName(ActionKey& out, int32_t) {
    // Stage 5 fixes "win2"; elsewhere an even choice value gives "win2" and an odd one "win1".
    if (GetBattleState().stage == 5) out = "win2";
    else out = (ChoiceValue() & 1) == 0 ? "win2" : "win1";
}

// Its own set's effects 0 and 1 are its dust clouds.
void Dwarf::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
