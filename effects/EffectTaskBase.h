// EffectTaskBase: the effect task over CharaTask. It holds the request's
// timing (fade-in, length, fade-out), colours, scale and links, ages one
// frame per advancing frame once its delay ran out, stops past its total
// and deletes itself in the task manager's next update pass.
#pragma once

#include <cstdint>

#include "actor/CharaTask.h"
#include "effects/EffectPool.h"
#include "effects/IEffect.h"

// CharaTask comes first, so the action handlers (CharaTask member pointers)
// reach the effect without an adjustment.
class EffectTaskBase : public CharaTask, public IEffect {
public:
    KD_EFFECT_POOLED
    EffectTaskBase(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~EffectTaskBase() override;

    using CharaTask::GetPosition;

    // --- IEffect -------------------------------------------------------------
    void ApplyEvent(EffectEvent& event) override;
    void SetPosition(float x, float y, float z) override;
    void GetPosition(float* x, float* y, float* z) override;
    void AddPosition(float x, float y, float z) override;
    void SetRotation(float x, float y, float z) override;
    void GetRotation(float* x, float* y, float* z) override;
    void AddRotation(float dx, float dy, float dz) override;
    void SetVelocity(float x, float y, float z) override;
    void GetVelocity(float* x, float* y, float* z) override;
    void AddVelocity(float dx, float dy, float dz) override;
    void SetScale(float x, float y, float z) override;
    void GetScale(float* x, float* y, float* z) override;
    void SetFacing(int32_t f) override;
    int32_t GetFacing() override { return facing; }
    void SetRoll(float r) override;
    // The sum of two angles, so it does not round-trip: with roll_ 10 and rotation z 5 it returns
    // 15, and SetRoll(15) would make the next read 20.
    float GetRoll() override { return roll_ + rotation[2]; }
    void AddRoll(float d) override;
    // Stays with this effect; the user values are not forwarded to linked ones.
    void SetUserPair(int32_t a, int32_t b) override { userPair_[0] = a, userPair_[1] = b; }
    void GetUserPair(int32_t* a, int32_t* b) override;
    void SetUserTriple(float a, float b, float c) override;
    void GetUserTriple(float* a, float* b, float* c) override;
    void SetMatrix(const float m[16]) override;
    const float* GetMatrix() override { return matrix_; }
    // Only stored, never freed here, so the target must outlive its use. EffectTask also reads
    // non-null as screen mode.
    void SetUserPointer(void* p) override { userPointer_ = p; }
    void* GetUserPointer() override { return userPointer_; }
    void SetColor(int32_t n, float r, float g, float b, float a) override;
    // The shorthands all end in SetColor or SetAlpha, so overriding those two covers them and the
    // links are still served.
    void SetColor0(float r, float g, float b, float a) override { SetColor(0, r, g, b, a); }
    // Points into the live array, so later colour changes show through it.
    const float* GetColor(int32_t n) override { return colour_[n == 1 ? 1 : 0]; }
    const float* GetColor0() override { return GetColor(0); }
    void SetAlpha(int32_t n, float a) override;
    void SetAlpha0(float a) override { SetAlpha(0, a); }
    float GetAlpha(int32_t n) override { return colour_[n == 1 ? 1 : 0][3]; }
    float GetAlpha0() override { return GetAlpha(0); }
    void SetColor1(float r, float g, float b, float a) override { SetColor(1, r, g, b, a); }
    const float* GetColor1() override { return GetColor(1); }
    // Another name for the first colour, not a third one: writing here replaces what GetColor0
    // returns.
    void SetColor0B(float r, float g, float b, float a) override { SetColor0(r, g, b, a); }
    const float* GetColor0B() override { return GetColor0(); }
    void ClearLength() override;
    int32_t GetTotalFrames() override;
    int32_t GetElapsed() override { return elapsed_; }
    void SetFadeIn(int32_t n) override;
    int32_t GetFadeIn() override { return fadeIn_; }
    void SetFadeOut(int32_t n) override;
    int32_t GetFadeOut() override { return fadeOut_; }
    void SetLength(int32_t n) override;
    int32_t GetLength() override { return length_; }
    void SetPauseOnStun(int32_t on) override;
    bool PausesOnStun() override { return pauseOnStun_ != 0; }
    void SetTakesHitStop(int32_t on) override;
    bool TakesHitStop() override { return takesHitStop_ != 0; }
    void SetStun(int32_t n) override;
    int32_t GetStun() override { return stunCount; }
    void SetHitStop(int32_t n) override;
    // Reads 0 for an effect that does not take hit stop, even while the field counts. The hold
    // checks use this getter for that reason; testing hitStop directly would stop such effects
    // too.
    int32_t GetHitStop() override { return takesHitStop_ ? hitStop : 0; }
    void SetFreeze(int32_t n) override;
    int32_t GetFreeze() override { return freeze; }
    // Sets the wait exactly as given, without the extra frame ApplyEvent adds, and does not
    // forward it. After a request with delay 5 and no extra delay, GetDelay returns 6.
    void SetDelay(int32_t n) override { SetWait(n); }
    int32_t GetDelay() override { return GetWait(); }
    CharaEffectList* GetOwnerList() override { return ownerList_; }
    // Changes the pointer only. The caller must keep the list's contents in step, since Detach
    // removes the effect from whichever list is stored here.
    void SetOwnerList(CharaEffectList* list) override { ownerList_ = list; }
    int32_t GetEffectIndex() override { return effectIndex_; }
    int32_t GetSubId() override { return subId_; }
    int32_t GetCharaIndex() override { return charaIndex_; }
    // Index 15 marks the common set. The default of 16 is not common, so the index must be set
    // before this is asked.
    bool IsCommonEffect() override { return GetCharaIndex() == 15; }
    void Stop() override;
    void RequestEnd() override;
    // True from construction, even during the delay, until Stop.
    bool IsRunning() override { return running_ == 1; }
    void SetEnable(int32_t on) override;
    void Enable() override { SetEnable(1); }
    void Disable() override { SetEnable(0); }
    // The flag overrides SetEnable(0), but nothing shows a stopped effect.
    bool IsVisible() override { return (GetFlag() || enable_ != 0) && IsRunning(); }
    void SetFlag(int32_t on) override;
    bool GetFlag() override { return flag_ == 1; }
    void SetAttackRecord(const AttackRecord& record) override;
    // Gives the task's own record, so edits through the pointer change the attack directly.
    AttackRecord* GetAttackRecord() override { return &attack; }
    ActionFlag* GetActionFlag() override { return &actionFlag; }
    void SetAttackPowerScale(float s) override;
    float GetAttackPowerScale() override { return attackPowerScale_; }
    void SetFollowsOwnerStun(int32_t on) override;
    bool FollowsOwnerStun() override { return followsOwnerStun_ != 0; }
    void SetAttachment(const EffectAttach& a) override { attachment_ = a; }
    const EffectAttach* GetAttachment() override { return &attachment_; }
    void SetLinkedFrom(IEffect* e) override { linkedFrom_ = e; }
    IEffect* GetLinkedFrom() override { return linkedFrom_; }
    void ReleaseLink(IEffect* e) override;
    bool SetLinkedEffect(IEffect* e) override;
    IEffect* GetLinkedEffect() override { return linked_; }
    void SetOwnerTask(CharaTask* t) override { owner = t; }
    CharaTask* GetOwnerTask() override { return owner; }
    void SetOwnerWord(CharaTask* w) override { ownerWord_ = w; }
    CharaTask* GetOwnerWord() override { return ownerWord_; }
    void SendMessage(const EffectMessage&) override {}
    void QueryMessage(EffectQuery&) override {}
    CharaTask* AsTask() override { return this; }
    // The exact opposite of FollowsOwnerStun by default; a class that overrides one should keep
    // the other in agreement.
    bool IgnoresOwnerStun() override { return followsOwnerStun_ == 0; }

    // --- operations the effect classes answer --------------------------------
    virtual void OnEvent(const EffectEvent&) {}
    // ApplyEvent passes the event's four parameter words here just before OnEvent, so OnEvent can
    // use what was stored.
    virtual void SetParams(const float* /*words*/, int32_t /*count*/) {}
    // Added to the requested delay once per request, not read again each frame.
    virtual int32_t GetExtraDelay() { return 0; }
    // The argument is 1 under hit stop or stun and 0 on an advancing frame.
    virtual void SetPaused(int32_t /*held*/) {}
    virtual void ApplyVelocity();
    // Last step of an advancing frame, after script and action handler. It is empty here, so
    // ageing through AddElapsed and stopping at the end belong to the overrides.
    virtual void UpdateRunning() {}
    virtual bool IsMirrored() { return false; }
    virtual bool IsNoShakeX() { return false; }
    virtual bool IsNoShakeY() { return false; }
    virtual bool HoldsBGOff() { return false; }
    // Decides whether stun holds the effect, through IsHeldByStun. With pauseOnStun_ at its
    // default of 0, stun is counted but does not stop it.
    virtual bool IgnoresStun() { return pauseOnStun_ == 0; }
    // The hold checks in this class ask GetHitStop instead, so overriding this alone does not make
    // an effect step through hit stop.
    virtual bool IgnoresHitStop() { return takesHitStop_ == 0; }
    // Runs after the children have a new owner and before the delete, which makes it the last
    // point where the whole object can be used.
    virtual void OnDying() {}
    virtual void StepEffect() {}
    virtual void PlaySound(int32_t n, bool common);
    virtual void PlaySE(int32_t n);
    virtual void PlayFighterSE(int32_t n);
    // The route taken at the end of a round; override it to let an effect live on.
    virtual void StopAlias() { Stop(); }
    virtual IKDScript* GetScript() { return nullptr; }
    virtual void OnStandAction() {}
    virtual void OnHitOverAction() {}
    // Added to the draw priority in ApplyEvent. Facing is already set when it is called, but side
    // and owner are not.
    virtual int32_t GetPriorityOffset() { return 0; }
    // With a limit of 3, the third hit makes this true. A limit of 0 is reached before any hit.
    virtual bool IsCountAtLimit() { return hitCount_ >= hitLimit_; }

    // --- CharaTask / CNextTask -----------------------------------------------
    void TickWait() override;
    void OnDead() override;
    void Step() override;
    void LateUpdate() override;
    void OnHitConfirmed(int32_t a, int32_t b) override;
    void OnChildHitConfirmed(int32_t a, int32_t b) override;
    void PlaySESelf(int32_t a, int32_t b, int32_t c, int32_t d) override;
    bool IsSEPlaying(int32_t a, int32_t b) override;
    void SetCharaStateValue(int32_t kind, int32_t count, const int32_t* values) override;
    CharaHandler GetActionHandler(ActionKey key) override;
    void OnCharaEvent(const CharaEvent& event) override;

    // --- helpers ---------------------------------------------------------------
    void Detach();
    float GetFadeInRate();
    float GetFadeOutRate();
    bool IsFadingIn() { return elapsed_ < fadeIn_; }
    // The stretch between the fades: fade-in 10, length 60 and fade-out 20 give elapsed 10 to 69.
    // An endless effect stays steady once its fade-in is over.
    bool IsSteady() { return elapsed_ >= fadeIn_ && !IsFadingOut(); }
    bool IsFadingOut();
    float GetProgress();
    int32_t GetFadeOutElapsed();
    float GetPausedFade();
    void MakeChildEvent(EffectEvent& out, const EffectEvent& source, int32_t effectIndex, bool copyTiming,
                        int32_t priorityAdd, int32_t taskPriorityAdd);
    // The held state of the life step: hit stop, freeze or stun.
    bool IsHeld();
    // Stunned effects hold unless they step while stunned (IgnoresStun).
    bool IsHeldByStun() { return !IgnoresStun() && stunCount > 0; }

    // May be called ahead of time to avoid sorting during the first action lookup; calling it
    // again does no harm.
    static void SortActionTable();
    static bool IsActionTableSorted();

    // The factory sets these after making the effect.
    void SetEffectIndex(int32_t n) { effectIndex_ = n; }
    // Takes effect for later queries only; nothing already loaded or listed is changed.
    void SetCharaIndex(int32_t n) { charaIndex_ = n; }
    // Draw order, separate from the task priority below, which orders the task itself.
    int32_t GetDrawPriority() const { return priority_; }
    uint32_t GetTaskPriority() const { return CNextTask::GetPriority(); }
    int32_t GetHitCount() const { return hitCount_; }
    // A projectile's processed hit.
    void CountProjectileHit() { ++hitCount_; }
    void SetHitLimit(int32_t n) { hitLimit_ = n; }
    bool HoldsBGOffCount() const { return bgOffHeld_ != 0; }

protected:
    // The life step of an advancing frame (Part of UpdateLifetime).
    void UpdateLifetime();
    // Takes any value without a check. The fade tests derive from elapsed_, so a jump also changes
    // the phase the effect is in.
    void SetElapsed(int32_t n) { elapsed_ = n; }
    void AddElapsed() { ++elapsed_; }
    void SetDrawPriority(int32_t p) { priority_ = p; }
    void CountHit() { ++hitCount_; }

    int32_t userPair_[2] = {0, 0};
    float userTriple_[3] = {0, 0, 0};
    // The first colour starts as opaque white and the second as all zero.
    float colour_[2][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}};
    // -1 means not set; ApplyEvent replaces it only with a value of 0 or more. A class that relies
    // on the fades should give its own default, since the event may leave them out.
    int32_t fadeIn_ = -1;
    int32_t fadeOut_ = -1;
    // Negative means endless: no total, no progress and no fade-out until RequestEnd gives it a
    // length.
    int32_t length_ = -1;
    float scale_[3] = {1, 1, 1};
    int32_t effectIndex_ = -1;
    int32_t subId_ = 0;
    int32_t charaIndex_ = 16;
    int32_t elapsed_ = 0;
    CharaEffectList* ownerList_ = nullptr;
    int32_t priority_ = -1;
    int32_t pauseOnStun_ = 0;
    int32_t takesHitStop_ = 1;
    int32_t hitCount_ = 0;
    // One hit reaches the limit unless SetHitLimit raises it.
    int32_t hitLimit_ = 1;
    float attackPowerScale_ = 1.0f;
    int32_t followsOwnerStun_ = 1;
    // Identity, so an effect that receives no matrix is not transformed by this one.
    float matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float roll_ = 0.0f;
    int32_t enable_ = 1;
    // Neither on nor off before a request; GetFlag reads -1 as off.
    int32_t flag_ = -1;
    void* userPointer_ = nullptr;
    // This effect's share of the shared BGOffCounter, either 0 or 1. It must change together with
    // each Push and Pop, or the shared count drifts.
    int32_t bgOffHeld_ = 0;
    // The two link pointers own nothing. The destructor unhooks both ends, so an effect may be
    // deleted before its partner.
    IEffect* linkedFrom_ = nullptr;
    IEffect* linked_ = nullptr;
    EffectAttach attachment_;
    // Updated only while GetPausedFade sees a held effect that can fade, so it can be older than
    // the previous frame.
    float lastEyeDepth_ = 0.0f;
    int32_t running_ = 1;
    CharaTask* ownerWord_ = nullptr;
    // Set while Stop or RequestEnd walks the links (guards re-entry).
    int32_t ending_ = 0;
};

// The eye z of the current camera view (0 without a graphics context).
float CurrentEyeDepth();

class CNextGraphic;
class INextSpriteManager;
// Where effects find the camera views and the sprite batch: the
// application's, unless a program that runs no application sets its own
// (null puts the application's back).
void SetEffectDrawTargets(CNextGraphic* graphic, INextSpriteManager* batch);
// Can be null when neither an own target nor an application graphic exists, as CurrentEyeDepth
// allows for.
CNextGraphic* GetEffectGraphic();
// Null when no batch was set and no application runs, so callers must test it before drawing.
INextSpriteManager* GetEffectSpriteBatch();
