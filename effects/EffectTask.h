// EffectTask: the 2D effect. One sprite driven by a sprite instance: steps
// of texture, source rectangle and pivot with loop rules, the effect's
// colours and scale, placed at the projection of its world position or at
// a screen point.
#pragma once

#include "effects/EffectResource.h"
#include "effects/EffectTaskBase.h"
#include "effects/SmfMotion.h"
#include "engine/NextSprite.h"

class EffectTask : public EffectTaskBase {
public:
    EffectTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~EffectTask() override;

    // Takes ownership of the instance (null makes an invalid one). 1.
    int32_t InitFromInstance(EffectSpriteInstance* instance);
    // The base class calls StepEffect from Step, but sprite effects leave that empty further down,
    // so per-frame work in a subclass has to hang on another hook.
    void SetAnimeFrame(int32_t n);
    void FreeSpriteInstance();

    virtual void CreateSprite();
    virtual void RegisterSprite();
    virtual void OnApplied(const EffectEvent&);
    virtual void UpdateSprite(int32_t paused);
    virtual void ApplyMotion();
    virtual void UpdateScale();
    virtual void UpdateRotation();
    virtual void UpdatePosition();
    virtual void UpdateColor();
    virtual void UpdateScroll();
    virtual void StepAnimation();
    virtual void Advance();
    // Null until spriteCount_ is nonzero. The sprite is a member, so the pointer dies with the
    // task.
    CNextSprite* GetSprite() { return spriteCount_ ? &sprite_ : nullptr; }
    virtual bool ScalesOffset() { return false; }
    virtual bool RotatesOffset() { return false; }
    virtual bool MirrorsScreenX();
    virtual bool MirrorsRotation();
    virtual bool MirrorsScale();
    virtual bool MirrorsOffset();
    virtual bool AddsExtraAngle() { return true; }

    // ApplyEvent calls this last, after position, colours, timing, owner and parameters are
    // stored.
    void OnEvent(const EffectEvent& e) override;
    int32_t GetExtraDelay() override;
    // UpdateLifetime passes 1 while hit stop or stun holds the effect and 0 on an advancing frame.
    // A freeze returns before either call, so the last state stays.
    void SetPaused(int32_t held) override;
    bool IsNoShakeX() override;
    bool IsNoShakeY() override;
    bool HoldsBGOff() override;
    IKDScript* GetScript() override;
    void StepEffect() override {}

    void SetMotion(int32_t n, bool loop) override;
    void SetMotionDuration(int32_t d) override;
    // Only one motion can be bound, so the number is 0 when there is one and -1 when there is
    // none.
    int32_t GetMotionNo() override { return motion_.IsBound() ? 0 : -1; }
    float GetMotionFrame() override { return motionTime_; }
    float GetMotionProgress() override;
    bool IsMotionEnd() override { return motionEnded_ != 0; }
    void SetMeshDisplay(int32_t, int32_t) override {}
    void CreateEffect(const EffectEvent& e) override;
    float* GetBonePosition(int32_t bone, float out[3]) override;

    EffectSpriteInstance* GetInstance() { return instance_; }
    int32_t GetStepIndex() const { return step_; }
    int32_t GetStepFrame() const { return stepFrame_; }
    void SetJumpTrigger() { jumpTrigger_ = 1; }
    // The user pointer doubles as the mode switch: setting any non-null pointer selects the screen
    // point over the world position.
    bool IsScreenMode() { return GetUserPointer() != nullptr; }

protected:
    bool MirrorTest(uint32_t flag);
    // A step's loop decision (counts a counted loop).
    bool StepLoops(const EffectStep& s);
    uint32_t EntryFlags() const;

    CNextSprite sprite_;
    int32_t spriteCount_ = 0;
    int32_t step_ = 0;
    int32_t stepFrame_ = 0;
    int32_t jumpTrigger_ = 0;
    // Starts at -1, which keeps "no count yet" apart from a count that has reached 0.
    int32_t loopCounter_ = -1;
    EffectSpriteInstance* instance_ = nullptr;
    SmfMotionPlayer motion_;
    // A float, so the position in the motion can fall between whole frames.
    float motionTime_ = 0.0f;
    int32_t motionEndMode_ = 3;
    float motionSpeed_ = 1.0f;
    int32_t motionEnded_ = 0;
    float scrollSpeed_[2] = {0, 0};
    float scrollTotal_[2] = {0, 0};
    int32_t scrollOff_ = 0;
};
