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

namespace {

class EffectServices final : public IEffectServices {
public:
    void SpawnCommon(const EffectEvent& e, INextTaskManager* m, CNextScene* s) override {
        CommonEffectFactory::Spawn(e, m, s);
    }
    bool Contains(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override {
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
        b.effectNo = 1;
        b.exParam[0] = float(number);
        CharaTask* who = e.owner;
        CommonEffectFactory::Spawn(b, who ? who->GetManager() : nullptr, who ? who->GetScene() : nullptr);
    }
    void EndFiltered(CharaEffectList& list, int32_t characterOnly) override {
        EffectListOps::EndFiltered(list, characterOnly);
    }
    void EndAll(CharaEffectList& list) override { EffectListOps::EndAll(list); }
    int32_t CountRunning(const CharaEffectList& list, int32_t index, int32_t subId, int32_t characterOnly) override {
        return EffectListOps::CountRunning(const_cast<CharaEffectList&>(list), index, subId, characterOnly);
    }
    void BroadcastSetStun(CharaEffectList& list, int32_t v) override { EffectListOps::BroadcastSetStun(list, v); }
};

EffectServices g_services;
bool g_registered = false;

ICharaEffectFactory* CreateCharaFactory(int32_t chara, int32_t colour, INextTaskManager* m, CNextScene* s) {
    return EffectFactory::CreateForChara(chara, m, s, colour);
}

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
}

void UninstallEffectServices() {
    SetEffectServices(nullptr);
    SetCharaEffectFactoryCreator(nullptr);
}

void RegisterEffectModules() {
    if (g_registered) return;
    g_registered = true;
    InstallEffectServices();
    using P = StartupPhase;
    StartupList& list = GetStartupList();
    list.Register({P::GameModules, 300, "effect action table", SortEffectActions, nullptr});
    list.Register({P::GameModules, 400, "effect layout", InitLayout, nullptr});
    list.Register({P::GameModules, 500, "common effect factory", LoadCommonFactory, CommonEffectFactory::ReleaseGlobal});
}
