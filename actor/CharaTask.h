// CharaTask: the base of every scripted actor (fighters, companions,
// projectiles, effect tasks, stage props, the fight camera and light). A
// task with a position and speeds, links, a side, eight flag words, the
// per-frame counters, two attack records and three hit records, the action
// script's state, two effect placement blocks, the attached-effect list, the
// current action with its handler and a history of eight actions, and the
// virtual operations with do-nothing defaults that derived classes answer.
//
// Every live actor is also in the CharaChain (512 nodes, construction
// order); the counter pass, the broadcast events and hit detection walk it.
// Walks tolerate actors created and destroyed while they run: a destroyed
// actor is stepped over, and actors created during a walk are not visited
// by it.
//
// The attack-record operations (LoadAttackLevel, SetAttackParam,
// ApplyAttackModifiers, OnReceiveHit, OnAttackLanded, StoreHitRecord,
// SetStun, SetStunFromHit) are defined with the attack records
// (actor/AttackRecord.cpp, actor/HitRecord.cpp), not in CharaTask.cpp.
#pragma once

#include <cstdint>

#include "actor/ActionFlags.h"
#include "actor/EffectEvent.h"
#include "records/AttackRecord.h"
#include "engine/NextTask.h"

class CharaTask;
class IKDScript;
class CCollision;
struct CharaEvent;
struct ScriptCursor;
namespace kdcs::lv {
class ILevelInfo;
}

// ---------------------------------------------------------------------------
// Records the actor holds by value
// ---------------------------------------------------------------------------

// One hit as stored by both actors of a contact.
struct HitRecord {
    AttackRecord hit;
    int32_t valid;
    float contactA[3];
    float contactB[3];
    CharaTask* other;
    int32_t extra[2];  // cleared with valid
};

// The attack parameters an action script passes ("_AttackParam").
struct AttackParams {
    uint32_t flags;
    int32_t level;
    float power;
};

// The two points of a sphere contact.
struct HitContact {
    float a[3];
    float b[3];
};

// The parameter area of one instruction of a bound script. Validation has
// made the area exactly as long as its opcode's layout; the readers copy
// (alignment-safe) and never write.
struct ScriptParams {
    const uint8_t* bytes = nullptr;
    uint32_t opcode = 0;
    uint32_t size = 0;

    int32_t I(uint32_t offset) const;
    uint32_t U(uint32_t offset) const;
    float F(uint32_t offset) const;
    ActionKey Key(uint32_t offset) const;
};

// ---------------------------------------------------------------------------
// The attached-effect list (64 nodes) and the actor chain (512 nodes)
// ---------------------------------------------------------------------------

struct CharaNode {
    CharaTask* actor = nullptr;
    CharaNode* prev = nullptr;
    CharaNode* next = nullptr;
};
using CharaChainObject = CharaNode;

// A fixed pool with a free list and a used list. The effects framework
// attaches and queries effects (through IEffectServices); the actor core
// only prepares and releases the nodes.
template <int N>
class CharaNodeList {
public:
    static constexpr int kCapacity = N;

    CharaNodeList() { InitFreeList(); }
    CharaNodeList(const CharaNodeList&) = delete;
    CharaNodeList& operator=(const CharaNodeList&) = delete;

    // All nodes on the free list in pool order, used list empty.
    void InitFreeList();
    // Appends after last; null when the pool is exhausted.
    CharaNode* Append(CharaTask* actor);
    // Unlinks the node and puts it at the front of the free list.
    void Remove(CharaNode* node);
    CharaNode* Find(const CharaTask* actor);
    void Release() { InitFreeList(); }

    CharaNode* First() const { return used_.next; }
    CharaNode* Last() const { return last_ == &used_ ? nullptr : last_; }
    int32_t Count() const { return count_; }
    bool Owns(const CharaNode* node) const { return node >= pool_ && node < pool_ + N; }
    const CharaNode* UsedHead() const { return &used_; }

protected:
    CharaNode free_;
    CharaNode used_;
    CharaNode* last_ = &used_;
    CharaNode pool_[N];
    int32_t count_ = 0;
};

