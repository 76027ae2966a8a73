// PlayerTask: the fighter. A CharaTask that owns its meters (PlayerParam),
// runs the common and its own motion tables, and takes hits through the
// damage, guard and defence rules (actor/FighterDamage.cpp,
// actor/FighterGuard.cpp).
//
// The table rows hold pointers to members of PlayerTask, so the fighter code
// binds its handlers (virtual or not) straight into the rows; a handler that
// is a virtual member is dispatched through the fighter's own class.
//
// What the fighter asks of the layers above it (effects, voices, heat-up, the
// HUD, the training dummy, the reaction handlers) goes through virtual
// operations whose bodies do nothing here; the fighter classes answer them.
#pragma once

#include <climits>
#include <cstdint>

#include "actor/ActionTable.h"
#include "actor/CharaTask.h"
#include "actor/HitDetectFighter.h"
#include "actor/PlayerParam.h"
#include "input/FighterInputView.h"
#include "records/KeyMap.h"

class CGameInput;
namespace kdcs::scn { class CSTrKeyDispScene; }
class CNextAffModelManager;
class IComboCounter;
class IHeatupTask;
class ITrackEffectManager;  // actor/FighterServices.h
class CTrackEffectGroup;
struct TrackEffectDesc;
class PlayerModel;
class PlayerResource;
class SpectrumManager;
struct KeyMap;
struct PlayerModelRecord;

// ActionFlag bits the fighter rules give meaning.
namespace FighterBit {
enum : uint32_t {
    Airborne = 0x4,
    InHitReaction = 0x8,
    NoJuggle = 0x10,
    AttackActive = 0x20,
    GuardHit = 0x80,
    Crouching = 0x100,
    Crouching200 = 0x200,
    InThrow = 0x400,
    KnockedOut = 0x1000,
    GuardStance = 0x2000,
    DefenceStance = 0x10000,
    Stunned = 0x20000,
    ThrowAttempt = 0x40000,
    ThrowPrepared = 0x80000,
    Held = 0x400000,
    Reeling = 0x800000,
    CounterHitState = 0x1000000,
    SuperRunning = 0x2000000,
    HeatUp = 0x4000000,
    CounterStance = 0x8000000,
    CannotBeThrown = 0x20000000,
    Bit40000000 = 0x40000000,
    OutOfControl = 0x80000000,
};
}

// Attack flag bits of the damage and guard rules.
namespace HitFlag {
enum : uint32_t {
    GuardSitting = 0x2,
    GuardStanding = 0x4,
    Kind8 = 0x8,
    Kind10 = 0x10,
    Kind20 = 0x20,
    JuggleKinds = 0x38,
    Kind80 = 0x80,
    Spin = 0x100,
    Kind200 = 0x200,
    ThroughGuard400 = 0x400,
    Kind800 = 0x800,
    CannotKnockOut = 0x1000,
    Special = 0x2000,
    ThroughGuard = 0x2400,
    Kind10000 = 0x10000,
    NoReactionRequest = 0x20000,
    Sweep = 0x100000,
    Kind400000 = 0x400000,
    AirThrow = 0x2000000,
    StandingThrow = 0x4000000,
    CrouchingThrow = 0x8000000,
    Throws = 0xE000000,
    Kind10000000 = 0x10000000,
};
}

