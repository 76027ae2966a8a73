/*
 * Ties the battle to the application through registrations: creators for three sequences, one
 * service object, and start-up entries that pair a load function with its free function. The small
 * functions and the service class are adapters that give the battle's own calls the signatures
 * those tables expect. Registration has two halves, one repeated on every call and one guarded by
 * a static flag.
 */
#include "battle/BattleModules.h"

#include "app/GameServices.h"
#include "app/SequenceFactory.h"
#include "app/StartupList.h"
#include "battle/BattleLoading.h"
#include "battle/ButtonIcons.h"
#include "battle/GyunBG.h"
#include "battle/ComboCounter.h"
#include "battle/FightAnnouncements.h"
#include "battle/GameCamera.h"
#include "battle/VSMain.h"
#include "battle/stage/BGStages.h"
#include "effects/DamageFont.h"
#include "effects/SyutyuSen.h"
#include "effects/particle/ScreenEffects.h"
#include "effects/particle/ScreenPictures.h"
#include "battle/hud/Cockpit.h"

namespace {

// The start-up entry wants an int result and LoadTexture has none, so this is 0 whether or not a
// texture was made.
int LoadComboTexture() {
    CComboCounter::LoadTexture();
    return 0;
}
void FreeComboTexture() { CComboCounter::FreeTexture(); }

class BattleServices final : public IBattleServices {
public:
    // The leading :: picks the free function of the same name; without it the method would call
    // itself without end.
    void LoadCameraData() override { ::LoadCameraData(); }
    void FreeCameraData() override { ::FreeCameraData(); }
    ICockpitManager* CreateCockpitManager(INextTaskManager* manager, CNextScene* scene) override {
        return CCockpitManager::Create(manager, scene, 0);
    }
    IComboCounter* CreateComboCounter(int32_t side, INextTaskManager* manager, CNextScene* scene,
                                      uint32_t priority) override {
        return CComboCounter::Create(side, manager, scene, priority);
    }
};

CNextSequence* MakeBattle(void*) { return VSMain::Create(); }
CNextSequence* MakeDemo(void*) { return VSMain::CreateAlt(); }

}  // namespace

void RegisterBattleModules() {
    static bool registered = false;
    // Static because the application keeps using this object after the function has returned.
    static BattleServices services;
    // Installed again on every call: a test may have put the null objects back.
    SetBattleServices(&services);
    RegisterSequenceCreator(SequenceId::Battle, MakeBattle);
    RegisterSequenceCreator(SequenceId::AttractBattle, MakeDemo);
    RegisterSequenceCreator(SequenceId::InterMission, CreateBattleLoading);
    // What follows runs on the first call only, so the start-up list gets each of these entries
    // once.
    if (registered) return;
    registered = true;
    RegisterStageModules();
    RegisterFightAnnouncements();
    RegisterDamageNumbers();
    RegisterScreenPictures();
    RegisterScreenEffects();
    RegisterSpeedLines();
    RegisterSpeedLineBackground();
    GetStartupList().Register({StartupPhase::ResidentData, 1200, "combo counter texture", LoadComboTexture,
                               FreeComboTexture});
    GetStartupList().Register({StartupPhase::GameModules, 100, "button icons", LoadButtonIcons, FreeButtonIcons});
    GetStartupList().Register({StartupPhase::ResidentData, 1210, "speed-line background",
                               [] { return GyunBG::LoadShared(); }, [] { GyunBG::FreeShared(); }});
}
