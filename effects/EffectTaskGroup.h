// EffectTaskGroup: the effect of a multi-part entry. It draws nothing; it
// passes every setter and end request on to its parts and lives as long as
// any part does.
#pragma once

#include <vector>

#include "effects/EffectPool.h"
#include "effects/EffectTaskBase.h"

// Holds plain pointers to its parts and does not delete them. A part's slot number is fixed when
// it is added and stays the same when others leave, because slots are emptied rather than closed
// up.
class EffectTaskGroup : public EffectTaskBase {
public:
    EffectTaskGroup(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~EffectTaskGroup() override;

    // Sizes the part array; false without memory.
    bool AllocParts(int32_t count);
    // Stores the part at the next slot and makes the group its linked-from.
    void AddPart(IEffect* part);
    // Counts slots, including those not yet filled or already emptied; GetLiveCount gives the
    // parts still held.
    int32_t GetPartCount() const { return int32_t(parts_.size()); }
    int32_t GetLiveCount() const { return live_; }
    // Null means either an index out of range or an empty slot, so callers looping up to
    // GetPartCount must test the result.
    IEffect* GetPart(int32_t i) const { return i >= 0 && i < GetPartCount() ? parts_[size_t(i)] : nullptr; }

    void ApplyEvent(EffectEvent& event) override;
    void SetPosition(float x, float y, float z) override;
    void AddPosition(float x, float y, float z) override;
    void SetRotation(float x, float y, float z) override;
    void AddRotation(float dx, float dy, float dz) override;
    void SetVelocity(float x, float y, float z) override;
    void AddVelocity(float dx, float dy, float dz) override;
    void SetScale(float x, float y, float z) override;
    void SetFacing(int32_t f) override;
    void SetRoll(float r) override;
    void AddRoll(float d) override;
    void SetMatrix(const float m[16]) override;
    void SetColor(int32_t n, float r, float g, float b, float a) override;
    void SetAlpha(int32_t n, float a) override;
    void ClearLength() override;
    void SetFadeIn(int32_t n) override;
    void SetFadeOut(int32_t n) override;
    void SetLength(int32_t n) override;
    void SetPauseOnStun(int32_t on) override;
    void SetTakesHitStop(int32_t on) override;
    void SetStun(int32_t n) override;
    void SetHitStop(int32_t n) override;
    void SetFreeze(int32_t n) override;
    void SetEnable(int32_t on) override;
    void SetFlag(int32_t on) override;
    void SetAttackPowerScale(float s) override;
    void SetFollowsOwnerStun(int32_t on) override;
    void SetUserPair(int32_t a, int32_t b) override;
    void SetUserTriple(float a, float b, float c) override;
    void SetAttackRecord(const AttackRecord& r) override;
    void SetOwnerTask(CharaTask* t) override;
    void SetOwnerWord(CharaTask* w) override;
    void SendMessage(const EffectMessage& m) override;
    void QueryMessage(EffectQuery& q) override;
    void Stop() override;
    void RequestEnd() override;
    bool IsRunning() override;
    bool FollowsOwnerStun() override;
    void ReleaseLink(IEffect* part) override;
    // The group's own per-frame work is the elapsed count in LateUpdate.
    void StepEffect() override {}
    void LateUpdate() override;

private:
    // Each slot is read when the loop reaches it, so a part released by an earlier call is
    // skipped. The callback may empty slots but must not resize parts_, which would invalidate the
    // loop.
    template <class Fn>
    void ForParts(Fn&& fn) {
        for (IEffect* p : parts_)
            if (p) fn(*p);
    }

    // Indexed by slot; null marks a slot that is unfilled or released.
    std::vector<IEffect*, EffectPoolAllocator<IEffect*>> parts_;
    // The next slot AddPart fills. Releasing a part does not move it back, so emptied slots are
    // not used again until AllocParts starts over.
    size_t next_ = 0;
    // Goes up in AddPart and down wherever a filled slot is emptied.
    int32_t live_ = 0;
};
