// Effect3DTask: the 3D effect. A model instance placed in the world or on
// the screen, played by its model motion, tinted by the effect's colours,
// carrying child effects on its bones.
#pragma once

#include <memory>

#include "effects/EffectResource.h"
#include "effects/EffectTaskBase.h"
#include "effects/SmfMotion.h"

class CNextView;

// Plays the current model motion of an instance.
struct EffectMotionHolder {
    int32_t motion = -1;
    float frame = 0.0f;
    float frames = 0.0f;
    float speed = 1.0f;
    int32_t hold = 0;    // 1: stands at the end; 0: wraps
    int32_t repeat = 0;  // the play-once word of the end modes 0 and 1
    int32_t ended = 0;

    void Start(int32_t n, float frameCount, bool holdAtEnd);
    void Update();
};

class Effect3DTask : public EffectTaskBase {
public:
    Effect3DTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~Effect3DTask() override;

    // Takes ownership of the instance. 1.
    int32_t InitFromInstance(EffectModelInstance* instance);
    void ResetModelState();
    EffectModel* GetModel() { return instance_ ? &instance_->Model() : nullptr; }
    float GetInstanceFrame() { return holder_.frame; }
    EffectModelInstance* GetInstance() { return instance_; }
    const EffectMotionHolder& GetMotionHolder() const { return holder_; }
    bool HasFixedViews() const { return fixedViews_[0] != nullptr; }

    virtual void BindModelScene(const EffectEvent&) {}
    // The last step of the event hook, for a valid instance.
    virtual void OnStart() {}
    virtual void UpdateModel();
    virtual void ApplyColor();
    virtual void UpdateModelPosition();
    virtual void UpdateModelRotation();
    virtual void UpdateModelScale();
    virtual void UpdateModelUv();
    // The palette lookup of a palette-drawn model: the keyframe motion's
    // palette track gives the value and the row; without one the value
    // scrolls by the model's speed.
    void UpdateModelPalette();
    const CCollision* MotionCollision(int32_t list) const;
    virtual void StepMotion();
    virtual void Advance();

    void OnEvent(const EffectEvent& e) override;
    void SetPaused(int32_t held) override;
    void UpdateRunning() override;
    int32_t GetExtraDelay() override;
    bool IsNoShakeX() override;
    bool IsNoShakeY() override;
    bool HoldsBGOff() override;
    IKDScript* GetScript() override;
    void StepEffect() override {}

    void OnDead() override;
    // The instance's attack (list 0) or body (list 1) collision copy of the
    // current model motion, posed on the effect's model; null when the
    // model plays no motion or its record names no set. The actors' hit
    // pass reads them as it reads a fighter's.
    const CCollision* GetAttackCollision() override { return MotionCollision(0); }
    const CCollision* GetBodyCollision() override { return MotionCollision(1); }
    int32_t OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker) override;
    int32_t OnAttackLanded(const AttackRecord* record, const HitContact* contact, CharaTask* defender) override;
    void SetMotion(int32_t n, bool loop) override;
    void SetMotionDuration(int32_t d) override;
    int32_t GetMotionNo() override { return holder_.motion; }
    float GetMotionFrame() override;
    float GetMotionProgress() override;
    bool IsMotionEnd() override { return holder_.ended != 0; }
    void SetMotionTime(float t) override { holder_.frame = t; }
    float* GetBonePosition(int32_t bone, float out[3]) override;
    float* GetBoneMatrix(int32_t bone, float out[16]) override;
    void CreateEffect(const EffectEvent& e) override;
    void SetMeshDisplay(int32_t n, int32_t v) override;

protected:
    bool FacingDiffers();
    uint32_t DefFlags() const { return instance_ && instance_->Def() ? instance_->Def()->flags : 0; }
    // A screen-mode view: orthographic over the render size.
    static void MakeScreenView(CNextView& view);
    static constexpr int32_t kScreenWidth = 1280, kScreenHeight = 768;
    void FreeFixedViews();
    // The instance's drawn model follows the model copy.
    void SyncDraw();

    EffectModelInstance* instance_ = nullptr;
    int32_t instanceIndex_ = -1;
    int32_t positionMode_ = 0;
    EffectMotionHolder holder_;
    int32_t endMode_ = EffectEndMode::Loop;
    int32_t cull_ = 0;
    CNextView* fixedViews_[2] = {nullptr, nullptr};
    SmfMotionPlayer keyframe_;
    float vectors_[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
};
