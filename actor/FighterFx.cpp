/*
 * Hands the start-up list one resident-data entry, whose load step passes a null texture manager
 * on when there is no application or graphic object.
 */
#include "actor/FighterFx.h"

#include "actor/Heatup.h"
#include "app/Application.h"
#include "app/StartupList.h"
#include "engine/NextGraphic.h"

namespace {

int LoadHeatup() {
    CApplication* app = GetApplication();
    CNextGraphic* graphic = app ? app->Graphic() : nullptr;
    return HeatupTask::LoadShared(graphic ? graphic->TexManager() : nullptr);
}

}  // namespace

void RegisterFighterFxModules() {
    GetStartupList().Register({StartupPhase::ResidentData, 400, "heat-up aura", LoadHeatup, HeatupTask::ReleaseShared});
}
