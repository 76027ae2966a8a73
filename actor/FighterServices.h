// What the fighter runtime uses of the character effect factories, the
// trail effects and the computer opponent. Each is an interface with
// do-nothing bodies; until the part of the game that implements it exists,
// a fighter has none (a null pointer, skipped by the callers) or meets the
// null object.
#pragma once

#include <cstdint>

class CharaTask;
class CNextKinetic;
class CNextScene;
class CTrackEffectGroup;
class INextTaskManager;
class PlayerModel;
class PlayerTask;
struct EffectEvent;

// The character's effect factory: created for a character and colour,
// loads its files, finishes after the load, creates effects by number.
class ICharaEffectFactory {
public:
    virtual ~ICharaEffectFactory() = default;
    virtual void Load() {}
    virtual void Finish() {}
    virtual void Create(const EffectEvent&) {}
    // Ends the factory: it deletes itself.
    virtual void Release() = 0;
};

// The computer opponent of a character.
class ICpuThink {
public:
    virtual ~ICpuThink() = default;
    virtual void LoadThink() {}
    virtual void Relocate() {}
    virtual void Attach(PlayerTask*) {}
    // Writes the fighter's input for the frame.
    virtual void Update() {}
    virtual void Tick() {}
    virtual void Destroy() {}
    // A fighter class tells its controller about its own state (kind: what
    // it is about, numbered by the class; value: its measure).
    virtual void OnCharaHint(int32_t /*kind*/, float /*value*/) {}
};

// What a trail group is made from (filled by the fighter; never stored).
// For a particle trail, kind is the particle effect number and priority
// the particle draw priority.
struct TrackEffectDesc {
    int32_t id = 0;
    int32_t kind = 0;  // 0 flame, 1 spreading flame, 2 bolt, 3 crackle, 4 ribbon, 5 bolt on row 2
    uint32_t priority = 0;
    float density = 0.0f;  // elements per 10 units of path; <= 0 is 1
    uint32_t start = 0;
    uint32_t end = 1;  // last frame that emits
    int32_t delay = 0;
    const CNextKinetic* bones = nullptr;  // the owner's bone table
    int32_t bone = 0;
    int32_t rotation = 0;   // particle trail: take the bone's rotation
    float distance = 0.0f;  // particle trail: along the bone's x axis
    int32_t emitAlways = 0;
    int32_t tickAlways = 1;
    int32_t secondBone = 0;  // the ribbon's tip
    float scaleStart = 1.0f;
    float scalePeak = 1.0f;
    float peakFraction = 1.0f;
    int32_t mirror = 0;
    int32_t textureRow = 0;
};

// A fighter's trail effects (weapon trails and particle tracks).
class ITrackEffectManager {
public:
    virtual ~ITrackEffectManager() = default;
    virtual void Update() {}
    // Lets every group run this frame (the fighter is not stopped).
    virtual void MarkAllRunning() {}
    virtual void Clear() {}
    virtual CTrackEffectGroup* CreateTrack(const TrackEffectDesc&) { return nullptr; }
    virtual CTrackEffectGroup* CreateParticleTrack(const TrackEffectDesc&) { return nullptr; }
    virtual void Finish(int32_t /*id*/) {}
    virtual void FinishAndDetach(int32_t /*id*/) {}
    virtual void FinishAll() {}
    virtual void SetPriorityById(int32_t /*id*/, int32_t /*level*/) {}
    virtual void SetOffset(int32_t /*id*/, float, float, float) {}
    // The groups' state, for the battle hash; 0 without groups.
    virtual uint64_t StateHash() const { return 0; }
};

// The trail managers' creator: installed by the trail effects at start-up;
// null until then (no trails).
using TrackEffectsFn = ITrackEffectManager* (*)(INextTaskManager*, CNextScene*, uint32_t priority);
void SetTrackEffectsCreator(TrackEffectsFn fn);

// The character effect factories' creator: installed by the effects
// framework at start-up; null until then (no character effects).
using CharaEffectFactoryFn = ICharaEffectFactory* (*)(int32_t chara, int32_t colour, INextTaskManager*,
                                                      CNextScene*);
void SetCharaEffectFactoryCreator(CharaEffectFactoryFn fn);

// The computer opponents' creator: installed by the fighter classes at
// start-up; null until then (no computer opponent).
using CpuThinkFn = ICpuThink* (*)(int32_t chara);
void SetCpuThinkCreator(CpuThinkFn fn);

// The factories of those services; each answers null until its part of the
// game installs one. Each creator has its own slot, so the parts install
// theirs independently.
class IFighterServices {
public:
    virtual ~IFighterServices() = default;
    // Through the installed creator; null without one.
    virtual ICharaEffectFactory* CreateEffectFactory(int32_t chara, int32_t colour, INextTaskManager* manager,
                                                     CNextScene* scene);
    // Through the installed creator; null without one.
    virtual ICpuThink* CreateCpuThink(int32_t chara);
    // Through the installed creator; null without one.
    virtual ITrackEffectManager* CreateTrackEffects(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
};

IFighterServices& GetFighterServices();
// Null puts the null object back.
void SetFighterServices(IFighterServices* services);

// The fighter factory: the fighter, companion and model of a character.
// The fighter classes install their create functions at start-up; a
// character without one has no fighter (null).
// A create function returns null when memory runs out.
using FighterCreateFn = PlayerTask* (*)(INextTaskManager*, CNextScene*, uint32_t priority);
// chara 0..14; a null companion means the character has none. Another
// registration for the same character replaces the first.
void RegisterFighterClass(int32_t chara, FighterCreateFn fighter, FighterCreateFn companion);
bool HasFighterClass(int32_t chara);
bool HasCompanionClass(int32_t chara);
// The new fighter of the character's class; null without a class (or
// memory).
PlayerTask* CreateFighter(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority);
// The companion of a character that has one, else null.
PlayerTask* CreateCompanion(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority);
// Every character draws with the plain PlayerModel; null outside 0..14.
PlayerModel* CreateFighterModel(int32_t chara);
// A model for the companion, or null when the character has none.
PlayerModel* CreateCompanionModel(int32_t chara);
