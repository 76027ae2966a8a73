/*
 * Keeps the replaceable links between the fighter runtime and the parts that supply fighters,
 * effects and computer opponents. Start-up code fills file-wide slots: one creator function per
 * service and one pair of create functions per character. Later calls go through
 * GetFighterServices or the Create functions, which look up the slot and answer null when it is
 * empty, so callers must test the result. Nothing is locked, so installation has to be finished
 * before other threads create anything.
 */
#include "actor/FighterServices.h"

#include <new>

#include "actor/CharaResource.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerTask.h"

namespace {

// The services while no part of the game has installed its own: every
// factory answers null, so a fighter has no character effects and no
// computer opponent.
IFighterServices g_nullServices;
// Never null, so GetFighterServices can dereference it unchecked.
IFighterServices* g_services = &g_nullServices;

struct FighterClass {
    FighterCreateFn fighter = nullptr;
    FighterCreateFn companion = nullptr;
};

// Starts out all null; every index passes IsValidChara first.
FighterClass g_classes[CharaPath::kCharaCount];
CharaEffectFactoryFn g_effectFactoryCreator = nullptr;
TrackEffectsFn g_trackEffectsCreator = nullptr;
CpuThinkFn g_cpuThinkCreator = nullptr;

const FighterClass* ClassOf(int32_t chara) { return CharaPath::IsValidChara(chara) ? &g_classes[chara] : nullptr; }

}  // namespace

void SetCharaEffectFactoryCreator(CharaEffectFactoryFn fn) { g_effectFactoryCreator = fn; }

// The default object also uses this body, so installing a creator is enough without replacing the
// services.
ICharaEffectFactory* IFighterServices::CreateEffectFactory(int32_t chara, int32_t colour, INextTaskManager* manager,
                                                           CNextScene* scene) {
    return g_effectFactoryCreator ? g_effectFactoryCreator(chara, colour, manager, scene) : nullptr;
}

void SetCpuThinkCreator(CpuThinkFn fn) { g_cpuThinkCreator = fn; }

ICpuThink* IFighterServices::CreateCpuThink(int32_t chara) {
    return g_cpuThinkCreator ? g_cpuThinkCreator(chara) : nullptr;
}

void SetTrackEffectsCreator(TrackEffectsFn fn) { g_trackEffectsCreator = fn; }

ITrackEffectManager* IFighterServices::CreateTrackEffects(INextTaskManager* manager, CNextScene* scene,
                                                          uint32_t priority) {
    return g_trackEffectsCreator ? g_trackEffectsCreator(manager, scene, priority) : nullptr;
}

IFighterServices& GetFighterServices() { return *g_services; }

// The object is not copied or deleted here; it must outlive its use.
void SetFighterServices(IFighterServices* services) { g_services = services ? services : &g_nullServices; }

void RegisterFighterClass(int32_t chara, FighterCreateFn fighter, FighterCreateFn companion) {
    // An invalid character is dropped without a message.
    if (!CharaPath::IsValidChara(chara)) return;
    g_classes[chara] = {fighter, companion};
}

bool HasFighterClass(int32_t chara) {
    const FighterClass* c = ClassOf(chara);
    return c && c->fighter;
}

bool HasCompanionClass(int32_t chara) {
    const FighterClass* c = ClassOf(chara);
    return c && c->companion;
}

// Null can mean an invalid character, no class or a failed create function.
PlayerTask* CreateFighter(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    const FighterClass* c = ClassOf(chara);
    return c && c->fighter ? c->fighter(manager, scene, priority) : nullptr;
}

PlayerTask* CreateCompanion(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    const FighterClass* c = ClassOf(chara);
    return c && c->companion ? c->companion(manager, scene, priority) : nullptr;
}

// Needs only a valid character, not a registered class, unlike CreateCompanionModel.
PlayerModel* CreateFighterModel(int32_t chara) {
    return CharaPath::IsValidChara(chara) ? new (std::nothrow) PlayerModel() : nullptr;
}

PlayerModel* CreateCompanionModel(int32_t chara) {
    return HasCompanionClass(chara) ? new (std::nothrow) PlayerModel() : nullptr;
}