class CharaEffectList : public CharaNodeList<64> {
public:
    // The framework's operations (null object until it is installed).
    bool Contains(int32_t index, int32_t subId, int32_t active) const;
    void FindAndNotify(int32_t index, int32_t subId, int32_t common);
    void FindAndNotify2(int32_t index, int32_t subId, int32_t common);
    void BroadcastA(int32_t value);
    // Passes a fighter's stun to the effects that follow it.
    int32_t QueryAny(int32_t frames);
    void DetachAll();
    void EndFiltered(int32_t characterOnly);
    void EndAll();
    int32_t CountRunning(int32_t index, int32_t subId, int32_t characterOnly) const;
    void BroadcastSetStun(int32_t value);
};

// A chain walk in progress; registered with the chain so that removals
// keep it valid.
struct CharaChainWalk {
    CharaNode* next = nullptr;
    CharaNode* stop = nullptr;  // the last node the walk visits
    CharaChainWalk* outer = nullptr;
};

class CharaChain : public CharaNodeList<512> {
public:
    static CharaChain& Instance();

    // Every node back on the free list, whatever actors live; their later
    // destruction finds no node.
    static void Reset();

    void Unchain(CharaNode* node);
    void BeginWalk(CharaChainWalk& walk);
    CharaTask* NextInWalk(CharaChainWalk& walk);
    void EndWalk(CharaChainWalk& walk);

private:
    CharaChainWalk* walks_ = nullptr;
};

// The first used node (null when none).
CharaNode* GetCharaChainHead();

// Calls fn(actor) for every chained actor in chain order; safe against
// actors created (not visited) and destroyed (skipped) meanwhile.
template <class Fn>
void ForEachCharaTask(Fn&& fn) {
    CharaChain& chain = CharaChain::Instance();
    CharaChainWalk walk;
    chain.BeginWalk(walk);
    while (CharaTask* actor = chain.NextInWalk(walk)) fn(*actor);
    chain.EndWalk(walk);
}

// The counter pass, once per battle frame.
void TickAllCharaTasks();

// One counted draw of the game generator: the draw counter goes up by one
// before the draw. The real draw lies in [0, 1).
double CountedRandomRealD();
float CountedRandomReal();
uint32_t CountedRandomInt();

// The instruction table is built in opcode order at compile time and
// indexed by opcode, so the start-up sort has nothing to reorder; this
// checks that every opcode has its handler.
bool SortScriptOpcodeTable();

// The global yaw scale of GetScaledYawTo (initial 1; values above 1 give 1).
void SetYawScale(float scale);

// ---------------------------------------------------------------------------
// Parameter words
// ---------------------------------------------------------------------------

namespace CharaParam {
enum : int {
    BaseLife = 0,
    AttackScale = 1,
    Defence = 2,
    GutsGrade = 3,
    WalkForward = 4,
    WalkBack = 5,
    Dash0 = 6,
    ForwardStepStop = 9,
    BackStep0 = 10,
    Gravity13 = 13,
    Gravity14 = 14,
    Word15 = 15,
    Word16 = 16,
    JumpSetA = 17,  // 17..21
    JumpSetB = 22,  // 22..26
    StandHeight = 27,
    StandHalfWidth = 28,
    StandCentre = 29,
    SitHeight = 30,
    SitHalfWidth = 31,
    SitCentre = 32,
    AirHeight = 33,
    AirHalfWidth = 34,
    AirCentre = 35,
    AirLift = 36,
    Count = 37,
};
}

// ---------------------------------------------------------------------------
// CharaTask
// ---------------------------------------------------------------------------

using CharaHandler = void (CharaTask::*)();

// A row of the effect tasks' own action tables.
struct CharaActionRow {
    ActionKey name;
    CharaHandler first;
    CharaHandler second;
};

