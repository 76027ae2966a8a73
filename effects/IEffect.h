// IEffect: what fighters, factories, owner lists and other effects may ask
// of an effect. EffectTaskBase (effects/EffectTaskBase.h) implements it over
// CharaTask; groups, 2D and 3D effects and every effect class derive from it.
#pragma once

#include <cstdint>

#include "records/AttackRecord.h"

// Pointers and references are the only way these four types appear below, so their headers are not
// needed here; code that looks inside one must include its definition itself.
class ActionFlag;
class CharaEffectList;
class CharaTask;
struct EffectEvent;

// How a child follows its parent 3D effect.
struct EffectAttach {
    // The default is unattached, and bone has a meaning only for type 1.
    int32_t type = 0;  // 0 none, 1 a bone of the parent's model, 2 the parent's position
    int32_t spare0 = 0;
    int32_t bone = 0;
    float offset[3] = {0, 0, 0};
    int32_t spare1 = 0;
};

// SendMessage takes this by const reference and returns nothing, so a receiver has no way to reply
// through it; a question that needs a reply goes out as an EffectQuery.
struct EffectMessage {
    int32_t type = 0;
    int32_t args[4] = {};
};

// The caller sets type, passes the query to QueryMessage by mutable reference, then looks at
// answered before using answer. Since answered starts at 0, a query nobody filled in can be told
// from a real answer of 0.0.
struct EffectQuery {
    int32_t type = 0;
    float answer = 0.0f;
    int32_t answered = 0;
};

// Everything but the destructor is pure virtual and there is no data, so a function added here
// must be defined somewhere in each concrete effect's class chain before that effect can be
// created.
class IEffect {
public:
    // Virtual so that deleting an effect through an IEffect pointer runs the destructor of its
    // real class.
    virtual ~IEffect() = default;

