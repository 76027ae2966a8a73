#include "battle/BattleModules.h"

#include "app/GameServices.h"
#include "app/StartupList.h"
#include "battle/ComboCounter.h"

namespace {

int LoadComboTexture() {
    CComboCounter::LoadTexture();
    return 0;
}
void FreeComboTexture() { CComboCounter::FreeTexture(); }

class BattleServices final : public IBattleServices {
public:
    IComboCounter* CreateComboCounter(int32_t side, INextTaskManager* manager, CNextScene* scene,
                                      uint32_t priority) override {
        return CComboCounter::Create(side, manager, scene, priority);
    }
};

}  // namespace

void RegisterBattleModules() {
    static bool registered = false;
    static BattleServices services;
    // Installed again on every call: a test may have put the null object back.
    SetBattleServices(&services);
    if (registered) return;
    registered = true;
    GetStartupList().Register({StartupPhase::ResidentData, 1200, "combo counter texture", LoadComboTexture,
                               FreeComboTexture});
}
