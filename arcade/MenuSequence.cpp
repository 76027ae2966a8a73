/*
 * Runs the life of an arcade menu screen and supplies the layout, items and fades it is made of. A
 * screen moves by state through loading, building the layout, the main loop and leaving, and Run
 * dispatches once per frame on that state. A resource manager queues the layout file and parses
 * it, then BuildLayout turns each layout entry into a sprite task that reads from that data, so
 * the tasks must die before the data does. The skip and challenger latches set during input are
 * read by the exit tests, which choose the next state. One further layout pack is shared by all
 * screens through the common resource functions.
 */
#include "arcade/MenuSequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "actor/EffectEvent.h"
#include "app/Application.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "app/GameState.h"
#include "app/GameUtil.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/SequenceFactory.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextSoundBank.h"
#include "effects/EffectFactory.h"
#include "effects/particle/ParticleTask.h"

namespace {

constexpr const char* kLayoutFolder = "data/menu/menu_eng";
// The screens whose pictures carry words have a folder per language.
constexpr const char* kWordFolders[7] = {"data/menu/menu_jpn", "data/menu/menu_eng", "data/menu/menu_ger",
                                         "data/menu/menu_fra", "data/menu/menu_ita", "data/menu/menu_spa",
                                         "data/menu/menu_kor"};

// Indexed directly by kind, so the rows must stay in the order of ArcadeMenuKind. A negative track
// means the screen starts no music of its own. CheckShape compares the counts with the file that
// was read, so a changed layout file needs its row changed too.
const ArcadeKindInfo kKinds[ArcadeMenuKind::Count] = {
    {"chara_select.bin", 12, 1, 134, 2, 86, 21},  {"chara_intro.bin", -1, 0, 3, 14, 0, 0},
    {"stage_intro.bin", 12, 0, 29, 3, 28, 2},     {"inter_mission.bin", 12, 0, 104, 7, 31, 3},
    {"win_comment.bin", 14, 0, 20, 1, 6, 1},      {"continue.bin", 15, 0, 25, 3, 19, 2},
    {"game_over.bin", 17, 0, 13, 1, 12, 1},       {"ranking.bin", -1, 0, 337, 5, 39, 7},
    {"new_challenger.bin", -1, 0, 23, 2, 8, 1},   {"cockpit.bin", -1, 0, 0, 2, 0, 0},
    {"ending.bin", -1, 0, 172, 5, 4, 2},
};

constexpr uint32_t kItemTaskPriority = 1000;
constexpr uint32_t kFadeTaskPriority = 0;

// Owned here: created by RequestCommonMenuResource and deleted by ReleaseCommonMenuResource.
// Screens only borrow it.
CMenuResourceManager* g_common = nullptr;
// When set, it takes precedence over the application's graphic object. It is never deleted here.
CNextGraphic* g_graphic = nullptr;

CNextGraphic* Graphic() {
    if (g_graphic) return g_graphic;
    return GetApplication() ? GetApplication()->Graphic() : nullptr;
}
INextSpriteManager* g_batch = nullptr;
INextSpriteManager* Batch() {
    if (g_batch) return g_batch;
    return GetApplication() ? GetApplication()->GetSpriteManager() : nullptr;
}

}  // namespace

// A language outside 0..6, or a kind not listed here such as Cockpit, falls back to the English
// folder.
const char* ArcadeLayoutFolder(int32_t kind, int32_t language) {
    const bool words = kind == ArcadeMenuKind::CharaSelect || kind == ArcadeMenuKind::CharaIntro || kind == ArcadeMenuKind::StageIntro ||
                       kind == ArcadeMenuKind::InterMission || kind == ArcadeMenuKind::WinComment ||
                       kind == ArcadeMenuKind::Continue || kind == ArcadeMenuKind::GameOver ||
                       kind == ArcadeMenuKind::NewChallenger || kind == ArcadeMenuKind::Ending ||
                       kind == ArcadeMenuKind::Ranking;
    return words && language >= 0 && language < 7 ? kWordFolders[language] : kLayoutFolder;
}

