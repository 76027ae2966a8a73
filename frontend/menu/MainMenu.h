// The main menu (sequence 21): eleven rows on two pages over drifting
// clouds, a framed window behind the labels and a help line; choosing a row
// fills the game state for its mode and hands over to the mode's first
// screen. The option screen opens inside it.
#pragma once

#include <cstdint>

#include "app/MenuCursorStack.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"
#include "frontend/menu/MenuFramework.h"

class CockpitFont;

namespace kdcs {
namespace scn {
class IWindow;
}
namespace menu {

constexpr int32_t kMainMenuRows = 11;
constexpr int32_t kMainMenuPageRows[2] = {6, 5};

struct MainMenuRow {
    int32_t labelEntry;
    int32_t labelMessage;  // 8-bit table
    int32_t result;
    int32_t helpMessage;  // UTF-16 table
};
extern const MainMenuRow kMainMenuTable[kMainMenuRows];

// Row of the first item of a page, and the row under a page's cursor.
int32_t MainMenuRowOf(int32_t page, int32_t cursor);

// The remembered page and cursor of the last confirmed choice.
void ResetMainMenuCursor();
void SetMainMenuCursor(int32_t row);
int32_t GetMainMenuPage();
int32_t GetMainMenuCursor();

// The grey of the pulsing current label at pulse counter p (0..765).
int32_t MainMenuPulseGrey(int32_t p);
// The next pulse counter value.
inline int32_t NextMainMenuPulse(int32_t p) { return (p + 8) % 766; }
// The x shift of layout entry e under the language (0 for unshifted ones).
float MainMenuLanguageShift(int32_t language, int32_t entry);

// Fills the game state for the chosen result and answers the sequence that
// follows (4, the title, after the quit request).
int32_t PrepareMainMenuResult(int32_t result);

class ZQMainmenuInfo final : public MenuInfo {
public:
    void GetValue(void*, int32_t*, int32_t*, int32_t*) override {}
    int32_t IsEnabled(int32_t) override { return 1; }
    void SetValue(void*, int32_t) override {}
    void Load() override {}
    void ResetGroup() override {}

    bool IsResultAvailable(int32_t result) const {
        if (result == 2) return versusAvailable != 0;
        if (result == 9) return onlineAvailable != 0;
        return true;
    }
    void SetAllAvailable() { versusAvailable = onlineAvailable = 1; }

    int32_t versusAvailable = 1;
    int32_t onlineAvailable = 1;
};

class ZQMainmenuManagerTask;

class ZQMainMenuItemTask final : public MenuTaskBase {
public:
    ZQMainMenuItemTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : MenuTaskBase(manager, scene, priority) {}
    void UpdateItem() override;
    void SetMenuInfo(MenuInfo* info) override { info_ = static_cast<ZQMainmenuInfo*>(info); }

    int32_t row = -1;
    const MainMenuRow* rowRecord = nullptr;
    int32_t pulse = 0;

private:
    ZQMainmenuInfo* info_ = nullptr;
};

struct MainMenuSpriteStep {
    int32_t sprite;  // -1 holds, -2 restarts at step 0
    int32_t frames;
};
struct MainMenuSpriteSequence {
    int32_t counter = 0;
    int32_t step = 0;
    int32_t item = 0;
    const MainMenuSpriteStep* steps = nullptr;
};

class ZQMainmenuManagerTask final : public MenuManagerTaskBase {
public:
    static MenuManagerTaskBase* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ZQMainmenuManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~ZQMainmenuManagerTask() override;

    MenuTaskBase* CreateItemTask(const MenuSpriteItem& entry) override;
    MenuInfo* GetMenuInfo() override { return &info_; }
    void OnInitialised() override;
    void UpdateMenu() override;
    int32_t GetResult() override;

    int32_t GetCurrentRow() const { return MainMenuRowOf(page_, cursor_.GetCursor()); }
    int32_t GetPage() const { return page_; }
    int32_t GetWait() const { return wait_; }
    bool IsOptionsOpen() const { return optionsOpen_ != 0; }
    MenuManagerTaskBase* OptionScreen() const { return options_; }
    scn::IWindow* Window() const { return window_; }
    CockpitFont* Font() const { return font_; }
    ZQMainmenuInfo& Info() { return info_; }

    // The input rules alone (state 3), so tests can drive them.
    void MoveCursor(int32_t delta);
    void FlipPage();
    void Confirm();

private:
    void StepSpriteSequences();
    void HandleInput();
    void UpdateHighlight();
    void Sparkle();
    void Burst();
    void ShowRowHelp();
    bool RowAvailable(int32_t row) const;
    int32_t LabelWidth(int32_t row) const;
    void SetOptionsOpen(bool open);

    int32_t device_ = 0;
    scn::IWindow* window_ = nullptr;
    CockpitFont* font_ = nullptr;
    ZQMainmenuInfo info_;
    int32_t moved_ = 0;
    int32_t page_ = 0;
    int32_t wait_ = 0;
    float burst_ = 0;
    CMenuSpriteCloud cloud_;
    MenuCursorStack cursor_;
    INextTaskManager* optionTasks_ = nullptr;
    MenuManagerTaskBase* options_ = nullptr;
    int32_t optionsOpen_ = 0;
    // The row items put out of sight while the option screen covers them,
    // by bit from the first row entry.
    uint64_t coveredRows_ = 0;
    MainMenuSpriteSequence sequences_[4];
};

}  // namespace menu

class ZQMainMenuSequence final : public CNextSequence {
public:
    static CNextSequence* Create();
    ZQMainMenuSequence() = default;
    ~ZQMainMenuSequence() override;
    void Run() override;

    menu::ZQMainmenuManagerTask* Screen() const { return screen_; }

private:
    menu::ZQMainmenuManagerTask* screen_ = nullptr;
    CNextTaskInitHelper load_;
    int32_t fadeStarted_ = 0;
};

}  // namespace kdcs

// Installs sequence 21 and the main menu's screen kind.
void RegisterMainMenuModules();