    virtual void ApplyEvent(EffectEvent& event) = 0;
    virtual void SetPosition(float x, float y, float z) = 0;
    // The three values come back through the pointers, and nothing here promises that null is
    // accepted, so pass three valid addresses. The other getters of this shape follow the same
    // rule.
    virtual void GetPosition(float* x, float* y, float* z) = 0;
    virtual void AddPosition(float x, float y, float z) = 0;
    virtual void SetRotation(float x, float y, float z) = 0;
    virtual void GetRotation(float* x, float* y, float* z) = 0;
    virtual void AddRotation(float dx, float dy, float dz) = 0;
    virtual void SetVelocity(float x, float y, float z) = 0;
    virtual void GetVelocity(float* x, float* y, float* z) = 0;
    virtual void AddVelocity(float dx, float dy, float dz) = 0;
    virtual void SetScale(float x, float y, float z) = 0;
    virtual void GetScale(float* x, float* y, float* z) = 0;
    virtual void SetFacing(int32_t facing) = 0;
    virtual int32_t GetFacing() = 0;
    virtual void SetRoll(float roll) = 0;
    virtual float GetRoll() = 0;
    virtual void AddRoll(float d) = 0;
    virtual void SetUserPair(int32_t a, int32_t b) = 0;
    virtual void GetUserPair(int32_t* a, int32_t* b) = 0;
    virtual void SetUserTriple(float a, float b, float c) = 0;
    virtual void GetUserTriple(float* a, float* b, float* c) = 0;
    // The 16 is not checked by the compiler, because an array parameter is just a pointer; the
    // caller must supply all sixteen floats.
    virtual void SetMatrix(const float m[16]) = 0;
    virtual const float* GetMatrix() = 0;
    // The type is lost in the void pointer, so whoever sets it and whoever reads it back must
    // agree on what it points to.
    virtual void SetUserPointer(void* p) = 0;
    virtual void* GetUserPointer() = 0;
    virtual void SetColor(int32_t n, float r, float g, float b, float a) = 0;
    virtual void SetColor0(float r, float g, float b, float a) = 0;
    virtual const float* GetColor(int32_t n) = 0;
    virtual const float* GetColor0() = 0;
    virtual void SetAlpha(int32_t n, float a) = 0;
    virtual void SetAlpha0(float a) = 0;
    virtual float GetAlpha(int32_t n) = 0;
    virtual float GetAlpha0() = 0;
    virtual void SetColor1(float r, float g, float b, float a) = 0;
    virtual const float* GetColor1() = 0;
    virtual void SetColor0B(float r, float g, float b, float a) = 0;
    virtual const float* GetColor0B() = 0;
    virtual void ClearLength() = 0;
    virtual int32_t GetTotalFrames() = 0;
    virtual int32_t GetElapsed() = 0;
    virtual void SetFadeIn(int32_t n) = 0;
    virtual int32_t GetFadeIn() = 0;
    virtual void SetFadeOut(int32_t n) = 0;
    virtual int32_t GetFadeOut() = 0;
    virtual void SetLength(int32_t n) = 0;
    virtual int32_t GetLength() = 0;
    // The switch goes in as an integer but is read back as a bool, so a getter cannot return the
    // exact number that was set. The other on parameters with a bool getter behave alike.
    virtual void SetPauseOnStun(int32_t on) = 0;
    virtual bool PausesOnStun() = 0;
    virtual void SetTakesHitStop(int32_t on) = 0;
    virtual bool TakesHitStop() = 0;
    virtual void SetStun(int32_t n) = 0;
    virtual int32_t GetStun() = 0;
    virtual void SetHitStop(int32_t n) = 0;
    virtual int32_t GetHitStop() = 0;
    virtual void SetFreeze(int32_t n) = 0;
    virtual int32_t GetFreeze() = 0;
    virtual void SetDelay(int32_t n) = 0;
    virtual int32_t GetDelay() = 0;
    virtual CharaEffectList* GetOwnerList() = 0;
    virtual void SetOwnerList(CharaEffectList* list) = 0;
    virtual int32_t GetEffectIndex() = 0;
    virtual int32_t GetSubId() = 0;
    virtual int32_t GetCharaIndex() = 0;
    virtual bool IsCommonEffect() = 0;
    // The default projectile hooks for a forced end, the floor, the end of hits and a knock-out
    // all call this, so changing its effect changes every projectile class that keeps those
    // defaults.
    virtual void Stop() = 0;
    virtual void RequestEnd() = 0;
    virtual bool IsRunning() = 0;
    virtual void SetEnable(int32_t on) = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool IsVisible() = 0;
    virtual void SetFlag(int32_t on) = 0;
    virtual bool GetFlag() = 0;
    virtual void SetAttackRecord(const AttackRecord& record) = 0;
    // Unlike the setter's const reference, this pointer is mutable, so a caller can edit the
    // record it points to without passing through SetAttackRecord.
    virtual AttackRecord* GetAttackRecord() = 0;
    virtual ActionFlag* GetActionFlag() = 0;
    virtual void SetAttackPowerScale(float s) = 0;
    virtual float GetAttackPowerScale() = 0;
    virtual void SetFollowsOwnerStun(int32_t on) = 0;
    virtual bool FollowsOwnerStun() = 0;
    virtual void SetAttachment(const EffectAttach& a) = 0;
    virtual const EffectAttach* GetAttachment() = 0;
    virtual void SetLinkedFrom(IEffect* e) = 0;
    virtual IEffect* GetLinkedFrom() = 0;
    virtual void ReleaseLink(IEffect* e) = 0;
    // False (and the link unchanged) when e would close a cycle.
    virtual bool SetLinkedEffect(IEffect* e) = 0;
    // After a refused SetLinkedEffect this still gives the earlier link, so check that call's
    // result before relying on the new one.
    virtual IEffect* GetLinkedEffect() = 0;
    virtual void SetOwnerTask(CharaTask* t) = 0;
    virtual CharaTask* GetOwnerTask() = 0;
    // This has the same pointer type as the owner task, so the compiler will not notice if the two
    // are mixed up.
    virtual void SetOwnerWord(CharaTask* w) = 0;
    virtual CharaTask* GetOwnerWord() = 0;
    virtual void SendMessage(const EffectMessage& m) = 0;
    virtual void QueryMessage(EffectQuery& q) = 0;

    // The task this effect is (every effect is a CharaTask).
    virtual CharaTask* AsTask() = 0;
    // A fighter's stun is not passed to an effect answering true.
    virtual bool IgnoresOwnerStun() = 0;
};

// The effect of a task in an owner list; null for an actor that is no effect.
IEffect* AsEffect(CharaTask* task);