// Adds amount to an int32 counter and keeps the result at 0 or more (and
// within the int32 range, whatever a script gives).
inline void AddClamped(int32_t& counter, int32_t amount) {
    const int64_t sum = int64_t(counter) + amount;
    counter = sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// The throw description of the action script, and the catch bookkeeping.
struct ThrowBlock {
    int32_t catchFrame = 0;
    float reach = 0.0f;
    float heightLimit = 0.0f;
    int32_t immediate = 0;
    ActionKey throwAction;
    ActionKey thrownAction;
    ActionKey heldReaction;
};

// Slots of the kept action requests.
namespace KeptRequest {
enum : int {
    Stopped = 0,
    CancelWindow = 1,
    ThrowOrGuard = 2,
    DamageReaction = 3,
    Thrown = 4,
    HeldReaction = 5,
    LastComboHit = 6,
    Spare = 7,
    kCount = 8,
};
}

// What PlayerTask::Setup binds a fighter to.
struct PlayerSetup {
    int32_t side = 0;
    int32_t device = -1;
    const KeyMap* keyConfig = nullptr;  // null without a device
    PlayerResource* resource = nullptr;
    int32_t modelIndex = 0;
    PlayerModel* model = nullptr;
    SpectrumManager* spectrum = nullptr;
};

// One queued effect request of the fighter's step, created in its late
// update.
struct FighterEffectRequest {
    int32_t common = 0;    // 1: the common effect factory, 0: the character's
    int32_t effectNo = 6;
    EffectPlacement placement{};
};

class PlayerTask : public CharaTask, public IHitFighter, public IFighterInputView {
public:
    static constexpr int kFlagGroups = 4;
    static constexpr int kFlagsPerGroup = 5;
    static constexpr int32_t kJugglePointsFull = 10;
    static constexpr int32_t kDamageCap = 9999;
    static constexpr int kEffectRequests = 50;
    static constexpr int kNearRanges = 8;
    static constexpr int kInputChecks = 10;

    PlayerTask(int32_t kindNo, INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~PlayerTask() override;

    // --- fields --------------------------------------------------------------
    PlayerParam param;

    // Binding
    int32_t device = 0;
    const KeyMap* keyConfig = nullptr;
    // The fighter's own copy of a key map handed over by online play, so
    // that keyConfig never points into a session that may go first.
    KeyMap ownKeyMap{};
    PlayerResource* resource = nullptr;
    int32_t modelIndex = 0;
    int32_t inputDisabled = 0;
    int32_t cpuControlled = 0;
    PlayerTask* ownerFighter = nullptr;  // a companion's fighter
    PlayerTask* companion = nullptr;
    PlayerTask* opponent = nullptr;
    PlayerModel* model = nullptr;
    SpectrumManager* spectrum = nullptr;
    ITrackEffectManager* trackEffects = nullptr;  // owned task; null without trail effects
    IHeatupTask* heatupTask = nullptr;            // owned task; null before set-up
    // The fighter's combo counter (owned by the battle); null until set up,
    // when the fighter counts with a counter that never holds a hit.
    IComboCounter* comboCounter = nullptr;

    // Throw and counter block
    ThrowBlock throwBlock;
    int32_t catchFrameCount = 0;
    int32_t savedFacing = 0;
    int32_t counterStunAttacker = 0;
    int32_t counterStunSelf = 0;
    ActionKey counterAction;
    ActionKey counterForcedAction;

    // Per-action flag objects: the cancel permission sets 1 to 4 (words 0 to
    // 4 each); all cleared at every action change.
    CNextFlagBase actionWords[kFlagGroups][kFlagsPerGroup];

    // Motion time
    int32_t forcedStep = 0;
    int32_t motionNo = 0;
    int32_t loop = 0;
    int32_t motionEnded = 0;
    float frame = 0.0f;
    float frameStep = 0.0f;
    float speed = 0.0f;
    int32_t ticks = 0;
    int32_t duration = 0;
    int32_t lastFrame = 0;

    // Action switch
    int32_t keepState = 0;
    int32_t risingMark = 0;
    int32_t jugglePoints = kJugglePointsFull;
    // The three countdowns of the late update.
    int32_t attackStartWindow = 0;
    int32_t throwProtection = 0;
    int32_t defenceLockout = 0;
    int32_t deferredExit = 0;
    int32_t throwConnectSkip = 0;
    int32_t throwStart = 0;
    int32_t normalThrow = 0;
    int32_t heatUpTime = 0;
    int32_t hitByFighter = 0;
    int32_t secondInput = 0;
    int32_t keepOnce = 0;
    int32_t pendingVoice = 0;
    int32_t pendingVoiceKind = 0;

    // Working position (set only inside the manager's movement phases)
    float workPosition[3] = {};
    int32_t workPositionSet = 0;

    // Damage factors against the final boss
    float bossPowerFactor = 1.0f;
    float bossSuperPowerFactor = 1.0f;

    // Kept action requests and their pending marks
    ActionKey keptRequests[KeptRequest::kCount];
    int32_t keptPending[KeptRequest::kCount] = {};

    int32_t hitConfirm = 0;
    // Set when an action request switched (or kept) an action; the computer
    // opponent reads and clears it.
    int32_t actionRequested = 0;

    // Words of the hit, guard and reaction rules
    int32_t guardStun = 0;
    int32_t downTimer = 0;
    int32_t noDamage = 0;
    float slowSpeed = 1.0f;
    int32_t fallCounter = 0;
    int32_t branchCounterCopy = 0;
    int32_t sweepFrames = 0;
    ActionKey repeatMarkedAction;
    int32_t comboSpecialCount = 0;
    int32_t lastDamage = 0;     // training read-outs (of the opponent's hits)
    int32_t lastRawDamage = 0;
    int32_t recoverDelay = 0;   // training timers
    int32_t guardWindow = 0;

    // Model flash: frames left and colour; the drawing fades it out.
    int32_t flashFrames = 0;
    float flashColor[4] = {};

    // Command checks and their requests
    float actionSpeed = 1.0f;
    int32_t throwBuffer = 0;
    int32_t throwLockout = 0;
    int32_t airActionMark = 0;
    float nearRanges[kNearRanges] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t trainingDummyMark = 0;

    // Ground movement, jumps and attacks
    int32_t neutralAction = 0;
    float stepCarry = 0.0f;
    int32_t airRecoveryMark = 0;
    int32_t airStunMark = 0;       // "AtJS" saw the stunned flag
    int32_t sweepReactionCount = 0;  // sweep reactions since the last return to neutral

    // Motion and model words of the actor operations
    int32_t motionMirror = 0;
    float baseScale[3] = {1.0f, 1.0f, 1.0f};
    float targetScale[3] = {1.0f, 1.0f, 1.0f};
    int32_t scaleBlendLength = 0;
    int32_t scaleBlendCount = 0;
    int32_t tintPriority = 0;
    int32_t heatUpLength = 240;
    float kind102Values[3] = {};
    int32_t lastModelFacing = 0;
    int32_t hitReactionLength = 0;
    int32_t repeatArmed = 0;  // "_SetCharaState" kind 23 may mark the repeat action
    int32_t drawOrderWord = 0;

    // Effect requests
    FighterEffectRequest effectRequests[kEffectRequests];
    int32_t effectRequestCount = 0;
    int32_t pendingHitStop = 0, pendingHitStopSet = 0;
    int32_t pendingFreeze = 0, pendingFreezeSet = 0;

    // Set-up and round words
    float startPosition[3] = {};
    int32_t fighterFlag = 0;
    int32_t superCount = 0;
    int32_t throwsMade = 0;
    int32_t timesThrown = 0;
    int32_t voiceChannel = 0;
    int32_t fixedVoiceChannel = 0;

    // Tail
    int32_t voiceTimer = 0;
    uint32_t featFlags = 0;
    // Level records (owned; null until set up): queries go to levelLess.
    kdcs::lv::ILevelInfo* levelled = nullptr;
    kdcs::lv::ILevelInfo* levelLess = nullptr;

    // --- CharaTask operations --------------------------------------------
    bool IsPlayer() const override { return true; }
    float* GetPosition() override { return workPositionSet ? workPosition : position; }
    void AddVelocityY(float v) override;
    void SetVelocityY(float v) override;
    void AddMagicPoint(int32_t n) override;
    void ApplyAttackModifiers(AttackRecord* record) override;
    int32_t OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker) override;
    const kdcs::lv::ILevelInfo* GetLevelRecord() override { return &GetLevelInfo(); }
    void SetCharaStateFloat(int32_t kind, int32_t count, const float* values) override;
    void SetThrowInfoRelative(int32_t a, int32_t b, ActionKey first, ActionKey second) override;

    // --- IHitFighter ----------------------------------------------------------
    bool IsBoss() const override { return false; }
    float GetBossPowerFactor(bool special) const override {
        return special ? bossSuperPowerFactor : bossPowerFactor;
    }
    CharaTask* GetOpponent() const override { return opponent; }

    // --- actions ----------------------------------------------------------------
    // Change of action from the script and round events: the selection, the
    // fighter's per-action resets, then at once the old action's Exit and the
    // new action's Enter handler.
    void ChangeAction(ActionKey key) override;
    // Change of action from a handler: the old action's Exit runs in the next
    // frame's deferred-exit phase (or at the next switch).
    void SwitchAction(ActionKey key);
    // SwitchAction once the current script pass has finished.
    virtual void ChangeActionOnEnd(ActionKey key);
    // The deferred Exit handler, if one is due.
    void RunDeferredExit();

    // The row's Update, Enter and Exit handlers; null without a row.
    CharaHandler GetActionHandler(ActionKey key) override;
    CharaHandler GetActionEnterHandler(ActionKey key) override;
    CharaHandler GetActionExitHandler(ActionKey key) override;

    // The row for key: the common table's, else the fighter's own; null when
    // neither has it.
    const ActionTableEntry* FindActionRow(ActionKey key);

    // The fighter class's own table (sorted); none here.
    virtual const ActionTableEntry* GetCharaActionTable() { return nullptr; }
    virtual int32_t GetCharaActionCount() { return 0; }
    virtual int32_t GetCharaRank() { return 0; }
    virtual float GetReservedValue() { return 0.0f; }
    // The two effects of the fighter's own set that its dust clouds use; -1
    // for none.
    virtual void GetDustEffectResources(int32_t& first, int32_t& second) { first = second = -1; }

    // --- meters and records -------------------------------------------------
    // The level record the fighter queries: the level-less one, or the
    // neutral record before set-up.
    const kdcs::lv::ILevelInfo& GetLevelInfo() const;
    kdcs::lv::ILevelInfo& GetLevelInfo();
    // The combo counter, or one that never holds a hit.
    IComboCounter& GetCombo() const;
    void SetKeptRequest(int slot, ActionKey key);
    void ClearKeptRequests();
    // Flashes the model for frames in the colour.
    void FlashModel(int32_t frames, float r, float g, float b, float a);

    // --- hits (actor/FighterDamage.cpp) -----------------------------------------
    int32_t ComputeDamage(const AttackRecord& hit, bool guarded) const;
    // Combo scaling of damage against this fighter.
    int32_t ScaleByCombo(int32_t damage, int32_t hits, float factor) const;
    // ScaleByCombo with the opponent's combo: its scale count, and its combo
    // factor while its combo runs.
    int32_t ScaleByOpponentCombo(int32_t damage) const;
    virtual int32_t ConsumeJugglePoints(HitRecord& hit, bool guarded);
    // On the opponent of the defender: the magic gain of a hit; the result.
    int32_t GainHitMagic(const AttackRecord& hit, bool guarded);
    // On the opponent of the defender: its combo factors take the hit.
    void UpdateComboFactors(const AttackRecord& hit);
    static bool IsDefenseMatching(uint32_t branchFlag, const AttackRecord& hit);
    static int32_t GetDefenseStun(const AttackRecord& hit, int32_t base, bool air);

    // Phases of the player manager.
    void ResolveLandedHit();
    bool TakeDirectHit();
    void ApplyReceivedHit();
    bool TryDefense(HitRecord& hit);
    virtual void SelectDamageAction(HitRecord& hit, bool guarded);
    void EndCombo();
    void RecordKnockOut(const HitRecord& hit);
    void CheckThrowConnect();
    void BeginThrowHold();
    void StartThrowActions();

    // --- guard (actor/FighterGuard.cpp) -------------------------------------------
    // 2 when the sitting guard blocks the attack, 1 the standing guard, else 0.
    int32_t CheckGuard(const AttackRecord& hit);
    // CheckGuard, and the guard hit set-up when it blocks.
    bool IsGuardedBy(const AttackRecord& hit, CharaTask* attacker);
    virtual bool CanBeThrown();
    virtual bool CanBeAirThrown();
    virtual void gdstand1_Update();
    virtual void gdstand2_Update();
    virtual void gdstand3_Update();
    virtual void gdsit1_Update();
    virtual void gdsit2_Update();
    virtual void gdsit3_Update();
    virtual void gdsky1_Update();
    virtual void gdsky2_Update();
    virtual void gdsky3_Update();
    void gd_Exit();
    // Binds the guard handlers into the common motion table (start-up).
    static void BindGuardActions();

    // --- fighter core: per-frame operations (actor/PlayerTask_frame.cpp) -------
    // IFighterInputView for the input records and the command matcher.
    int32_t Facing() const override { return facing; }
    int32_t TargetSide() const override;
    bool CommandsFollowFacing() const override;
    const KeyMap& InputKeyMap() const override;
    int32_t InputSide() const override { return inputSide; }
    void SetInputSide(int32_t s) override { inputSide = s; }

    // The player manager's phases.
    virtual void ReadInput();
    void AdvanceMotionTime();
    void StepMovement(int32_t pass);
    void PassWallPush();
    // Level-up and the training dummy, before the manager's step.
    void Update() override;
    // The manager steps the fighters.
    void Step() override {}
    void LateUpdate() override;
    // stunCount, hit-stop or freeze above 0.
    bool IsFighterStopped();
    // The fighter, not a companion, has a computer opponent to run.
    bool OwnsThink() const;
    // The fighter's player record ("device"), or null without a device.
    CGameInput* PlayerInput() const;
    // The collision-display colour of the battle's display switches.
    void CollisionDisplayColour(float out[4]);
    // 1: the command matcher turns commands by the facing, 0: by the side
    // the target stands on.
    int32_t commandsFollowFacing = 0;

    void ReturnToNeutral();
    virtual int32_t TakeReservedAction();
    bool IsSelectedSide() const;
    virtual void StopControl();
    virtual void GetWinActionName(ActionKey& out, int32_t kind);
    virtual void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent);

    // Defaults of the fighter's own virtual operations.
    virtual bool UsesBackThrow() { return false; }
    virtual void FlushHitStopToEffects(int32_t value);
    virtual void FlushFreezeToEffects(int32_t value);
    virtual int32_t GetModelAttribute();
    virtual void SetForwardVelocity(float v, bool keep);
    virtual void PlayVoice(int32_t id, bool keep);
    virtual void PlayVoiceVariant(int32_t id) { PlayVoice(id, false); }
    virtual bool HoldsCurrentAction() { return false; }
    virtual bool CanForwardStep() { return true; }
    virtual const void* GetHeatUpMaterialOverride() { return nullptr; }
    virtual void OnSetup() {}
    virtual void ReservedHook() {}
    virtual int32_t GetMaxJumpCount() { return 1; }
    virtual bool IsHeavyWalker() { return false; }
    virtual int32_t GetHeatUpEffectParam() { return 0; }
    virtual bool CanHeatUp();
    virtual void OnHeatUpStart() {}
    virtual void OnHeatUpEnd() {}
    virtual void OnFallDownHook() {}
    virtual void OnWinHook() {}
    virtual void OnRoundLostHook() {}

    // --- fighter versions of actor operations (actor/PlayerTask_ops.cpp) ------
    float GetAttackPowerScale() override;
    void ShiftHeldOpponent(float dx) override;
    void OnStunClear() override;
    const CCollision* GetAttackCollision() override;
    const CCollision* GetBodyCollision() override;
    void SetMotion(int32_t motion, bool option) override;
    void SetMotionStartFrame(int32_t frame, int32_t kind) override;
    void SetMotionDuration(int32_t n) override;
    void AddMotionDuration(int32_t n) override;
    void SetMotionSpeed(float s) override;
    int32_t GetMotionNo() override;
    int32_t GetPrevMotionNo() override;
    float GetMotionFrame() override;
    float GetMotionProgress() override;
    void SetMotionParam(int32_t v) override { motionMirror = v; }
    void SetModelTint(int32_t a, int32_t b, int32_t c, float d, int32_t priority) override;
    bool IsMotionEnd() override { return motionEnded != 0; }
    void SetMotionTime(float t) override;
    void SetMeshDisplay(int32_t n, int32_t v) override;
    void SetMeshDefaultDisplay(int32_t n, int32_t v) override;
    void SetMeshPointSample(int32_t n, int32_t v) override;
    void SetMeshOption(int32_t n, int32_t v) override;
    void SetMeshPassDefault(int32_t n, int32_t v) override;
    void SetMeshPass(int32_t n, int32_t v) override;
    void SetModelVariant(int32_t v) override { heatUpLength = v; }
    // The state-value kind an appearance sets when it is over: the intro-done
    // word of the fighter's side.
    static constexpr int32_t kStateIntroDone = 31;
    void SetCharaStateValue(int32_t kind, int32_t count, const int32_t* values) override;
    void CreateEffect(const EffectEvent& e) override;
    float* GetBonePosition(int32_t bone, float out[3]) override;
    float* GetBoneMatrix(int32_t bone, float out[16]) override;
    bool CheckButtonHeld(int32_t mask) override;
    bool CheckButtonNotHeld(int32_t mask) override { return !CheckButtonHeld(mask); }
    int32_t EvalScriptCondition(const ScriptParams&) override { return 0; }
    void ZanzoStart(const ScriptParams& p) override;
    // Trails of script blocks and the built-in lightning draw at this level.
    static constexpr uint32_t kTrackPriorityLevel = 10;
    static constexpr int32_t kLightningTrailId = 16;
    // The built-in lightning trail along bone 0 (frames 0 to 20, density
    // 8); null without a trail manager or a model.
    CTrackEffectGroup* StartLightningTrail();
    // False (the block ignored) for a bone outside the skeleton.
    bool FillTrackDesc(const ScriptParams& p, TrackEffectDesc* d);
    void ZanzoFlag(const ScriptParams& p) override;
    void ZanzoOffset(const ScriptParams& p) override;
    int32_t CmdNextActionRandSet(const ScriptParams& p) override;
    int32_t CmdEffect(const ScriptParams& p) override;
    int32_t SetBaseValueEx(const ScriptParams& p) override;
    void OnActionChanged(ActionKey key) override;
    void OnCharaEvent(const CharaEvent& e) override;
    void SyncModel();
    void SyncFace();
    float GetStunShake();
    void GetModelScale(float out[3]);
    void PlaceAtAnchor();
    bool IsBusy();
    CNextAffModelManager* GetModelManager();
    void HoldModelState();
    // The record of modelIndex in the resource; null without one.
    const PlayerModelRecord* GetModelRecord() const;
    // The frame count of motion n of the model's skeleton (0 without data).
    int32_t GetMotionLength(int32_t n);
    void StartSuper(const int32_t* values);
    void EndSuper();

    // --- effect requests and spawners (actor/FighterEffects.cpp) ---------------
    FighterEffectRequest& AllocEffectRequest();
    void FlushEffectRequests();
    void PlaceAttachedEffects();
    // The screen aura (common effect 129): length, scale x, scale y, their
    // per-frame factors, start colour, end colour, priority level.
    void SpawnAuraEffect(const float values[8]);
    void SpawnAuraEffect(int32_t length, const float params[4], uint32_t colourA, uint32_t colourB,
                         int32_t priorityLevel);
    void SpawnAuraEffectEx(int32_t length, int32_t fadeOut, float x, float y, float z, float param,
                           uint32_t colourA, uint32_t colourB, int32_t priority);
    void SpawnJumpEffect(int32_t kind, int32_t flag) override;
    virtual void SpawnLandingEffect();
    virtual void SpawnThrowEscapeEffect();
    virtual void SpawnLevelUpEffect();
    virtual void SpawnHeatUpEffect();
    virtual void SpawnStateFlash(int32_t kind, float x, float y);
    // The hit's sparks and sound; a landed hit that counts also raises its
    // damage number.
    virtual void SpawnHitEffect(const HitRecord& hit, int32_t guarded, int32_t damage, bool counts = true);
    virtual void SpawnDefenseEffect(const HitRecord& hit, int32_t kind);
    virtual void SpawnKnockOutEffects(const HitRecord& hit);
    virtual void SpawnMoveDustEffect();

    // --- command checks (actor/FighterCommands.cpp) -------------------------------
    // A check of the input chain: 0 nothing decided (go on), 1 stop the chain
    // but still turn and guard, 2 an action started (stop everything).
    using InputCheck = int32_t (PlayerTask::*)(CGameInput& input);
    // The ten checks in chain order; each entry calls through the fighter's
    // class, so a fighter's replacement of a check takes part.
    static const InputCheck InputCheckChain[kInputChecks];

    // Changes the action now, or keeps the key while the action must not be
    // cut (free cancel window, stun); dropped in hit-stop and freeze.
    void RequestAction(ActionKey key);
    // Once a frame: the kept requests, the check chain, turning and guarding.
    virtual void UpdateCommandInput();
    virtual int32_t RunInputChecks(CGameInput& input);
    virtual int32_t CheckPendingAction(CGameInput& input);
    virtual int32_t CheckBranchInput(CGameInput& input);
    virtual int32_t CheckHeatUp(CGameInput& input);
    virtual int32_t CheckDefense(CGameInput& input);
    virtual int32_t CheckAttackInput(CGameInput& input);
    virtual int32_t CheckJump(CGameInput& input);
    virtual int32_t CheckStand(CGameInput& input);
    virtual int32_t CheckForwardMove(CGameInput& input);
    virtual int32_t CheckBackMove(CGameInput& input);
    virtual int32_t CheckGuardOrSit(CGameInput& input);

    // Each 1 when its action started.
    virtual int32_t TryTurn();
    virtual int32_t TryStand(CGameInput& input);
    virtual int32_t TrySit(CGameInput& input);
    virtual int32_t TryForwardWalk(CGameInput& input);
    virtual int32_t TryBackWalk(CGameInput& input);
    virtual int32_t TryForwardStep(CGameInput& input);
    virtual int32_t TryBackStep(CGameInput& input);
    virtual int32_t TryDefenseBegin(CGameInput& input);
    virtual int32_t TryBranchInput(CGameInput& input);
    virtual int32_t TryGuard(CGameInput& input);
    // Keeps the defence direction for the stance actions; always 0.
    virtual int32_t BufferDefenseDirection(CGameInput& input);
    // The guard posture from the input; 1 when a posture is set.
    int32_t UpdateGuardPosture(CGameInput& input);
    // bits: the jump cancel word of the action (high jump on 0x444).
    virtual int32_t TryJump(CGameInput& input, int32_t cancel, uint32_t bits);
    virtual int32_t TryThrow(CGameInput& input, bool immediate);
    virtual int32_t TryAppeal(CGameInput& input, int32_t mask);
    // The fighter's special move result (non-zero when one started); -1
    // allows every move.
    virtual int32_t TrySpecialMove(CGameInput& input, int32_t allowed);
    // mask: the attack kinds allowed (-1 all); 1 when an attack started.
    int32_t TryNormalAttack(CGameInput& input, int32_t mask);

    // A fighter's lever attacks and special moves; non-zero when one started.
    virtual int32_t CheckJumpLeverAttack(CGameInput&, int32_t) { return 0; }
    virtual int32_t CheckSitLeverAttack(CGameInput&, int32_t) { return 0; }
    virtual int32_t CheckStandLeverAttack(CGameInput&, int32_t) { return 0; }
    virtual int32_t CheckAirSpecialCommands(CGameInput&, int32_t) { return 0; }
    virtual int32_t CheckGroundSpecialCommands(CGameInput&, int32_t) { return 0; }
    virtual bool IsBranchInputEnabled() { return branchFlag.Test(0x8) != 0; }
    // The lowest height for each air attack.
    virtual float GetAtJHSMinHeight() { return 0.0f; }
    virtual float GetAtJHBMinHeight() { return 0.0f; }
    virtual float GetAtJBMinHeight() { return 0.0f; }
    virtual float GetAtJSMinHeight() { return 0.0f; }

    // The attack a button starts in a posture; fighters map buttons to
    // other motions here.
    virtual ActionKey& GetAtSName(ActionKey& out) { return out = "AtS"; }
    virtual ActionKey& GetAtBName(ActionKey& out) { return out = "AtB"; }
    virtual ActionKey& GetAtHSName(ActionKey& out) { return out = "AtHS"; }
    virtual ActionKey& GetAtHBName(ActionKey& out) { return out = "AtHB"; }
    virtual ActionKey& GetAtSitSName(ActionKey& out) { return out = "AtSitS"; }
    virtual ActionKey& GetAtSitBName(ActionKey& out) { return out = "AtSitB"; }
    virtual ActionKey& GetAtSitHSName(ActionKey& out) { return out = "AtSitHS"; }
    virtual ActionKey& GetAtSitHBName(ActionKey& out) { return out = "AtSitHB"; }
    virtual ActionKey& GetAtNSName(ActionKey& out) { return out = "AtNS"; }
    virtual ActionKey& GetAtNBName(ActionKey& out) { return out = "AtNB"; }
    virtual ActionKey& GetAtNHSName(ActionKey& out) { return out = "AtNHS"; }
    virtual ActionKey& GetAtNHBName(ActionKey& out) { return out = "AtNHB"; }
    virtual ActionKey& GetAtSitNSName(ActionKey& out) { return out = "AtSitNS"; }
    virtual ActionKey& GetAtSitNBName(ActionKey& out) { return out = "AtSitNB"; }
    virtual ActionKey& GetAtSitNHSName(ActionKey& out) { return out = "AtSitNHS"; }
    virtual ActionKey& GetAtSitNHBName(ActionKey& out) { return out = "AtSitNHB"; }

    // Whether the near version of attack kind k (0..7) reaches the opponent.
    bool IsNearAttackRange(int32_t kind);
    // 0 without an opponent.
    float GetDistanceToOpponent(bool centresOnly = false);
    // The cancel-window request and the any-time words of cancel set 1.
    void ClearPendingRequests();
    // Both attacks (0x20) and special moves (0x8000) ignored.
    static bool FilterHitFlags(uint32_t word) { return (word & 0x20) != 0 && (word & 0x8000) != 0; }
    // The training mode's guard decision for this fighter.
    bool TrainingGuardHolds();

    // The cancel permission sets (set n is actionWords[n - 1]): which 0
    // writes set 1, else set 2; the merges store it, ORed with v, into set 3
    // or set 4.
    void SetAttackFlagWord0(uint32_t v, int32_t which) override;
    void SetAttackFlagWord1(uint32_t v, int32_t which) override;
    void SetAttackFlagWord2(uint32_t v, int32_t which) override;
    void SetAttackFlagWord3(uint32_t v, int32_t which) override;
    void SetAttackFlagWord4(uint32_t v, int32_t which) override;
    void MergeAttackFlagWord0(uint32_t v, int32_t which) override;
    void MergeAttackFlagWord1(uint32_t v, int32_t which) override;
    void MergeAttackFlagWord2(uint32_t v, int32_t which) override;

    // --- ground movement, jumps and normal attacks (actor/FighterMoves.cpp,
    // actor/FighterJump.cpp, actor/FighterAttacks.cpp) ---------------------------
    // Standing, sitting, turning, walking and stepping.
    virtual void Stand_Enter();
    virtual void Stand_Update();
    virtual void TurnL_Update();
    virtual void TurnR_Update();
    virtual void TurnSL_Update();
    virtual void TurnSR_Update();
    virtual void Sit0_Update();
    virtual void Sit0_Enter();
    virtual void Sit1_Update();
    virtual void Sit1_Enter();
    virtual void Sit2_Enter();
    virtual void FWalk_Update();
    virtual void BWalk_Update();
    virtual void FStep_Update();
    virtual void BStep_Update();
    virtual void BStep_Enter();
    void Stand_Exit();
    void Sit2_Update();
    void Turn_Enter();
    void FWalk_Enter();
    void BWalk_Enter();
    void BWalk_Exit() {}
    void FStep_Enter();
    void BStep_Exit();
    // Posture bits for the target, then the switch once the script has ended.
    void ChangeActionStand0();
    void ChangeActionSit1();
    void ChangeActionJumpNV2();
    virtual void ResetMotionFlags();
    // What entering "Stand0", "Stand1" or a sitting neutral action shares.
    void EnterNeutral();
    // The first game-rules word is 1, or the mode is survival (8) or time
    // attack (11).
    static bool SurvivalRules();

    // Take-off, the jump's phases and the landings.
    virtual void JumpBegin_Update();
    virtual void JumpBegin_Enter();
    virtual void JumpBegin_Exit();
    virtual void JumpNV0_Update();
    virtual void JumpNF0_Update();
    virtual void JumpNB0_Update();
    virtual void JumpNV1_Update();
    virtual void JumpNF1_Update();
    virtual void JumpNB1_Update();
    virtual void JumpNV2_Update();
    virtual void JumpNF2_Update();
    virtual void JumpNB2_Update();
    virtual void NJLand_Update();
    virtual void Landstf_Update();
    virtual void UpdateAirJumpLock();
    void JumpNV2_Enter();
    void NJLand_Enter();
    void NJLand_Exit();
    void Landstf_Enter();

    // Normal attacks.
    virtual void At_Enter();
    virtual void AtL_Enter();
    virtual void At_Exit();
    virtual void AtS_Update();
    virtual void AtB_Update();
    virtual void AtHS_Update();
    virtual void AtHB_Update();
    virtual void AtLS_Update();
    virtual void AtLHS_Update();
    virtual void AtLB_Update();
    virtual void AtLHB_Update();
    virtual void AtNS_Update();
    virtual void AtNHS_Update();
    virtual void AtNB_Update();
    virtual void AtNHB_Update();
    virtual void AtSitS_Update();
    virtual void AtSitHS_Update();
    virtual void AtSitB_Update();
    virtual void AtSitHB_Update();
    virtual void AtSitNS_Update();
    virtual void AtSitNHS_Update();
    virtual void AtSitNB_Update();
    virtual void AtSitNHB_Update();
    virtual void AtJS_Update();
    virtual void AtJHS_Update();
    virtual void AtJB_Update();
    virtual void AtJHB_Update();
    virtual void AtJLS_Update();
    virtual void AtJLHS_Update();
    virtual void AtJLB_Update();
    virtual void AtJLHB_Update();
    void AtS_Enter();
    void AtB_Enter();
    void AtJS_Enter();
    void AtJS_Exit();

    // Binds the handlers of the movement, jump and attack rows into the
    // common motion table (start-up).
    static void BindMoveActions();

    // --- set-up and round start (actor/PlayerTask_setup.cpp) ---------------------
    void Setup(const PlayerSetup& setup);
    virtual void InitForRound();
    // The constructor's reset of the fighter words.
    void ResetFighterWords();
    // A new voice channel 0..2, other than the current one (game generator).
    void PickVoiceChannel();
    // The first of the two story gauge words (side 0, side 1) among the game
    // state's session words.
    static constexpr int kStoryGaugeWord = 4;

    // The collision display objects, owned by the fighter from set-up on.
    struct OwnedCollisionViewer {
        class CollisionViewer* viewer = nullptr;
        OwnedCollisionViewer() = default;
        OwnedCollisionViewer(const OwnedCollisionViewer&) = delete;
        OwnedCollisionViewer& operator=(const OwnedCollisionViewer&) = delete;
        ~OwnedCollisionViewer();
    };
    OwnedCollisionViewer collisionView;

protected:
    // The last step of a damage reaction's choice: a launch without upward
    // speed falls flat ("dgutf"); a reeling fighter spins up ("dgspnup")
    // unless one of `noSpin`'s flags holds, and then falls flat and loses
    // its tint (and its reeling, when `endReeling`); a knock-down takes the
    // knock-back into the air; the chosen reaction is kept as the request.
    void FinishDamageAction(HitRecord& hit, ActionKey name, bool knockDown, bool airborne, uint32_t noSpin,
                            bool endReeling);

private:
    void SetupLifeAndMagic();
    void CreateCollisionView(PlayerModelRecord* record);
    void SetupFighterFlag();
    void PlaceAtStart();
    bool ComputerControlsSide() const;
    void EndHeatUpQuietly();
    void ResetRoundRequests();

public:
    // --- hit reactions (actor/FighterReactions.cpp) ------------------------------
    // The ordinary reaction of an unguarded ground hit, by posture and the
    // attack's level; sets hitReactionLength from the attack.
    virtual ActionKey GetDamageActionName(const HitRecord& hit);
    // Starts the knock-back of the last received hit from reactionVector.
    virtual void ApplyKnockback();
    // Standing, half-sitting and sitting reactions.
    virtual void dg_Enter();
    virtual void dg_Update();
    virtual void dgsit_Update();
    virtual void dgspnstd_Update();
    void dmgspinX_Enter();
    void dmgspinX_Update();
    void dmgspinX_Exit() {}
    void dgstun_Enter();
    virtual void dgstun_Update();
    void dgstun_Exit();
    // The scripted reactions: the handlers only lock the commands.
    void sdmgLock_Update();
    void sdmgLockTint_Update();
    virtual void sdmgas_Update();
    void sdmgdw13_Exit();
    void hdmgdw13_Exit();
    void sdmgdw33_Exit();
    void hdmgso2_Update();
    void sdmgwi_Enter();
    void sdmgwi_Update();
    void sdmgwi_Exit();
    // Binds the reaction handlers into the common motion table (start-up).
    static void BindReactionActions();

public:
    // --- launches, falls, wall hits and knock-downs (actor/FighterDown.cpp) ------
    // Where the fighter went down: the flag, and two copies of the position.
    struct DownPositionBlock {
        int32_t flag = 0;
        float position[3] = {};
        float copy[3] = {};
    };
    DownPositionBlock downPosition;
    int32_t bounceCount = 0;    // bounces left, set with the reaction
    int32_t wakeUpCounter = 0;  // frames of the wake-up while not stopped

    // Launches and the falls that follow them.
    void dgup_Enter();
    virtual void dgup_Update();
    virtual void dguloop_Update();
    virtual void dgspnup_Update();
    virtual void dgspnulp_Update();
    virtual void dgutf_Update();
    virtual void dgfall_Update();
    void dgftd_Enter();
    virtual void dgftd_Update();
    void dgftd_Exit();
    // Side-blown reactions and wall hits.
    virtual void dg2side_Update();
    virtual void dgsidelp_Update();
    virtual void dgspnslp_Update();
    virtual void dgsidelp_Exit();
    virtual void dgsidb_Update();
    virtual void dgsidpe_Update();
    virtual void dgsidpe_Exit();
    // Falls after a wall hit, and the bounces.
    void dgfon_Enter();
    virtual void dgfon_Update();
    virtual void dgfonf_Update();
    virtual void dgfonf2d_Update();
    void dgfonf2d_Exit();
    void dgbnd_Update();
    virtual void dgbrbr_Update();
    void dgbrbr_Exit();
    // Lying down and getting up.
    void downf_Enter();
    virtual void downf_Update();
    void downf_Exit();
    void downb_Enter();
    virtual void downb_Update();
    void downb_Exit();
    void wake_Enter();
    virtual void wakef_Update();
    void wakef_Exit();
    virtual void wakeb_Update();
    void wakeb_Exit();
    // Air recovery and passive landing.
    virtual void passky_Update();
    void passky_Exit();
    virtual void pasland_Update();
    void pasland_Exit();
    // Binds the knock-down handlers into the common motion table (start-up).
    static void BindDownActions();

private:
    void LaunchRiseStep();
    void FallStep();
    bool PassiveLandingDue() const;
    void RecordDownPosition();
    void EnterLying();
    void LyingStep(bool front);
    void WakeStep(uint32_t withdrawn);
    void WakeExit();
    bool TouchesWall() const;

public:
    // --- poses, heat-up, colour layers, voices and level-up
    // (actor/FighterPoses.cpp, actor/FighterHeatup.cpp, actor/FighterVoices.cpp)
    // The pose handlers take no command: poses end through their scripts or
    // the round flow.
    virtual void Appear_Update();
    void win_Enter();
    virtual void win_Update();
    void windn_Update();
    void tuplose_Enter();
    virtual void tuplose_Update();
    virtual void PoseLoop_Update();
    virtual void Appl1_Update();
    virtual void Appl2_Update();
    virtual void Appl3_Update();
    virtual void Respect1_Update();
    virtual void Respect2_Update();
    virtual void Respect3_Update();
    // 1 while A or C is held, 2 while B or D is held, else 0.
    int32_t GetHeldButtonGroup();
    // Binds the pose handlers into the common motion table (start-up).
    static void BindPoseActions();

    // Heat-up. heatUpTime is its timer; heatUpWord is cleared at each start.
    int32_t heatUpWord = 0;
    bool CanSpendMPStock();
    virtual void StartHeatup();
    // immediate 0: the fade-out (flash, dimming back); otherwise at once and
    // even when heat-up is not running.
    virtual void EndHeatup(int32_t immediate);
    virtual void CheckHeatupEnd();
    // The late update's count-down of the heat-up timer.
    void StepHeatupTimer();

    // Colour layers: the active layer of the greatest priority drives the
    // model's palette animation; on equal priorities the lower number wins.
    static constexpr int kColorLayers = 9;
    struct ColorLayer {
        int32_t number = 0;
        int32_t active = 0;
        float a = 0.0f, b = 0.0f, c = 0.0f;
        int32_t priority = 0;
    };
    static const int32_t kColorLayerPriority[kColorLayers];
    ColorLayer colorLayers[kColorLayers] = {};
    // A negative priority takes the layer's default.
    void SetColorLayer(int32_t layer, float a, float b, float c, int32_t priority);
    // 0..8: that layer off; negative: every layer off with priority -2.
    virtual void ClearColorLayer(int32_t layer);
    // Layers 1 and 2, the hit reactions' layers.
    void ClearHitColorLayers();
    void ApplyColorLayers();

    // Voices and the character's own sounds.
    void PlaySESelf(int32_t sound, int32_t chance, int32_t voice, int32_t keep) override;
    // True once the voice has ended on the fighter (own) or its opponent.
    bool IsSEPlaying(int32_t voice, int32_t own) override;
    virtual void PostVoice(int32_t id, int32_t chance);
    // Every voice of the three banks stops; the voice timer is 0.
    virtual void StopVoices();
    void StopVoice(int32_t id);
    // id on any voice bank; a negative id: any voice at all.
    virtual bool IsVoicePlaying(int32_t id = -1);
    void SetVoiceTimer(int32_t frames) { voiceTimer = frames; }
    // The character's voice for a situation; -1: none.
    virtual int32_t GetVoiceId(int32_t) { return -1; }
    static constexpr int32_t kDangerVoiceSituation = 11;
    void PlayHitReactionVoice(const AttackRecord& attack);
    void PlayDamageVoice(const AttackRecord& attack);
    void SetPendingKnockOutVoice(const AttackRecord& attack);

    virtual void ApplyLevelUp();
    virtual void SpawnStrongHitEffect(const HitRecord& hit, int32_t skip);
    // Set by the final boss's class while it performs one of its special
    // moves; read when it is knocked out.
    int32_t specialMoveMark = 0;
    // The arcade achievements of knocking the final boss out.
    void CheckBossKnockOutAchievements();

    // --- training dummy and recording (actor/FighterTraining.cpp) -------------
    // Training words; the timers recoverDelay and guardWindow and the read-outs
    // lastDamage and lastRawDamage are declared with the hit words.
    int32_t recoveryDone = 0;
    int32_t guardStand = 0, guardCrouch = 0, guardAuto = 0;  // the frame's guard choice
    int32_t recordRequest = 0, playRequest = 0;
    int32_t opponentStanceBefore = 0;  // the opponent's defence stance last frame
    int32_t recordStartMark = 0;       // a recording or playback started this frame
    int32_t statusBlink = 0;           // 0..60
    int32_t comboBonus = 0, comboHits = 0, bestBonus = 0, bestHits = 0;
    int32_t bonusHighlight = 0, hitsHighlight = 0;
    int32_t trainingCpuSet = 0;       // computer steering was switched on by the dummy action
    int32_t savedPreset[8] = {};      // the player's button preset kept while recording or playing
    int32_t savedPresetSet = 0;

    // The training text and key display of the player's side, made and put
    // into the draw list at set-up in training mode.
    struct OwnedTrainingText {
        class CockpitFont* font = nullptr;
        kdcs::scn::CSTrKeyDispScene* keys = nullptr;
        OwnedTrainingText() = default;
        OwnedTrainingText(const OwnedTrainingText&) = delete;
        OwnedTrainingText& operator=(const OwnedTrainingText&) = delete;
        ~OwnedTrainingText();
    };
    OwnedTrainingText trainingText;

    // From Update, training mode only.
    void UpdateTrainingDummy();
    // From Setup: the player's side in training makes its text scenes.
    void SetupTrainingText();
    // From LateUpdate, training mode only.
    void UpdateTrainingDisplay();
    // On the attacker's side (attackerSide) or the defender's: replaces the
    // hit by its counter version; true when it did.
    bool ForceTrainingCounterHit(HitRecord& hit, bool attackerSide);
    // The defence check's answer with the frame's stand or crouch choice;
    // sets the one defence direction that meets the attack.
    bool ApplyTrainingGuard(const AttackRecord& hit);
    // Training mode, this fighter is the dummy played by the settings, and
    // its guard choice of the frame is stand or crouch: that choice stands
    // in for its defence stance.
    bool UsesTrainingGuardChoice() const;
    bool IsTrainingDummy() const;
    // The dummy is played by the computer (setting 3) or a device (4 to 7).
    static bool TrainingDummyIsDriven();
    void StoreTrainingPreset();
    void RestoreTrainingPreset();

private:
    void TrainingLifeRecovery();
    void TrainingDummyAction();
    void TrainingDummyAttackMark();
    void TrainingGuardChoice();
    void TrainingAirRecovery();
    void TrainingRecordControl();
    void TrainingStatusText();
    void TrainingComboStats();
    void TrainingReadOuts();
    void TrainingInputDisplay();

public:
    // --- defence stance and throws (actor/FighterDefence.cpp,
    // actor/FighterThrows.cpp) --------------------------------------------------
    int32_t neutralDefenceCount = 0;  // "dfnt" entries, for the battle statistics
    int32_t clinchCount = 0;          // unstopped frames of the clinch
    float frictionRate = 0.0f;        // the slide of a broken throw

    // Starts the stance of a buffered defence direction; true when it did.
    virtual bool StartBufferedDefense();
    // Frames since the defence reaction's stun began.
    int32_t ElapsedStun() const { return stunLength - stunCount; }

    // Stances.
    void dfbgnsky_Enter();
    void dfbgnsit_Enter();
    void dfbgnnt_Enter();
    void dfbgnpu_Enter();
    void dfbgnda_Enter();
    void dfbgstda_Enter();
    void dfbgnsky_Update();
    void dfbgnsit_Update();
    void dfbgnnt_Update();
    virtual void dfbgnpu_Update();
    virtual void dfbgnda_Update();
    virtual void dfbgstda_Update();
    void dfbgn_Exit();
    void dfbgnsky_Exit();
    // Defence reactions and their ends.
    void df_Enter();
    void df_Exit();
    virtual void dfpush_Update();
    virtual void dfdash_Update();
    virtual void dfsky_Update();
    virtual void dfsit_Update();
    virtual void dfnt_Update();
    virtual void dfsitdsh_Update();
    virtual void dfend_Update();
    virtual void dfskylnd_Update();
    virtual void dfsitend_Update();
    void dfskyend_Update();

    // The throw block of "_ThrowInfo"; a negative catch frame writes nothing.
    void SetThrowInfo(int32_t catchFrame, float reach, float heightLimit, int32_t immediate,
                      ActionKey throwAction, ActionKey thrownAction, ActionKey heldReaction) override;
    int32_t GetCatchFrameCount() const { return catchFrameCount; }
    // The words the throw connection hands over, one assignment each.
    void SetThrowOrGuardRequest(ActionKey key) { SetKeptRequest(KeptRequest::ThrowOrGuard, key); }
    void SetThrowStart(int32_t v) { throwStart = v; }
    void SetThrownAction(ActionKey key) { keptRequests[KeptRequest::Thrown] = key; }
    void SetHeldReaction(ActionKey key) { keptRequests[KeptRequest::HeldReaction] = key; }
    void SetSavedFacing(int32_t v) { savedFacing = v; }

    // Catch, clinch, throw, thrown and break handlers.
    void thrcatch_Enter();
    virtual void thrcatch_Update();
    void thrcatch_Exit();
    void ThrowCatchReset_Enter();
    void StandReturn_Update();
    void thrint_Enter();
    void thrint_Update();
    void thrint_Exit();
    void throwF_Enter();
    virtual void throwF_Update();
    void throwF_Exit();
    void thrdmg_Enter();
    virtual void thrdmg_Update();
    // Also the exit of "hdmgso2".
    void thrdmg_Exit();
    void throwDF_Enter();
    void throwDF_Update();
    void throwDF_Exit();
    // Binds the defence and throw handlers into the common motion table
    // (start-up).
    static void BindDefenceAndThrowActions();

private:
    void DefenceStanceStep(uint32_t direction);
    void OpenDefenceDirection(uint32_t direction);
    void GroundStanceEnter();
    void DefenceReactionStep(bool sitting, uint32_t direction);
    void DefenceDashStep();
    void DefenceEndStep(bool sitting);
    void CountCatchFrame();

public:
    // --- hooks answered by the fighter classes (do nothing here) ---------------
    virtual void OnKnockOutHook() {}
    virtual void OnCounteredHook() {}
    virtual void OnKnockOutLanded(const HitRecord&) {}
    virtual void OnHitLanded(const HitRecord&) {}
    virtual void OnHitTaken(const HitRecord&) {}
    virtual void AddHitScore(int32_t, IComboCounter&, uint32_t) {}
    virtual void AddDefenseScore() {}
    // A knock-out by a plain attack: the radial blur and the ripple at the contact.
    virtual void SpawnKnockOutAura(const HitRecord& h);
    virtual void StopSpectrum(int32_t) {}
    virtual void BringModelToFront() {}

protected:
    // Per-action resets shared by both kinds of action change.
    void ResetForNewAction();
    // Posts the draw-order notice from the two fighters' ranks.
    void NotifyRank();
    bool SkipsRankNotice() const;
    // The horizontal velocity stopped as the signed zero of the facing.
    void StopHorizontal();
    void ZeroKnockVelocity();
    void GuardStanceStep(bool sitting);
    void GuardHitStep(bool sitting);
    void GuardReleaseStep(bool sitting);
    void AirGuardStep();

private:
    // The life step of a hit; an unguarded one flashes the defender's
    // portrait on the HUD. True when the drop crossed into the danger band.
    bool ApplyLifeLoss(HitRecord& hit, int32_t d, bool guarded);
    void PlayDangerVoice();
    void GainMagicFromHit(const HitRecord& hit, bool guarded);
    bool ResolveReceivedThrow(HitRecord& hit, bool& guarded);
    void CheckKnockOut(HitRecord& hit, bool wasKnockedOut);
    void CounterStance(HitRecord& hit);
    void TurnAfterHit(const HitRecord& hit, bool absorbing);
};
