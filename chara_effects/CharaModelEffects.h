// The fighters' model effects: the companions that keep their owners
// company (Yusya's heat-up dragon and Hime's heat-up dove, projectile
// models that steer toward the point their owner hands them, act on the
// owner's commands and end only through their own state machines), and the
// ninja's bouncing gold coin and falling win receipt.
#pragma once

#include <cstdint>

#include "actor/EffectEvent.h"
#include "effects/FlyEffect.h"

class EffectKeyChain;

// Binds the classes of this header to the key rows naming them.
void BindCharaModelClasses(EffectKeyChain& chain);

// Plays the clip of an action on an effect model whose action has no
// script: "Stand0".."Stand3" clips 0..3, the breaths 4, the charges 5
// (when the model has that many clips).
void PlayActionClip(Effect3DTask& effect, ActionKey key);
// The action is over: its script's pass has reached its end, or, without a
// script, its clip has ended (at once without a clip).
bool ActionOver(Effect3DTask& effect);

class YusyaHeatupDragonEffect : public FlyEffect3DTask {
public:
    enum State : int32_t {
        kAppearing = 0,
        kIdle = 1,
        kCharging = 2,
        kChargeReturn = 3,
        kBreathing = 4,
        kBreathReturn = 5,
        kTurning = 6,
        kLeaving = 7,
    };
    enum Attack : int32_t { kNoAttack = 0, kLowCharge = 1, kHighCharge = 2, kLowBreath = 3, kHighBreath = 4 };
    static constexpr int32_t kBreathClip = 4;
    static constexpr int32_t kQueryReady = 4;
    static constexpr float kChargeReach = 80.0f;
    static constexpr float kChargeHeight = 60.0f;

    YusyaHeatupDragonEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetPosition(float x, float y, float z) override;
    void RequestEnd() override;
    void SendMessage(const EffectMessage& m) override;
    void QueryMessage(EffectQuery& q) override;
    void SetParams(const float* words, int32_t count) override;
    void OnFlyStart() override;
    void OnFlyStep() override;
    void OnFlyPostUpdate() override;
    bool IsIgnoredByCpu() const override { return true; }
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    // Nothing a projectile meets ends the dragon.
    void OnForcedEnd() override {}
    void OnFloor() override {}
    void OnHitOver() override {}
    void OnKnockedOut() override {}

    bool IsIdle() const { return endRequested == 0 && pendingAttack == kNoAttack && finish == 0; }
    // The condition the breath scripts hold on: finished, or n frames of breath.
    bool BreathHeld(float n) const;
    // One steering step toward (target x, steering height, target z).
    void Steer();

    float maxSpeed = 0.5f;
    float acceleration = 0.04f;
    float target[3] = {0, 0, 0};
    float steeringHeight = 0.0f;
    float restHeight = 0.0f;
    float heightCap = 0.0f;
    EffectEvent placement{};
    int32_t breathCounter = 0;
    int32_t endRequested = 0;
    int32_t attackOff = 0;
    int32_t finish = 0;
    int32_t pendingAttack = kNoAttack;
    int32_t fadeCounter = 0;

private:
    void Enter(int32_t state, const char* action);
    // To the leaving state when an end was asked for; true when it was.
    bool LeaveIfEnding();
    void StepAppearing();
    void StepIdle();
    void StepCharging();
    void StepReturn();
    void StepBreathing();
    void StepTurning();
    void StepLeaving();
    void Breathe();
};

class HimeHeatupHatoEffect : public FlyEffect3DTask {
public:
    enum State : int32_t { kApproach = 0, kHover = 1, kCommanded = 2, kLeaving = 3 };
    static constexpr int32_t kBobPeriod = 90;
    static constexpr int32_t kBusyAfterReturn = 60;

    HimeHeatupHatoEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetPosition(float x, float y, float z) override;
    void RequestEnd() override;
    void SendMessage(const EffectMessage& m) override;
    void QueryMessage(EffectQuery& q) override;
    void SetParams(const float* words, int32_t count) override;
    void OnFlyStep() override;
    bool IsIgnoredByCpu() const override { return true; }
    void AfterHit() override { Arrive(); }
    void OnForcedEnd() override {}
    void OnFloor() override {}
    void OnHitOver() override {}
    void OnKnockedOut() override {}
    // Back at the hover point after a commanded flight (state 2 only).
    void Arrive();

    float approachSpeed = 1.0f;
    float hoverSpeedCap = 0.5f;
    float speed = 0.0f;
    float hoverAcceleration = 0.02f;
    float returnAcceleration = 0.1f;
    int32_t hoverCountdown = 0;
    int32_t bobCounter = 0;
    int32_t busy = 0;
    int32_t busyCountdown = 0;
    float hoverPoint[3] = {0, 0, 0};
    float commandedPoint[3] = {0, 0, 0};

private:
    void Enter(int32_t state, const char* action);
    void StepHover();
};

class NinjaSpeGoldCoinEffect : public Effect3DTask {
public:
    static constexpr float kDefaultGravity = 0.05f;
    static constexpr float kBounce = 0.65f;
    NinjaSpeGoldCoinEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnStart() override;
    void StepEffect() override;

    float gravitySetting = 0.0f;
};

