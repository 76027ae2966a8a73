#include "fighters/FighterModules.h"

#include "actor/FighterServices.h"
#include "app/Application.h"
#include "app/StartupList.h"
#include "fighters/Assassin.h"
#include "fighters/Captain.h"
#include "fighters/DNFire.h"
#include "fighters/DNight.h"
#include "fighters/Dancer.h"
#include "fighters/Dwarf.h"
#include "fighters/FighterClass.h"
#include "fighters/Gunner.h"
#include "fighters/Hero.h"
#include "fighters/Hime.h"
#include "fighters/Necro.h"
#include "fighters/NecroDog.h"
#include "fighters/Ninja.h"
#include "fighters/Odile.h"
#include "fighters/Souryo.h"
#include "fighters/Wizard.h"
#include "fighters/Yusya.h"
#include "fighters/cpu/CpuThink.h"

namespace {

// A character whose class is not built yet is its roster stand-in.
template <int32_t Chara>
PlayerTask* CreateStandIn(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    // The factory's function pointer has no parameter for the character, so the index is baked in
    // as a template argument.
    return CreateRosterFighter(Chara, manager, scene, priority);
}

// The position in the array is the character index, so the order must follow roster::Chara.
// Indexes 0 and 4 already hold their final classes; the other entries last only until
// RegisterFighterModules overrides them.
constexpr FighterCreateFn kCreate[roster::kCharaCount] = {
    &Yusya::Create,       &CreateStandIn<1>,  &CreateStandIn<2>,  &CreateStandIn<3>,  &Assassin::Create,
    &CreateStandIn<5>,    &CreateStandIn<6>,  &CreateStandIn<7>,  &CreateStandIn<8>,  &CreateStandIn<9>,
    &CreateStandIn<10>,   &CreateStandIn<11>, &CreateStandIn<12>, &CreateStandIn<13>, &CreateStandIn<14>,
};

int LoadFlameAura() {
    CApplication* app = GetApplication();
    return DNFireTask::LoadResources(app ? app->Graphic() : nullptr);
}

// Gives the sort the int result that a start-up entry returns; it reports 0 in each case.
int SortTables() {
    SortFighterActionTables();
    return 0;
}

}  // namespace

void SortFighterActionTables() {
    Yusya::SortActionTable();
    Assassin::SortActionTable();
    DNight::SortActionTable();
    Necro::SortActionTable();
    Gunner::SortActionTable();
    Captain::SortActionTable();
    Dancer::SortActionTable();
    Dwarf::SortActionTable();
    Ninja::SortActionTable();
    Odile::SortActionTable();
    Hero::SortActionTable();
    Hime::SortActionTable();
    Souryo::SortActionTable();
    Wizard::SortActionTable();
}

void RegisterFighterModules() {
    for (int32_t c = 0; c < roster::kCharaCount; ++c) RegisterFighterClass(c, kCreate[c], nullptr);
    // From here on a call replaces what the loop registered for the same index.
    RegisterFighterClass(roster::kDNight, &DNight::Create, nullptr);
    RegisterFighterClass(roster::kLastBoss, &LastBoss::Create, nullptr);
    // The classes of part two replace their stand-ins.
    RegisterFighterClass(roster::kNecro, &Necro::Create, &NecroDog::Create);
    RegisterFighterClass(roster::kGunner, &Gunner::Create, nullptr);
    RegisterFighterClass(roster::kCaptain, &Captain::Create, nullptr);
    RegisterFighterClass(roster::kDancer, &Dancer::Create, nullptr);
    RegisterFighterClass(roster::kDwarf, &Dwarf::Create, nullptr);
    RegisterFighterClass(roster::kNinja, &Ninja::Create, nullptr);
    RegisterFighterClass(roster::kOdile, &Odile::Create, nullptr);
    RegisterFighterClass(roster::kHero, &Hero::Create, nullptr);
    RegisterFighterClass(roster::kHime, &Hime::Create, nullptr);
    RegisterFighterClass(roster::kSouryo, &Souryo::Create, nullptr);
    RegisterFighterClass(roster::kWizard, &Wizard::Create, nullptr);
    cpu::InstallCpuThink();
    // After the common table (the actor core's entry 200).
    StartupList& list = GetStartupList();
    list.Register({StartupPhase::ResidentData, 210, "fighter action tables", SortTables, nullptr});
    // Unlike the sorted tables, which are static and need no clean-up, the aura's resources have a
    // release function.
    list.Register({StartupPhase::ResidentData, 410, "flame aura", LoadFlameAura, DNFireTask::ReleaseResources});
    // When the phase has already begun, the tables are sorted at once instead of relying on the
    // entry just added.
    if (list.IsStarted(StartupPhase::ResidentData)) SortFighterActionTables();
}