// Puts the suffix before the extension: "a/b.bin" with language 2 becomes "a/b_ger.bin". English
// has an empty suffix, so its path comes back unchanged, as it does for an unknown language.
std::string ArcadeLanguageFile(const char* englishPath, int32_t language) {
    static constexpr const char* kSuffixes[7] = {"_jpn", "", "_ger", "_fra", "_ita", "_spa", "_kor"};
    std::string path = englishPath ? englishPath : "";
    if (language < 0 || language >= 7 || !*kSuffixes[language]) return path;
    const size_t dot = path.rfind('.'), slash = path.rfind('/');
    // A dot counts as an extension only after the last slash. In "a.b/c" the dot belongs to the
    // folder, so the suffix goes to the end.
    const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    return path.insert(at, kSuffixes[language]);
}

const ArcadeKindInfo* GetArcadeKindInfo(int32_t kind) {
    return kind >= 0 && kind < ArcadeMenuKind::Count ? &kKinds[kind] : nullptr;
}

// ---------------------------------------------------------------------------
// CMenuResourceManager
// ---------------------------------------------------------------------------

CMenuResourceManager::~CMenuResourceManager() { Release(); }

void CMenuResourceManager::SetGraphic(CNextGraphic* graphic) { g_graphic = graphic; }
CNextGraphic* CMenuResourceManager::GetGraphic() { return Graphic(); }

// Only queues the read; the bytes arrive later and Parse must wait for them. An unknown kind
// queues nothing and still returns 1, and Parse then reports the failure.
int CMenuResourceManager::Load(int32_t kind) {
    kind_ = kind;
    released_ = 0;
    const ArcadeKindInfo* info = GetArcadeKindInfo(kind);
    if (!info) return 1;
    NextFile::RequestSetDirectory(ArcadeLayoutFolder(kind, kdcs::GetKDCSInfo().language));
    NextFile::RequestRead(info->file, data_.FileBuffer());
    // The directory is put back after the read so later requests are not resolved in the layout
    // folder. This last request's handle is kept because Release uses it to see whether the loader
    // is still at work.
    lastRequest_ = NextFile::RequestResetDirectory();
    return 1;
}

// Takes a layout from memory instead of from the loader. The bytes are copied, so the caller keeps
// its own. Null, empty or oversized input leaves the buffer empty, since the old contents are
// freed first; the upper limit comes from the buffer's 32-bit signed size.
void CMenuResourceManager::HoldBytes(int32_t kind, const uint8_t* bytes, size_t size) {
    kind_ = kind;
    released_ = 0;
    NextBuffer* buffer = data_.FileBuffer();
    NextBuffer::Free(buffer);
    if (!bytes || size == 0 || size > INT32_MAX) return;
    buffer->data = static_cast<uint8_t*>(std::malloc(size));
    if (!buffer->data) return;
    std::memcpy(buffer->data, bytes, size);
    buffer->size = static_cast<int32_t>(size);
}

// Returns 1 only when the data was read and its counts match the kind's row. A mismatch does not
// discard the data, so a screen can still show what there is. Calling it again on parsed data only
// repeats the shape check, and the message is logged once per manager.
int CMenuResourceManager::Parse(CNextGraphic* graphic) {
    if (data_.IsParsed()) return CheckShape() == 0 ? 1 : 0;
    const ArcadeKindInfo* info = GetArcadeKindInfo(kind_);
    const int read = data_.Parse(graphic ? graphic : Graphic());
    const int shape = CheckShape();
    if ((!read || shape != 0) && !parseLogged_) {
        parseLogged_ = 1;
        NextDebug::Printf("arcade: layout %s %s; the screen shows what was read\n", info ? info->file : "(none)",
                          read ? "has another shape than the screen addresses" : "could not be read");
    }
    return read && shape == 0 ? 1 : 0;
}

// Screens address items, pictures and effects by fixed numbers, so a file with other counts would
// make those numbers mean something else. An unknown kind has no row and fails.
int CMenuResourceManager::CheckShape() const {
    const ArcadeKindInfo* info = GetArcadeKindInfo(kind_);
    if (!info) return -1;
    const bool same = data_.Items().Count() == info->items && data_.PictureCount() == info->pictures &&
                      data_.Anims().Count() == info->animations && data_.Effects().Count() == info->effects;
    return same ? 0 : -1;
}

