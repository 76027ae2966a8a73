// The effect services the actors call (actor/CharaServices.h) and the
// fighters' effect factory creator (actor/FighterServices.h).
#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "actor/FighterServices.h"
#include "app/StartupList.h"
#include "effects/BGStageEffects.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/EffectPool.h"
#include "effects/EffectShader.h"
#include "effects/EffectTaskBase.h"
#include "effects/common/CommonEffects.h"
#include "effects/common/HitSparks.h"
#include "effects/common/ParticleEffect.h"
#include "effects/pooled/PooledEffect.h"

namespace {

// Forwards the actors' calls to the effect code: list requests go to the list helpers, spawns to
// the common factory and the spark classes, and calls on a single effect first turn the task into
// an effect. It has no fields, so the one g_services object carries nothing from call to call.
class EffectServices final : public IEffectServices {
public:
    void SpawnCommon(const EffectEvent& e, INextTaskManager* m, CNextScene* s) override {
        CommonEffectFactory::Spawn(e, m, s);
    }
    bool Contains(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override {
        // The helper takes a mutable list, so the interface's const is cast away here. A nonzero
        // count becomes true.
        return EffectListOps::CountRunning(const_cast<CharaEffectList&>(list), index, subId, characterOnly) != 0;
    }
    void FindAndNotify(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override {
        EffectListOps::FindAndNotify(list, index, subId, characterOnly);
    }
    void FindAndNotify2(CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override {
        EffectListOps::FindAndNotify2(list, index, subId, characterOnly);
    }
    void BroadcastA(CharaEffectList& list, int32_t v) override { EffectListOps::BroadcastA(list, v); }
    int32_t QueryAny(CharaEffectList& list, int32_t frames) override {
        EffectListOps::PassStunToFollowers(list, frames);
        return 0;
    }
    void DetachAll(CharaEffectList& list) override { EffectListDetachAll(list); }
    void BroadcastB(CharaEffectList& list, int32_t v) override { EffectListOps::BroadcastB(list, v); }
    void BroadcastC(CharaEffectList& list, int32_t v) override { EffectListOps::BroadcastC(list, v); }
    void PlaceAttached(CharaEffectList& list, IEffectPlacer& placer) override {
        EffectListOps::PlaceAttached(list, placer);
    }
    void SpawnBurst(int32_t number, const EffectEvent& e) override {
        // Common effect 1 is the particle effect; the burst number rides in
        // its first parameter word. The event names its own actor's task
        // manager and scene.
        EffectEvent b = e;
        // The caller's event is const and keeps its own effect number; only the copy is changed.
        // Burst 7, for example, goes out as effect 1 with 7.0 in the first parameter word.
        b.effectNo = 1;
        b.exParam[0] = float(number);
        CharaTask* who = e.owner;
        CommonEffectFactory::Spawn(b, who ? who->GetManager() : nullptr, who ? who->GetScene() : nullptr);
    }
    // An event without an owner still reaches the spark, with null for both the task manager and
    // the scene.
    void SpawnSpark(bool guard, int32_t kind, const EffectEvent& e) override {
        CharaTask* who = e.owner;
        INextTaskManager* m = who ? who->GetManager() : nullptr;
        CNextScene* s = who ? who->GetScene() : nullptr;
        if (guard) GuardSpark::Spawn(kind, e, m, s);
        else HitSpark::Spawn(kind, e, m, s);
    }
    void SpawnSmallSpark(EffectEvent& e) override {
        CharaTask* who = e.owner;
        HitSpark::SpawnSmall(e, who ? who->GetManager() : nullptr, who ? who->GetScene() : nullptr);
    }
    void EndFiltered(CharaEffectList& list, int32_t characterOnly) override {
        EffectListOps::EndFiltered(list, characterOnly);
    }
    void EndAll(CharaEffectList& list) override { EffectListOps::EndAll(list); }
    int32_t CountRunning(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override {
        return EffectListOps::CountRunning(const_cast<CharaEffectList&>(list), index, subId, characterOnly);
    }
    void BroadcastSetStun(CharaEffectList& list, int32_t v) override { EffectListOps::BroadcastSetStun(list, v); }

    CharaTask* FindAttached(const CharaEffectList& list, int32_t index, int32_t subId,
                            int32_t characterOnly) override {
        CharaTask* found = nullptr;
        EffectListForEach(const_cast<CharaEffectList&>(list), [&](IEffect& e) {
            // characterOnly picks one of two kinds: nonzero passes over the common effects, zero
            // passes over all the others. The test of found keeps the first match, since returning
            // from the lambda ends only that one visit.
            if (found || e.IsCommonEffect() == (characterOnly != 0)) return;
            // A negative subId matches any. Index 5 with subId -1 takes an effect 5 whose subId is
            // 2; with subId 0 it does not.
            if (e.GetEffectIndex() == index && (subId < 0 || e.GetSubId() == subId)) found = e.AsTask();
        });
        return found;
    }
    // True means that the task was an effect and the message was sent, not that the effect acted
    // on it.
    bool SendMessage(CharaTask* effect, int32_t type, const int32_t* args, int32_t count) override {
        IEffect* e = AsEffect(effect);
        if (!e) return false;
        EffectMessage m;
        m.type = type;
        // At most four arguments are copied, so of six the last two are dropped. Null args copies
        // none.
        for (int32_t i = 0; args && i < count && i < 4; ++i) m.args[i] = args[i];
        e->SendMessage(m);
        return true;
    }
    // False covers two cases: the task is no effect, or the effect left the question unanswered.
    // In both, *value keeps what the caller put there. A null value only asks whether there is an
    // answer.
    bool Query(CharaTask* effect, int32_t type, float* value) override {
        IEffect* e = AsEffect(effect);
        if (!e) return false;
        EffectQuery q;
        q.type = type;
        e->QueryMessage(q);
        if (!q.answered) return false;
        if (value) *value = q.answer;
        return true;
    }
    int32_t GetElapsed(CharaTask* effect) override {
        IEffect* e = AsEffect(effect);
        return e ? e->GetElapsed() : 0;
    }
    // A task that is not an effect is left to the interface's own GetPosition, so this override
    // has to keep that fallback.
    bool GetPosition(CharaTask* effect, float out[3]) override {
        IEffect* e = AsEffect(effect);
        if (!e) return IEffectServices::GetPosition(effect, out);
        e->GetPosition(&out[0], &out[1], &out[2]);
        return true;
    }
    void SetParams(CharaTask* effect, const float* words, int32_t count) override {
        // The call needs EffectTaskBase, not just IEffect; a null task or one of another base is
        // passed over silently.
        if (auto* e = dynamic_cast<EffectTaskBase*>(effect)) e->SetParams(words, count);
    }
    void RequestEnd(CharaTask* effect) override {
        if (IEffect* e = AsEffect(effect)) e->RequestEnd();
    }
};

EffectServices g_services;
// Set by the first RegisterEffectModules and not cleared by UninstallEffectServices, so the
// startup entries go in once per run.
bool g_registered = false;

// Effect objects are pooled by size (tasks near 5 KiB, instances and part
// arrays below 1 KiB): a fighter's loading fills the pools, so a fight's
// first hits and spells take nothing from the heap. Once made, the blocks
// stay for every later battle. The small blocks (part arrays, sprite
// instances, digits) get more: a long combo keeps a damage number of
// several digits alive for each of its hits.
constexpr std::size_t kPrewarmedBytes = 6 * 1024;
constexpr std::size_t kPrewarmedBlocks = 16;
constexpr std::size_t kPrewarmedSmallBytes = 1024;
constexpr std::size_t kPrewarmedSmallBlocks = 64;
// One count for two separate pools: it is passed to the sparks and again to the particle effects.
constexpr int32_t kPrewarmedSparks = 32;

void PrewarmEffectPools() {
    EffectPool::ReserveUpTo(kPrewarmedSmallBytes, kPrewarmedSmallBlocks);
    EffectPool::ReserveUpTo(kPrewarmedBytes, kPrewarmedBlocks);
    SparkEffectBase::ReservePool(kPrewarmedSparks);
    ParticleEffect::ReservePool(kPrewarmedSparks);
}

// The pools are filled before the factory is made. Mind the argument order: colour comes second
// here but last in CreateForChara.
ICharaEffectFactory* CreateCharaFactory(int32_t chara, int32_t colour, INextTaskManager* m, CNextScene* s) {
    PrewarmEffectPools();
    return EffectFactory::CreateForChara(chara, m, s, colour);
}

// This and the next two functions wrap effect calls in the int-returning form the startup list is
// given.
int SortEffectActions() {
    EffectTaskBase::SortActionTable();
    return 0;
}
int InitLayout() {
    EffectLayout::Init();
    return 0;
}
int LoadCommonFactory() {
    CommonEffectFactory::LoadGlobal();
    return 0;
}

}  // namespace

void InstallEffectServices() {
    SetEffectServices(&g_services);
    SetCharaEffectFactoryCreator(&CreateCharaFactory);
    RegisterStageEffects();
    RegisterCommonEffects();
    RegisterPooledEffects();
}

// Takes back only the two hooks; the effect registrations and the startup entries stay.
void UninstallEffectServices() {
    SetEffectServices(nullptr);
    SetCharaEffectFactoryCreator(nullptr);
}

// A second call returns at once, so the startup list does not receive the same entries twice.
void RegisterEffectModules() {
    if (g_registered) return;
    g_registered = true;
    InstallEffectServices();
    using P = StartupPhase;
    StartupList& list = GetStartupList();
    // The three entries share one phase and carry rising numbers, 300 to 500. Only the common
    // factory also hands over a release function.
    list.Register({P::GameModules, 300, "effect action table", SortEffectActions, nullptr});
    list.Register({P::GameModules, 400, "effect layout", InitLayout, nullptr});
    list.Register(
        {P::GameModules, 500, "common effect factory", LoadCommonFactory, CommonEffectFactory::ReleaseGlobal, true});
    RegisterEffectShaderModule();
}