// The interpreter's state.
struct CharaScriptState {
    ScriptCursor* cursor = nullptr;
    IKDScript* script = nullptr;
    const uint8_t* image = nullptr;  // the script's bound image
    uint8_t initDone = 0;
    uint8_t inDone = 0;
    uint8_t passEnded = 0;
    int32_t signal = 0;
    int32_t waitCount = 0;
    int32_t waitArmed = 1;
    int32_t condCount = 0;
    int32_t condArmed = 1;
    float frameMark = 0.0f;
    int32_t motionRestart = 0;
    // Guards against action changes that would never end: the nesting
    // depth, and a change asked for by an out list, run once the change in
    // progress is over.
    int32_t changeDepth = 0;
    uint8_t runningOut = 0;
    uint8_t hasDeferred = 0;
    uint8_t runningDeferred = 0;
    ActionKey deferredAction;
};

class CharaTask : public CNextTask {
public:
    static constexpr int kHistorySize = 8;
    static constexpr int kLinkCount = 2;
    // Instructions one pass (or one run of a list to its end) may execute.
    static constexpr int kScriptPassBudget = 4096;
    // Nested action changes (from out lists, exit and enter handlers).
    static constexpr int kMaxActionChangeDepth = 8;

    CharaTask(int32_t kindNo, INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CharaTask() override;

    // --- fields ------------------------------------------------------------
    CharaTask* owner = nullptr;
    // Numbers every actor in the order of construction (never 0), so an actor
    // can be known again without keeping its address.
    const uint64_t serial;
    int32_t kindNo = 0;
    int32_t side = 0;
    CharaTask* links[kLinkCount] = {};
    CharaTask* target = nullptr;
    int32_t linkCount = 0;
    uint32_t params[CharaParam::Count] = {};
    int32_t lifeMax = 500, life = 500, magicMax = 500, magic = 500;
    int32_t facing = 1;
    int32_t inputSide = 1;
    ActionFlag actionFlag;
    EnableCommand enableCommand;
    IgnoreCommand ignoreCommand;
    GuardFlag guardFlag;
    JumpFlag jumpFlag;
    BranchFlag branchFlag;
    PosCollisionFlag screenClampFlag;
    PosCollisionFlag stageClampFlag;
    float position[3] = {};
    float velocity[3] = {};
    float rotation[3] = {};
    float gravity = 0.5f;
    float accelX = 0.0f;
    float pushBack = 0.0f;
    float pushBackDecay = 0.0f;
    float reactionVector[3] = {};
    uint32_t xLocked = 0;
    float lockedX = 0.0f, lockedY = 0.0f, lockedZ = 0.0f;
    float knockVelocityX = 0.0f;
    float reactionFactor = 0.0f;
    float pendingX1 = 0.0f;
    float slideVelocity = 0.0f;
    float pendingX2 = 0.0f;
    float reach = 17.0f;
    int32_t attackSweep = 0;
    int32_t stunCount = 0;
    int32_t stunLength = 0;
    float stunFactor = 0.0f;
    int32_t hitStop = 0;
    int32_t freeze = 0;
    AttackRecord attack{};
    AttackRecord counterAttack{};
    HitRecord storedHit{};
    HitRecord landedHit{};
    HitRecord receivedHit{};
    int32_t hitLanded = 0;
    int32_t hitLandedInAction = 0;
    int32_t scriptMarks[2] = {};
    int32_t wasHit = 0;
    int32_t scriptMark3 = 0;
    int32_t hitThisFrame = 0;
    int32_t attackId = -1;
    int32_t firstFrameCountdown = 0;
    uint32_t actionFrameCount = 0;
    int32_t guardStateCount = 0;
    float comboDamageFactor = 1.0f;
    CharaScriptState scriptState;
    int32_t hitStopNextSet = 0, hitStopNext = 0;
    int32_t freezeNextSet = 0, freezeNext = 0;
    CharaHandler actionHandler = nullptr;
    ActionKey actionKey;
    ActionKey prevActionKey;
    ActionKey guardHitAction;
    ActionKey landingAction;
    ActionKey nextActionKey;
    ActionKey reservedAction;
    EffectPlacement placementA;
    EffectPlacement placementB;
    CharaEffectList effects;
    ActionKey actionHistory[kHistorySize];

    // --- parameter words -----------------------------------------------------
    float ParamF(int n) const;
    int32_t ParamI(int n) const;
    void SetParamF(int n, float v);
    void SetParamI(int n, int32_t v);

    // --- links and geometry --------------------------------------------------
    int32_t AddLink(CharaTask* actor);
    CharaTask* GetLink(int i) const { return i >= 0 && i < kLinkCount ? links[i] : nullptr; }
    CharaTask* GetTarget() const { return target; }
    // 1 when the target lies to the right, 0 to the left; the facing when
    // level or without a target.
    int32_t GetTargetSide();
    int32_t SideOfTarget() { return GetTargetSide(); }
    float GetScaledYawTo(float x, float z);
    float GetDistanceTo(CharaTask* other, bool centresOnly);
    CharaTask* FindPlayerOwner();
    bool IsStopped();
    bool IsChained() const;

    // --- action dispatch -----------------------------------------------------
    void SelectActionHandler(ActionKey key);
    void CallActionHandler();
    void PushActionHistory(ActionKey key);

    // --- interpreter ---------------------------------------------------------
    // Stores the script and clears the done bytes; null detaches.
    void AttachScript(IKDScript* script);
    void RunScript();
    void RunScriptInit();
    void RunScriptIn();
    void RunScriptOut();
    int SelectScriptAction(ActionKey key);
    int32_t ExecInstruction(uint32_t offset);
    void JumpToLabel(int32_t label);
    bool EvalScriptFlagCondition(const ScriptParams& p);
    // Instructions executed since construction (a debug figure).
    uint64_t GetExecutedCount() const { return executed_; }

    // Base behaviour of the direct hit ("_SetCharaState" kinds 2, 7, 11).
    void ApplyDirectHit(int32_t toSelf, int32_t valid);

    // --- attack records (defined with the attack records) ---------------------
    void StoreHitRecord(HitRecord& record, const AttackRecord& attack, const HitContact* contact,
                        CharaTask* other);
    void SetStun(int32_t frames);
    void SetStunFromHit(const AttackRecord& record, bool a, bool b);

    // --- movement ------------------------------------------------------------
    void StepVertical();
    void StepHorizontal();
    void SlideStep();
    void ApplyPushBack();
    void ApplyFriction(float rate, bool knock, bool vel);
    void ApplyPendingX();
    void SetKnockBack(float v, bool keepKnock);
    void SetKnockBackFromAttack(const AttackRecord& record, bool second);
    void SetPushBack(float v, bool absolute);
    void AddPushBack(float v, bool absolute);
    void MoveForward(float d);

    // --- virtual operations (after CNextTask's) ------------------------------
    void Step() override {}
    bool RequestLoad() override;
    bool Initialise() override;

    virtual void ResolvePlacement(const EffectPlacement& block, EffectEvent& out);
    virtual void AddMagicPoint(int32_t) {}
    virtual bool IsPlayer() const { return false; }
    virtual bool IsProjectile() const { return false; }
    virtual bool IgnoresDamage() const { return false; }
    virtual bool IsIgnoredByCpu() const { return false; }
    virtual void TurnToTarget();
    virtual float* GetPosition() { return position; }
    virtual void ShiftHeldOpponent(float) {}
    virtual float* GetOffsetVector(float out[3]);
    virtual void SetVelocityY(float v) { velocity[1] = v; }
    virtual void AddVelocityY(float v) { velocity[1] += v; }
    virtual void OnStunClear() {}
    virtual int32_t GetHitStop() { return hitStop; }
    virtual void SetHitStop(int32_t v) { hitStop = v; }
    virtual void SetHitStopNext(int32_t v) {
        hitStopNextSet = 1;
        hitStopNext = v;
    }
    virtual int32_t GetFreeze() { return freeze; }
    virtual void SetFreeze(int32_t v) { freeze = v; }
    virtual void SetFreezeNext(int32_t v) {
        freezeNextSet = 1;
        freezeNext = v;
    }
    virtual float GetAttackPowerScale() { return 1.0f; }
    virtual void ApplyAttackModifiers(AttackRecord* record);
    virtual void AdjustDirectHit(AttackRecord*) {}
    virtual void SetAttackParam(const AttackParams& params, AttackRecord* record);
    virtual void LoadAttackLevel(int32_t level, AttackRecord* record);
    virtual const CCollision* GetAttackCollision() { return nullptr; }
    virtual const CCollision* GetBodyCollision() { return nullptr; }
    virtual float GetCharaFactor() { return 0.0f; }
    virtual void ChangeAction(ActionKey key);
    virtual int32_t OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker);
    virtual void OnHitConfirmed(int32_t, int32_t) {}
    virtual void OnChildHitConfirmed(int32_t, int32_t) {}
    virtual int32_t OnAttackLanded(const AttackRecord* record, const HitContact* contact, CharaTask* defender);
    virtual void SetMotion(int32_t, bool) {}
    virtual void SetMotionStartFrame(int32_t, int32_t) {}
    virtual void SetMotionDuration(int32_t) {}
    virtual void AddMotionDuration(int32_t) {}
    virtual void SetMotionSpeed(float) {}
    virtual int32_t GetMotionNo() { return -1; }
    virtual int32_t GetPrevMotionNo() { return -1; }
    virtual float GetMotionFrame() { return 0.0f; }
    virtual float GetMotionProgress() { return 0.0f; }
    virtual void SetMotionParam(int32_t) {}
    virtual void SetModelTint(int32_t, int32_t, int32_t, float, int32_t) {}
    virtual bool IsMotionEnd() { return true; }
    virtual void SetMotionTime(float) {}
    virtual void PlaySECommon(int32_t number);
    virtual void PlaySESelf(int32_t, int32_t, int32_t, int32_t) {}
    virtual bool IsSEPlaying(int32_t, int32_t) { return false; }
    virtual void SetMeshDisplay(int32_t, int32_t) {}
    virtual void SetMeshDefaultDisplay(int32_t, int32_t) {}
    virtual void SetMeshPointSample(int32_t, int32_t) {}
    virtual void SetMeshOption(int32_t, int32_t) {}
    virtual void SetMeshPassDefault(int32_t, int32_t) {}
    virtual void SetMeshPass(int32_t, int32_t) {}
    virtual void SetModelVariant(int32_t) {}
    virtual void SetUVScrollPos(int32_t, int32_t, float, float) {}
    virtual void SetUVScrollSpeed(int32_t, int32_t, float, float) {}
    virtual int32_t GetSignal() { return scriptState.signal; }
    virtual int32_t TakeHitLanded() {
        int32_t v = hitLanded;
        hitLanded = 0;
        return v;
    }
    virtual int32_t TakeWasHit() {
        int32_t v = wasHit;
        wasHit = 0;
        return v;
    }
    virtual void SetCharaStateValue(int32_t, int32_t, const int32_t*) {}
    virtual void SetCharaStateFloat(int32_t, int32_t, const float*) {}
    virtual void CreateEffect(const EffectEvent&) {}
    virtual float* GetBonePosition(int32_t bone, float out[3]);
    virtual float* GetBoneMatrix(int32_t bone, float out[16]);
    virtual void SetThrowInfo(int32_t, float, float, int32_t, ActionKey, ActionKey, ActionKey) {}
    virtual void SetThrowInfoRelative(int32_t, int32_t, ActionKey, ActionKey) {}
    virtual void DummyCollisionSetSize(int32_t, int32_t, float) {}
    virtual void DummyCollisionAddSize(int32_t, int32_t, float) {}
    virtual void DummyCollisionSetOffset(int32_t, int32_t, float, float, float) {}
    virtual void DummyCollisionAddOffset(int32_t, int32_t, float, float, float) {}
    virtual bool CheckButtonHeld(int32_t) { return true; }
    virtual bool CheckButtonNotHeld(int32_t) { return true; }
    virtual int32_t EvalScriptCondition(const ScriptParams&) { return 0; }
    virtual int32_t OnScriptMessage(const ScriptParams&) { return 0; }
    virtual void ZanzoStart(const ScriptParams&) {}
    virtual void ZanzoFlag(const ScriptParams&) {}
    virtual void ZanzoOffset(const ScriptParams&) {}
    virtual int32_t GetCharaKindValue() { return 0; }
    virtual int32_t CmdNextActionRandSet(const ScriptParams& p);
    virtual int32_t CmdEffect(const ScriptParams& p);
    virtual int32_t SetBaseValueEx(const ScriptParams&) { return 0; }
    virtual void SetAttackFlagWord0(uint32_t, int32_t) {}
    virtual void SetAttackFlagWord3(uint32_t, int32_t) {}
    virtual void SetAttackFlagWord4(uint32_t, int32_t) {}
    virtual void SetAttackFlagWord1(uint32_t, int32_t) {}
    virtual void SetAttackFlagWord2(uint32_t, int32_t) {}
    virtual void MergeAttackFlagWord0(uint32_t, int32_t) {}
    virtual void MergeAttackFlagWord1(uint32_t, int32_t) {}
    virtual void MergeAttackFlagWord2(uint32_t, int32_t) {}
    // Rows {name, first, second}; which 0 gives first, 1 second.
    virtual CharaHandler FindActionInTable(const CharaActionRow* table, int32_t count, ActionKey key,
                                           int32_t which);
    virtual int32_t GetActionTableCount() { return 0; }
    virtual const CharaActionRow* GetActionTable() { return nullptr; }
    virtual CharaHandler GetActionHandler(ActionKey) { return nullptr; }
    virtual CharaHandler GetActionEnterHandler(ActionKey) { return nullptr; }
    virtual CharaHandler GetActionExitHandler(ActionKey) { return nullptr; }
    virtual void OnActionChanged(ActionKey) {}
    virtual void SpawnJumpEffect(int32_t, int32_t) {}
    virtual void ChangeActionAfterPass(const ActionKey* key);
    virtual void OnCharaEvent(const CharaEvent&) {}
    // The character-state word a fighter's SetCharaStateValue sets (script
    // condition 0x801D); 0 for other actors.
    virtual int32_t GetCharaStateWord() { return 0; }
    // The fighter's level record (speed factor of a forward step); none here.
    virtual const kdcs::lv::ILevelInfo* GetLevelRecord() { return nullptr; }

    // --- script instruction handlers -----------------------------------------
    using Command = int32_t (CharaTask::*)(const ScriptParams&);
    // The handler of an opcode; the table is indexed by opcode.
    static Command GetCommand(uint32_t opcode);

protected:
    // Bracket every change of action: false when the change must not run now
    // (asked for by an out list: deferred; nested too deep: dropped).
    bool EnterActionChange(ActionKey key);
    void LeaveActionChange();

    // Runs the list of cursor to its end (results ignored), within the budget.
    void RunListToEnd(ScriptCursor* cursor);
    // false at the end of the list.
    bool Advance(ScriptCursor& cursor) const;
    uint32_t OpcodeAt(uint32_t offset) const;
    CharaTask* PickTarget(bool onTarget) { return onTarget ? target : this; }

private:
    friend class CharaChain;
    friend struct CharaCommandTable;

#define KD_CHARA_COMMAND(name) int32_t name(const ScriptParams& p);
#include "actor/CharaCommands.inc"
#undef KD_CHARA_COMMAND

    CharaNode* chainNode_ = nullptr;
    uint64_t executed_ = 0;
    uint32_t selectSerial_ = 0;  // counts selections, so a list run sees a change
};