// The flag makes a second call harmless, as when the destructor follows an explicit release. Load
// and HoldBytes clear it again.
void CMenuResourceManager::Release() {
    if (released_) return;
    released_ = 1;
    // The loader must not write into the buffer once it is gone.
    if (lastRequest_ && NextFile::IsRequestBusy(lastRequest_)) NextFile::WaitIdle();
    data_.Release();
}

// Either output may be null. On failure the texture is set to null, so callers can test that or
// the result.
bool CMenuResourceManager::GetImage(int32_t n, INextTex** texture, int32_t rect[4]) const {
    INextTex* t = data_.GetItemSprite(n);
    int32_t r[4] = {0, 0, 0, 0};
    const bool ok = t && data_.GetItemRect(n, &r[0], &r[1], &r[2], &r[3]);
    if (texture) *texture = ok ? t : nullptr;
    if (rect) std::memcpy(rect, r, sizeof r);
    return ok;
}

// The shared pack is the intermission layout. The result is 0 only when the manager could not be
// allocated; it says nothing about the file itself.
int RequestCommonMenuResource() {
    if (!g_common) g_common = new (std::nothrow) CMenuResourceManager;
    return g_common ? g_common->Load(ArcadeMenuKind::InterMission) : 0;
}

int SetupCommonMenuResource() { return g_common ? g_common->Parse() : 0; }

void ReleaseCommonMenuResource() {
    delete g_common;
    g_common = nullptr;
}

// Null until the pack has been requested. Before the read is done it returns the manager with
// nothing parsed in it.
CMenuResourceManager* GetCommonMenuResource() {
    // Read on first use once the loader has brought the file in.
    if (g_common && !g_common->Data().IsParsed() && g_common->IsReadDone()) g_common->Parse();
    return g_common;
}

// ---------------------------------------------------------------------------
// CMenuSpriteTask
// ---------------------------------------------------------------------------

void CMenuSpriteTask::SetupArcade(CMenuSpriteData* data, const MenuSpriteItem& entry) {
    Setup(data, entry);
    // Negative priorities are clamped, so the lowest draw priority is 1: an entry of -5 or 0 gives
    // 1, and 7 gives 8.
    SetDrawPriority(static_cast<uint32_t>(std::max(entry.priority, 0)) + 1);
    ResetPosition();
}

// A linked item keeps its offset from the parent and only loses its extra offset. An unlinked one
// returns to its layout place, shifted sideways by the arcade offset.
void CMenuSpriteTask::ResetPosition() {
    extraX = extraY = extraZ = 0;
    if (parent_) {
        // The offset from the parent as linked: what LinkArcadeParent stored.
        return;
    }
    posX_ = entry_.x + kArcadeLayoutOffsetX;
    posY_ = entry_.y;
    sprite_.SetPosition(posX_, posY_);
}

// Adds up offsets to the root: baseX_ for each linked item, posX_ for the root. Of the extra
// offsets only this item's and the root's count. With extraX 3 and baseX_ 20 under a root at 100
// with extraX 5, the result is 128. Scale is not applied, and the walk stops after 64 levels so a
// cycle cannot hang it.
float CMenuSpriteTask::WorldX() const {
    float x = extraX;
    int depth = 0;
    const MenuTaskBase* t = this;
    while (t && depth++ < 64) {
        const CMenuSpriteTask* a = static_cast<const CMenuSpriteTask*>(t);
        if (!a->parent_) return x + a->posX_ + (a != this ? a->extraX : 0.0f);
        x += a->baseX_;
        t = a->parent_;
    }
    return x;
}

float CMenuSpriteTask::WorldY() const {
    float y = extraY;
    int depth = 0;
    const MenuTaskBase* t = this;
    while (t && depth++ < 64) {
        const CMenuSpriteTask* a = static_cast<const CMenuSpriteTask*>(t);
        if (!a->parent_) return y + a->posY_ + (a != this ? a->extraY : 0.0f);
        y += a->baseY_;
        t = a->parent_;
    }
    return y;
}

