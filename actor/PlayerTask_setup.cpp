// The fighter's set-up after creation, its reset at every round start, and
// the constructor's reset of its words.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "actor/BattleTuning.h"
#include "actor/CollisionViewer.h"
#include "actor/FighterServices.h"
#include "actor/Heatup.h"
#include "actor/HitDetect.h"
#include "actor/KDScript.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "app/Application.h"
#include "records/ConfigRecord.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "records/LevelInfo.h"
#include "records/ModeInfo.h"
#include "app/BattleState.h"
#include "engine/NextModel.h"
#include "engine/NextSoundBank.h"

namespace {

constexpr uint32_t kOwnedTaskOffset = 16;
constexpr uint32_t kTrackEffectOffset = 256;
constexpr uint32_t kCollisionViewOrder = 10;
constexpr uint32_t kDrawOrderOffset = 256;
constexpr int32_t kVoiceChannels = 3;
// One step of the story gauge word is worth 1000 magic, so a word of 3 asks for 3000 before the
// clamp to magicMax.
constexpr int32_t kMagicPerGaugeWord = 1000;

// Float to int32, truncating; NaN gives 0, out of range saturates.
int32_t TruncToInt(float v) {
    // NaN is the one value unequal to itself. It has to be caught first: both range tests below
    // are false for it, and casting it to an integer is undefined.
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31. It and everything above it become INT32_MAX, so
    // the cast below never meets a value that int32 cannot hold.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The floor of 0 keeps later clamps to 0..magicMax valid, since std::clamp needs its low bound not
// to exceed its high one.
int32_t TensionMax(const kdcs::lv::ILevelInfo& level) { return std::max(TruncToInt(level.GetTensionMax()), 0); }

bool IsLocalSide(int32_t side) { return side == kdcs::GetKDCSInfo().playerSide; }

// Drops the pointer to the other fighter as well as the valid mark, so a cleared record cannot
// lead back to someone from an earlier hit.
void ClearHitRecord(HitRecord& r) {
    r.valid = 0;
    r.other = nullptr;
    r.extra[0] = r.extra[1] = 0;
}

}  // namespace

// The holder owns its viewer. CreateCollisionView replaces it at each set-up and this deletes the
// last one; a null viewer is fine.
PlayerTask::OwnedCollisionViewer::~OwnedCollisionViewer() { delete viewer; }

// --- constructor reset ---------------------------------------------------------

void PlayerTask::ResetFighterWords() {
    // position is read here and not reset, so it must already hold its value. Pointers are only
    // overwritten with null, not freed.
    for (int i = 0; i < 3; ++i) {
        workPosition[i] = position[i];
        startPosition[i] = position[i];
        baseScale[i] = targetScale[i] = 1.0f;
    }
    workPositionSet = 0;
    heatUpLength = 240;
    for (float& r : nearRanges) r = -1.0f;
    scaleBlendCount = scaleBlendLength = 0;
    bossPowerFactor = bossSuperPowerFactor = 1.0f;

    device = 0;
    keyConfig = nullptr;
    resource = nullptr;
    modelIndex = 0;
    model = nullptr;
    spectrum = nullptr;
    forcedStep = motionNo = loop = motionEnded = 0;
    frame = frameStep = speed = 0.0f;
    ticks = duration = lastFrame = 0;
    hitReactionLength = 0;
    risingMark = 0;
    catchFrameCount = 0;
    throwStart = 0;
    heatUpTime = 0;
    tintPriority = 0;
    throwsMade = timesThrown = 0;
    voiceTimer = 0;
    voiceChannel = 0;
    fighterFlag = 0;
    superCount = 0;
    pendingVoice = pendingVoiceKind = 0;
}

// --- set-up ------------------------------------------------------------------

void PlayerTask::Setup(const PlayerSetup& s) {
    // side comes first because the combo counter, the life and magic rules and the fighter flag
    // below all depend on it.
    side = s.side;
    device = s.device;
    keyConfig = s.keyConfig;
    // The clamp keeps the index inside the models array read two lines below; a requested -1, for
    // example, selects record 0.
    modelIndex = std::clamp<int32_t>(s.modelIndex, 0, PlayerResource::kRecords - 1);
    resource = s.resource;
    PlayerModelRecord* record = resource ? &resource->models[modelIndex] : nullptr;
    AttachScript(record ? record->script : nullptr);
    model = s.model;
    spectrum = s.spectrum;

    INextTaskManager* manager = GetManager();
    trackEffects = GetFighterServices().CreateTrackEffects(manager, GetScene(), GetPriority() + kTrackEffectOffset);
    // The owned tasks belong to the task manager, which deletes them; a
    // fighter outside any manager has none.
    if (manager) {
        heatupTask = CreateHeatupTask(manager, GetScene(), GetPriority() + kOwnedTaskOffset);
        if (heatupTask) {
            // A missing record or model still gets a heat-up task, attached with null bones.
            // DisableAll follows at once, so its effects start switched off.
            CNextAffModelManager* m = record ? record->model.get() : nullptr;
            heatupTask->Attach(this, m ? &m->Kinetic() : nullptr, 1.0f);
            heatupTask->DisableAll();
        }
    }
    RunScriptInit();
    if (model) model->owner = this;
    if (manager)
        comboCounter =
            GetBattleServices().CreateComboCounter(side, manager, GetScene(), GetPriority() + kOwnedTaskOffset);
    // The old pair is deleted first so that a second Setup does not leak it. Both pointers must
    // therefore be null or owned before the first call.
    delete levelled;
    delete levelLess;
    levelled = kdcs::lv::CreateLevelInfo(true);
    levelLess = kdcs::lv::CreateLevelInfo(false);

    SetupLifeAndMagic();

    frame = 0.0f;
    frameStep = 1.0f;
    speed = 1.0f;
    ticks = 0;
    duration = 0;
    OnSetup();

    CreateCollisionView(record);
    SetupTrainingText();
    SetupFighterFlag();
}

// Chooses starting life and magic by mode, with side already set. lifeMax is computed here only
// for the local side of a kept Survival run; the other paths use the value it already has.
void PlayerTask::SetupLifeAndMagic() {
    kdcs::lv::ILevelInfo& level = GetLevelInfo();
    const int32_t mode = GetGameState().mode;
    const bool local = IsLocalSide(side);
    // Every mode meters magic against the level record's tension maximum;
    // left at the actor's initial 500, heat-up (1000) could never be paid.
    magicMax = TensionMax(level);
    // A Survival run with a total of 0 has nothing to resume and falls through to the last lines:
    // full life and no magic.
    if (mode == GameMode::Survival && kdcs::sr::GetSrInfo().Total() > 0) {
        const kdcs::sr::SurvivalRecord& kept = *kdcs::sr::GetSrInfo().GetRecord();
        if (local) {
            level.SetLevel(kept.level);
            // A kept level below 2 starts with 0 experience, whatever the record holds.
            level.SetExp(kept.level < 2 ? 0u : kept.experience);
            // The product is truncated, not rounded: a factor of 1.5 on a base life of 1001 gives
            // 1501. It is read after the kept level and experience have been set.
            lifeMax = std::max(TruncToInt(level.GetLifeFactor() * static_cast<float>(ParamI(CharaParam::BaseLife))), 0);
            const int32_t keptLife = kept.health.value;
            // Kept life outside 0..lifeMax is replaced by full life. A kept 0 is in range and
            // stays 0.
            life = keptLife < 0 || keptLife > lifeMax ? lifeMax : keptLife;
            // Read again because the value taken at the top dates from before the kept level was
            // set.
            magicMax = TensionMax(level);
            const int32_t keptMagic = kept.fighterWord;
            // Kept magic that is negative or above the maximum becomes the maximum, not 0.
            magic = keptMagic >= 0 && keptMagic <= magicMax ? keptMagic : magicMax;
        } else {
            level.SetLevel(kept.valueB);
            level.SetExp(kdcs::lv::LevelExpForLevel(kept.valueB));
            life = lifeMax;
            magic = 0;
        }
        return;
    }
    if (mode == GameMode::Story) {
        life = lifeMax;
        if (local) {
            magicMax = TensionMax(level);
            // Side 1 reads the word after side 0's. The product is formed in 64 bits and clamped
            // before narrowing, so a large word cannot wrap: a gauge of 3 with magicMax 2000 gives
            // 2000.
            const int64_t gauge = GetGameState().sessionWords[kStoryGaugeWord + (side == 1 ? 1 : 0)];
            magic = static_cast<int32_t>(std::clamp<int64_t>(gauge * kMagicPerGaugeWord, 0, magicMax));
        } else {
            magic = 0;
        }
        return;
    }
    life = lifeMax;
    magic = mode == GameMode::TimeAttack ? magicMax : 0;
}

void PlayerTask::CreateCollisionView(PlayerModelRecord* record) {
    // Deleting the old viewer lets Setup run again. If the allocation then fails, the pointer is
    // null and the fighter simply has no view.
    delete collisionView.viewer;
    collisionView.viewer = new (std::nothrow) CollisionViewer();
    if (!collisionView.viewer) return;
    CNextAffModelManager* m = record ? record->model.get() : nullptr;
    const INextClothSim* cloth = m ? m->Cloth() : nullptr;
    const uint32_t order = TaskPriority(kCollisionViewOrder) + kDrawOrderOffset;
    collisionView.viewer->CreateCapsuleSpheres(GetGraphic(), cloth, GetScene(), order);
    collisionView.viewer->CreateMeshCrosses(cloth, GetScene(), order);
    collisionView.viewer->SetCapsuleSpheresEnabled(true);
    collisionView.viewer->SetMeshCrossesEnabled(true);
}

// In the first four modes only side 0 can get a flag. The two ArcadeSide1 modes give each side its
// own setting, and any other mode leaves 0.
void PlayerTask::SetupFighterFlag() {
    const common::SettingRecord& block = GetConfig().block;
    fighterFlag = 0;
    switch (GetGameState().mode) {
        case GameMode::Story:
        case GameMode::Survival:
        case GameMode::TimeAttack:
        case GameMode::ArcadeSide0:
            if (side == 0) fighterFlag = block.p1Invincible;
            break;
        case GameMode::ArcadeSide1:
        case GameMode::ArcadeSide1Challenged:
            fighterFlag = side == 0 ? block.p1Invincible : block.p2Invincible;
            break;
        default:
            break;
    }
}

// --- round start -------------------------------------------------------------

void PlayerTask::InitForRound() {
    param.ResetForRound();

    // Provisional: PlaceAtStart below sets the facing by side, which is 0 for side 1.
    facing = 1;
    inputSide = 1;
    comboDamageFactor = 1.0f;
    enableCommand.Assign(0);
    ignoreCommand.Assign(0);
    guardFlag.Assign(0);
    actionFlag.Assign(0);
    screenClampFlag.Assign(0);
    stageClampFlag.Assign(0);
    jumpFlag.Assign(0);
    branchFlag.Assign(0);

    for (int i = 0; i < 3; ++i) baseScale[i] = targetScale[i] = 1.0f;
    scaleBlendCount = 0;
    scaleBlendLength = 1;
    stunCount = hitStop = freeze = 0;
    throwBuffer = 0;
    actionFlag.Assign(0);
    ClearColorLayer(-1);

    PlaceAtStart();

    for (auto& group : actionWords)
        for (CNextFlagBase& word : group) word.Assign(0);
    frame = 0.0f;
    ticks = duration = 0;
    tintPriority = 0x7fffffff;
    forcedStep = hitThisFrame = 0;

    // Has to come after the Assign(0) calls above, which would wipe bit 0x10 again.
    for (PosCollisionFlag* f : {&screenClampFlag, &stageClampFlag}) {
        f->Set(0x10);
        f->Clear(0x20);
    }
    // Survival carries life over from round to round; every other mode refills it. A negative
    // lifeMax counts as 0.
    if (GetGameState().mode != GameMode::Survival) life = std::max(lifeMax, 0);

    ClearHitRecord(storedHit);
    SetMeshDisplay(-2, 1);
    SetMotionParam(0);
    SetStageClampOff(false);
    SetScreenClampOff(false);

    hitByFighter = throwStart = 0;
    xLocked = 0;
    effects.EndFiltered(1);
    effects.EndFiltered(0);
    attackSweep = 0;
    risingMark = 0;

    ChangeAction(ActionKey{"Stand0"});

    // allComputer overrides the mode's rule, so both sides can be computer-run at once.
    cpuControlled = (ComputerControlsSide() || GetBattleState().allComputer) ? 1 : 0;
    if (OwnsThink()) resource->think->Attach(this);
    GetCombo().Reset();
    const int32_t clothSwitch[4] = {1, 0, 0, 0};
    SetCharaStateValue(14, 4, clothSwitch);

    // Set after the last Assign(0) on this flag. EndHeatUpQuietly clears only the HeatUp bit, so
    // this one survives it.
    actionFlag.Set(FighterBit::OutOfControl);
    EndHeatUpQuietly();

    StopVoices();
    if (resource && resource->seBank)
        for (int i = 0; i < resource->seBank->GetSoundCount(); ++i) resource->seBank->Stop(i);
    if (trackEffects) trackEffects->Clear();

    // Runs after ChangeAction so that requests made during the change to the standing action are
    // dropped along with the old ones.
    ResetRoundRequests();

    if (model) model->displayWord = 1;
    speed = 1.0f;
    // Taken from frame once more, so that ticks agrees with whatever frame the action change left.
    ticks = TruncToInt(frame);
    lastDamage = lastRawDamage = 0;
}

// Side 0 faces 1 and side 1 faces 0. The work position is copied from the new position and
// velocity is zeroed, so no movement from the last round carries over; startPosition is left
// alone.
void PlayerTask::PlaceAtStart() {
    facing = side == 0 ? 1 : 0;
    position[0] = BattleParam::GetSideOffsetX(side);
    position[1] = position[2] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        workPosition[i] = position[i];
        velocity[i] = 0.0f;
    }
    workPositionSet = 0;
    SetPushBack(0.0f, false);
}

