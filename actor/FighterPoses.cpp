// The poses outside the fight proper: appearance, win and lose poses with
// their looping tails, appeal and respect. None of them takes a command.
#include "actor/ActionTable.h"
#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"

namespace {

// The end-pose words know two sides: side 0 and every other side.
int32_t EndPoseIndex(int32_t side) { return side == 0 ? 0 : 1; }

// The check stands before indexing by the raw side, as win_Enter does; MarkEndPose goes without it
// because EndPoseIndex folds the side first.
bool ValidSide(int32_t side) { return side >= 0 && side < BattleState::kSides; }

// Both words are replaced whole, not merged: every command is ignored and no offer stays open. The
// updates repeat it each frame, so bits set elsewhere in between do not last.
void HoldStill(PlayerTask& f) {
    f.ignoreCommand.Assign(0xFFFFFFFFu);
    f.enableCommand.Assign(0);
}

// A side of 2 or -1 lands in slot 1 here. The flag is only raised, so repeating the call on later
// frames changes nothing.
void MarkEndPose(const PlayerTask& f) { GetBattleState().winPoseDone[EndPoseIndex(f.side)] = 1; }

// Round-end poses cannot be thrown; heat-up ends with its fade-out.
void EnterRoundEndPose(PlayerTask& f) {
    f.EndHeatup(0);
    f.actionFlag.Set(FighterBit::CannotBeThrown | FighterBit::NoJuggle);
}

// The change to Stand0 is requested on every frame, without a test of passEnded here;
// ChangeActionOnEnd does the waiting.
void StandAgainOnEnd(PlayerTask& f) {
    HoldStill(f);
    f.actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    f.ChangeActionOnEnd("Stand0");
}

}  // namespace

void PlayerTask::Appear_Update() { HoldStill(*this); }

void PlayerTask::win_Enter() {
    EnterRoundEndPose(*this);
    // This array is indexed by the raw side, unlike winPoseDone, so a side outside 0 to kSides - 1
    // skips the write.
    if (ValidSide(side)) GetBattleState().winActionStarted[side] = 1;
}

void PlayerTask::win_Update() {
    HoldStill(*this);
    if (firstFrameCountdown != 0) {
        if (opponent) opponent->EndCombo();
        OnWinHook();
    }
    // Nothing below runs until the pose has played through once, so the done flag is not raised
    // early.
    if (!scriptState.passEnded) return;
    MarkEndPose(*this);
    // Any key other than win1 and win2 falls through to win3lp, so a further pose bound to this
    // handler needs its own branch.
    if (actionKey == ActionKey("win1")) SwitchAction("win1lp");
    else if (actionKey == ActionKey("win2")) SwitchAction("win2lp");
    else SwitchAction("win3lp");
}

// This pose has no looping tail: it reports itself done from its first update on, without waiting
// for the pass to end, and never switches action.
void PlayerTask::windn_Update() {
    HoldStill(*this);
    if (firstFrameCountdown != 0) {
        if (opponent) opponent->EndCombo();
        OnWinHook();
    }
    MarkEndPose(*this);
}

void PlayerTask::tuplose_Enter() { EnterRoundEndPose(*this); }

void PlayerTask::tuplose_Update() {
    HoldStill(*this);
    if (firstFrameCountdown != 0) {
        if (opponent) opponent->EndCombo();
        OnRoundLostHook();
    }
    // The fighter is brought to rest before the pass-end test, so that also holds on the frame
    // that switches to the loop.
    StopHorizontal();
    SetPushBack(0.0f, false);
    if (!scriptState.passEnded) return;
    MarkEndPose(*this);
    SwitchAction("tuplosel");
}

// The loop never leaves itself; another part has to change the action. Both clamps are switched
// off again on each frame.
void PlayerTask::PoseLoop_Update() {
    HoldStill(*this);
    SetStageClampOff(true);
    SetScreenClampOff(true);
}

void PlayerTask::Appl1_Update() { StandAgainOnEnd(*this); }
void PlayerTask::Appl2_Update() { StandAgainOnEnd(*this); }
void PlayerTask::Appl3_Update() { StandAgainOnEnd(*this); }
void PlayerTask::Respect1_Update() { StandAgainOnEnd(*this); }
void PlayerTask::Respect2_Update() { StandAgainOnEnd(*this); }
void PlayerTask::Respect3_Update() { StandAgainOnEnd(*this); }

// The lower pair is asked first, so with both pairs held the answer is 1, not 2.
int32_t PlayerTask::GetHeldButtonGroup() {
    if (CheckButtonHeld(0x1 | 0x2)) return 1;
    if (CheckButtonHeld(0x4 | 0x8)) return 2;
    return 0;
}

void PlayerTask::BindPoseActions() {
    using P = PlayerTask;
    struct Row {
        const char* name;
        PlayerHandler update, enter;
    };
    static const Row kRows[] = {
        {"Appear1", &P::Appear_Update, nullptr},   {"Appear2", &P::Appear_Update, nullptr},
        {"Appear3", &P::Appear_Update, nullptr},   {"Appear4", &P::Appear_Update, nullptr},
        {"AperBoss", &P::Appear_Update, nullptr},  {"AppearDa", &P::Appear_Update, nullptr},
        {"win1", &P::win_Update, &P::win_Enter},   {"win2", &P::win_Update, &P::win_Enter},
        {"win3", &P::win_Update, &P::win_Enter},   {"windn", &P::windn_Update, &P::win_Enter},
        {"tuplose", &P::tuplose_Update, &P::tuplose_Enter},
        {"win1lp", &P::PoseLoop_Update, nullptr},  {"win2lp", &P::PoseLoop_Update, nullptr},
        {"win3lp", &P::PoseLoop_Update, nullptr},  {"tuplosel", &P::PoseLoop_Update, nullptr},
        {"LstBsWit", &P::PoseLoop_Update, nullptr},
        {"Appl1", &P::Appl1_Update, nullptr},      {"Appl2", &P::Appl2_Update, nullptr},
        {"Appl3", &P::Appl3_Update, nullptr},      {"Respect1", &P::Respect1_Update, nullptr},
        {"Respect2", &P::Respect2_Update, nullptr}, {"Respect3", &P::Respect3_Update, nullptr},
    };
    // The last argument is the exit handler, which no pose has. A null enter in the table means
    // the action has no enter step.
    for (const Row& r : kRows) BindCommonAction(r.name, r.update, r.enter, nullptr);
}
