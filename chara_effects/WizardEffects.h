// The wizard's effects: the ground hold (a colour proxy of the common set
// that picks the trap of a side's colours, the trap and the held-opponent
// effect), the mine field with its flash and blink helpers, the star dust,
// meteor, big bang and trap projectiles, and the charge aura, high blow,
// high slash and summon circle.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/EffectTask.h"
#include "effects/FlyEffect.h"
#include "engine/NextTask.h"

class EffectKeyChain;
class WiMineFieldEffect;

// --- ground hold ------------------------------------------------------------------------------

// Draws nothing: on its start it spawns the ground-hold effect fitting a
// side's colour variant and its size class through the common factory and
// links it; requests, commands and queries pass on to that effect.
class WiGroundHoldColorProxyEffect : public EffectTask {
public:
    WiGroundHoldColorProxyEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority, int32_t mode,
                                 int32_t size);
    static EffectTask* Create0(INextTaskManager* m, CNextScene* s, uint32_t p);
    static EffectTask* Create1(INextTaskManager* m, CNextScene* s, uint32_t p);
    static EffectTask* Create2(INextTaskManager* m, CNextScene* s, uint32_t p);
    static EffectTask* Create3(INextTaskManager* m, CNextScene* s, uint32_t p);
    static EffectTask* Create4(INextTaskManager* m, CNextScene* s, uint32_t p);
    static EffectTask* Create5(INextTaskManager* m, CNextScene* s, uint32_t p);
    static EffectTask* Create6(INextTaskManager* m, CNextScene* s, uint32_t p);
    static EffectTask* Create7(INextTaskManager* m, CNextScene* s, uint32_t p);

    // The effect number for a size class (0..3, else -1 for the opponent
    // table) and colour variant (clamped to 0..5).
    static int32_t OwnSideNumber(int32_t size, int32_t colour);
    static int32_t OpponentNumber(int32_t colour);
    // A side's colour variant from the game state, clamped to 0..5.
    static int32_t SideColour(int32_t side);

    void RequestEnd() override;
    void ReleaseLink(IEffect* e) override;
    void SendMessage(const EffectMessage& m) override;
    void QueryMessage(EffectQuery& q) override;
    bool IgnoresStun() override { return false; }
    void OnApplied(const EffectEvent& e) override;
    void RegisterSprite() override {}
    void UpdateSprite(int32_t) override {}

    int32_t targetMode;
    int32_t sizeClass;
    EffectEvent event{};
};

// The trap: waits on the floor until the opponent is within its reach, then
// marks its attack landed and lets its script play the hold.
class WiGroundHoldEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    void SendMessage(const EffectMessage&) override {}
    void QueryMessage(EffectQuery& q) override;
    void SetParams(const float* words, int32_t count) override;
    void OnStandAction() override;
    void OnHitOverAction() override;
    void OnFlyStart() override;
    void OnFlyStep() override;
    bool IsProjectile() const override { return false; }
    bool IgnoresDamage() const override { return true; }
    void DummyCollisionSetSize(int32_t which, int32_t, float v) override;
    int32_t OnStruck(CharaTask* attacker) override;
    void OnHitOver() override { RequestEnd(); }

    // One reach test against a target; springs the trap when it is within.
    bool TrySpring(CharaTask& target);
    bool HasSprung() const { return hitCount_ > 0; }

    float frontReach = 0.0f;
    float backReach = 0.0f;
    float waitSpeed = 0.0f;
};

// The opponent shown held: fades out over one frame.
class WiAtkGroundHoldDmgEffect : public FlyEffect3DTask {
public:
    WiAtkGroundHoldDmgEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    void RequestEnd() override;
    void OnFlyStart() override;
    void OnFlyPostUpdate() override;
};

// --- mine field -------------------------------------------------------------------------------

// A small task of the mine that changes the look of its model.
class WiMineFieldHelperTask : public CNextTask {
public:
    WiMineFieldHelperTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, const char* name)
        : CNextTask(manager, scene, priority, name) {}
    // Leaves the mine's records.
    ~WiMineFieldHelperTask() override;
    void OnDead() override { delete this; }
    void Step() override {}
    // Frames of the current state; stands still while paused.
    void Count() {
        if (!paused) ++frameCounter;
    }
    void Go(int32_t state) { ChangeState(state); }
    // Drops the target and marks the task dead; its manager deletes it.
    void Kill() {
        target = nullptr;
        SetAlive(false);
    }

    int32_t done = 0;
    int32_t frameCounter = 0;
    int32_t paused = 0;
    void* target = nullptr;
    int32_t duration = 0;
    int32_t delay = 0;
    WiMineFieldEffect* mine = nullptr;  // the mine that records it, while it does
};

// Flashes one model part white, then fades it to black.
class MeshFlashHelperTask final : public WiMineFieldHelperTask {
public:
    MeshFlashHelperTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : WiMineFieldHelperTask(manager, scene, priority, "MeshFlsh") {}
    void LateUpdate() override;
};

// Blinks the whole model red, faster and faster, then holds it red.
class BlinkModelHelperTask final : public WiMineFieldHelperTask {
public:
    BlinkModelHelperTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : WiMineFieldHelperTask(manager, scene, priority, "BlinkMdl") {}
    void LateUpdate() override;
};

class WiMineFieldEffect : public FlyEffect3DTask {
public:
    static constexpr int32_t kSlots = 10;
    static constexpr int32_t kDismissFrames = 30;

    WiMineFieldEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~WiMineFieldEffect() override;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    bool IgnoresStun() override { return true; }
    void OnDying() override { KillHelpers(); }
    void OnStandAction() override;
    void OnHitOverAction() override;
    void OnFlyStart() override;
    void OnFlyStep() override {}
    void OnFlyPostUpdate() override;
    void LateUpdate() override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    void OnCharaEvent(const CharaEvent& event) override;
    void OnHitOver() override { KillHelpers(); }
    void ApplyColor() override;

