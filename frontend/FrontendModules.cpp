/*
 * Plugs the front end into the application: a service object for the menus, a pair of hooks for
 * the resident tasks, the registrations of the front-end screens and one startup entry for the
 * cloud shader. RegisterFrontendModules is the single way in; the rest of the code runs later,
 * when the application calls what was installed. All but the startup entry may be installed
 * repeatedly.
 */
#include "frontend/FrontendModules.h"

#include "app/Application.h"
#include "app/GameServices.h"
#include "app/ResidentTasks.h"
#include "app/StartupList.h"
#include "frontend/battlemenu/PauseKinds.h"
#include "frontend/menu/FrontSequences.h"
#include "frontend/menu/MainMenu.h"
#include "frontend/menu/MenuSprite.h"
#include "frontend/options/OptionMenu.h"
#include "frontend/results/ResultSequences.h"
#include "frontend/title/TitleSequences.h"
#include "engine/NextSprite.h"
#include "frontend/widgets/InfoBox.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/KeyCaps.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/NowLoading.h"
#include "frontend/widgets/Window.h"

namespace {

int LoadMenuCloud() { return CreateMenuCloudShader(GetGraphic()); }

// The application's storage task and loading indicator.
void MakeResidentTasks(INextTaskManager* manager, CNextScene* drawList, int32_t renderWidth, int32_t renderHeight) {
    kdcs::mc::MCTask::Create(manager, drawList, 0);
    if (kdcs::scn::NowLoading* loading = kdcs::scn::NowLoading::Create(manager, drawList, 0)) {
        loading->SetScreenSize(renderWidth, renderHeight);
        // Published after its size is set, so nobody can fetch an indicator without a screen size.
        kdcs::scn::SetNowLoading(loading);
    }
}
// Clears the shared pointer and deletes nothing.
void ForgetResidentTasks() { kdcs::scn::SetNowLoading(nullptr); }

class MenuServices final : public IMenuServices {
public:
    void InitWindowSkin() override {
        CApplication* app = GetApplication();
        // Set before the skin loads, and cleared after its release below; without an application
        // the manager is null.
        kdcs::scn::SetWindowSpriteManager(app ? app->GetSpriteManager() : nullptr);
        kdcs::scn::LoadWindowSkin(GetGraphic());
    }
    void ReleaseWindowSkin() override {
        kdcs::scn::ReleaseWindowSkin();
        kdcs::scn::SetWindowSpriteManager(nullptr);
    }
    IInfoBox* CreateInfoBox(INextTaskManager* manager, CNextScene* scene, int32_t taskPriority,
                            int32_t drawPriority) override {
        return kdcs::scn::ZQInfoBox::Create(manager, scene, static_cast<uint32_t>(taskPriority), drawPriority);
    }
    // The application's box for the whole run, and the storage task's own.
    CNextTask* CreateMessageBox(INextTaskManager* manager, CNextScene* scene, int32_t priority,
                                int32_t style) override {
        return kdcs::scn::MessageBoxA::Create(manager, scene, priority, style);
    }
    void ResetJoinState() override { kdcs::scn::ResetJoinState(); }
};

}  // namespace

void RegisterFrontendModules() {
    // Static because SetMenuServices receives its address, which must outlive this call.
    static MenuServices services;
    // Installed again on every call: a test may have put the null objects back.
    SetMenuServices(&services);
    SetResidentTaskHooks({MakeResidentTasks, ForgetResidentTasks});
    kdcs::scn::InstallCockpitKeyCaps();
    RegisterTitleSequences();
    RegisterMainMenuModules();
    RegisterOptionModules();
    RegisterFrontSequences();
    RegisterResultModules();
    kdcs::pause::RegisterBattleMenuModules();
    static bool registered = false;
    // The startup list is guarded because a second Register call would hand it the same entry
    // again.
    if (registered) return;
    registered = true;
    GetStartupList().Register({StartupPhase::GameModules, 300, "menu clouds", LoadMenuCloud, ReleaseMenuCloudShader});
}
