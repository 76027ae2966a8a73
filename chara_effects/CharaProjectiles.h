// The fighters' projectile classes and the model effects that go with
// them, on the projectile bases (effects/FlyEffect.h). One source per
// fighter: Ninja, Yusya, Hero, Gunner, Dancer and Dwarf, Odile, Necro.
#pragma once

#include <cstdint>

#include "effects/FlyEffect.h"

// A forward declaration is enough because the chain is only passed by reference here; code that
// calls its members needs the full definition.
class EffectKeyChain;

// Binds every class of this header to the key rows naming it.
void BindProjectileClasses(EffectKeyChain& chain);

// The summons' one-row action table ("Stand0"), sorted at start-up; the
// effects' own lookup does not read it.
void InitNecroSummonActionTable();
bool IsNecroSummonActionTableSorted();

// --- ninja ---------------------------------------------------------------------------------

class NinjaSyuriken : public FlyEffect2DTask {
public:
    using FlyEffect2DTask::FlyEffect2DTask;
    void OnStandAction() override;
    void OnFloor() override;
    // The inherited constructor still runs this initialiser, so each new object starts at 0
    // without a constructor of its own.
    int32_t landed = 0;
};

// The base has to suit the table that names the class: the ninja's FlyEffect2DTask classes stand
// in rows2D and the FlyEffect3DTask ones in rows3D, since 2D and 3D creators return different task
// types.
class NinjaHukiya : public FlyEffect2DTask {
public:
    using FlyEffect2DTask::FlyEffect2DTask;
    void OnStandAction() override;
};

class NinjaFireBreath : public FlyEffect2DTask {
public:
    using FlyEffect2DTask::FlyEffect2DTask;
    void OnStandAction() override;
    // No other class in this header overrides this hook; the rest keep the answer of their base.
    bool AcceptGuardedHit() override;
};

// Adds no behaviour to FlyEffect2DTask. It exists as a type of its own so that the row with key 8
// of character 8 has a class to name.
class NinjaKamaitachi : public FlyEffect2DTask {
public:
    using FlyEffect2DTask::FlyEffect2DTask;
};

class NinjaMakibishi : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void OnStandAction() override;
    void OnFloor() override;
    int32_t stoodUp = 0;
};

class NinjaKemuriDama : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void OnFlyStep() override;
    void OnFloor() override;
};

class NinjaKunaiShoot : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    // Replaces the base's OnStart, so the base's own start work runs only if this override calls
    // it. OnFlyStart, used by YusyaSp1FlyEffect2D, is a separate hook.
    void OnStart() override;
    void OnStandAction() override;
    void OnFlyStep() override;
    void OnFloor() override;
    int32_t variant = 0;
    int32_t landed = 0;
};

class NinjaFlyEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void OnStart() override;
    void OnStandAction() override;
    void OnFloor() override;
    int32_t landed = 0;
};

// --- yusya ---------------------------------------------------------------------------------

class YusyaAISlugger : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void OnStandAction() override;
    void OnHitOverAction() override;
    void OnLeftCamera() override { Stop(); }
    // The empty body drops whatever the base does in this hook; removing the line would bring the
    // base's handling back. OnHitOverAction is a different hook and is still answered above.
    void OnHitOver() override {}
    void OnKnockedOut() override;
};

class YusyaSp1FlyEffect2D : public FlyEffect2DTask {
public:
    // Declared instead of inherited, but with the same three parameters as the inherited
    // constructors, so a creator can build it in the same way.
    YusyaSp1FlyEffect2D(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void OnStandAction() override;
    void OnHitOverAction() override;
    void OnFlyStart() override;
    void OnFlyStep() override;
    void OnLeftCamera() override { Stop(); }
    void OnHitOver() override {}
    void OnKnockedOut() override;
    float decelerationStep = 0.0f;
};

// The 3D counterpart of YusyaSp1FlyEffect2D under the same keys, 10 and 12. Unlike that class it
// leaves OnFlyStart to its base, so a change to the start of one does not carry over to the other.
class YusyaSp1FlyEffect3D : public FlyEffect3DTask {
public:
    YusyaSp1FlyEffect3D(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void OnStandAction() override;
    void OnHitOverAction() override;
    void OnFlyStep() override;
    void OnLeftCamera() override { Stop(); }
    void OnHitOver() override {}
    void OnKnockedOut() override;
    float decelerationStep = 0.0f;
};

// --- hero ----------------------------------------------------------------------------------

class HeroFlyEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void OnHitOverAction() override;
    // Floor contact and used-up hits get no response here, while leaving the camera is still
    // handled by the base, unlike in YusyaAISlugger.
    void OnFloor() override {}
    void OnHitOver() override {}
    void OnKnockedOut() override;
};

class HeroHSPChargeSmokeEffect : public Effect3DTask {
public:
    static constexpr int32_t kMaxBones = 7;
    static constexpr int32_t kMaxKinds = 3;
    using Effect3DTask::Effect3DTask;
    int32_t OnScriptMessage(const ScriptParams& p) override;
    // A script message: kind 0 adds a bone, kind 1 a particle kind.
    void TakeMessage(int32_t kind, float value);
    void SetPaused(int32_t held) override;
    // -1 marks an unused slot. The list must have kMaxBones entries: if the limit is raised
    // without adding more, the new slots start at 0, which is not the unused mark.
    int32_t bones[kMaxBones] = {-1, -1, -1, -1, -1, -1, -1};
    // Counts the slots in use and must stay within 0..kMaxBones, as the array has a fixed size.
    // kindCount has the same tie to kMaxKinds.
    int32_t boneCount = 0;
    int32_t kinds[kMaxKinds] = {-1, -1, -1};
    int32_t kindCount = 0;
    // Particles spawned so far (a figure for tests and the debug view).
    int32_t spawned = 0;
};

class HeroStdSwordHeatEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    void OnStart() override;
    void StepEffect() override;
    void OnCommand(int32_t kind, float show, float frames);
    void SendMessage(const EffectMessage& m) override;
    int32_t mode = 0;
    // Held apart from mode, as nextLength is from length, so a request can be stored without
    // overwriting the current value.
    int32_t requestedMode = 0;
    int32_t counter = 0;
    int32_t length = 0;
    int32_t nextLength = 0;
};

class HeroThrowCartridgeEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    void StepEffect() override;
    // One value shared by all cartridges and not constant, so a write affects those already in
    // flight too. Being a non-inline static, it needs exactly one definition in a source file.
    static float bounceFactor;
};

// --- gunner --------------------------------------------------------------------------------

class GunnerFlyEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void SetParams(const float* words, int32_t count) override;
    void OnStandAction() override;
    void OnHitOverAction() override;
    // Forced ends, the floor and used-up hits are ignored, but OnKnockedOut is not overridden, so
    // the base's response to that remains.
    void OnForcedEnd() override {}
    void OnFloor() override {}
    void OnHitOver() override {}
    // The point light, the spectrum line and three bursts.
    void FireMuzzle();
    // This default stands until something writes the field, so an effect that gets no parameters
    // still has a speed other than 0.
    float speed = 100.0f;
    float damage = 0.0f;
    uint32_t hitStun = 0;
    float pairValue = 0.0f;
    int32_t attackLevel = 0;
    float saved[3] = {0, 0, 0};
};

class GunnerSpecialFlyEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void OnStandAction() override;
    void OnHitOverAction() override;
    void OnHitOver() override {}
    void OnKnockedOut() override;
    float direction[2] = {0, 0};
    float acceleration = 0.0f;
};

class GunnerSpecialFlyHitEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void OnHitOver() override {}
};

class GunnerGunFireEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    void RequestEnd() override;
    // Fixes the extra delay at 0, whatever the base would answer.
    int32_t GetExtraDelay() override { return 0; }
};

class GunnerSpectrumFly3D : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    // Only raises the flag and does not call the base's Stop, so the effect is still there when
    // the call returns. Code after a Stop must not take it as ended; repeated calls change nothing
    // more.
    void Stop() override { stopRequested = 1; }
    void StepEffect() override;
    float spacing = 6.0f;
    int32_t kind = 425;
    float interval = 1.0f;
    float startDistance = 3.0f;
    int32_t lastFrame = 0;
    int32_t count = 0;
    int32_t stopRequested = 0;
    int32_t done = 0;
    float direction[3] = {0, 0, 0};
    // Particles spawned so far.
    int32_t spawned = 0;

private:
    void Spawn(float distance, const m3d::Vec3& rotation, const m3d::Vec3& scale);
};

// --- dancer and dwarf --------------------------------------------------------------------

class DancerAppearNinjaEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    void OnStart() override;
};

// Keys 2 and 6 of character 6 both name this class, so any difference between the two effects has
// to come from run-time data, not from the type.
class DancerReactGreenTeaEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    void OnStart() override;
};

// Ignores four of the base's events, among them the owner-independent forced end and the
// knock-out; of the hooks answered here, OnHitOverAction is the one that calls Stop.
class DwarfFlyHipBombEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void OnStandAction() override;
    void OnHitOverAction() override { Stop(); }
    void OnForcedEnd() override {}
    void OnFloor() override {}
    void OnHitOver() override {}
    void OnKnockedOut() override {}
    float jumpDistance = 1000.0f;
    float start[3] = {0, 0, 0};
};

// --- odile ---------------------------------------------------------------------------------

class OdileFlySkullEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    void OnHitOverAction() override;
    void OnLeftCamera() override { Stop(); }
    // The floor does not affect the skull, but leaving the camera stops it through the override
    // above.
    void OnFloor() override {}
    void OnHitOver() override {}
    void OnKnockedOut() override;
};

// --- necromancer -------------------------------------------------------------------------

class NecroSummonAtkEffectBase : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
};

// Each use makes a separate final class with no members, so behaviour meant for all summons
// belongs in NecroSummonAtkEffectBase. Constructors are inherited one level at a time, hence the
// using line here as well as in the base.
#define KD_NECRO_SUMMON(Name)                                          \
    class Name final : public NecroSummonAtkEffectBase {               \
    public:                                                            \
        using NecroSummonAtkEffectBase::NecroSummonAtkEffectBase;      \
    };
// The names must match the spelling in kTables, where rows refer to classes by string. Renaming
// one only here would still compile, yet its rows would go on naming the old class.
KD_NECRO_SUMMON(NecroSummon1Effect)
KD_NECRO_SUMMON(NecroSummon2Effect)
KD_NECRO_SUMMON(NecroSummon3Effect)
KD_NECRO_SUMMON(NecroSummon4Effect)
KD_NECRO_SUMMON(NecroSummonMassEffect)
KD_NECRO_SUMMON(NecroSuperSummonEffect)
#undef KD_NECRO_SUMMON