// Turns the item's absolute place into an offset from its parent without moving it on screen: an
// item at 300 under a parent at 100 gets baseX_ 200 and posX_ 0. Since WorldX is right for linked
// and unlinked parents alike, the linking order does not matter.
void CMenuSpriteTask::LinkArcadeParent(const std::vector<CMenuSpriteTask*>& items) {
    parent_ = nullptr;
    const int32_t index = entry_.parent;
    // Index 0 and negative values mean no parent, so item 0 can never be one.
    if (index < 1) return;
    CMenuSpriteTask* parent =
        static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : nullptr;
    int depth = 0;
    // Walks the chain before linking. Meeting this item means a cycle, and a chain of more than 64
    // is treated the same; the item then stays where it is, unlinked.
    for (const MenuTaskBase* p = parent; p; p = p->GetParent())
        if (p == this || ++depth > 64) {
            NextDebug::Printf("arcade: item parent %d closes a cycle; not linked\n", index);
            return;
        }
    if (!parent) return;
    const float ownX = posX_, ownY = posY_;
    const float px = parent->WorldX(), py = parent->WorldY();
    parent_ = parent;
    // Hiding the parent hides the child, but the child does not take on the parent's scale, in
    // keeping with WorldX, which adds offsets unscaled.
    inheritVisible_ = 1;
    inheritScale_ = 0;
    baseX_ = ownX - px, baseY_ = ownY - py, baseZ_ = depth_;
    posX_ = posY_ = 0;
}

// Takes the distance as it should appear on screen. Where scale is inherited it is divided out, so
// dx 10 under a scale of 2 adds 5 to baseX_. A scale of 0 is left out to avoid dividing by it.
void CMenuSpriteTask::Move(float dx, float dy) {
    if (parent_) {
        const float sx = inheritScale_ ? parent_->EffectiveScaleX() : 1.0f;
        const float sy = inheritScale_ ? parent_->EffectiveScaleY() : 1.0f;
        baseX_ += sx != 0.0f ? dx / sx : dx;
        baseY_ += sy != 0.0f ? dy / sy : dy;
    } else {
        posX_ += dx, posY_ += dy;
    }
}

// Takes a screen position even for a linked item: x 250 under a parent at 100 stores 150. The
// item's own extra offset still comes on top.
void CMenuSpriteTask::SetPosition(float x, float y) {
    if (parent_) {
        baseX_ = x - static_cast<CMenuSpriteTask*>(parent_)->WorldX();
        baseY_ = y - static_cast<CMenuSpriteTask*>(parent_)->WorldY();
    } else {
        posX_ = x, posY_ = y;
    }
}

// On failure the item keeps its former picture, because texture and rectangle are both checked
// before anything is changed.
bool CMenuSpriteTask::SetPictureFrom(CMenuSpriteData* data, int32_t picture) {
    if (!data) return false;
    INextTex* texture = data->GetItemSprite(picture);
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!texture || !data->GetItemRect(picture, &x, &y, &w, &h)) return false;
    // The same number from another pack is another picture.
    if (sprite_.SetAnime(picture, texture) == 0) sprite_.ReplaceAnime(texture);
    rect_.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    fadeActive_ = 0;
    return true;
}

// Shows the whole texture, so the rectangle is its full size. Null empties the item and returns
// false.
bool CMenuSpriteTask::ReplacePicture(INextTex* texture) {
    if (!texture) {
        sprite_.ReplaceAnime(nullptr);
        rect_.Set(0, 0, 0, 0);
        return false;
    }
    uint32_t w = 0, h = 0;
    gfx::Format format{};
    texture->GetInfo(&w, &h, &format);
    sprite_.ReplaceAnime(texture);
    rect_.Set(0, 0, w, h);
    fadeActive_ = 0;
    return true;
}

void CMenuSpriteTask::LateUpdate() {
    LateUpdateItem();
    if (!paused_) Advance();
    // Comes after the item update and the animation step, so it overrides whatever they did to the
    // sprite's enabled state.
    if (drawOff_) sprite_.SetEnabled(false);
    DrawLabel();
}

// ---------------------------------------------------------------------------
// CMenuFadeInOutTask
// ---------------------------------------------------------------------------

CMenuFadeInOutTask::CMenuFadeInOutTask(INextTaskManager* manager, uint32_t priority)
    : CNextTask(manager, nullptr, priority, "MenuFade") {}

CMenuFadeInOutTask* CMenuFadeInOutTask::Create(INextTaskManager* manager, uint32_t priority) {
    return new (std::nothrow) CMenuFadeInOutTask(manager, priority);
}

