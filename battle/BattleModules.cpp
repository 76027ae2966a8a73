#include "battle/BattleModules.h"

#include "app/StartupList.h"
#include "battle/ComboCounter.h"

namespace {

int LoadComboTexture() {
    CComboCounter::LoadTexture();
    return 0;
}
void FreeComboTexture() { CComboCounter::FreeTexture(); }

}  // namespace

void RegisterBattleModules() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    GetStartupList().Register({StartupPhase::ResidentData, 1200, "combo counter texture", LoadComboTexture,
                               FreeComboTexture});
}
