// One story scene: loads its resources, runs its Lua entry once a frame
// under the script functions, owns the scene's event tasks, and records the
// outcome in the story progress record when the script asks or finishes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actor/CharaTask.h"
#include "engine/NextPrimitive.h"
#include "engine/NextTask.h"
#include "story/EventScript.h"
#include "story/EventTask.h"
#include "story/EventWork.h"
#include "story/StoryResources.h"

class BGTask;
class BitmapFont;
struct EffectEvent;
class INextTexManager;
class CNextView;

namespace kdcs::scn {
class CKomaAnimeTask;
}

namespace kdcs::menu {
class MenuManagerTaskBase;
}

namespace kdcs::event {

class EventManagerTask;

// One row of the script-function table.
struct EventInstructionEntry {
    const char* name;
    int32_t (EventManagerTask::*handler)(SCRIPT_EVENT&);
};
// The 96 rows in registration order.
const EventInstructionEntry* ScriptFunctionTable();
constexpr int kScriptFunctionCount = 96;

// Draw priority of each task kind, the task priority and which window file
// it binds (-1 none).
struct EventTaskKindInfo {
    uint32_t taskPriority;
    uint32_t drawPriority;
    int32_t group;
};
bool GetEventTaskKindInfo(int32_t kind, EventTaskKindInfo* out);

class PortraitOrderWork final : public EventWork {
public:
    EventTask* portrait = nullptr;
    int32_t shift = 0;
    int32_t counter = 0;
    int32_t delay = -1;  // -1 = free
};

// An effect request a script builds up and queues.
struct StoryEffectEvent {
    int32_t effect = 0;
    float position[3] = {}, rotation[3] = {}, velocity[3] = {}, scale[3] = {1, 1, 1};
    float roll = 0.0f;
    float screenOffset[2] = {};
    int32_t screenView = 0;
    int32_t timing[5] = {};
    int32_t priorityWords[4] = {};  // draw priority, factory argument, the word after, the word before
    int32_t attach[4] = {};
    float attachOffset[3] = {};
    float exParams[4] = {};
    uint32_t colours[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    int32_t direction = 0;
    int32_t alwaysShown = 0;
};

struct StoryEffectSlot {
    int32_t placement = 6;
    int32_t axes = 0;
    int32_t portrait = 0;
    StoryEffectEvent event;
};

// The scene outcome, in the order the requests are read.
enum class SceneOutcome { None, Battle, NextScene, GameOver, Retry };

class EventManagerTask final : public CNextTask, public IEventDispatcher {
public:
    static constexpr int kPortraits = 10;
    static constexpr int kEffectSlots = 50;
    // Makes the event task of a kind; null when the kind has no task yet.
    using TaskMaker = std::function<EventTask*(EventManagerTask& manager, int32_t kind, uint32_t priority)>;
    // Spawns one queued story effect (placed, in the 1280 x 768 frame).
    using EffectSpawner = std::function<void(EventManagerTask& manager, const StoryEffectSlot& slot)>;

    static EventManagerTask* Create(int32_t storyCharacter, INextTaskManager* tasks, CNextScene* scene);
    EventManagerTask(int32_t storyCharacter, INextTaskManager* tasks, CNextScene* scene);
    ~EventManagerTask() override;

    void OnDead() override { delete this; }
    void Step() override;
    void LateUpdate() override;
    bool RequestLoad() override;
    bool Initialise() override;
    int32_t Dispatch(const void* entry, SCRIPT_EVENT& event) override;

    // The game's event tasks come through the maker installed for every
    // manager; until they exist it makes nothing and commands push null.
    static void SetTaskMaker(TaskMaker maker);
    static void SetEffectSpawner(EffectSpawner spawner);
    // The view story effects are placed with (null: the graphics context's current view).
    static void SetEffectView(CNextView* view);
    // Script limits for the managers made after the call.
    static void SetScriptLimits(const ScriptLimits& limits);
    // Where the music's volume is steered (the music control's fade by default).
    using MusicFader = int (*)(float target, uint32_t frames);
    static void SetMusicFader(MusicFader fader);
    // The texture manager window files are made with (null: the game's).
    static void SetTextureManager(INextTexManager* textures);

    EventTask* CreateEventTask(int32_t kind);
    // A task that is going away (its destructor tells the manager).
    void ForgetTask(EventTask* task);
    // The story's font and message table (the scene's language).
    BitmapFont* StoryFont();
    // Where the camera's 2D scroll moves the portraits.
    float CameraOffsetX() const;
    float CameraOffsetY() const;
    scn::CKomaAnimeTask* PortraitPicture(int32_t slot) const {
        return slot >= 0 && slot < kPortraits ? portraitPictures_[slot] : nullptr;
    }
    EventTask* Camera() const { return camera_; }
    // The page icon beside a finished message and the map icon.
    scn::CKomaAnimeTask* PageIcon() const { return icons_[0]; }
    scn::CKomaAnimeTask* MapIcon() const { return icons_[1]; }
    EventTask* Question() const { return question_; }
    EventTask* Telop() const { return telop_; }
    EventTask* Picture(int32_t i) const { return i == 0 || i == 1 ? pictures_[i] : nullptr; }
    EventTask* Fade(int32_t i) const { return i == 0 || i == 1 ? fades_[i] : nullptr; }
    EventTask* NameWindow() const { return nameWindow_; }
    void SetScriptEntry(int32_t kind, int32_t number, int32_t letter);
    PortraitOrderWork* QueuePortraitOrder(int32_t index, int32_t shift, int32_t delay);
    void RunPortraitOrder();

