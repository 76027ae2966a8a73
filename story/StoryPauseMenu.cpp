/*
 * Connects the front end's story pause menu to the interface through which the story sequence uses
 * it. Registration installs a maker function, which creates the menu and then wraps it in an
 * adapter task that forwards the interface calls to it.
 */
#include "story/StoryPauseMenu.h"

#include <new>

#include "app/TaskPriority.h"
#include "frontend/battlemenu/PauseKinds.h"
#include "story/StoryEventSeq.h"

namespace kdcs {

namespace {

// A task beside the menu in the scene's manager, so that both go with it.
class StoryPauseAdapter final : public CNextTask, public IStoryPauseMenu {
public:
    StoryPauseAdapter(INextTaskManager* tasks, CNextScene* scene, pause::CSPauseMenu* menu)
        : CNextTask(tasks, scene, 0, "StPause"), menu_(menu) {}
    void Step() override {}
    // The task deletes itself here, so it has to come from new, and whoever holds the interface
    // pointer must not delete it.
    void OnDead() override { delete this; }
    bool IsOpen() const override { return menu_->IsOpen() != 0; }
    void Open(int32_t device) override { menu_->Open(device); }
    void Close() override { menu_->RequestClose(); }
    int32_t Result() const override { return menu_->GetResult(); }

private:
    pause::CSPauseMenu* menu_;
};

IStoryPauseMenu* MakeStoryPauseMenu(INextTaskManager* tasks, CNextScene* scene) {
    pause::CSPauseMenu* menu = pause::CreatePauseMenu(pause::kPauseStory, tasks, scene, TaskPriority(24));
    if (!menu) return nullptr;
    return new (std::nothrow) StoryPauseAdapter(tasks, scene, menu);
}

}  // namespace

void RegisterStoryPauseMenu() { SetStoryPauseMenuMaker(MakeStoryPauseMenu); }

}  // namespace kdcs