// The fade time is global, so it would otherwise carry over into fades that have nothing to do
// with this task.
CMenuFadeInOutTask::~CMenuFadeInOutTask() { RestoreDefaultFadeTime(); }

void CMenuFadeInOutTask::RestoreDefaultFadeTime() { SetFadeTimeDefault(); }

// States: 0 idle, 1 fade in, 2 fade out, 3 in and then out, 4 out and then in. This only stores
// the request; Step starts it. A negative delay counts as 0, because below zero means already
// started.
void CMenuFadeInOutTask::Set(int32_t state, uint32_t in, uint32_t out, uint32_t rgb, int32_t delay) {
    state_ = state;
    inFrames_ = in, outFrames_ = out;
    colour_ = rgb;
    delay_ = delay < 0 ? 0 : delay;
}

void CMenuFadeInOutTask::Start() {
    const bool in = state_ == 1 || state_ == 3;
    // Frames are converted at 60 per second, so 30 frames give 0.5.
    SetFadeTime(static_cast<float>(in ? inFrames_ : outFrames_) * (1.0f / 60.0f));
    SetFadeColor(colour_);
    if (in) ::FadeIn();
    else ::FadeOut();
}

void CMenuFadeInOutTask::Step() {
    if (state_ == 0) return;
    // With a delay of 2 the fade starts on the third step, and delay_ then drops to -1. From there
    // on the steps wait for the fade to end. Returning here keeps that test off the frame on which
    // the fade starts.
    if (delay_ >= 0) {
        if (delay_ == 0) Start();
        --delay_;
        return;
    }
    if (!IsFadeEnd()) return;
    if (state_ == 3) {
        // Becoming a plain fade out makes Start use the out frames, and the next end leads to
        // idle. State 4 does the same the other way round.
        state_ = 2;
        Start();
    } else if (state_ == 4) {
        state_ = 1;
        Start();
    } else {
        state_ = 0;
    }
}

// ---------------------------------------------------------------------------
// CMenuSequence
// ---------------------------------------------------------------------------

CMenuSequence::CMenuSequence(int32_t kind) : kind_(kind) {}

void CMenuSequence::SetSpriteManager(INextSpriteManager* batch) { g_batch = batch; }

CMenuSequence::~CMenuSequence() {
    for (CMenuSpriteTask* item : items_) item->SetOwner(nullptr);
    // The items are tasks of this sequence's manager; they go before the layout they read.
    if (taskManager_) taskManager_->KillAll();
    items_.clear();
    messages_.Detach();
    top_.Detach();
    end10000_.Detach();
    end1000_.Detach();
    top2000_.Detach();
    // A borrowed pack belongs to whoever passed it to BuildLayout and must outlive this screen.
    if (!borrowed_) delete resource_;
    resource_ = nullptr;
}

void CMenuSequence::Run() {
    // Message text lasts one frame, so a screen has to put its text in again on every run.
    messages_.Clear();
    switch (state_) {
    case 0: Init(); break;
    case 1: WaitLoad(); break;
    case 2: Main(); break;
    case 3:
        // Guards against inserting the challenger screen more than once.
        if (stateChanged_) {
            if (CNextSequence* next = CreateSequence(SequenceId::NewChallenger)) InsertAfter(next);
            Finish();
        }
        break;
    case 5: Finish(); break;
    case 6: Leave(); break;
    default: break;
    }
}

void CMenuSequence::StartKindBGM() {
    const ArcadeKindInfo* info = GetArcadeKindInfo(kind_);
    if (!info || kind_ == ArcadeMenuKind::Cockpit || kind_ == ArcadeMenuKind::CharaIntro) return;
    GameState& game = GetGameState();
    if (game.mode == GameMode::Story && game.StoryMusic()) return;
    // A track that is already playing is not restarted, so music runs on between screens that
    // share it: intermission and stage introduction both use 12.
    if (info->track >= 0 && info->track != GetCurrentBGM()) PlayBGM(info->track, info->argument != 0);
}

void CMenuSequence::SetupCameraAndParticles() {
    CParticleTask::Create(taskManager_, &section_, TaskPriority(CParticleTask::kBattlePriorityLevel));
    if (CNextGraphic* graphic = Graphic())
        if (CNextView* view = graphic->CurrentView()) {
            view->eye = m3d::Vec3(0.0f, 13.0f, -60.0f);
            view->pitch = view->yaw = 0.0f;
            view->Apply(false);
            if (graphic->Device()) view->SetTransforms(graphic->Device());
        }
}