    // The script's messages: 0 a flash of a part, 1 a blink of the model.
    void AddFlash(int32_t part, int32_t delay, int32_t duration);
    void AddBlink(int32_t duration);
    bool OpponentInReach();
    // The reach test against one target.
    bool InReachOf(CharaTask& target);
    void KillHelpers();
    int32_t RecordedHelpers() const;
    int32_t AllHelpers() const { return int32_t(all_.size()); }

    WiMineFieldHelperTask* helpers[kSlots] = {};
    int32_t dismissed = 0;
    int32_t dismissCounter = 0;

private:
    friend class WiMineFieldHelperTask;
    void Record(WiMineFieldHelperTask* t);
    void Forget(WiMineFieldHelperTask* t);
    // Every helper the mine made and has not seen die: the ten slots and
    // the ones they had no room for, so none outlives the model.
    std::vector<WiMineFieldHelperTask*> all_;
};

// --- star dust, meteor, big bang, trap father --------------------------------------------------

// The common behaviour of the star dust and the meteor: a gravity shot that
// trails a sparkle companion.
class WiStarShot : public FlyEffect3DTask {
public:
    static constexpr int32_t kSparkle = 37;
    WiStarShot(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~WiStarShot() override;

    void Stop() override;
    void RequestEnd() override;
    void ReleaseLink(IEffect* e) override;
    void OnStandAction() override;
    void OnHitOverAction() override { Follow(); }
    void OnFlyStart() override;
    void OnFlyStep() override;
    int32_t OnHitAccepted() override;
    void OnForcedEnd() override {}
    void OnFloor() override { RequestEnd(); }
    void OnHitOver() override { RequestEnd(); }
    void OnKnockedOut() override { RequestEnd(); }

    IEffect* companion = nullptr;
    int32_t started = 0;
    int32_t ended = 0;

protected:
    virtual void MakeCompanion();
    void DropCompanion(bool end);
    void Follow();
};

class WiStarDust3DEffect final : public WiStarShot {
public:
    using WiStarShot::WiStarShot;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    void SendMessage(const EffectMessage& m) override;
    void QueryMessage(EffectQuery&) override {}
    void OnDying() override { DropCompanion(false); }
    void SetMeshDisplay(int32_t n, int32_t on) override;
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    void OnLeftCamera() override { Stop(); }

    void OnCommand(int32_t kind, float value);
    // Condition 0: waits up to n frames for a release command.
    int32_t WaitRelease(int32_t kind, float n);

    int32_t waitCountdown = -1;
    int32_t release = 0;

protected:
    void MakeCompanion() override;
};

class WiMeteorEffect final : public WiStarShot {
public:
    using WiStarShot::WiStarShot;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);
    void OnLeftCamera() override {}
    void OnKnockedOut() override;
};

class WiStarDustPart3DEffect final : public Effect3DTask {
public:
    WiStarDustPart3DEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);
    void SendMessage(const EffectMessage& m) override;
    void OnCommand(int32_t kind, float value);
};

class WiBigBangEffect final : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    void RequestEnd() override;
    bool IgnoresStun() override { return pauseOnStun_ == 0; }
    void OnStandAction() override {}
    void OnHitOverAction() override;
    void OnFlyStart() override {}
    void OnForcedEnd() override { Stop(); }
    void OnFloor() override { Stop(); }
    void OnHitOver() override {}
    void OnKnockedOut() override {}

    int32_t ended = 0;
    int32_t switches = 0;  // times the end request changed the action
};

class WiTrapFatherEffect final : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);
    void OnStandAction() override {}
    void OnHitOverAction() override {}
    void OnFlyStart() override {}
    int32_t OnStruck(CharaTask*) override { return 0; }
    int32_t OnStrike(CharaTask*) override { return 0; }
};

// --- charge, blow, slash, summon circle -------------------------------------------------------

class WizardChargeLevelEffect final : public Effect3DTask {
public:
    enum State : int32_t { kHidden = 0, kRising = 1, kCharged = 2, kReleasing = 3 };
    static constexpr float kGlide = 0.0625f;

    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);
    // The colour of a level (levels above 3 take level 3's).
    static void LevelColour(int32_t level, float out[4]);

    int32_t GetHitStop() override;
    void RequestEnd() override;
    void SendMessage(const EffectMessage& m) override;
    void StepEffect() override;
    void OnStart() override;

    void OnCommand(int32_t kind, float value);
    void SetState(int32_t s) { ChangeState(s); }

    int32_t level = 0;
    int32_t riseCounter = 0;
    int32_t releaseCounter = 0;
    int32_t endRequested = 0;
    float current[4] = {0, 1, 0, 1};
    float targetColour[4] = {0, 1, 0, 1};
    int32_t savedState = 0;
    int32_t resume = 0;

private:
    void Glide();
    void Show(bool on);
    int32_t seenState_ = -1;
};

class WizardHighBlowEffect final : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);
    void StepEffect() override;
    void OnStart() override;
    float baseScale[3] = {1, 1, 1};
};

class WizardHighSlashEffect final : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);
    void RequestEnd() override;
    void StepEffect() override {}
    void OnStandAction() override {}
};

class WizardSummonCircleEffect final : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);
    void SetParams(const float* words, int32_t count) override;
    void OnStart() override;
    float motionSpeed = 0.0f;
};

// Binds the wizard's classes (and the ground hold's common ones) to the rows
// of a key chain naming them.
void BindWizardClasses(EffectKeyChain& chain);
