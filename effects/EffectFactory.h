// Effect factories: one per fighter (by character index) and the global
// common one (index 15). A factory makes one 2D effect, one 3D effect or a
// group from an effect-table entry, picks each part's class by the class
// key of its instance against the factory's key chain, and applies the
// request. A bad effect number makes the placeholder.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/FighterServices.h"
#include "effects/Effect3DTask.h"
#include "effects/EffectResource.h"
#include "effects/EffectTask.h"

class EffectTaskGroup;

using Effect2DCreateFn = EffectTask* (*)(INextTaskManager*, CNextScene*, uint32_t taskPriority);
using Effect3DCreateFn = Effect3DTask* (*)(INextTaskManager*, CNextScene*, uint32_t taskPriority);

// One row of a key chain: the key, the class it names and its creator
// (null until the work that builds the class registers it; then the plain
// effect stands in).
// A row may name another class for the members after the first of a model
// part ("" for the plain effect there).
struct EffectKeyRow {
    ActionKey key;
    const char* className;
    Effect2DCreateFn create2D = nullptr;
    Effect3DCreateFn create3D = nullptr;
    const char* otherMembers = nullptr;
    Effect3DCreateFn otherCreate3D = nullptr;
};

class EffectKeyChain {
public:
    void Add(const char* key, const char* className, const char* otherMembers = nullptr) {
        rows_.push_back({ActionKey{key}, className, nullptr, nullptr, otherMembers, nullptr});
    }
    void Clear() { rows_.clear(); }
    // False when the chain has no such key.
    bool Bind2D(ActionKey key, Effect2DCreateFn fn);
    bool Bind3D(ActionKey key, Effect3DCreateFn fn);
    // The creator of the members after the first of a row naming another class.
    bool BindOther3D(ActionKey key, Effect3DCreateFn fn);
    const EffectKeyRow* Find(ActionKey key) const;
    const std::vector<EffectKeyRow>& Rows() const { return rows_; }

private:
    std::vector<EffectKeyRow> rows_;
};

class EffectFactory : public ICharaEffectFactory {
public:
    EffectFactory(int32_t chara, EffectKeyChain* chain2D, EffectKeyChain* chain3D);
    ~EffectFactory() override;

    // The factory of a character index; null outside 0..15 or without memory.
    static EffectFactory* CreateForChara(int32_t index, INextTaskManager* manager, CNextScene* scene, int32_t colour);
    static EffectFactory* CreateByIndex(int32_t index, INextTaskManager* manager, CNextScene* scene);

    // Null only when memory runs out.
    IEffect* CreateFromEvent(const EffectEvent& event);
    // The same in the given task manager and scene.
    IEffect* CreateFromEvent(const EffectEvent& event, INextTaskManager* manager, CNextScene* scene);
    EffectTaskBase* Create(int32_t effectIndex, uint32_t taskPriority, INextTaskManager* manager, CNextScene* scene);
    virtual EffectTask* Create2D(EffectSpriteInstance* instance, uint32_t taskPriority, INextTaskManager* manager,
                                 CNextScene* scene);
    virtual Effect3DTask* Create3D(EffectModelInstance* instance, uint32_t taskPriority, INextTaskManager* manager,
                                   CNextScene* scene);

    // ICharaEffectFactory
    void Load() override;
    void Finish() override { PollLoaded(); }
    void Create(const EffectEvent& e) override { CreateFromEvent(e); }
    void Release() override;

    virtual int32_t PollLoaded();

    EffectResource& Resource() { return resource_; }
    int32_t GetCharaIndex() const { return chara_; }
    int32_t GetColourVariant() const { return colour_; }
    void SetColourVariant(int32_t c) { colour_ = c; }
    INextTaskManager* GetManager() const { return manager_; }
    CNextScene* GetScene() const { return scene_; }
    void SetTarget(INextTaskManager* manager, CNextScene* scene) { manager_ = manager, scene_ = scene; }

protected:
    INextTaskManager* manager_ = nullptr;
    CNextScene* scene_ = nullptr;
    EffectResource resource_;
    int32_t chara_;
    int32_t colour_ = 0;
    EffectKeyChain* chain2D_;
    EffectKeyChain* chain3D_;
    EffectFactoryRef link_;
};

class CommonEffectFactory : public EffectFactory {
public:
    CommonEffectFactory();

    static void LoadGlobal();
    static void ReleaseGlobal();
    static CommonEffectFactory* Global();
    // Null before LoadGlobal (or after ReleaseGlobal), or without memory.
    static IEffect* Spawn(const EffectEvent& event, INextTaskManager* manager, CNextScene* scene);

    void Load() override;
    int32_t PollLoaded() override;
};

// The placeholder of an effect number the table does not have: 58 frames,
// nothing drawn.
class DbgNullEffectTask : public EffectTaskBase {
public:
    using EffectTaskBase::EffectTaskBase;
    static DbgNullEffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void StepEffect() override;
    void SetPaused(int32_t held) override;
};

// The creator of character index 0..14's factory class, registered by the
// character effects at start-up; without one the switch makes a key-less
// factory.
using CharaFactoryCreateFn = EffectFactory* (*)();
void RegisterCharaFactoryCreator(int32_t index, CharaFactoryCreateFn fn);

// The key chains; creators register into them at start-up.
EffectKeyChain& CommonKeyChain2D();
EffectKeyChain& CommonKeyChain3D();
// A character's chains (0..14; 14 shares 10's). Key-less until the
// character effect classes register theirs.
EffectKeyChain* CharaKeyChain2D(int32_t chara);
EffectKeyChain* CharaKeyChain3D(int32_t chara);