    IEventScript* Script() const { return script_; }
    StoryResourceSet& Resources() { return resources_; }
    EventTask* Portrait(int32_t i) const { return i >= 0 && i < kPortraits ? portraits_[i] : nullptr; }
    EventTask* DrawOrder(int32_t i) const { return i >= 0 && i < kPortraits ? order_[i] : nullptr; }
    // Places a portrait task directly (BustupSet without a picture file).
    void SetPortrait(int32_t index, EventTask* task);
    EventTask* MainWindow() const { return mainWindow_; }
    int32_t SceneKind() const { return sceneKind_; }
    int32_t SceneNumber() const { return sceneNumber_; }
    int32_t SceneLetter() const { return sceneLetter_; }
    const std::string& EntryName() const { return entryName_; }
    int32_t QueuedEffects() const { return queuedEffects_; }
    // The living story effects: every spawned effect joins this list.
    CharaEffectList& StoryEffects() { return effects_; }
    // The effects framework's request of a placed slot, owned by the list.
    EffectEvent EffectRequest(const StoryEffectSlot& slot);
    // Moves every effect attached to a portrait to that portrait.
    void FollowPortraits();
    // The shift the portraits take this frame after a camera capture (false: none).
    bool PortraitFollowShift(float* x, float* y) const;
    int32_t LetterboxRows() const { return letterboxRows_; }
    const CNextSquare& TopBar() const { return bars_[0]; }
    const CNextSquare& BottomBar() const { return bars_[1]; }
    int32_t Answer() const { return answer_[0]; }
    int32_t AnswerIndex() const { return answer_[1]; }
    // What the question tasks write.
    int32_t* AnswerRecord() { return answer_; }

    // Script functions: one member per row of the table.
#define KD_STORY_FN(name) int32_t Fn##name(SCRIPT_EVENT& e);
#include "story/ScriptFunctionNames.inc"
#undef KD_STORY_FN

private:
    int32_t PushWork(SCRIPT_EVENT& e, EventWork* work);
    EventWork* Post(EventTask* task, const EventCommand& command);
    EventTask* PortraitArg(SCRIPT_EVENT& e, int32_t index);
    int32_t ApplyShake(SCRIPT_EVENT& e, int32_t targets, int32_t mask,
                       const std::function<EventWork*(EventTask&)>& call);
    ShakeDesc ReadShake(SCRIPT_EVENT& e, int32_t first);
    void SpawnEffects();
    // A slot's event placed by its placement kind: screen points through the view.
    void PlaceEffect(StoryEffectSlot& slot, const CNextView* view, float depth) const;
    void SoundUpkeep();
    void StopStorySounds();
    void EndScene();

    StoryResourceSet resources_;
    IEventScript* script_ = nullptr;
    EventTask* mainWindow_ = nullptr;
    EventTask* messageWait_ = nullptr;
    EventTask* nameWindow_ = nullptr;
    EventTask* charaIcon_ = nullptr;
    EventTask* background_ = nullptr;
    EventTask* mapIcon_ = nullptr;
    EventTask* frameUp_ = nullptr;
    EventTask* frameDown_ = nullptr;
    EventTask* telop_ = nullptr;
    EventTask* question_ = nullptr;
    EventTask* continueQuestion_ = nullptr;
    EventTask* bgm_ = nullptr;
    EventTask* camera_ = nullptr;
    EventTask* fades_[2] = {};
    EventTask* pictures_[2] = {};
    EventTask* portraits_[kPortraits] = {};
    EventTask* order_[kPortraits] = {};
    PortraitOrderWork orderQueue_[kPortraits];
    int32_t orderCursor_ = 0;
    EventWork fadeWork_;
    EventWork endingWork_;
    int32_t answer_[2] = {0, -1};
    int32_t storyCharacter_ = 0;
    int32_t sceneKind_ = 0, sceneNumber_ = 0, sceneLetter_ = 0;
    int32_t nextSceneRequest_ = 0, battleRequest_ = 0, gameOverRequest_ = 0, retryRequest_ = 0;
    int32_t stageBackgroundShown_ = 1;
    int32_t stageChanged_ = 0;
    int32_t endingCreated_ = 0;
    menu::MenuManagerTaskBase* ending_ = nullptr;
    int32_t queuedEffects_ = 0;
    StoryEffectSlot effectSlots_[kEffectSlots];
    StoryEffectSlot overflowSlot_;
    StoryEffectSlot template_;
    int32_t bgmAutoFade_ = 1;
    int32_t letterboxRows_ = 0;
    CNextSquare bars_[2];
    int32_t portraitPictureSlots_[kPortraits] = {};
    scn::CKomaAnimeTask* portraitPictures_[kPortraits] = {};
    scn::CKomaAnimeTask* icons_[2] = {};  // the page icon, the map icon
    std::vector<EventTask*> made_;
    int32_t backgroundSlots_[2] = {};
    BGTask* backgroundStages_[2] = {};  // the stage each background slot loaded
    std::string entryName_;
    CharaEffectList effects_;
};

}  // namespace kdcs::event
