// The pause menus of the battles and the story scenes: the arcade kind (also
// survival, time attack and the one-player versus modes), the story kind and
// the two-player versus kind, with the states they share (the move list and
// the confirmations over the application's message box), and their creation.
#pragma once

#include <cstdint>

#include "frontend/battlemenu/SkillList.h"
#include "frontend/options/PauseMenu.h"

namespace kdcs::scn {
class IMessageBox;
}

namespace kdcs::pause {

enum PauseMenuKind : int32_t { kPauseArcade = 0, kPauseTraining = 1, kPauseStory = 2, kPauseVS2P = 3 };

extern const PauseMenuItem kArcadeItems[3];
extern const PauseMenuItem kStoryItems[2];
extern const PauseMenuItem kVS2PItems[4];

// The box the confirmations ask with: the application's unless another
// is set (null puts the application's back).
void SetConfirmationBox(scn::IMessageBox* box);
scn::IMessageBox* GetConfirmationBox();

// Points both fighters' key maps back at their players' selected presets;
// nothing for a side without a fighter or a fighter without a device.
void RestoreFighterKeyMaps();

// The side whose selection has the device (side 0 checked first), 2 when
// neither.
int32_t SideOfDevice(int32_t device);

// A pause menu with the shared states: a step counter, the move list and the
// confirmation.
class CSPauseMenuStates : public CSPauseMenu {
public:
    int32_t GetStep() const { return step_; }
    skill::CSkillList* MoveList() const { return skillList_; }
    void OnDead() override;

protected:
    CSPauseMenuStates(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CSPauseMenu(manager, scene, priority) {}
    ~CSPauseMenuStates() override;
    // A new state: the previous one kept, the step counter back to 0.
    void Go(int32_t state);
    void BuildMoveList();
    void RunMoveList();
    void RunConfirmation(int32_t message, int32_t code, int32_t closingState);
    // The Start shortcut and the back button's close: the move list closes,
    // the key maps go back, close code 1, phase 3 at once.
    void CloseAtOnce();
    void CloseMessageBox();

    int32_t step_ = 0;
    skill::CSkillList* skillList_ = nullptr;
    bool boxShown_ = false;
};

class CSPauseMenuArcade : public CSPauseMenuStates {
public:
    CSPauseMenuArcade(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CSPauseMenuStates(manager, scene, priority) {}
    void Build() override;
    bool Run() override;
    int32_t GetItemValue(int32_t) override { return 0; }
    const char* GetValueText(int32_t, int32_t) override { return nullptr; }
    void OnItem(int32_t id, int32_t value) override;
};

class CSPauseMenuVS2P : public CSPauseMenuStates {
public:
    CSPauseMenuVS2P(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CSPauseMenuStates(manager, scene, priority) {}
    void Build() override;
    bool Run() override;
    int32_t GetItemValue(int32_t) override { return 0; }
    const char* GetValueText(int32_t, int32_t) override { return nullptr; }
    void OnItem(int32_t id, int32_t value) override;
};

class CSPauseMenuStory : public CSPauseMenuStates {
public:
    CSPauseMenuStory(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CSPauseMenuStates(manager, scene, priority) {}
    void Build() override;
    bool Run() override;
    void RequestClose() override;
    int32_t GetItemValue(int32_t) override { return 0; }
    const char* GetValueText(int32_t, int32_t) override { return nullptr; }
    void OnItem(int32_t id, int32_t value) override;
    // The completion line of this frame and where it is drawn.
    const char* CompletionText() const { return completion_; }
    int32_t CompletionX() const { return completionX_; }

private:
    char completion_[128] = {};
    int32_t completionX_ = 0;
};

// The completion line: message 269 and the percentage, "%s :% 3d.%d%%" for
// languages 0 and 1, "%s:% 3d.%d%%" for the others; its x in out_x.
void FormatCompletion(const char* label, float percent, int32_t language, char* out, int32_t size, int32_t* x);

// Kind 0 arcade, 1 training, 2 story, 3 two-player versus; null for another
// kind or when memory runs out. The menu's widgets are made and it is built.
CSPauseMenu* CreatePauseMenu(int32_t kind, INextTaskManager* manager, CNextScene* scene, uint32_t priority);
// Modes 6 and 7 the two-player kind, 9 training, every other the arcade kind.
int32_t PauseMenuKindForMode(int32_t mode);
CSPauseMenu* CreatePauseMenuForMode(int32_t mode, INextTaskManager* manager, CNextScene* scene, uint32_t priority);

// Installs the pause menus and the move list for the battle.
void RegisterBattleMenuModules();

}  // namespace kdcs::pause
