/*
 * Holds the bookkeeping shared by actors: the pooled node lists, the chain that lets code visit
 * actors, geometry between actors, and the change from one action to the next. An actor joins the
 * chain in its constructor and leaves it in its destructor; walks in progress are registered with
 * the chain, so an actor may vanish in the middle of one. An action change runs the old action's
 * out list, selects the new lists and handler and records the key, between a matching enter and
 * leave that bound the nesting and hold back requests made by the out list.
 */
#include "actor/CharaTask.h"

#include <cmath>
#include <cstring>

#include "actor/CharaServices.h"
#include "actor/KDScript.h"
#include "engine/NextDebug.h"
#include "engine/NextSoundBank.h"

// ---------------------------------------------------------------------------
// Node lists
// ---------------------------------------------------------------------------

template <int N>
void CharaNodeList<N>::InitFreeList() {
    // Both heads are sentinels that carry no actor. Putting the whole pool behind free_ and
    // pointing last_ at used_ means Append and Remove need no special case for an empty list.
    free_ = CharaNode{};
    used_ = CharaNode{};
    CharaNode* prev = &free_;
    for (CharaNode& n : pool_) {
        n.actor = nullptr;
        n.prev = prev;
        n.next = nullptr;
        prev->next = &n;
        prev = &n;
    }
    last_ = &used_;
    count_ = 0;
}

template <int N>
CharaNode* CharaNodeList<N>::Append(CharaTask* actor) {
    CharaNode* node = free_.next;
    if (!node) return nullptr;
    free_.next = node->next;
    if (node->next) node->next->prev = &free_;
    node->actor = actor;
    node->prev = last_;
    node->next = nullptr;
    last_->next = node;
    last_ = node;
    ++count_;
    return node;
}

template <int N>
void CharaNodeList<N>::Remove(CharaNode* node) {
    if (!node || !Owns(node)) return;
    if (node == last_) last_ = node->prev;
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    // The cleared actor marks the node as free, which Unchain tests before it touches a node
    // again.
    node->actor = nullptr;
    node->prev = &free_;
    node->next = free_.next;
    if (free_.next) free_.next->prev = node;
    free_.next = node;
    --count_;
}

template <int N>
CharaNode* CharaNodeList<N>::Find(const CharaTask* actor) {
    for (CharaNode* n = used_.next; n; n = n->next)
        if (n->actor == actor) return n;
    return nullptr;
}

template class CharaNodeList<64>;
template class CharaNodeList<512>;

bool CharaEffectList::Contains(int32_t index, int32_t subId, int32_t active) const {
    return GetEffectServices().Contains(*this, index, subId, active);
}
void CharaEffectList::FindAndNotify(int32_t index, int32_t subId, int32_t common) {
    GetEffectServices().FindAndNotify(*this, index, subId, common);
}
void CharaEffectList::FindAndNotify2(int32_t index, int32_t subId, int32_t common) {
    GetEffectServices().FindAndNotify2(*this, index, subId, common);
}
void CharaEffectList::BroadcastA(int32_t value) { GetEffectServices().BroadcastA(*this, value); }
int32_t CharaEffectList::QueryAny(int32_t frames) {
    return count_ == 0 ? 0 : GetEffectServices().QueryAny(*this, frames);
}
void CharaEffectList::EndFiltered(int32_t characterOnly) {
    if (count_ != 0) GetEffectServices().EndFiltered(*this, characterOnly);
}
void CharaEffectList::EndAll() {
    if (count_ != 0) GetEffectServices().EndAll(*this);
}
int32_t CharaEffectList::CountRunning(int32_t index, int32_t subId, int32_t characterOnly) const {
    return count_ == 0 ? 0 : GetEffectServices().CountRunning(*this, index, subId, characterOnly);
}
void CharaEffectList::BroadcastSetStun(int32_t value) {
    if (count_ != 0) GetEffectServices().BroadcastSetStun(*this, value);
}
void CharaEffectList::DetachAll() {
    if (count_ != 0) GetEffectServices().DetachAll(*this);
    Release();
}

// ---------------------------------------------------------------------------
// The chain
// ---------------------------------------------------------------------------

