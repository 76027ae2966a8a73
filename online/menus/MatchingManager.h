// The online menus' screen: the menu manager of kind 4 ("matching.bin"),
// which runs one online menu at a time, drives the matching network every
// frame and turns a lost connection into a message and the top menu; and
// sequence 28 that holds it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/NextSequence.h"
#include "engine/NextTask.h"
#include "frontend/menu/MenuFramework.h"
#include "online/menus/MatchingMenu.h"

#include "text/CockpitFont.h"

namespace kdcs {

namespace menu {

class MatchingManagerTask final : public MenuManagerTaskBase {
public:
    static constexpr int32_t kMusic = 28;
    static MenuManagerTaskBase* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    MatchingManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~MatchingManagerTask() override;

    MenuInfo* GetMenuInfo() override { return nullptr; }
    void OnInitialised() override;
    void UpdateMenu() override;
    int32_t GetNextSequence() const { return context_.nextSequence; }
    int32_t GetResult() override { return GetNextSequence(); }

    MatchingMenuContext& Context() { return context_; }
    ezmenu::MatchingMenuTask* CurrentMenu() const { return current_; }
    int32_t ManagerState() const { return state_; }
    int32_t Bounce() const { return bounce_; }

    // The first menu by the network-play info: the result menus back from a
    // battle, the friend's wait after an invitation, else the top menu.
    static ezmenu::MatchingMenuTask* FirstMenu(INextTaskManager* m, CNextScene* s, uint32_t p);

private:
    void Go(int32_t s) { state_ = s, entered_ = false; }
    void OpenCurrent();
    void Switch(ezmenu::MatchingMenuTask* next);
    void DrawWaiting();

    ezmenu::MatchingMenuTask* current_ = nullptr;
    ezmenu::MatchingMenuTask* previous_ = nullptr;
    MatchingMenuContext context_;
    std::unique_ptr<CockpitFont> waiting_;
    CockpitEffect bounceEffects_[64];
    int32_t bounce_ = 0;
    char16_t ownName_[net::KDCSNetInfo::kNameUnits] = {};
    int32_t state_ = 0;
    bool entered_ = false;
};

}  // namespace menu

class CSMatchingMenuSeq final : public CNextSequence {
public:
    static CNextSequence* Create();
    void Run() override;
    menu::MatchingManagerTask* Manager() const { return manager_; }

private:
    menu::MatchingManagerTask* manager_ = nullptr;
    CNextTaskInitHelper load_;
    int32_t next_ = 21;
    int32_t entered_ = -1;
};

}  // namespace kdcs

// Installs the online menus' screen (kind 4) and sequence 28.
void RegisterMatchingMenus();
