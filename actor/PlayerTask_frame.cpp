// The fighter's per-frame operations in the player manager's order, the
// input view the input records read, and the small shared operations.
#include <algorithm>

#include "actor/CharaServices.h"
#include "actor/FighterServices.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "input/GameInput.h"
#include "input/GameInputHistory.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "engine/NextModel.h"

namespace {
// Devices 0..3 index their own record directly; adding 4 or 8 reaches the same device's second and
// raw record, so device 2 uses records 2, 6 and 10.
constexpr int kDevices = 4;
constexpr int kSecondRecord = 4;  // + device: the second input record
constexpr int kRawRecord = 8;     // + device: the device's raw record
// A speed strictly inside this band counts as 1, and the motion is then timed by whole ticks
// instead of the float frame, so rounding cannot shift its end.
constexpr float kUnitLow = 0.9999f, kUnitHigh = 1.0001f;

bool IsUnitSpeed(float s) { return s > kUnitLow && s < kUnitHigh; }

void DecrementToZero(int32_t& v) {
    if (v > 0) --v;
}

void Colour(float out[4], float r, float g, float b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = 1.0f;
}
}  // namespace

// --- input view ------------------------------------------------------------

int32_t PlayerTask::TargetSide() const {
    // 2 stands for no target, since the sides themselves are 0 and 1.
    if (!target) return 2;
    return const_cast<PlayerTask*>(this)->GetTargetSide();
}

bool PlayerTask::CommandsFollowFacing() const { return commandsFollowFacing != 0; }

const KeyMap& PlayerTask::InputKeyMap() const { return keyConfig ? *keyConfig : kButtonPresets[0]; }

CGameInput* PlayerTask::PlayerInput() const {
    // The device-less computer fighter is tested first; the range check below would otherwise turn
    // its negative device into null. Callers must accept null.
    if (device < 0 && cpuControlled) return &GetGameInputs().CpuRecord(side);
    if (device < 0 || device >= GameInputs::kSlots) return nullptr;
    return &GetGameInputs().Record(GameInputs::kPlayerGroup, device);
}

// --- the manager's phases ------------------------------------------------------

void PlayerTask::ReadInput() {
    // A computer-steered fighter without a device thinks on a record of its
    // own; records exist for devices 0..3 only, any other number reads nothing.
    if (device < 0 && cpuControlled) {
        if (hitStop > 0 || freeze > 0 || inputDisabled) return;
        if (OwnsThink()) resource->think->Update();
        return;
    }
    if (device < 0 || device >= kDevices) return;
    GameInputs& inputs = GetGameInputs();
    // The raw and second records are turned and pushed before the stop test below, so their
    // histories go on through hit stop and freeze, while the device's own record pauses.
    CGameInput& raw = inputs.records[device + kRawRecord];
    raw.MakeSideRelative(*this);
    raw.PushHistory(*this);
    if (secondInput) {
        CGameInput& second = inputs.records[device + kSecondRecord];
        second.MakeSideRelative(*this);
        second.PushHistory(*this);
    }
    if (hitStop > 0 || freeze > 0 || inputDisabled) return;
    if (cpuControlled) {
        if (OwnsThink()) resource->think->Update();
        return;
    }
    // Macros are expanded before the push, so the history receives the buttons they stand for.
    CGameInput& own = inputs.records[device];
    own.ExpandMacroButtons(*this);
    own.MakeSideRelative(*this);
    own.PushHistory(*this);
}

// Steps two clocks at once: ticks counts calls, frame is the position in the motion and moves by
// frameStep * speed. At unit speed ticks decides the end, otherwise frame does. A loop gets one
// extra step so that its last frame is shown: with lastFrame and duration 10, frames 0..10 appear
// and the eleventh step wraps to 0.
void PlayerTask::AdvanceMotionTime() {
    float end = static_cast<float>(lastFrame);
    int32_t n = duration;
    if (loop) {
        end += 1.0f;
        ++n;
    }
    const bool unit = IsUnitSpeed(speed);
    bool ended;
    if (unit ? ticks < n : frame < end) {
        ++ticks;
        motionEnded = 0;
        frame += frameStep * speed;
        ended = unit ? ticks >= n : frame >= end;
    } else {
        ended = true;
    }
    if (!ended) return;
    motionEnded = 1;
    if (loop) {
        // Subtracting keeps the overshoot. At speed 1.5 with end 11, the eighth step brings frame
        // to 12, which wraps to 1; ticks would be 8 - 11 = -3, so it is taken from frame again and
        // becomes 1.
        ticks -= n;
        frame -= end;
        if (!unit) ticks = static_cast<int32_t>(frame);
    } else {
        frame = end;
        ticks = n;
    }
}

void PlayerTask::StepMovement(int32_t pass) {
    if (pass == 0) {
        // A locked fighter is placed from its anchor in pass 0 and skipped in the later pass,
        // where a pending x would pull it off the anchor.
        if (xLocked) PlaceAtAnchor();
        else StepHorizontal();
    } else if (!xLocked) {
        ApplyPendingX();
    }
}

void PlayerTask::PassWallPush() {
    if (IsFighterStopped() || !opponent) return;
    if (!stageClampFlag.Test(0x1 | 0x2)) return;
    // This test covers the push alone; the decay is handed over whenever one of the two clamp bits
    // is set.
    if (actionFlag.Test(FighterBit::InHitReaction | FighterBit::ThrowPrepared | FighterBit::GuardHit))
        opponent->pushBack = pushBack;
    opponent->pushBackDecay = pushBackDecay;
}

