// The training mode's pause menu and its two sub-menus, which edit the
// training record at once: the practice settings and the training dummy's.
#pragma once

#include <cstdint>

#include "frontend/battlemenu/PauseKinds.h"

namespace kdcs::pause {

extern const PauseMenuItem kTrainingItems[6];
extern const PauseMenuItem kPracticeItems[5];
extern const PauseMenuItem kDummyItems[10];

struct TrainingPage;

// A page of training settings, run from its page table: the rows, their
// value texts, where each value lives in the training record, and which
// rows and values the page offers. Decide (or the first row) goes back to
// the training menu.
class CSTrainingPage : public CSPauseMenu {
public:
    CSTrainingPage(INextTaskManager* manager, CNextScene* scene, uint32_t priority, const TrainingPage& page)
        : CSPauseMenu(manager, scene, priority), page_(page) {}
    void Build() override;
    bool Run() override;
    int32_t GetItemValue(int32_t id) override;
    const char* GetValueText(int32_t id, int32_t value) override;
    void OnItem(int32_t id, int32_t value) override;
    bool IsItemEnabled(int32_t id) override;
    bool IsValueAllowed(int32_t id, int32_t value) override;

private:
    const TrainingPage& page_;
};

// The practice settings.
class CSPracticeSetting final : public CSTrainingPage {
public:
    CSPracticeSetting(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
};

// The dummy's settings: rows that a steered dummy ignores are off, and a
// device that is already playing cannot take the dummy.
class CSEnemySetting final : public CSTrainingPage {
public:
    CSEnemySetting(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
};

class CSPauseMenuTraining : public CSPauseMenuStates {
public:
    CSPauseMenuTraining(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : CSPauseMenuStates(manager, scene, priority) {}
    void Open(int32_t device) override;
    void Build() override;
    bool Run() override;
    int32_t GetItemValue(int32_t) override { return 0; }
    const char* GetValueText(int32_t, int32_t) override { return nullptr; }
    void OnItem(int32_t id, int32_t value) override;
    void OnDead() override;

    CSPracticeSetting* Practice() const { return practice_; }
    CSEnemySetting* Dummy() const { return dummy_; }

private:
    void RunSubMenu(CSPauseMenu* menu);

    CSPracticeSetting* practice_ = nullptr;
    CSEnemySetting* dummy_ = nullptr;
};

}  // namespace kdcs::pause
