// The story scene sequence (25): one run per scene. It loads and runs the
// scene's event manager and then hands over, by what the scene recorded in
// the story progress, to a battle, the next scene, a stage introduction, the
// game-over screen or the information screen that closes the story.
#pragma once

#include <cstdint>
#include <string>

#include "app/SequenceFactory.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"

class StoryInfo;

namespace kdcs {

namespace event {
class EventManagerTask;
}

// The story's pause menu. The in-battle menus provide it; until then the
// null menu never opens.
class IStoryPauseMenu {
public:
    virtual ~IStoryPauseMenu() = default;
    virtual bool IsOpen() const = 0;
    virtual void Open(int32_t device) = 0;
    virtual void Close() = 0;
    // 3 = leave the story.
    virtual int32_t Result() const = 0;
};
using StoryPauseMenuMaker = IStoryPauseMenu* (*)(INextTaskManager* tasks, CNextScene* scene);
void SetStoryPauseMenuMaker(StoryPauseMenuMaker maker);

class StoryEventSeq final : public CNextSequence {
public:
    static CNextSequence* Create();
    ~StoryEventSeq() override;
    void Run() override;

    // The playing state's choice from the story progress: 4 battle, 5 retry,
    // 8 story over, 9 game over, 6 stage introduction, 7 next scene; 3 none.
    static int32_t ChooseState(const StoryInfo& info);
    // The sequence each of those states hands over to.
    static int32_t FollowerOf(int32_t state);

    event::EventManagerTask* Manager() const { return manager_; }
    int32_t Follower() const { return follower_; }

private:
    void Hand(int32_t state);
    void Finish();

    CNextTaskInitHelper load_;
    event::EventManagerTask* manager_ = nullptr;
    IStoryPauseMenu* pause_ = nullptr;
    bool ownsPause_ = false;
    int32_t entered_ = -1;
    int32_t follower_ = -1;
    std::string entryName_ = "(none)";
};

// Installs sequence 25 and the story's start-up work in the game.
void RegisterStoryModules();

}  // namespace kdcs