void CMenuSequence::Init() {
    StartKindBGM();
    challenger_ = skip_ = 0;
    frame_ = 0;
    ShowSequenceSection(this);
    SetupCameraAndParticles();
    fade_ = CMenuFadeInOutTask::Create(taskManager_, kFadeTaskPriority);
    // A resource set beforehand is kept and nothing is loaded for it.
    if (!resource_) {
        resource_ = new (std::nothrow) CMenuResourceManager;
        if (resource_) resource_->Load(kind_);
    }
    ResetFixedView();
    if (GetApplication()) GetApplication()->SetClearColor(0xFF000000u);
}

void CMenuSequence::WaitLoad() {
    // Waits for the whole loader queue, not just this screen's file, so other pending reads hold
    // the screen back too.
    if (NextFile::IsBusy()) return;
    BuildLayout(nullptr);
    ChangeState(2);
}

// Given a pack, the screen drops its own and borrows that one; given null, it parses the one it
// loaded. The parse result is not used, so items are made from whatever was read.
void CMenuSequence::BuildLayout(CMenuResourceManager* resource) {
    if (resource) {
        if (!borrowed_) delete resource_;
        resource_ = resource;
        borrowed_ = true;
    } else if (resource_) {
        resource_->Parse();
    }
    CApplication* app = GetApplication();
    messages_.SetMessages(app ? app->GetMessageData() : nullptr);
    // As an unsigned value this is just below the maximum, which sorts the messages beyond every
    // other layer inserted here.
    section_.InsertByPriority(&messages_, static_cast<uint32_t>(-2));
    messages_.SetEnabled(true);
    INextSpriteManager* batch = Batch();
    top_.SetManager(batch);
    section_.InsertByPriority(&top_, 1);
    top_.SetEnabled(true);
    if (resource_) {
        CMenuSpriteData* data = &resource_->Data();
        const CMenuSpriteDataList& list = data->Items();
        items_.reserve(list.Count());
        for (uint32_t i = 0; i < list.Count(); ++i) {
            CMenuSpriteTask* item = MakeItem(taskManager_, &section_, kItemTaskPriority);
            if (!item) continue;
            item->Sprite().SetManager(batch);
            item->SetupArcade(data, list.Item(i));
            items_.push_back(item);
        }
    }
    end1000_.SetManager(batch);
    top2000_.SetManager(batch);
    end10000_.SetManager(batch);
    // These layers share one order with the items, whose draw priority is their entry's plus 1: an
    // entry of 500 becomes 501 and sorts before the layer at 1000.
    section_.InsertByPriority(&end1000_, 1000);
    section_.InsertByPriority(&top2000_, 2000);
    section_.InsertByPriority(&end10000_, 10000);
    end1000_.SetEnabled(true);
    top2000_.SetEnabled(true);
    end10000_.SetEnabled(true);
    // A second pass, because an item may name a parent that comes later in the list.
    for (CMenuSpriteTask* item : items_) item->LinkArcadeParent(items_);
    OnLayoutBuilt();
}

CMenuSpriteTask* CMenuSequence::MakeItem(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) CMenuSpriteTask(manager, scene, priority);
}

// The update steps wait until the fade is over, so input and timers stand still during it. The
// tasks run on every frame, which keeps animations moving while the screen fades.
void CMenuSequence::MainStep() {
    if (stateChanged_) {
        FadeIn();
        OnMainEnter();
    }
    if (IsFadeEnd()) {
        UpdateInput();
        UpdateScreen();
        UpdateSound();
        UpdateTimer();
        UpdateLate();
    }
    if (taskManager_) taskManager_->Run();
}

// If the next sequence cannot be created, this one ends all the same.
void CMenuSequence::GoToSequence(int32_t id, void* argument) {
    if (CNextSequence* next = CreateSequence(id, argument)) InsertAfter(next);
    Finish();
}

