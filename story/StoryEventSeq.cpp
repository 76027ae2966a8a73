/*
 * Runs one story scene as a state machine that Run advances. States 0 to 2 set up the scene, load
 * it and fade; state 3 runs the event tasks until a flag in the shared StoryInfo asks for an exit.
 * States 4 to 9 prepare the session for what comes next and insert that sequence, while 11 and 12
 * do the same for a quit from the pause menu. Both routes meet in state 13, which cleans up and
 * asks for this sequence to end.
 */
#include "story/StoryEventSeq.h"

#include "story/EventTasks.h"

#include <new>

#include "app/Application.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/StartupList.h"
#include "records/StoryInfo.h"
#include "records/UnlockRecord.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "story/EventManager.h"
#include "story/ScreenShake.h"
#include "story/StoryResources.h"

namespace kdcs {

namespace {

// Used when no maker is set. It never reports itself open, so pressing start leaves the scene
// running.
class NullPauseMenu final : public IStoryPauseMenu {
public:
    bool IsOpen() const override { return false; }
    void Open(int32_t) override {}
    void Close() override {}
    int32_t Result() const override { return 0; }
};

StoryPauseMenuMaker g_pauseMaker = nullptr;

// Any playerSide other than 1 maps to 0, so the result can index a side and 1 - side is the
// opponent.
int HumanSide() { return GetKDCSInfo().playerSide == 1 ? 1 : 0; }

}  // namespace

// The maker is read in state 0, so a scene already past that state keeps the menu it has.
void SetStoryPauseMenuMaker(StoryPauseMenuMaker maker) { g_pauseMaker = maker; }

CNextSequence* StoryEventSeq::Create() {
    GetStoryInfo().pauseIgnore = 0;
    return new (std::nothrow) StoryEventSeq;
}

// A menu from the maker is not deleted here, since ownsPause_ is set only when no maker was
// present.
StoryEventSeq::~StoryEventSeq() {
    if (ownsPause_) delete pause_;
}

// The order is a priority: with battleStart and nextScene both set, the result is 4 and the battle
// wins. 3 means the scene goes on.
int32_t StoryEventSeq::ChooseState(const StoryInfo& info) {
    if (info.battleStart) return 4;
    if (info.retry) return 5;
    if (info.sceneEnded) return 8;
    if (info.gameOver) return 9;
    if (info.stageChanged) return 6;
    if (info.nextScene) return 7;
    return 3;
}

// State 8, an ended scene, takes the default and leads to Information.
int32_t StoryEventSeq::FollowerOf(int32_t state) {
    switch (state) {
    case 4:
    case 5: return SequenceId::Battle;
    case 6: return SequenceId::StageIntro;
    case 7: return SequenceId::Story;
    case 9: return SequenceId::GameOver;
    default: return SequenceId::Information;
    }
}

void StoryEventSeq::Hand(int32_t state) {
    GameState& game = GetGameState();
    StoryInfo& info = GetStoryInfo();
    StorySessionWords& s = GetStorySession();
    const int side = HumanSide();
    switch (state) {
    case 4:
        s.resultBits = 0;
        // A new battle starts the continue count at zero; a retry raises it and leaves both sides
        // as they were set up.
        game.progress[side].continueCount = 0;
        game.SetupSide(side, game.selection[side].device, info.character, info.colour);
        game.SetupSide(1 - side, GetKDCSInfo().otherDevice, info.opponent, info.opponentColour);
        game.nextStage = info.stage;
        s.battleBackground = info.battleBackground;
        // The option passes through except in scenes 1 and 3, where it depends on the character.
        // Scene 1 keeps it only for storyCharacter 10, and scene 3 drops it only for 0: scene 1
        // with storyCharacter 4 gives 0.
        s.battleOption = (info.scene != 1 && info.scene != 3) || (info.scene == 1 && info.storyCharacter == 10) ||
                                 (info.scene == 3 && info.storyCharacter != 0)
                             ? info.battleOption
                             : 0;
        break;
    case 5:
        s.resultBits = 0;
        ++game.progress[side].continueCount;
        s.retry = 1;
        s.bgmLock = 0;
        info.retry = 0;
        break;
    case 6:
    case 7: game.nextStage = info.stage; break;
    case 8:
        s.resultBits = 0;
        game.RecordCoin();
        s.bgmLock = 0;
        if (info.kind == 0)
            if (IAchievement* a = GetKDCSInfo().achievements) a->UnlockByEvent(info.character, GetKDCSInfo().menuDevice);
        break;
    case 9:
        s.resultBits = 0;
        s.bgmLock = 0;
        break;
    default: break;
    }
    follower_ = FollowerOf(state);
    NextDebug::Printf("kd10: story scene %s ends; sequence %d follows\n", entryName_.c_str(), follower_);
    // If no follower can be created, nothing is inserted and this sequence still ends.
    CNextSequence* next = CreateSequence(follower_);
    if (next) InsertAfter(next);
}

void StoryEventSeq::Finish() {
    if (taskManager_) taskManager_->KillAll();
    // The manager was created in the task manager just emptied, so the pointer and the load list
    // entry are dropped with it.
    manager_ = nullptr;
    load_.Tasks().clear();
    SetFadeTimeDefault();
    ResetFade();
    SetFadeColor(0);
    // Music carries over only in mode 10 with bgmLock set. Retry, scene end, game over and
    // quitting clear the lock beforehand, so the music stops there.
    if (!(GetStorySession().bgmLock && GetGameState().mode == 10)) StopBGM();
    HideSequenceSection(this);
    RequestSequenceEnd(this);
}

void StoryEventSeq::Run() {
    // True on the first Run in a state, so that states 1 and 11 start their fade once.
    const bool entering = entered_ != state_;
    entered_ = state_;
    StoryInfo& info = GetStoryInfo();
    switch (state_) {
    case 0: {
        // Without an application (a test drives the sequence) nothing is drawn.
        if (GetApplication()) ShowSequenceSection(this);
        // The scenes (and the staff roll after them) show no mode line: only the credit line stays.
        if (ICockpitManager* cockpit = GetGameState().cockpit) cockpit->SetVisible(0, 1);
        GetStorySession().bgmLock = 0;
        info.ClearRequests();
        const int side = HumanSide();
        info.character = GetGameState().selection[side].character;
        info.colour = 0;
        info.storyCharacter = StoryCharacterIndex(info.character);
        // A maker's menu belongs to the maker (or to the task manager it was made in).
        ownsPause_ = g_pauseMaker == nullptr;
        // The allocation can yield null, which is why state 3 tests pause_ before each use.
        pause_ = g_pauseMaker ? g_pauseMaker(taskManager_, &section_) : new (std::nothrow) NullPauseMenu;
        // The scene's 3D view starts from the story's default eye.
        if (CNextGraphic* graphic = GetGraphic())
            if (CNextView* view = graphic->CurrentView()) event::SetStoryDefaultView(*view);
        manager_ = event::EventManagerTask::Create(info.storyCharacter, taskManager_, &section_);
        if (manager_) load_.Add(manager_);
        load_.StartAll();
        ChangeState(1);
        break;
    }
    case 1:
        if (entering) FadeIn();
        // Step is called only when nothing is loading, and the state is left once both the loading
        // and the fade are done.
        if (load_.IsLoading() || load_.Step() || !IsFadeEnd()) break;
        SetFadeColor(0);
        FadeOut();
        ChangeState(2);
        break;
    case 2:
        if (IsFadeEnd()) ChangeState(3);
        break;
    case 3: {
        // Set before the tasks run so that they see this frame's value. Their requests are then
        // read by ChooseState in the same frame.
        info.pauseOpen = pause_ && pause_->IsOpen() ? 1 : 0;
        if (taskManager_) taskManager_->Run();
        const int32_t next = ChooseState(info);
        if (next != 3) {
            if (manager_) entryName_ = manager_->EntryName();
            ChangeState(next);
            break;
        }
        if (!manager_ && !pause_) {
            ChangeState(8);
            break;
        }
        if (pause_ && pause_->IsOpen()) {
            // An open menu is closed when pauseIgnore is set during a fade; otherwise result 3
            // quits the scene. Opening needs pauseIgnore clear and a fade alpha of 0.
            if (info.pauseIgnore && GetFadeAlpha() != 0) pause_->Close();
            else if (pause_->Result() == 3) {
                StopBGM();
                ChangeState(11);
            }
        } else if (pause_ && !info.pauseIgnore && GetFadeAlpha() == 0 &&
                   IsStartPressedOnDevice(GetKDCSInfo().menuDevice)) {
            pause_->Open(GetKDCSInfo().menuDevice);
        }
        break;
    }
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        Hand(state_);
        // The game-over hand-over passes through state 10 on its way to the end.
        ChangeState(state_ == 9 ? 10 : 13);
        break;
    case 10: ChangeState(13); break;
    case 11:
        if (entering) {
            // Any fade the scene left behind is reset first, so the quit fade starts from default
            // time and colour.
            SetFadeTimeDefault();
            ResetFade();
            SetFadeColor(0);
            FadeOut();
            GetStorySession().bgmLock = 0;
        }
        if (IsFadeEnd()) ChangeState(12);
        break;
    // Quitting bypasses Hand, so the coin is recorded here and no achievement is unlocked.
    case 12:
        GetStorySession().resultBits = 0;
        GetGameState().RecordCoin();
        follower_ = SequenceId::Information;
        if (CNextSequence* next = CreateSequence(follower_)) InsertAfter(next);
        ChangeState(13);
        break;
    case 13:
        Finish();
        // State 14 has no case, so further Run calls do nothing and Finish is not repeated.
        ChangeState(14);
        break;
    default: break;
    }
}

namespace {
CNextSequence* MakeStory(void*) { return StoryEventSeq::Create(); }
// A game without the story's sound bank still runs; its scenes are silent.
int LoadStorySounds() {
    // The result is 0 even after a failed load, so the startup list does not see the failure.
    if (event::LoadStorySoundTable(GetSoundDevice()) != 0) NextDebug::Printf("kd10: no story sound bank\n");
    return 0;
}
}  // namespace

// After this, CreateSequence can build the Story sequence, which state 7 relies on when one scene
// follows another.
void RegisterStoryModules() {
    event::GlobalShake().Init();
    event::EventManagerTask::SetTaskMaker(event::MakeEventTask);
    RegisterSequenceCreator(SequenceId::Story, MakeStory);
    GetStartupList().Register(
        {StartupPhase::ResidentData, 1300, "story sound bank", LoadStorySounds, event::ReleaseStorySoundTable});
}

}  // namespace kdcs