CharaChain& CharaChain::Instance() {
    static CharaChain chain;
    return chain;
}

void CharaChain::Reset() {
    CharaChain& c = Instance();
    // Walks still in progress point at nodes about to be rebuilt; with both pointers null they end
    // at their next step.
    for (CharaChainWalk* w = c.walks_; w; w = w->outer) w->next = w->stop = nullptr;
    c.InitFreeList();
}

void CharaChain::Unchain(CharaNode* node) {
    if (!node || !Owns(node) || !node->actor) return;
    // Walks are corrected before Remove, which overwrites the node's links. With A, B, C chained
    // and a walk busy with A, removing B moves next on to C, and removing C moves stop back to B.
    for (CharaChainWalk* w = walks_; w; w = w->outer) {
        if (w->next == node) {
            w->next = node == w->stop ? nullptr : node->next;
            if (!w->next) w->stop = nullptr;
        } else if (w->stop == node) {
            w->stop = node->prev == &used_ ? nullptr : node->prev;
        }
    }
    Remove(node);
}

void CharaChain::BeginWalk(CharaChainWalk& walk) {
    walk.next = used_.next;
    // The last node is fixed at the start, so actors chained during the walk are not visited by
    // it.
    walk.stop = Last();
    walk.outer = walks_;
    walks_ = &walk;
}

CharaTask* CharaChain::NextInWalk(CharaChainWalk& walk) {
    CharaNode* n = walk.next;
    if (!n) return nullptr;
    // The step on is made before the actor is handed out, so the caller may delete that actor.
    walk.next = n == walk.stop ? nullptr : n->next;
    return n->actor;
}

void CharaChain::EndWalk(CharaChainWalk& walk) {
    for (CharaChainWalk** p = &walks_; *p; p = &(*p)->outer) {
        if (*p == &walk) {
            *p = walk.outer;
            break;
        }
    }
}

CharaNode* GetCharaChainHead() { return CharaChain::Instance().First(); }

void TickAllCharaTasks() {
    ForEachCharaTask([](CharaTask& a) {
        // The counts are nested: a freeze holds the hit-stop, and a hit-stop holds the stun. A
        // count reaching 0 lets the next one drop in the same tick, unless its getter still
        // reports a value above 0.
        a.freeze = a.freeze > 0 ? a.freeze - 1 : 0;
        if (a.GetFreeze() > 0) return;
        a.hitStop = a.hitStop > 0 ? a.hitStop - 1 : 0;
        if (a.GetHitStop() > 0) return;
        a.stunCount = a.stunCount > 0 ? a.stunCount - 1 : 0;
        if (a.stunCount > 0) return;
        // Reached in each tick in which nothing holds the actor, not just when a stun runs out, so
        // OnStunClear must bear repeated calls.
        a.actionFlag.Clear(ActionBit::Stunned);
        a.OnStunClear();
    });
}

namespace {
float g_yawScale = 1.0f;
}
void SetYawScale(float scale) { g_yawScale = scale > 1.0f ? 1.0f : scale; }

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

namespace {
uint64_t NextActorSerial() {
    // Serials start at 1 and are not reused, so two actors that get the same address one after the
    // other still differ.
    static uint64_t last = 0;
    return ++last;
}
}  // namespace

CharaTask::CharaTask(int32_t kind, INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, nullptr), serial(NextActorSerial()), kindNo(kind) {
    placementA.Reset();
    placementB.Reset();
    for (ActionKey& k : actionHistory) k = kNotEntryKey;
    // Without a free node the actor is still built, but chain walks such as TickAllCharaTasks pass
    // it by.
    chainNode_ = CharaChain::Instance().Append(this);
    if (!chainNode_) NextDebug::Printf("CharaTask: chain full, actor %d not chained\n", kind);
}

CharaTask::~CharaTask() {
    CharaChain& chain = CharaChain::Instance();
    // After a Reset the node may be free or belong to another actor, so it is given back only if
    // it still names this one.
    if (chainNode_ && chain.Owns(chainNode_) && chainNode_->actor == this) chain.Unchain(chainNode_);
    chainNode_ = nullptr;
    effects.DetachAll();
}