// Killing the tasks destroys the items and the fade task, so the pointers to them are dropped
// first. State 7 has no case in Run, so nothing more happens while the sequence waits to be
// removed.
void CMenuSequence::Finish() {
    frame_ = 0;
    if (fade_) CMenuFadeInOutTask::RestoreDefaultFadeTime();
    for (CMenuSpriteTask* item : items_) item->SetOwner(nullptr);
    items_.clear();
    fade_ = nullptr;
    if (taskManager_) taskManager_->KillAll();
    HideSequenceSection(this);
    ChangeState(7);
    RequestSequenceEnd(this);
}

// Returns true only on the press that sets the latch, so a sound tied to it plays once. The exit
// tests read skip_ later.
bool CMenuSequence::CheckSkip(int side) {
    if (skip_) return false;
    if (IsDecidePressed(side) || IsStartPressedOnDevice(GetPlayerDevice(side))) {
        skip_ = 1;
        return true;
    }
    return false;
}

// In a versus mode either player may skip; otherwise only the human side may.
bool CMenuSequence::CheckSkipByMode() {
    if (GetGameState().IsVersusMode()) {
        if (!skip_ && (IsDecidePressed(0) || IsStartPressedOnDevice(GetGameState().selection[0].device))) {
            skip_ = 1;
            return true;
        }
        return CheckSkip(1);
    }
    return CheckSkip(GetHumanSide());
}

// Reports a join once. Side 0 is asked first, so it wins when both sides press on the same frame.
bool CMenuSequence::CheckNewChallenger() {
    if (challenger_) return false;
    for (int side = 0; side < 2; ++side)
        if (TryJoinPlayer(side)) {
            GetGameState().JoinChallenger(side);
            challenger_ = 1;
            return true;
        }
    return false;
}

// Returns true while the screen should stay. A challenger takes precedence over skipping and over
// the time limit.
bool CMenuSequence::ExitAfter(uint32_t frames) {
    if (challenger_) {
        ChangeState(3);
        return false;
    }
    return ExitAfterNoChallenger(frames);
}

bool CMenuSequence::ExitAfterNoChallenger(uint32_t frames) {
    // With a limit of 280 the screen stays at frame 279 and leaves at 280, or at once when
    // skipped.
    if (!skip_ && frame_ < frames) return true;
    ChangeState(6);
    return false;
}

// Pass the kind of the coming screen. Its track plays on if it is the current one: going to the
// stage introduction keeps track 12, while going to the continue screen, track 15, stops it. A
// kind without a track also stops the music.
void CMenuSequence::StopOtherBGM(int32_t kind) {
    const ArcadeKindInfo* info = GetArcadeKindInfo(kind);
    if (!info) return;
    if (info->track >= 0 && GetCurrentBGM() == info->track) return;
    StopBGM();
}

void CMenuSequence::PlaySE(int32_t n, bool loop) {
    if (CNextSoundBank* bank = GetSEBank()) bank->Play(n, loop);
}

// The layers at 1000 and 2000 and the messages are left as they are.
void CMenuSequence::SetItemsVisible(bool visible) {
    for (CMenuSpriteTask* item : items_) item->SetVisible(visible);
    top_.SetEnabled(visible);
    end10000_.SetEnabled(visible);
}

// Out-of-range numbers give null, which the other item methods rely on to ignore items a layout
// does not have.
CMenuSpriteTask* CMenuSequence::Item(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < items_.size() ? items_[static_cast<size_t>(index)] : nullptr;
}

void CMenuSequence::SetItemPicture(int32_t item, int32_t picture) {
    if (CMenuSpriteTask* task = Item(item))
        if (resource_) task->SetPictureFrom(&resource_->Data(), picture);
}

void CMenuSequence::SetItemPictureCommon(int32_t item, int32_t picture) {
    CMenuResourceManager* common = GetCommonMenuResource();
    if (CMenuSpriteTask* task = Item(item))
        if (common) task->SetPictureFrom(&common->Data(), picture);
}

// Replaces any steps the item was still playing. A negative animation leaves them running.
void CMenuSequence::PlayItemAnime(int32_t item, int32_t animation, int32_t loop, int32_t delay, int32_t hide) {
    CMenuSpriteTask* task = Item(item);
    if (!task || animation < 0) return;
    task->ClearSteps();
    task->AddStep(MenuSpriteStep{static_cast<uint32_t>(animation), delay, static_cast<uint32_t>(hide), 1.0f,
                                 static_cast<uint32_t>(loop)});
    task->StartStep(0);
}

