// The front end's small sequences: the auto-save screen (29) that sits in
// front of the next screen while the save is written, the information
// sequence (30) that shows a story run's notices, the start-up auto-load
// notice (24) and the option screen on its own (23).
#pragma once

#include <cstdint>

#include "app/SequenceFactory.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"
#include "frontend/menu/MenuFramework.h"

namespace kdcs {

namespace scn {
class IMessageBox;
}

namespace menu {

class AutoSaveManagerTask final : public MenuManagerTaskBase {
public:
    static MenuManagerTaskBase* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    using MenuManagerTaskBase::MenuManagerTaskBase;
    MenuInfo* GetMenuInfo() override { return nullptr; }
    void UpdateMenu() override;
};

}  // namespace menu

class CSAutoSaveSequence final : public CNextSequence {
public:
    static CNextSequence* Create();
    void Run() override;
    menu::MenuManagerTaskBase* Screen() const { return screen_; }

private:
    menu::MenuManagerTaskBase* screen_ = nullptr;
    CNextTaskInitHelper load_;
    int32_t entered_ = -1;
};

// The auto-save chaining of the sequence factory (app/SequenceFactory.h).
using ::InsertAutoSaveSequence;

// The two UTF-16 messages of a story notice 0..24; false outside.
bool StoryNoticeMessages(int32_t notice, int32_t* first, int32_t* second);

class CSInformationSequence final : public CNextSequence {
public:
    static constexpr int32_t kNotices = 25;
    static CNextSequence* Create();
    void Run() override;
    int32_t CurrentNotice() const { return current_; }
    // The box the notices are shown in; the application's when not set.
    void SetMessageBox(scn::IMessageBox* box) { box_ = box; }
    const int32_t* Copy() const { return copy_; }

private:
    int32_t copy_[kNotices] = {};
    scn::IMessageBox* box_ = nullptr;
    int32_t current_ = -1;
    int32_t entered_ = -1;
    bool shown_ = false;
};

namespace zm {

class CMainMenuMessageTask;

// The start-up storage notice: pages of UTF-16 messages on a black screen,
// 120 frames each, until 600 frames have passed or bit 6 is pressed.
class CStorageAccessTask final : public CNextTask {
public:
    static CStorageAccessTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~CStorageAccessTask() override;
    void Step() override;
    void OnDead() override { delete this; }
    void SetMode(int32_t mode) { mode_ = mode; }

    int32_t GetCounter() const { return counter_; }
    int32_t GetPage() const { return page_; }
    // The page on screen, and whether its two lines show.
    int32_t ShownPage() const { return shownPage_; }
    bool LineShown(int32_t line) const;
    bool IsReady() const { return ready_ != 0; }

private:
    CStorageAccessTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    void Cycle();

    CMainMenuMessageTask* lines_[2] = {};
    int32_t ready_ = 0;
    int32_t cleaned_ = 0;
    int32_t mode_ = 6;
    int32_t counter_ = 0;
    int32_t page_ = 1;
    int32_t shownPage_ = 0;
};

}  // namespace zm

class CAutoLoadSequence final : public CNextSequence {
public:
    static CNextSequence* Create();
    ~CAutoLoadSequence() override;
    void Run() override;
    zm::CStorageAccessTask* Task() const { return task_; }

private:
    void TearDown();
    int32_t tornDown_ = 1;
    zm::CStorageAccessTask* task_ = nullptr;
};

// The option screen (kind 1, sequence 23) or the gallery (kind 2) on its
// own, back to the main menu when it is done.
class CSMenuSeq final : public CNextSequence {
public:
    static CNextSequence* Create(int32_t kind);
    explicit CSMenuSeq(int32_t kind) : kind_(kind) {}
    void Run() override;

private:
    int32_t kind_;
    menu::MenuManagerTaskBase* screen_ = nullptr;
    menu::MenuManagerTaskBase* storyEnding_ = nullptr;
    menu::MenuManagerTaskBase* arcadeEnding_ = nullptr;
    CNextTaskInitHelper load_;
    int32_t entered_ = -1;
    int32_t step_ = 0;
};

}  // namespace kdcs

// Installs sequences 22, 23, 24, 29 and 30, the auto-save screen's kind and
// the gallery's and the staff rolls' kinds.
void RegisterFrontSequences();
