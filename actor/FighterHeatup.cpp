// Heat-up, the colour layers, the strong-hit aura and the level step.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "actor/Heatup.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerTask.h"
#include "app/Fade.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/GameServices.h"
#include "records/LevelInfo.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "app/BattleState.h"
#include "engine/NextDebug.h"

namespace {

constexpr int32_t kHeatUpCost = 1000;
// Combo lengths, both ends included, that keep heat-up running after its timer: 1 and 50 hold it,
// 0 and 51 do not.
constexpr int32_t kComboHoldMin = 1, kComboHoldMax = 50;
constexpr uint32_t kHeatUpHold = 0x2;  // an action bit that keeps heat-up past its timer

// Converts towards zero with saturation. A float outside the int32 range, or NaN, must not reach
// the cast, since that conversion is undefined in C++; 2147483520 is the largest float below 2^31.
int32_t Cut(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The aura effect around the fighter: length, the four parameters, two
// colours and a priority level. It is the whole-screen echo of the common
// blur, drawn at that level.
void SpawnAura(PlayerTask& f, int32_t length, const float params[4], uint32_t colourA, uint32_t colourB,
               int32_t priorityLevel) {
    f.SpawnAuraEffect(length, params, colourA, colourB, priorityLevel);
}

}  // namespace

// Used when SetColorLayer gets a negative priority. Layers 1 and 2 rank highest at 9, so a hit
// colour covers the heat-up colour of layer 0.
const int32_t PlayerTask::kColorLayerPriority[kColorLayers] = {1, 9, 9, 7, 7, 7, 7, 7, 7};

// --- heat-up ------------------------------------------------------------------------

bool PlayerTask::CanSpendMPStock() {
    if (magic < kHeatUpCost) return false;
    // A running super blocks spending unless heat-up is on as well.
    return !actionFlag.Test(FighterBit::SuperRunning) || actionFlag.Test(FighterBit::HeatUp);
}

void PlayerTask::StartHeatup() {
    // A second start during heat-up neither refills the timer nor replays the effects.
    if (actionFlag.Test(FighterBit::HeatUp)) return;
    PlayVoice(GetVoiceId(10), false);
    static constexpr float kAura[4] = {0.01f, 0.01f, 1.01f, 1.01f};
    SpawnAura(*this, 10, kAura, 0xf0c08000u, 0x00c08000u, 19 + 1);
    heatUpWord = 0;
    // The fraction is dropped: a factor of 1.5 on a length of 301 gives 451.
    heatUpTime = Cut(GetLevelInfo().GetHeatUpTimeFactor() * static_cast<float>(heatUpLength));
    actionFlag.Set(FighterBit::HeatUp);
    FlashModel(20, 1.0f, 0.501961f, 0.0f, 1.0f);
    if (heatupTask) heatupTask->EnableAll();
    SpawnHeatUpEffect();
    SetColorLayer(0, 5.0f, 0.1f, 1.0f, 1);
    if (model) model->heatUp = 1;
    OnHeatUpStart();
    throwLockout = 5;
}

void PlayerTask::EndHeatup(int32_t immediate) {
    // A non-zero argument forces the clean-up even when the flag is already clear.
    if (!actionFlag.Test(FighterBit::HeatUp) && immediate == 0) return;
    heatUpTime = 0;
    actionFlag.Clear(FighterBit::HeatUp);
    ClearColorLayer(0);
    if (model) model->heatUp = 0;
    if (heatupTask) heatupTask->DisableAll();
    if (immediate) {
        SetModelTint(0, 0, 0, 0.0f, 0);
    } else {
        FlashModel(30, 1.0f, 1.0f, 1.0f, 1.0f);
        // The dimming belongs to the battle, not to one fighter, so it is lifted only when neither
        // this fighter's super nor the opponent's super or heat-up is still running.
        const bool darkened = actionFlag.Test(FighterBit::SuperRunning) ||
                              (opponent && opponent->actionFlag.Test(FighterBit::SuperRunning | FighterBit::HeatUp));
        if (!darkened)
            if (IFade* fade = GetBattleState().dimmingFade) fade->FadeIn();
        // A reeling fighter keeps its tint here; the immediate path above resets it regardless.
        if (!actionFlag.Test(FighterBit::Reeling)) SetModelTint(0, 0, 0, 0.0f, 0);
    }
    OnHeatUpEnd();
}

void PlayerTask::CheckHeatupEnd() {
    // Runs from the timer's last tick and from EnterNeutral. The second call can end a heat-up
    // that a combo, a super or the hold bit carried past its timer.
    if (heatUpTime > 0) return;
    const int32_t hits = GetCombo().GetHits();
    if (hits >= kComboHoldMin && hits <= kComboHoldMax) return;
    if (actionFlag.Test(FighterBit::SuperRunning | kHeatUpHold)) return;
    EndHeatup(0);
}

void PlayerTask::StepHeatupTimer() {
    if (!actionFlag.Test(FighterBit::HeatUp) || heatUpTime <= 0) return;
    if (--heatUpTime == 0) CheckHeatupEnd();
}

// --- colour layers ------------------------------------------------------------------

void PlayerTask::SetColorLayer(int32_t layer, float a, float b, float c, int32_t priority) {
    if (layer < 0 || layer >= kColorLayers) {
        NextDebug::Printf("PlayerTask: colour layer %d is outside 0..8\n", static_cast<int>(layer));
        return;
    }
    colorLayers[layer] = {layer, 1, a, b, c, priority < 0 ? kColorLayerPriority[layer] : priority};
    ApplyColorLayers();
}

void PlayerTask::ClearColorLayer(int32_t layer) {
    if (layer >= kColorLayers) {
        NextDebug::Printf("PlayerTask: colour layer %d is outside 0..8\n", static_cast<int>(layer));
        return;
    }
    // A negative layer means all layers here, while SetColorLayer refuses it.
    if (layer < 0) {
        for (ColorLayer& l : colorLayers) {
            l.active = 0;
            l.priority = -2;
        }
    } else {
        colorLayers[layer].active = 0;
    }
    ApplyColorLayers();
}

void PlayerTask::ClearHitColorLayers() {
    colorLayers[1].active = 0;
    colorLayers[2].active = 0;
    ApplyColorLayers();
}

void PlayerTask::ApplyColorLayers() {
    // Without a model the layers stay recorded, and the next apply after one exists shows them.
    if (!model) return;
    int chosen = -1;
    for (int i = 0; i < kColorLayers; ++i) {
        const ColorLayer& l = colorLayers[i];
        if (!l.active || l.priority < 0) continue;
        // The comparison is strict, so the lowest index wins a tie: layers 1 and 2 both at 9 show
        // layer 1.
        if (chosen < 0 || l.priority > colorLayers[chosen].priority) chosen = i;
    }
    if (chosen < 0) {
        model->paletteOn = 0;
        model->paletteTime = 0.0f;
        return;
    }
    const ColorLayer& l = colorLayers[chosen];
    model->paletteOn = 1;
    model->paletteRowA = Cut(l.a);
    model->paletteShift = Cut(l.b);
    model->paletteSpeed = Cut(l.c);
    model->paletteRowB = chosen;
}

// --- strong hits and the level step -----------------------------------------------------

void PlayerTask::SpawnStrongHitEffect(const HitRecord& hit, int32_t skip) {
    if (skip || !hit.other) return;
    // A hit from something that is not a player counts for the player owning it; without such an
    // owner there is no aura.
    CharaTask* source = hit.other->IsPlayer() ? hit.other : hit.other->FindPlayerOwner();
    if (!source || !source->IsPlayer()) return;
    const PlayerTask& from = *static_cast<PlayerTask*>(source);
    if (from.IsBoss()) return;
    const uint32_t flags = hit.hit.flags;
    const bool heated = from.actionFlag.Test(FighterBit::HeatUp) && (flags & HitFlag::ThroughGuard400);
    if (!heated && !(flags & HitFlag::Special)) return;
    const int32_t n = hit.hit.stunFrames[1];
    // Stuns of 15 or less give no aura, 30 gives length 30, and 60 is cut to 40.
    if (n <= 15) return;
    static constexpr float kAura[4] = {0.02f, 0.02f, 1.02f, 1.02f};
    SpawnAura(*this, std::min(n, 40), kAura, 0xffff8000u, 0x00ff8000u, 19 + 1);
}

void PlayerTask::ApplyLevelUp() {
    kdcs::lv::ILevelInfo& level = GetLevelInfo();
    if (!level.TryLevelUp()) return;
    SpawnLevelUpEffect();

    const int32_t oldMax = lifeMax;
    lifeMax = std::max(Cut(level.GetLifeFactor() * static_cast<float>(ParamI(CharaParam::BaseLife))), 0);
    // Life grows by the same amount as its maximum, so the damage taken is kept: 600 of 1000
    // becomes 700 of 1100. The sum is 64-bit so it cannot overflow, and a result outside 0 to the
    // maximum becomes full life.
    const int64_t grown = int64_t(life) + int64_t(lifeMax) - int64_t(oldMax);
    life = grown < 0 || grown > lifeMax ? lifeMax : static_cast<int32_t>(grown);

    magicMax = std::max(Cut(level.GetTensionMax()), 0);
    // Unlike life, the gauge does not grow with its maximum; it is just brought back into range.
    if (magic > magicMax || magic < 0) magic = magicMax;

    const int32_t mode = GameStateMode();
    if (cpuControlled || (mode != GameMode::Survival && mode != GameMode::Story)) return;
    UnlockRecord& unlock = GetUnlockRecord();
    if (kindNo < 0 || kindNo >= UnlockRecord::kCharacters) {
        NextDebug::Printf("PlayerTask: character %d has no best-level slot\n", static_cast<int>(kindNo));
        return;
    }
    unlock.bestLevel[kindNo] = std::max(unlock.bestLevel[kindNo], level.GetLevel());
}

void PlayerTask::CheckBossKnockOutAchievements() {
    const int32_t mode = GameStateMode();
    if (!IsSelectedSide() || (mode != GameMode::ArcadeSide0 && mode != GameMode::ArcadeSide1)) return;
    kdcs::IAchievement* achievements = kdcs::GetKDCSInfo().achievements;
    if (!achievements) return;
    if (GetGameOptions().rules.difficulty >= 2 && life == lifeMax && opponent && opponent->specialMoveMark)
        achievements->Unlock(16, device);
    // Independent of the test above, so one knock-out can unlock both.
    if (!actionFlag.Test(FighterBit::HeatUp)) achievements->Unlock(15, device);
}
