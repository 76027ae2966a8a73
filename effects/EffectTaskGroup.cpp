/*
 * Makes several effects act as one. A setter called on the group changes the group's own base
 * state first and then goes to the parts in slot order. AllocParts has to run before AddPart,
 * since a part can only go into a slot that already exists. ReleaseLink empties a slot when a part
 * lets go, Stop empties them all, and live_ follows the filled slots. When ReleaseLink brings
 * live_ to zero, the group stops itself.
 */
#include "effects/EffectTaskGroup.h"

#include "actor/EffectEvent.h"

EffectTaskGroup::EffectTaskGroup(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : EffectTaskBase(manager, scene, taskPriority) {}

EffectTaskGroup::~EffectTaskGroup() {
    // The parts are let go here, neither stopped nor deleted. The back link is cleared only where
    // it still points at this group, so a part that has since been linked to something else keeps
    // that link.
    for (IEffect*& p : parts_) {
        if (!p) continue;
        if (p->GetLinkedFrom() == this) p->SetLinkedFrom(nullptr);
        --live_;
        p = nullptr;
    }
    parts_.clear();
    live_ = 0;
}

bool EffectTaskGroup::AllocParts(int32_t count) {
    try {
        // A negative count gives an empty array, and AddPart then ignores what it is given.
        parts_.assign(size_t(count > 0 ? count : 0), nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    next_ = 0;
    return true;
}

void EffectTaskGroup::AddPart(IEffect* part) {
    // A null part or a full array is ignored without any report, and the part's link stays
    // untouched.
    if (!part || next_ >= parts_.size()) return;
    parts_[next_++] = part;
    ++live_;
    part->SetLinkedFrom(this);
}

void EffectTaskGroup::ApplyEvent(EffectEvent& e) {
    EffectTaskBase::ApplyEvent(e);
    const int32_t subId = e.priGroup;
    for (size_t i = 0; i < parts_.size(); ++i) {
        if (!parts_[i]) continue;
        // The parts share one event, changed in place: with slot 1 of three empty, the remaining
        // parts see 0 and 2 in priGroup.
        e.priGroup = int32_t(i);
        e.ownerList = &effects;
        parts_[i]->ApplyEvent(e);
    }
    // The caller still holds this event, so its group number is restored. The list comes from the
    // group's member, not from a saved copy.
    e.priGroup = subId;
    e.ownerList = ownerList_;
}

// Defines one forwarding setter: decl is the signature, base the call on the group itself and call
// the one made on each held part. The group changes first, so a part that looks back at it finds
// the new value.
#define KD_GROUP_SET(decl, base, call)   \
    void EffectTaskGroup::decl {         \
        EffectTaskBase::base;            \
        ForParts([&](IEffect& p) { p.call; }); \
    }

KD_GROUP_SET(SetPosition(float x, float y, float z), SetPosition(x, y, z), SetPosition(x, y, z))
KD_GROUP_SET(AddPosition(float x, float y, float z), AddPosition(x, y, z), AddPosition(x, y, z))
KD_GROUP_SET(SetRotation(float x, float y, float z), SetRotation(x, y, z), SetRotation(x, y, z))
KD_GROUP_SET(AddRotation(float x, float y, float z), AddRotation(x, y, z), AddRotation(x, y, z))
KD_GROUP_SET(SetVelocity(float x, float y, float z), SetVelocity(x, y, z), SetVelocity(x, y, z))
KD_GROUP_SET(AddVelocity(float x, float y, float z), AddVelocity(x, y, z), AddVelocity(x, y, z))
KD_GROUP_SET(SetScale(float x, float y, float z), SetScale(x, y, z), SetScale(x, y, z))
KD_GROUP_SET(SetFacing(int32_t f), SetFacing(f), SetFacing(f))
KD_GROUP_SET(SetRoll(float r), SetRoll(r), SetRoll(r))
KD_GROUP_SET(AddRoll(float d), AddRoll(d), AddRoll(d))
KD_GROUP_SET(SetMatrix(const float m[16]), SetMatrix(m), SetMatrix(m))
KD_GROUP_SET(SetColor(int32_t n, float r, float g, float b, float a), SetColor(n, r, g, b, a), SetColor(n, r, g, b, a))
KD_GROUP_SET(SetAlpha(int32_t n, float a), SetAlpha(n, a), SetAlpha(n, a))
KD_GROUP_SET(ClearLength(), ClearLength(), ClearLength())
KD_GROUP_SET(SetFadeIn(int32_t n), SetFadeIn(n), SetFadeIn(n))
KD_GROUP_SET(SetFadeOut(int32_t n), SetFadeOut(n), SetFadeOut(n))
KD_GROUP_SET(SetLength(int32_t n), SetLength(n), SetLength(n))
KD_GROUP_SET(SetPauseOnStun(int32_t on), SetPauseOnStun(on), SetPauseOnStun(on))
KD_GROUP_SET(SetTakesHitStop(int32_t on), SetTakesHitStop(on), SetTakesHitStop(on))
KD_GROUP_SET(SetStun(int32_t n), SetStun(n), SetStun(n))
KD_GROUP_SET(SetHitStop(int32_t n), SetHitStop(n), SetHitStop(n))
KD_GROUP_SET(SetFreeze(int32_t n), SetFreeze(n), SetFreeze(n))
KD_GROUP_SET(SetEnable(int32_t on), SetEnable(on), SetEnable(on))
KD_GROUP_SET(SetFlag(int32_t on), SetFlag(on), SetFlag(on))
KD_GROUP_SET(SetAttackPowerScale(float s), SetAttackPowerScale(s), SetAttackPowerScale(s))
KD_GROUP_SET(SetFollowsOwnerStun(int32_t on), SetFollowsOwnerStun(on), SetFollowsOwnerStun(on))
KD_GROUP_SET(SetUserPair(int32_t a, int32_t b), SetUserPair(a, b), SetUserPair(a, b))
KD_GROUP_SET(SetUserTriple(float a, float b, float c), SetUserTriple(a, b, c), SetUserTriple(a, b, c))
KD_GROUP_SET(SetAttackRecord(const AttackRecord& r), SetAttackRecord(r), SetAttackRecord(r))
KD_GROUP_SET(SetOwnerTask(CharaTask* t), SetOwnerTask(t), SetOwnerTask(t))
KD_GROUP_SET(SetOwnerWord(CharaTask* w), SetOwnerWord(w), SetOwnerWord(w))

#undef KD_GROUP_SET

void EffectTaskGroup::SendMessage(const EffectMessage& m) {
    ForParts([&](IEffect& p) { p.SendMessage(m); });
}
void EffectTaskGroup::QueryMessage(EffectQuery& q) {
    // One query object visits the parts in slot order, so what an earlier part writes is there for
    // the next. The group adds no answer of its own.
    ForParts([&](IEffect& p) { p.QueryMessage(q); });
}

void EffectTaskGroup::Stop() {
    for (IEffect*& p : parts_) {
        if (!p) continue;
        IEffect* part = p;
        // The slot is emptied and the link cut before the part stops. A ReleaseLink coming back
        // from it then finds nothing, so live_ is not lowered twice and Stop is not entered again.
        p = nullptr;
        --live_;
        part->SetLinkedFrom(nullptr);
        part->Stop();
    }
    EffectTaskBase::Stop();
}

void EffectTaskGroup::RequestEnd() {
    // Guards against a part that asks the group to end while it is being asked itself. The mark is
    // cleared afterwards, so a later request goes through again.
    if (ending_) return;
    ending_ = 1;
    ForParts([](IEffect& p) { p.RequestEnd(); });
    EffectTaskBase::RequestEnd();
    ending_ = 0;
}

bool EffectTaskGroup::IsRunning() {
    // The group's own state plays no role: without a running part, or with no parts at all, the
    // answer is false.
    for (IEffect* p : parts_)
        if (p && p->IsRunning()) return true;
    return false;
}

bool EffectTaskGroup::FollowsOwnerStun() {
    // One part that does not follow is enough to refuse for the whole group.
    for (IEffect* p : parts_)
        if (p && !p->FollowsOwnerStun()) return false;
    return EffectTaskBase::FollowsOwnerStun();
}

void EffectTaskGroup::ReleaseLink(IEffect* part) {
    bool found = false;
    for (IEffect*& p : parts_) {
        if (p == part && part) {
            p = nullptr;
            found = true;
            break;
        }
    }
    // Only a part the group holds counts down.
    if (!found) return;
    // With three parts, releases take live_ from 3 to 2 to 1 to 0, and the last one ends the
    // group. The slots are empty by then, so Stop has just the base left to stop.
    if (--live_ <= 0) Stop();
}

void EffectTaskGroup::LateUpdate() {
    if (IsHeld()) return;
    ++elapsed_;
}