void PlayerTask::Update() {
    ApplyLevelUp();
    UpdateTrainingDummy();
}

// A companion shares its fighter's resource; only the fighter (model record
// 0) runs the controller, so it is bound, updated and ticked once.
bool PlayerTask::OwnsThink() const { return resource && resource->think && modelIndex == 0; }

bool PlayerTask::IsFighterStopped() { return stunCount > 0 || hitStop > 0 || freeze > 0; }

void PlayerTask::LateUpdate() {
    // The model is synchronised before the attached effects are placed, so that they follow this
    // frame's pose and not the last one's.
    SyncModel();
    PlaceAttachedEffects();
    FlushEffectRequests();
    // Ribbons, the heat-up timer and these three counters stand still during stun, hit stop and
    // freeze. Track effects, updated below, stop for freeze alone.
    if (!IsFighterStopped()) {
        if (spectrum)
            if (CNextAffModelManager* m = GetModelManager()) spectrum->UpdateAll(m->Kinetic());
        if (trackEffects) trackEffects->MarkAllRunning();
        StepHeatupTimer();
        DecrementToZero(attackStartWindow);
        DecrementToZero(throwProtection);
        DecrementToZero(defenceLockout);
    }
    if (freeze <= 0 && trackEffects) trackEffects->Update();
    // Reads the second record, which ReadInput keeps current during hit stop if secondInput is
    // set. The countdown above is skipped while hitStop is positive, so the 5 is not reduced until
    // the fighter moves again.
    if (opponent && opponent->actionFlag.Test(FighterBit::SuperRunning) && hitStop > 0 && device >= 0 &&
        device < kDevices && IsGachiPressed(GetGameInputs().records[device + kSecondRecord], *this))
        defenceLockout = 5;
    DecrementToZero(flashFrames);
    if (model) {
        model->StepColourCounters();
        CollisionDisplayColour(model->subColour);
    }
    // Tick runs even while the fighter is stopped, unlike think->Update, which ReadInput skips
    // then.
    if (cpuControlled && OwnsThink()) resource->think->Tick();
    // SyncModel has already read forcedStep; clearing it any earlier would leave a stopped
    // fighter's pose unchanged despite the request.
    forcedStep = 0;
    UpdateTrainingDisplay();
    DecrementToZero(voiceTimer);
}

void PlayerTask::CollisionDisplayColour(float out[4]) {
    const BattleState& w = GetBattleState();
    if (w.hitStopDisplay) {
        // Hit stop must be tested first because IsFighterStopped is true for it as well; red is
        // left for stun, freeze or a display word of -1.
        if (hitStop > 0) Colour(out, 0, 1, 0);
        else if (IsFighterStopped() || (model && model->displayWord == -1)) Colour(out, 1, 0, 0);
        else Colour(out, 1, 1, 1);
    } else if (w.postureDisplay) {
        if (actionFlag.Test(FighterBit::Airborne)) Colour(out, 0, 1, 1);
        else if (actionFlag.Test(FighterBit::Crouching)) Colour(out, 0, 1, 0);
        else Colour(out, 1, 1, 0);
    } else {
        Colour(out, 1, 1, 1);
    }
}

// --- action words ----------------------------------------------------------------

void PlayerTask::ReturnToNeutral() {
    if (opponent) opponent->EndCombo();
    if (actionFlag.Test(FighterBit::Reeling)) {
        // The zero first argument switches the tint off, which also gives up its priority.
        SetModelTint(0, 0, 0, 0.0f, 0);
        actionFlag.Clear(FighterBit::Reeling);
    }
    const int32_t mode = GameStateMode();
    if (GetGameOptions().rules.ruleSwitch == 1 || mode == 8 || mode == 11) sweepReactionCount = 0;
}

int32_t PlayerTask::TakeReservedAction() {
    if (reservedAction.Empty()) return 0;
    // All bits set is the value IsBusy looks for, and it includes the 0x4000 bit that blocks
    // CanHeatUp. Both words are written before SwitchAction so that the new action can change
    // them.
    ignoreCommand.Assign(0xFFFFFFFFu);
    enableCommand.Assign(0);
    SwitchAction(reservedAction);
    return 1;
}

bool PlayerTask::IsSelectedSide() const { return side == kdcs::GetKDCSInfo().playerSide; }

void PlayerTask::StopControl() {
    actionFlag.Set(FighterBit::OutOfControl);
    // -2 returns the meshes to their default display; the second argument is not used in that
    // case.
    SetMeshDisplay(-2, 0);
    secondInput = 0;
}

void PlayerTask::GetWinActionName(ActionKey& out, int32_t) { out.Assign("win1"); }

void PlayerTask::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    own.Assign("Appear1");
    forOpponent = ActionKey{};
}

// --- defaults of the fighter's own operations -----------------------------------

void PlayerTask::FlushHitStopToEffects(int32_t value) { GetEffectServices().BroadcastB(effects, value); }

void PlayerTask::FlushFreezeToEffects(int32_t value) { GetEffectServices().BroadcastC(effects, value); }

int32_t PlayerTask::GetModelAttribute() { return model ? model->attribute : 0; }

void PlayerTask::SetForwardVelocity(float v, bool keep) { SetKnockBack(v, keep); }

bool PlayerTask::CanHeatUp() {
    return magic >= 1000 && !actionFlag.Test(FighterBit::HeatUp) && !ignoreCommand.Test(0x4000);
}
