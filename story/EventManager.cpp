/*
 * Runs a story scene from its script. RequestLoad is polled until the files are in, Initialise
 * builds the script state and the event tasks, and then Step resumes the script while LateUpdate
 * settles fades, portrait order and effects. Calls made by the script come back through Dispatch
 * to handler methods of the manager. When the script ends, request flags choose the state that
 * writes the outcome to the shared story info. Tasks and story effects can outlive the manager, so
 * its destructor cuts their ties to it.
 */
#include "story/EventManager.h"

#include <algorithm>
#include <new>

#include "app/Application.h"
#include "text/BitmapFont.h"
#include "app/Fade.h"
#include "app/TaskPriority.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "records/StoryInfo.h"
#include "battle/stage/BGTask.h"
#include "engine/NextBlob.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "frontend/menu/MenuFramework.h"
#include "frontend/gallery/KomaAnime.h"
#include "story/EventTasks.h"
#include "story/StoryProgress.h"

namespace kdcs::event {

namespace {

constexpr int32_t kRenderWidth = 1280;
constexpr int32_t kRenderHeight = 768;
constexpr int32_t kLayoutHeight = 720;

// Settings shared by the managers of the process. The maker, limits and texture manager are read
// from Initialise on, so they must be set before it.
struct Globals {
    EventManagerTask::TaskMaker maker;
    EventManagerTask::EffectSpawner spawner;
    CNextView* view = nullptr;
    ScriptLimits limits;
    INextTexManager* textures = nullptr;
    EventManagerTask::MusicFader fader = FadeBGMVolume;
};

Globals& G() {
    // Made at the first call, so the static setters work before a manager exists.
    static Globals g;
    return g;
}

uint32_t Level(uint32_t level, int32_t offset = 0) { return TaskPriority(level) + static_cast<uint32_t>(offset); }

}  // namespace

bool GetEventTaskKindInfo(int32_t kind, EventTaskKindInfo* out) {
    // Group -1 stands for a kind without a window file. An unknown kind returns false and leaves
    // out untouched. Kinds 5 to 7 share level 17 plus 101, one past the main window's 100.
    EventTaskKindInfo k{1000, 0, -1};
    if (kind == 0 || kind == 1) k.drawPriority = Level(2);
    else if (kind == 2) k.drawPriority = Level(3) - 1;
    else if (kind == 3) k.drawPriority = Level(17, 200);
    else if (kind == 4) k.drawPriority = Level(17, 100), k.group = StoryResourceSet::kMainWindow;
    else if (kind == 5) k.drawPriority = Level(17, 101);
    else if (kind == 6) k.drawPriority = Level(17, 101), k.group = StoryResourceSet::kNameWindow;
    else if (kind == 7) k.drawPriority = Level(17, 101), k.group = 23;
    else if (kind == 8) k.drawPriority = Level(6, 100);
    else if (kind == 9) k.drawPriority = Level(6), k.group = StoryResourceSet::kFrameUp;
    else if (kind == 10) k.drawPriority = Level(17), k.group = StoryResourceSet::kFrameDown;
    else if (kind >= 11 && kind <= 20) k.drawPriority = Level(7);
    else if (kind == 21 || kind == 22 || (kind >= 26 && kind <= 28)) k.drawPriority = 0;
    else if (kind == 23) k.drawPriority = Level(17, 300);
    else if (kind == 24 || kind == 25) k.drawPriority = Level(21);
    else if (kind == 29) k.taskPriority = 900;
    else if (kind == 30 || kind == 31) k.drawPriority = Level(22);
    else return false;
    if (out) *out = k;
    return true;
}

void EventManagerTask::SetTaskMaker(TaskMaker maker) { G().maker = std::move(maker); }
void EventManagerTask::SetEffectSpawner(EffectSpawner spawner) { G().spawner = std::move(spawner); }
void EventManagerTask::SetEffectView(CNextView* view) { G().view = view; }
void EventManagerTask::SetScriptLimits(const ScriptLimits& limits) { G().limits = limits; }
// A null fader puts the default back, so SoundUpkeep has a function to call.
void EventManagerTask::SetMusicFader(MusicFader fader) { G().fader = fader ? fader : FadeBGMVolume; }
void EventManagerTask::SetTextureManager(INextTexManager* textures) { G().textures = textures; }

EventManagerTask* EventManagerTask::Create(int32_t storyCharacter, INextTaskManager* tasks, CNextScene* scene) {
    return new (std::nothrow) EventManagerTask(storyCharacter, tasks, scene);
}

EventManagerTask::EventManagerTask(int32_t storyCharacter, INextTaskManager* tasks, CNextScene* scene)
    : CNextTask(tasks, scene, 100, nullptr), storyCharacter_(storyCharacter) {
    // PlaceEffect has no case for 6, so a slot left at this value keeps its x, y and rotation as
    // given.
    template_.placement = 6;
    for (auto& s : portraitPictureSlots_) s = 0;
}

void EventManagerTask::StopStorySounds() {
    CNextSoundBank& se = StorySoundBank();
    for (int i = 0; i < se.GetSoundCount(); ++i) se.Stop(i);
}

EventManagerTask::~EventManagerTask() {
    StopStorySounds();
    // The tasks draw with the scene's resources: they leave the draw list now
    // and die with the next pass of their task manager.
    for (EventTask* t : made_) {
        // The host goes first: the task lives on past this manager and must not call back into it.
        t->SetHost(nullptr);
        t->OnRelease();
        t->Unbind();
        t->Kill();
    }
    made_.clear();
    for (scn::CKomaAnimeTask* p : portraitPictures_)
        if (p) p->SetVisible(0), p->SetAlive(false);
    for (scn::CKomaAnimeTask* p : icons_)
        if (p) p->SetVisible(0), p->SetAlive(false);
    for (BGTask* stage : backgroundStages_)
        if (stage) stage->SetAlive(false);
    // The bars are members, so they must leave the scene before their memory goes.
    for (CNextSquare& bar : bars_) bar.Detach();
    // The story effects play on without the list.
    EffectListDetachAll(effects_);
    if (script_) script_->Release();
    script_ = nullptr;
}

// A step machine to be called again until loaded_ is set: it attaches the resources, starts the
// icons, then waits. The result is true throughout and says nothing about progress.
bool EventManagerTask::RequestLoad() {
    if (loadStep_ == 0) {
        resources_.Attach(storyCharacter_, GetKDCSInfo().language);
        loadStep_ = 1;
        return true;
    }
    if (loadStep_ == 1) {
        // The page and map icons load their own comic packs beside the windows.
        for (int i = 0; i < 2; ++i) {
            icons_[i] = scn::CKomaAnimeTask::Create(GetManager(), GetScene(), 1001);
            // An icon that cannot be made stays null and does not hold up the load.
            if (icons_[i] == nullptr) continue;
            icons_[i]->SetSource("data/story/common", i == 0 ? "pageicon.bin" : "mapicon.bin", 0);
            icons_[i]->RequestLoad();
        }
        loadStep_ = 2;
    }
    // LoadStep stands before the busy test, so it is called on each poll even while a file is
    // being read. Once loaded_ is set it is not called again.
    if (!loaded_ && resources_.LoadStep() && !NextFile::IsBusy()) loaded_ = 1;
    return true;
}

bool EventManagerTask::Initialise() {
    for (scn::CKomaAnimeTask* icon : icons_)
        if (icon) icon->Initialise();
    script_ = CreateLuaScript(G().limits);
    if (script_ && !script_->Init()) NextDebug::Printf("story: the script state could not be made\n");
    const EventInstructionEntry* table = ScriptFunctionTable();
    // The address of the table row is registered with its name and comes back to Dispatch as the
    // entry. This precedes the loading of the chunks, so their code finds the functions in place.
    for (int i = 0; script_ && i < kScriptFunctionCount; ++i)
        script_->Register(this, table[i].name, &table[i]);
    CNextGraphic* graphic = GetGraphic();
    INextTexManager* textures = G().textures;
    // A texture manager set from outside wins over the one of the graphic.
    if (textures == nullptr && graphic) textures = graphic->TexManager();
    if (!resources_.Build(textures, GetSoundDevice(), graphic)) NextDebug::Printf("story: a window file is damaged\n");
    NextBuffer& lib = resources_.File(StoryResourceSet::kLibrarySlot);
    if (lib.data && lib.size > 0) {
        // The library is a pack of script chunks loaded in pack order. One that fails is reported
        // and the rest still load.
        const NextBlob::View pack = NextBlob::GetData(lib.data, static_cast<size_t>(lib.size));
        for (uint32_t i = 0; pack && i < pack.Count(); ++i) {
            const NextBlobEntry chunk = pack.Entry(i);
            if (script_ && !script_->Load(chunk.data, chunk.size))
                NextDebug::Printf("story: library chunk %u did not load\n", i);
        }
    }
    NextBuffer& own = resources_.File(StoryResourceSet::kScriptSlot);
    if (script_ && own.data && own.size > 0 && !script_->Load(own.data, static_cast<size_t>(own.size)))
        NextDebug::Printf("story: the character's script did not load\n");
    // The chunks loaded above point into these buffers, so they are freed after the last Load.
    resources_.FreeFile(StoryResourceSet::kLibrarySlot);
    resources_.FreeFile(StoryResourceSet::kScriptSlot);

    // Tasks are made after Build because binding takes their window files from resources_. One
    // that cannot be made leaves a null slot, which Post accepts.
    mainWindow_ = CreateEventTask(4);
    messageWait_ = CreateEventTask(5);
    nameWindow_ = CreateEventTask(6);
    mapIcon_ = CreateEventTask(8);
    frameUp_ = CreateEventTask(9);
    frameDown_ = CreateEventTask(10);
    telop_ = CreateEventTask(23);
    question_ = CreateEventTask(24);
    continueQuestion_ = CreateEventTask(25);
    bgm_ = CreateEventTask(26);
    camera_ = CreateEventTask(29);
    fades_[0] = CreateEventTask(30);
    fades_[1] = CreateEventTask(30);
    pictures_[0] = CreateEventTask(2);
    pictures_[1] = CreateEventTask(3);
    // The main window receives the other two by pointer, so they must have been made by now.
    Post(mainWindow_, EventCommand(12).Pointer(messageWait_).Pointer(nameWindow_).Int(0));
    // The bars cover what lies outside the 720-row layout in the render frame.
    letterboxRows_ = (kRenderHeight - kLayoutHeight) / 2;
    const float w = static_cast<float>(kRenderWidth), rows = static_cast<float>(letterboxRows_);
    bars_[0].SetRect(0.0f, 0.0f, w, rows);
    bars_[1].SetRect(0.0f, static_cast<float>(kRenderHeight) - rows, w, static_cast<float>(kRenderHeight));
    for (CNextSquare& bar : bars_) {
        bar.SetColor(0xFF000000u);
        bar.SetEnabled(true);
        if (scene_) scene_->InsertByPriority(&bar, TaskPriority(18));
    }
    initialised_ = 1;
    return true;
}

EventTask* EventManagerTask::CreateEventTask(int32_t kind) {
    EventTaskKindInfo info;
    if (!GetEventTaskKindInfo(kind, &info) || !G().maker) return nullptr;
    EventTask* t = G().maker(*this, kind, info.taskPriority);
    if (t == nullptr) return nullptr;
    t->SetHost(this);
    // Recorded so that the destructor can release the task; ForgetTask takes it out again.
    made_.push_back(t);
    const EventResource* file = info.group >= 0 ? &resources_.Window(info.group) : nullptr;
    t->Bind(file, info.group >= 0 ? 0 : -1, info.drawPriority);
    return t;
}

// Removes a task from the list and from the slots that name it, so neither a later Post nor the
// destructor reaches it. A new member that holds a task needs its line here too.
void EventManagerTask::ForgetTask(EventTask* task) {
    made_.erase(std::remove(made_.begin(), made_.end(), task), made_.end());
    auto drop = [task](EventTask*& slot) {
        if (slot == task) slot = nullptr;
    };
    for (EventTask** s : {&mainWindow_, &messageWait_, &nameWindow_, &charaIcon_, &background_, &mapIcon_, &frameUp_,
                          &frameDown_, &telop_, &question_, &continueQuestion_, &bgm_, &camera_})
        drop(*s);
    for (EventTask*& s : fades_) drop(s);
    for (EventTask*& s : pictures_) drop(s);
    for (EventTask*& s : portraits_) drop(s);
    for (EventTask*& s : order_) drop(s);
}

BitmapFont* EventManagerTask::StoryFont() {
    BitmapFont& f = resources_.Messages().Font();
    return f.IsLoaded() ? &f : nullptr;
}

float EventManagerTask::CameraOffsetX() const {
    const auto* cam = dynamic_cast<const EventCameraTask*>(camera_);
    // What is drawn shifts against the scroll: a scroll of 30 gives -30. Without a camera of this
    // type the offset is 0.
    return cam ? -cam->ScrollX() : 0.0f;
}

float EventManagerTask::CameraOffsetY() const {
    const auto* cam = dynamic_cast<const EventCameraTask*>(camera_);
    return cam ? -cam->ScrollY() : 0.0f;
}

void EventManagerTask::SetScriptEntry(int32_t kind, int32_t number, int32_t letter) {
    // The name is kept in a member, so the pointer passed to the script stays valid until the next
    // entry is set.
    entryName_ = StoryEntryName(GetStoryInfo(), kind, number, letter, CurrentStoryContext());
    if (script_) script_->SetEntry(entryName_.c_str());
}

void EventManagerTask::SetPortrait(int32_t index, EventTask* task) {
    if (index < 0 || index >= kPortraits) return;
    // portraits_ stays the lookup by index, while order_ is the list that RunPortraitOrder
    // rearranges.
    portraits_[index] = task;
    order_[index] = task;
}

EventWork* EventManagerTask::Post(EventTask* task, const EventCommand& command) {
    return task ? task->PostCommand(command) : nullptr;
}

int32_t EventManagerTask::Dispatch(const void* entry, SCRIPT_EVENT& event) {
    // The entry is a table row from Initialise, and its handler is a member function called on
    // this manager. A missing row or handler answers 0.
    const auto* row = static_cast<const EventInstructionEntry*>(entry);
    if (row == nullptr || row->handler == nullptr) return 0;
    return (this->*(row->handler))(event);
}

void EventManagerTask::SoundUpkeep() {
    StorySoundBank().Update();
    resources_.VoiceBank().Update();
    // Voices are heard over the music.
    if (!IsBGMStopping() && bgmAutoFade_) G().fader(resources_.AnyVoicePlaying() ? 0.45f : 1.0f, 60);
}

void EventManagerTask::Step() {
    StoryInfo& info = GetStoryInfo();
    SoundUpkeep();
    // State 0 prepares the scene, 1 runs the script, 2 to 5 record how it ended, and 8 takes the
    // task down.
    switch (state_) {
    case 0:
        GlobalShake().Reset();
        Post(camera_, EventCommand(43).Flag(false));
        if (auto* cam = dynamic_cast<EventCameraTask*>(camera_)) cam->StopPortraitFollow();
        SelectSceneBranch(info, CurrentStoryContext());
        // Copied after the branch has been selected, so these are the ids the script entry is
        // built from. States 2, 3 and 5 write the members back.
        sceneKind_ = info.kind, sceneNumber_ = info.scene, sceneLetter_ = info.letter;
        SetScriptEntry(sceneKind_, sceneNumber_, sceneLetter_);
        // Cleared before the script runs, so a flag found set at its end was raised during this
        // scene.
        nextSceneRequest_ = battleRequest_ = gameOverRequest_ = retryRequest_ = 0;
        stageBackgroundShown_ = 1;
        info.battleBackground = 1;
        info.nextScene = 0;
        ChangeState(1);
        break;
    case 1: {
        if (auto* cam = dynamic_cast<EventCameraTask*>(camera_)) cam->StopPortraitFollow();
        // 0 means the script has run to its end; having no script counts as the same.
        const int32_t running = script_ ? script_->Resume() : 0;
        if (running == 0) {
            if (IFade* fade = GetGlobalFade()) {
                fade->SetTimeDefault();
                fade->SetColor(0);
            }
            // The order decides when several requests are set: battle, next scene, game over,
            // retry. With none of them the scene simply ended.
            if (battleRequest_) ChangeState(3);
            else if (nextSceneRequest_) ChangeState(2);
            else if (gameOverRequest_) ChangeState(4);
            else if (retryRequest_) ChangeState(5);
            else {
                info.sceneEnded = 1;
                ChangeState(8);
            }
        } else if (nextSceneRequest_) {
            // A next-scene request ends the scene at the script's next yield.
            ChangeState(2);
        }
        break;
    }
    case 2:
        info.kind = sceneKind_, info.scene = sceneNumber_, info.letter = sceneLetter_;
        info.nextScene = 1;
        Post(fades_[0], EventCommand(1).Int(0));
        Post(fades_[1], EventCommand(1).Int(0));
        info.stageChanged = stageChanged_ ? 1 : 0;
        ChangeState(8);
        break;
    case 3: {
        info.kind = sceneKind_, info.scene = sceneNumber_, info.letter = sceneLetter_;
        info.battleBackground = stageBackgroundShown_;
        info.battleStart = 1;
        // The flag is handed to the session before it is cleared below, so the battle still learns
        // of it while the next scene starts without it.
        GetStorySession().bossPresentation = info.bossFlag;
        if (info.bossFlag) {
            // Replaces the colour 0 that state 1 set when the script ended.
            if (IFade* fade = GetGlobalFade()) fade->SetColor(0xFFFFFF);
            info.bossFlag = 0;
        }
        ChangeState(8);
        break;
    }
    case 4:
        info.gameOver = 1;
        ChangeState(8);
        break;
    case 5:
        info.retry = 1;
        info.kind = sceneKind_, info.scene = sceneNumber_, info.letter = sceneLetter_;
        ChangeState(8);
        break;
    case 8:
        // The step that finds stateChanged_ set asks the effects to end; a later one stops the
        // sounds and ends the task.
        if (stateChanged_) {
            // Every living story effect is told to end.
            EffectListForEach(effects_, [](IEffect& fx) { fx.RequestEnd(); });
            break;
        }
        StopStorySounds();
        SetAlive(false);
        break;
    default:
        break;
    }
}

void EventManagerTask::LateUpdate() {
    StepGlobalShake();
    if (fadeWork_.busy) {
        IFade* fade = GetGlobalFade();
        // Having no fade counts as a finished one, so a wait on busy cannot hang on it.
        if (fade == nullptr || fade->IsEnd()) fadeWork_.busy = fadeWork_.skip = 0;
        else if (fadeWork_.skip) fade->Hurry();
    }
    RunPortraitOrder();
    if (ending_ && endingWork_.busy) {
        // The ending is asked with command 4 on each update until its answer is not zero, which
        // releases whoever waits on busy.
        menu::MenuCommand query;
        query.number = 4;
        query.size = 12;
        ending_->Command(&query);
        if (query.answer != 0) endingWork_.busy = 0;
    }
    // Spawning comes before following, so an effect that joins the list at once is put on its
    // portrait in the same update.
    SpawnEffects();
    FollowPortraits();
}

bool EventManagerTask::PortraitFollowShift(float* x, float* y) const {
    const auto* cam = dynamic_cast<const EventCameraTask*>(camera_);
    // On false x and y are left untouched, so the caller must test the result before using them.
    if (cam == nullptr || !cam->PortraitsFollow()) return false;
    if (x) *x = cam->FollowShiftX();
    if (y) *y = cam->FollowShiftY();
    return true;
}

void EventManagerTask::FollowPortraits() {
    EffectListForEach(effects_, [this](IEffect& fx) {
        const EffectAttach* a = fx.GetAttachment();
        // Type 1 marks an effect attached to a portrait, with the portrait's index in spare0.
        // Other effects keep their own position.
        if (a == nullptr || a->type != 1) return;
        EventTask* portrait = Portrait(a->spare0);
        if (portrait == nullptr) return;
        // The portrait writes its facing through the pointer during the call. If it does not
        // answer, 0 remains and the offset is mirrored.
        int32_t facing = 0;
        portrait->PostCommand(EventCommand(26).Pointer(&facing));
        const float s = facing == 1 ? 1.0f : -1.0f;
        float bx = 0.0f, by = 0.0f;
        portrait->GetBasePosition(&bx, &by);
        // With an offset of 40 and a base x of 300 the effect stands at 340 for facing 1 and at
        // 260 otherwise.
        fx.SetPosition(a->offset[0] * s + bx, a->offset[1] + by, a->offset[2]);
    });
}

// Claims a queue slot and returns it as the caller's handle: busy falls to 0 when the move is
// done, and setting skip brings it forward. Null means the order was refused or the queue is full.
PortraitOrderWork* EventManagerTask::QueuePortraitOrder(int32_t index, int32_t shift, int32_t delay) {
    if (shift == 0 || delay < 0) return nullptr;
    if (index < 0 || index >= kPortraits || portraits_[index] == nullptr) return nullptr;
    if (std::find(std::begin(order_), std::end(order_), portraits_[index]) == std::end(order_)) return nullptr;
    int32_t pick = -1;
    // A negative delay marks a free slot. The cursor's slot is tried first, then the others from
    // the start.
    if (orderQueue_[orderCursor_].delay < 0) pick = orderCursor_;
    for (int i = 0; pick < 0 && i < kPortraits; ++i)
        if (orderQueue_[i].delay < 0) pick = i;
    if (pick < 0) return nullptr;
    PortraitOrderWork& w = orderQueue_[pick];
    w.portrait = portraits_[index];
    w.shift = shift;
    w.counter = 0;
    w.delay = delay;
    w.busy = 1;
    w.skip = 0;
    // Moves the cursor to the next free slot after the one taken, wrapping at the end, so slots
    // are used in turn. With none free it stays, and the scan above finds whichever is released
    // first in index order.
    for (int step = 1; step <= kPortraits; ++step) {
        const int32_t next = (pick + step) % kPortraits;
        if (orderQueue_[next].delay < 0) {
            orderCursor_ = next;
            break;
        }
    }
    // A delay of 0 is carried out before the return, so the handle already shows busy as 0.
    if (delay == 0) RunPortraitOrder();
    return &w;
}

void EventManagerTask::RunPortraitOrder() {
    for (PortraitOrderWork& w : orderQueue_) {
        if (w.delay < 0) continue;
        // A delay of 2 is counted on two runs and the move happens on the third; skip jumps to the
        // end of the count.
        if (w.skip) w.counter = w.delay;
        if (w.counter < w.delay) {
            ++w.counter;
            continue;
        }
        int32_t i = 0;
        while (i < kPortraits && order_[i] != w.portrait) ++i;
        // Moves the portrait by swapping it with its neighbour: {A, B, C} with A shifted by 2
        // becomes {B, C, A}. It stops at the last place or before an empty one. A portrait no
        // longer in order_ moves nothing, and the order still completes.
        for (int32_t moved = 0; i < kPortraits && moved < w.shift; ++moved) {
            if (i + 1 >= kPortraits || order_[i + 1] == nullptr) break;
            std::swap(order_[i], order_[i + 1]);
            ++i;
        }
        // The negative delay gives the slot back to QueuePortraitOrder.
        w.delay = -1;
        w.portrait = nullptr;
        w.busy = w.skip = 0;
    }
    // Sent on each run even when nothing moved, so a portrait set since the last one also learns
    // its place.
    for (int32_t i = 0; i < kPortraits; ++i)
        if (order_[i]) Post(order_[i], EventCommand(25).Int(i));
}

namespace {

// The effects framework's request of a placed story effect.
EffectEvent ToEffectEvent(const StoryEffectEvent& e, CharaEffectList* owners) {
    EffectEvent out;
    // Gives the fields not copied below their reset values.
    out.Reset();
    for (int i = 0; i < 3; ++i) {
        out.position[i] = e.position[i];
        out.rotation[i] = e.rotation[i];
        out.velocity[i] = e.velocity[i];
        out.scale[i] = e.scale[i];
        out.offset2[i] = e.attachOffset[i];
    }
    out.screenOffset[0] = e.screenOffset[0];
    out.screenOffset[1] = e.screenOffset[1];
    out.screenRot = e.roll;
    out.screenView = e.screenView;
    out.timeSwitch = e.timing[0];
    out.fadeIn = e.timing[1];
    out.fadeOut = e.timing[2];
    out.length = e.timing[3];
    out.delay = e.timing[4];
    out.priority = e.priorityWords[0];
    out.priSub = e.priorityWords[1];
    out.priOffset = e.priorityWords[2];
    out.priGroup = e.priorityWords[3];
    out.attachA = e.attach[0];
    out.attachB = e.attach[1];
    out.attachC = e.attach[2];
    out.attachD = e.attach[3];
    for (int i = 0; i < 4; ++i) out.exParam[i] = e.exParams[i];
    out.colour[0] = e.colours[0];
    out.colour[1] = e.colours[1];
    out.facing = e.direction;
    out.dispAlways = e.alwaysShown;
    out.effectNo = e.effect;
    // Ties the effect to the manager's list, through which it is later moved with its portrait,
    // told to end, or detached.
    out.ownerList = owners;
    return out;
}

m3d::Vec3 UnprojectScreen(const CNextView& view, float x, float y, float depth) {
    return m3d::Unproject({x, y, depth}, view.CurrentViewport(), view.projection, view.view, m3d::Mat4::Identity());
}

}  // namespace

EffectEvent EventManagerTask::EffectRequest(const StoryEffectSlot& slot) {
    return ToEffectEvent(slot.event, &effects_);
}

void EventManagerTask::PlaceEffect(StoryEffectSlot& slot, const CNextView* view, float depth) const {
    StoryEffectEvent& ev = slot.event;
    // Bits 1, 2 and 4 of axes select x, y and z. A cleared z bit zeroes z in the event itself,
    // while x and y are masked only for placements 0 and 1.
    float x = (slot.axes & 1) ? ev.position[0] : 0.0f;
    float y = (slot.axes & 2) ? ev.position[1] : 0.0f;
    if (!(slot.axes & 4)) ev.position[2] = 0.0f;
    switch (slot.placement) {
    case 0:
    case 1: {
        if (slot.placement == 0) {
            if (EventTask* portrait = Portrait(slot.portrait)) {
                int32_t facing = 0;
                portrait->PostCommand(EventCommand(26).Pointer(&facing));
                // The event's direction is 1 for facing 1 and 0 for anything else, whatever the
                // script had stored there.
                ev.direction = facing == 1 ? 1 : 0;
                float bx = 0.0f, by = 0.0f;
                portrait->GetBasePosition(&bx, &by);
                if (facing != 1) bx = -bx, ev.velocity[0] = -ev.velocity[0];
                x += CameraOffsetX() + bx;
                y += CameraOffsetY() + by;
            }
        } else {
            // Turns a row of the 720-row layout into one of the render frame: row 100 becomes 124.
            y += static_cast<float>(letterboxRows_);
        }
        if (view) {
            const m3d::Vec3 at = UnprojectScreen(*view, x, y, depth);
            ev.position[0] = at.x, ev.position[1] = at.y, ev.position[2] = at.z;
        } else {
            // Without a view the event keeps the screen point.
            ev.position[0] = x, ev.position[1] = y;
        }
        break;
    }
    case 2:
        if (view) {
            // The position is relative to the story's default eye: it is turned by the camera's
            // angles and then moved by as far as the eye has left kStoryEye. With the camera at
            // rest it stays as it is.
            const m3d::Vec3 turned = m3d::TransformNormal({ev.position[0], ev.position[1], ev.position[2]},
                                                          m3d::RotationYawPitchRoll(view->yaw, view->pitch, 0.0f));
            ev.position[0] = turned.x + view->eye.x - kStoryEye[0];
            ev.position[1] = turned.y + view->eye.y - kStoryEye[1];
            ev.position[2] = turned.z + view->eye.z - kStoryEye[2];
        }
        break;
    default: return;
    }
    // Adds the camera's angles so the effect turns with the view.
    if (view) ev.rotation[0] += view->pitch, ev.rotation[1] += view->yaw;
}

void EventManagerTask::SpawnEffects() {
    if (queuedEffects_ <= 0) return;
    CNextGraphic* graphic = GetGraphic();
    // A view set through SetEffectView comes first, then the one the graphic is using. With
    // neither, effects keep their screen points.
    CNextView* view = G().view ? G().view : graphic ? graphic->CurrentView() : nullptr;
    // The screen depth of the reference point under the story's default view.
    float depth = 0.5f;
    if (view) {
        // The view is shared, so it is turned to the default angles just to measure the depth and
        // then put back from this copy.
        const CNextView saved = *view;
        ApplyViewAngles(*view, {kStoryEye[0], kStoryEye[1], kStoryEye[2]}, 0.0f, 0.0f, 0.0f);
        depth = m3d::Project({0.0f, 0.0f, StoryReferenceDepth()}, view->CurrentViewport(), view->projection,
                             view->view, m3d::Mat4::Identity())
                    .z;
        *view = saved;
    }
    // The overflow slot is never spawned.
    const int32_t n = std::min(queuedEffects_, kEffectSlots);
    for (int32_t i = 0; i < n; ++i) {
        // A copy, because PlaceEffect rewrites position, velocity and rotation in the slot it is
        // given.
        StoryEffectSlot slot = effectSlots_[i];
        PlaceEffect(slot, view, depth);
        // Overrides the script's value; EffectRequest passes this word on as priSub.
        slot.event.priorityWords[1] = 500;
        if (G().spawner) G().spawner(*this, slot);
        else CommonEffectFactory::Spawn(EffectRequest(slot), GetManager(), GetScene());
        NextDebug::Printf("kd10: frame %u: story effect %d spawns\n",
                          GetApplication() ? GetApplication()->GetUpdateCount() : 0u, slot.event.effect);
    }
    // Empties the queue, so an effect spawns once and the slots are free for the next script step.
    queuedEffects_ = 0;
}

}  // namespace kdcs::event