// Starts the effect on all its items at once and returns the length of the longest one. An item
// with steps of delay 10 plus length 30 and delay 5 plus length 20 takes 65; beside another of 40
// the result is 65. Unknown effects return 0.
int32_t CMenuSequence::PlayEffect(int32_t effect) {
    if (!resource_ || effect < 0) return 0;
    const CMenuSpriteData& data = resource_->Data();
    const CMenuSpriteEffectList& effects = data.Effects();
    if (static_cast<uint32_t>(effect) >= effects.Count()) return 0;
    const uint32_t e = static_cast<uint32_t>(effect);
    int64_t longest = 0;
    for (uint32_t k = 0; k < effects.ItemCount(e); ++k) {
        CMenuSpriteTask* task = Item(static_cast<int32_t>(std::min<uint32_t>(effects.ItemTarget(e, k), INT32_MAX)));
        if (!task) continue;
        task->ClearSteps();
        int64_t length = 0;
        for (uint32_t s = 0; s < effects.StepCount(e, k); ++s) {
            const MenuSpriteStep step = effects.Step(e, k, s);
            task->AddStep(step);
            const MenuSpriteAnim anim(&data.Anims(), step.animation);
            // Negative delays count as 0 and a missing animation adds only its delay. The sum is
            // 64-bit so that long chains cannot overflow before the final clamp.
            length += int64_t{std::max(step.delay, 0)} + (anim.IsValid() ? anim.GetLength() : 0);
        }
        task->StartStep(0);
        longest = std::max(longest, length);
    }
    return static_cast<int32_t>(std::min<int64_t>(longest, INT32_MAX));
}

void CMenuSequence::SetItemParticle(int32_t particle, int32_t item, int32_t delay, int32_t priority, float dx,
                                    float dy) {
    if (CMenuSpriteTask* task = Item(item)) task->SetParticle(particle, delay, priority, dx, dy);
}

void CMenuSequence::SpawnParticleAt(int32_t particle, float x, float y, int32_t first, int32_t second) {
    (void)first;
    NextCamera::ScreenToWorld(particle, x, y, static_cast<uint32_t>(second));
}

float CMenuSequence::NextRandom() {
    // xorshift: the sparkles must not move the game generator's counter.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    // The upper 24 bits fit a float exactly, so the result is at least 0 and always below 1. The
    // state must not be zero, since xorshift would then stay there.
    return static_cast<float>(random_ >> 8) * (1.0f / 16777216.0f);
}

// Follows the bar edge 800 to the left or right of each bar's position and sparkles only while it
// lies between the screen centre and 790 from it. A left bar at centre + 300 has its edge at
// centre - 500 and sparkles; at centre + 5 the edge is at centre - 795 and it does not.
void CMenuSequence::SparkleAtBarEnds(int32_t leftBar, int32_t rightBar) {
    const float cx = kArcadeScreenWidth / 2;
    if (CMenuSpriteTask* t = Item(leftBar)) {
        const float x = t->GetPositionX() - 800.0f, y = t->GetPositionY() - 50.0f;
        if (x < cx && x > cx - 800.0f + 10.0f) SpawnSparkle(x, y);
    }
    if (CMenuSpriteTask* t = Item(rightBar)) {
        const float x = t->GetPositionX() + 800.0f, y = t->GetPositionY() - 50.0f;
        if (x > cx && x < cx + 800.0f - 10.0f) SpawnSparkle(x, y);
    }
}

void CMenuSequence::SpawnSparkle(float x, float y) {
    Vec3f world{};
    UnprojectScreenPoint(&world, x, y);
    EffectEvent event{};
    // Must come before the fields are filled in, or it would wipe them.
    event.Reset();
    event.effectNo = 37;
    event.priority = 30001;
    // Scatters the sparkle by up to 1 unit sideways and, on the next line, 2.5 units up or down
    // around the bar end.
    event.position[0] = world.x + (NextRandom() * 2.0f - 1.0f);
    event.position[1] = world.y + (NextRandom() * 5.0f - 2.5f);
    event.position[2] = world.z;
    event.velocity[1] = -0.2f;
    // Spawned into this screen's own task manager, so Finish removes sparkles that are still
    // alive.
    CommonEffectFactory::Spawn(event, taskManager_, &section_);
}