// The gold rush: a shower of copies of its own model, each flung up and
// out, slowing, falling and fading as it nears the floor or strays far.
class NinjaSpeGoldRushEffect : public Effect3DTask {
public:
    static constexpr int32_t kMaxCoins = 25;
    static constexpr float kFarAway = 15.0f;
    static constexpr int32_t kFarFade = 10;
    static constexpr float kFall = 0.05f;
    struct Coin {
        EffectModelInstance* model = nullptr;
        float velocity[3] = {0, 0, 0};
        int32_t startDelay = 0;
        int32_t farFade = 0;
        float damping = 0.0f;
        int32_t alive = 0;
    };
    using Effect3DTask::Effect3DTask;
    ~NinjaSpeGoldRushEffect() override;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // 9 gives 25 coins, 12 six, 13 five, any other effect number none.
    static int32_t CoinCountOf(int32_t effectIndex);
    void OnStart() override;
    void StepEffect() override;
    void OnDying() override { FreeCoins(); }
    int32_t AliveCoins() const;

    int32_t coinCount = 0;
    Coin coins[kMaxCoins];

private:
    void SetUpCoins();
    // Hides and gives back every coin; safe to call again.
    void FreeCoins();
    void PlaceCoin(Coin& c, float alpha);
};

class NinjaWinReceiptEffect : public Effect3DTask {
public:
    static constexpr int32_t kFadeIn = 240;
    static constexpr float kSwingDegrees = 30.0f;
    static constexpr float kPendulum = 7.5f;
    NinjaWinReceiptEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    // The pose at fade-in rate p from the start (x0, y0, z0): position and roll.
    static void Pose(float p, const float start[3], int32_t facing, float position[3], float* roll);
    void OnStart() override;
    void StepEffect() override;

    float start[3] = {0, 0, 0};
};

// --- the Souryo's shots and model effects, and the scorch smoke -------------------------------

class SoFly1Effect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void OnFlyStart() override;
    void OnFlyStep() override;
    void OnHitOverAction() override;
    int32_t OnStruck(CharaTask*) override { return 0; }
    int32_t OnStrike(CharaTask*) override { return 0; }
    void OnLeftCamera() override { Stop(); }
    void OnHitOver() override {}
};

class SoSuperFlyEffect : public FlyEffect3DTask {
public:
    struct Emitter {
        int32_t active = 0;
        EffectEvent event{};
        float offset[3] = {0, 0, 0};
        float scale[3] = {1, 1, 1};
        uint32_t flags = 0;  // bit 0: at height 0
        int32_t period = 0;
        int32_t counter = 0;
    };
    SoSuperFlyEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void OnFlyStart() override;
    void OnFlyStep() override;
    void OnHitOverAction() override;
    void LateUpdate() override;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    // Kind 0: slot, effect number, period, flags.
    void SetUpEmitter(float slot, float effect, float period, float flags);
    void OnHitOver() override {}

    float topSpeed = 0.0f;
    float acceleration = 0.0f;
    Emitter emitters[4];
};

class SouryoWinEffect : public Effect3DTask {
public:
    SouryoWinEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void StepEffect() override;
};

class SouryoAppearYusyaEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void StepEffect() override;
    int32_t switched = 0;
};

class YusyaKurokogeSmoke : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void StepEffect() override;
};

// --- Yusya's appeal item, beetle, emblem and win model ------------------------------------------

class YusyaAppealItemEffect : public Effect3DTask {
public:
    static constexpr int32_t kBurst = 401;
    static constexpr int32_t kBurstFrame = 7;
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // The item of a draw: weights 40, 20, 10, 20 over r modulo 90.
    static int32_t ItemOfDraw(uint32_t r);
    void OnStart() override;
    void StepEffect() override;
    int32_t item = -1;
};

class YusyaBeetleEffect : public Effect3DTask {
public:
    static constexpr int32_t kCompanion = 23;
    using Effect3DTask::Effect3DTask;
    ~YusyaBeetleEffect() override;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // The companion's scale under a beetle at height y.
    static float CompanionScale(float y);
    void SetPosition(float x, float y, float z) override;
    void StepEffect() override;
    void OnDying() override;
    // The companion's end clears the reference.
    void ReleaseLink(IEffect* e) override;
    IEffect* companion = nullptr;

private:
    void LetGoOfCompanion();
};

class YuEmblem : public Effect3DTask {
public:
    struct Key {
        int32_t frame;
        float alpha;
    };
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // The alpha track of part i at frame f, stepping its key position k.
    static float TrackAlpha(int32_t i, float f, int32_t* k);
    void OnStart() override;
    void StepEffect() override;
    void ApplyColor() override {}
    int32_t keys[3] = {0, 0, 0};
};

class YusyaWinMotherEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void SetParams(const float* words, int32_t count) override;
    void OnStart() override;
    void OnStandAction() override;
    int32_t mode = 0;
};

// Hime's standing bird: it rides its bone through its fade-in, then stays
// where it is until its clip ends.
class HimeStandBirdEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // The placement goes to the root position; the bird itself is not moved.
    void SetPosition(float x, float y, float z) override;
    // Heeded only while it fades in: it flies off ("Stand1").
    void RequestEnd() override;
    void OnStandAction() override;
    void OnStart() override;
    float start[3] = {0, 0, 0};
};