// The arcade modes fix the computer's side by number, while the other four give it whichever side
// is not the local player's. In the remaining modes neither side is the computer's by this rule.
bool PlayerTask::ComputerControlsSide() const {
    switch (GetGameState().mode) {
        case GameMode::ArcadeSide0: return side == 1;
        case GameMode::ArcadeSide1: return side == 0;
        case GameMode::VersusComputer:
        case GameMode::Survival:
        case GameMode::Story:
        case GameMode::TimeAttack: return !IsLocalSide(side);
        default: return false;
    }
}

// Works without a model or heat-up task. InitForRound calls it whether or not heat-up was running,
// so OnHeatUpEnd must cope with both; it comes last and sees the state already cleared.
void PlayerTask::EndHeatUpQuietly() {
    heatUpTime = 0;
    actionFlag.Clear(FighterBit::HeatUp);
    ClearColorLayer(0);
    if (model) model->heatUp = 0;
    if (heatupTask) heatupTask->DisableAll();
    SetModelTint(0, 0, 0, 0.0f, 0);
    OnHeatUpEnd();
}

void PlayerTask::ResetRoundRequests() {
    ClearKeptRequests();
    // The last round's win or lose action must not come back in the next.
    reservedAction = ActionKey{};
    guardHitAction = ActionKey{};
    nextActionKey = ActionKey{};
    landingAction = ActionKey{};
    attackId = -1;
    ClearHitRecord(landedHit);
    ClearHitRecord(receivedHit);

    throwLockout = 0;
    normalThrow = 0;
    pendingVoice = 0;
    pendingVoiceKind = 6;
    actionSpeed = slowSpeed = 1.0f;
    defenceLockout = 0;
    attackStartWindow = 0;
    drawOrderWord = 0;
    fixedVoiceChannel = 0;
    PickVoiceChannel();
    superCount = 0;
}

// Redraws until the channel differs from the current one. From channel 1, a draw of 4 gives 1
// again and is rejected, then 5 gives 2. The number of random draws used therefore varies.
void PlayerTask::PickVoiceChannel() {
    int32_t next = voiceChannel;
    // Each draw has a two-in-three chance to differ, so this ends.
    while (next == voiceChannel) next = static_cast<int32_t>(CountedRandomInt() % kVoiceChannels);
    voiceChannel = next;
}