bool CharaTask::IsChained() const {
    return chainNode_ && CharaChain::Instance().Owns(chainNode_) && chainNode_->actor == this;
}

bool CharaTask::RequestLoad() {
    loaded_ = 1;
    return true;
}

bool CharaTask::Initialise() {
    initialised_ = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Parameter words
// ---------------------------------------------------------------------------

float CharaTask::ParamF(int n) const {
    if (n < 0 || n >= CharaParam::Count) return 0.0f;
    float f;
    std::memcpy(&f, &params[n], 4);
    return f;
}
int32_t CharaTask::ParamI(int n) const {
    return n < 0 || n >= CharaParam::Count ? 0 : static_cast<int32_t>(params[n]);
}
void CharaTask::SetParamF(int n, float v) {
    if (n >= 0 && n < CharaParam::Count) std::memcpy(&params[n], &v, 4);
}
void CharaTask::SetParamI(int n, int32_t v) {
    if (n >= 0 && n < CharaParam::Count) params[n] = static_cast<uint32_t>(v);
}

// ---------------------------------------------------------------------------
// Links and geometry
// ---------------------------------------------------------------------------

int32_t CharaTask::AddLink(CharaTask* actor) {
    if (linkCount >= kLinkCount) {
        NextDebug::Printf("CharaTask: no room for a third link\n");
        return linkCount;
    }
    links[linkCount] = actor;
    if (linkCount == 0) target = actor;
    return ++linkCount;
}

int32_t CharaTask::GetTargetSide() {
    if (!target) return facing;
    float tx = target->GetPosition()[0];
    float x = GetPosition()[0];
    if (tx > x) return 1;
    if (tx < x) return 0;
    return facing;
}

void CharaTask::TurnToTarget() { facing = GetTargetSide(); }

float CharaTask::GetScaledYawTo(float x, float z) {
    const float* p = GetPosition();
    // Both differences lose their sign, so the angle lies between 0 and a quarter turn and the
    // depth direction does not matter; a point at larger x gives a negative angle. A point 1
    // further along x and 1 away in z gives -pi/4 before scaling.
    float a = std::atan2(std::fabs(x - p[0]), std::fabs(z - p[2]));
    if (x > p[0]) a = -a;
    return a * g_yawScale;
}

namespace {
// Half-width plus centre offset of the actor's current posture's push box.
float PushFront(const CharaTask& a) {
    uint32_t f = a.actionFlag.Get();
    if (f & ActionBit::Airborne) return a.ParamF(CharaParam::AirHalfWidth) + a.ParamF(CharaParam::AirCentre);
    if (f & ActionBit::Crouching) return a.ParamF(CharaParam::SitHalfWidth) + a.ParamF(CharaParam::SitCentre);
    return a.ParamF(CharaParam::StandHalfWidth) + a.ParamF(CharaParam::StandCentre);
}
}  // namespace

float CharaTask::GetDistanceTo(CharaTask* other, bool centresOnly) {
    if (!other) return 0.0f;
    float x = GetPosition()[0];
    float ox = other->GetPosition()[0];
    if (centresOnly) return std::fabs(x - ox);
    // Measures between the fronts of the two push boxes. With this actor at x 0 facing 1, the
    // other at 3 turned towards it, and 0.5 from PushFront for both, the fronts are 0.5 and 2.5
    // and the distance is 2. The other's side comes from where its own target stands, not directly
    // from its facing.
    float front = x + (facing ? 1.0f : -1.0f) * PushFront(*this);
    float otherFront = ox + (other->GetTargetSide() ? 1.0f : -1.0f) * PushFront(*other);
    return std::fabs(front - otherFront);
}

CharaTask* CharaTask::FindPlayerOwner() {
    // Owners form a chain; bound the walk in case one loops back.
    CharaTask* a = owner;
    for (int i = 0; a && i < 64; ++i, a = a->owner)
        if (a->IsPlayer()) return a;
    return nullptr;
}

bool CharaTask::IsStopped() { return stunCount > 0 || GetHitStop() > 0 || GetFreeze() > 0; }

float* CharaTask::GetOffsetVector(float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    return out;
}

float* CharaTask::GetBonePosition(int32_t, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    return out;
}

float* CharaTask::GetBoneMatrix(int32_t, float out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return out;
}

void CharaTask::PlaySECommon(int32_t number) {
    if (CNextSoundBank* bank = GetCommonSoundBank()) bank->Play(number, false);
}

// ---------------------------------------------------------------------------
// Action dispatch
// ---------------------------------------------------------------------------

bool CharaTask::EnterActionChange(ActionKey key) {
    // A true result must be matched by LeaveActionChange; on false the depth is unchanged and the
    // caller must just return.
    CharaScriptState& s = scriptState;
    if (s.runningOut) {
        // The old action's out list asks for another action: take it once the
        // change in progress is done, instead of running that list again.
        s.deferredAction = key;
        // There is one slot, so a later request replaces an earlier one.
        s.hasDeferred = 1;
        return false;
    }
    if (s.changeDepth >= kMaxActionChangeDepth) {
        NextDebug::Printf("CharaTask: action change to \"%.*s\" nested too deep, dropped\n",
                          int(key.Text().size()), key.Text().data());
        return false;
    }
    ++s.changeDepth;
    return true;
}

void CharaTask::LeaveActionChange() {
    CharaScriptState& s = scriptState;
    // Deferred requests are taken by the outermost change only. runningDeferred keeps the changes
    // made in the loop below from starting a loop of their own.
    if (--s.changeDepth > 0 || s.runningDeferred) return;
    s.runningDeferred = 1;
    // Each change may run an out list that defers another; the bound stops two actions that keep
    // asking for each other.
    for (int i = 0; i < kMaxActionChangeDepth && s.hasDeferred; ++i) {
        s.hasDeferred = 0;
        ChangeAction(s.deferredAction);
    }
    if (s.hasDeferred) {
        s.hasDeferred = 0;
        NextDebug::Printf("CharaTask: out lists keep changing the action; stopped\n");
    }
    s.runningDeferred = 0;
}

void CharaTask::ChangeAction(ActionKey key) {
    if (!EnterActionChange(key)) return;
    // Saved first, because SelectScriptAction overwrites actionKey.
    prevActionKey = actionKey;
    SelectScriptAction(key);
    SelectActionHandler(key);
    PushActionHistory(key);
    LeaveActionChange();
}

void CharaTask::SelectActionHandler(ActionKey key) {
    actionHandler = GetActionHandler(key);
    OnActionChanged(key);
    guardHitAction = ActionKey{};
    // Needed when no script is attached, as SelectScriptAction then returns without storing the
    // key; in that case OnActionChanged still sees the old one.
    actionKey = key;
    firstFrameCountdown = 1;
    actionFrameCount = 0;
}

void CharaTask::CallActionHandler() {
    if (actionHandler) (this->*actionHandler)();
    // The first call after a change spends the countdown and leaves the frame count at 0, so a
    // handler sees 0 in its first two calls and 1 in the third. From 4294967294 the count restarts
    // at 0 and does not reach the highest 32-bit value.
    if (firstFrameCountdown != 0) --firstFrameCountdown;
    else actionFrameCount = actionFrameCount >= 4294967294u ? 0u : actionFrameCount + 1;
}

void CharaTask::PushActionHistory(ActionKey key) {
    for (int i = kHistorySize - 1; i > 0; --i) actionHistory[i] = actionHistory[i - 1];
    actionHistory[0] = key;
}

void CharaTask::ChangeActionAfterPass(const ActionKey* key) {
    if (key && scriptState.passEnded) ChangeAction(*key);
}

CharaHandler CharaTask::FindActionInTable(const CharaActionRow* table, int32_t count, ActionKey key,
                                          int32_t which) {
    if (!table || count <= 0) return nullptr;
    const CharaActionRow* row =
        FindByActionKey(table, size_t(count), key, [](const CharaActionRow& r) { return r.name; });
    // An unknown key gives null, as does a which other than 0 or 1; CallActionHandler skips a null
    // handler.
    if (!row) return nullptr;
    if (which == 0) return row->first;
    if (which == 1) return row->second;
    return nullptr;
}
