/*
 * Plays the arcade ending from a single file read. Init picks the file by character and colour and
 * requests the read into a buffer; OnMainEnter turns that buffer into one picture, or into a set
 * of ComicTask panels plus the picture for item 0. UpdateScreen then advances a shared frame
 * clock, rolls the credits and decides when the show is over, and Leave fades out and passes on to
 * the ranking. The panels hold a pointer to that clock and interpret constant command lists
 * against it, so they must not outlive the sequence.
 */
#include "arcade/ending/EndingSequence.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "app/Application.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/SequenceFactory.h"
#include "records/UnlockRecord.h"
#include "engine/NextBlob.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"

// ---------------------------------------------------------------------------
// The comic's timelines
// ---------------------------------------------------------------------------

namespace {

using C = ComicCommand;
// Shorthands for the tables below; operands a command does not use are filled with 0. A duration
// of 0 in ALPHA, MOVE or SCALE sets the value at once instead of starting a tween.
#define SHOW(a) {C::kShow, a, 0, 0}
#define ALPHA(a, n) {C::kAlpha, a, n, 0}
#define MOVE(x, y, n) {C::kMove, x, y, n}
#define SHAKE(a, n) {C::kShake, a, n, 0}
#define SCALE(a, n) {C::kScale, a, n, 0}
#define WAIT(a) {C::kWait, a, 0, 0}
#define RECT(w, h) {C::kRect, w, h, 0}
#define END {C::kEnd, 0, 0, 0}

// WAIT takes an absolute clock value, not a duration, so the values in a list must rise. Here the
// panel appears at clock 300 and fades in over 120 frames, stays until 1200, fades out over 120
// and ends at 1320. The last WAIT leaves room for the fade, since END hides the panel at once.
const ComicCommand kP0[] = {WAIT(300), SHOW(1), RECT(1280, 768), MOVE(640, 384, 0), SCALE(100, 0), ALPHA(255, 120), WAIT(1200), ALPHA(0, 120), WAIT(1320), END};
const ComicCommand kP1[] = {WAIT(1260), SHOW(1), RECT(536, 388), MOVE(404, 194, 0), SCALE(100, 0), ALPHA(255, 120), WAIT(2280), ALPHA(0, 30), WAIT(2400), END};
const ComicCommand kP2[] = {WAIT(1500), SHOW(1), RECT(472, 388), MOVE(908, 194, 0), SCALE(100, 0), ALPHA(255, 120), WAIT(2280), ALPHA(0, 30), WAIT(2400), END};
const ComicCommand kP3[] = {WAIT(1800), SHOW(1), RECT(728, 378), MOVE(500, 579, 0), SCALE(100, 0), ALPHA(255, 120), WAIT(2280), ALPHA(0, 30), WAIT(2400), END};
const ComicCommand kP4[] = {WAIT(2100), SHOW(1), RECT(283, 380), MOVE(1003, 579, 0), SCALE(100, 0), ALPHA(255, 10), WAIT(2280), ALPHA(0, 30), WAIT(2400), END};
const ComicCommand kP5[] = {WAIT(2280), SHOW(1), RECT(1280, 768), MOVE(640, 384, 0), SCALE(100, 0), ALPHA(255, 10), WAIT(3000), ALPHA(0, 30), WAIT(3060), END};
const ComicCommand kP6[] = {WAIT(3000), SHOW(1), RECT(539, 580), MOVE(270, 367, 0), SCALE(100, 0), ALPHA(255, 10), WAIT(3480), ALPHA(0, 10), WAIT(3540), END};
const ComicCommand kP7[] = {WAIT(3120), SHOW(1), RECT(363, 567), MOVE(643, 368, 0), SCALE(130, 0), ALPHA(255, 0), SCALE(100, 5), WAIT(3125), SHAKE(30, 5), WAIT(3480), ALPHA(0, 10), WAIT(3540), END};
// Two MOVEs in a row give a start and a slide: the panel is put at y 564 and then rises to 364 in
// 5 frames, 40 pixels a frame.
const ComicCommand kP8[] = {WAIT(3240), SHOW(1), RECT(437, 565), MOVE(1043, 564, 0), SCALE(100, 0), MOVE(1043, 364, 5), ALPHA(255, 2), WAIT(3480), ALPHA(0, 10), WAIT(3540), END};
const ComicCommand kP9[] = {WAIT(3480), SHOW(1), RECT(1280, 484), ALPHA(255, 0), MOVE(1280, 368, 0), SCALE(100, 0), MOVE(640, 368, 10), WAIT(3660), ALPHA(0, 10), WAIT(3780), END};
const ComicCommand kP10[] = {WAIT(3660), SHOW(1), RECT(621, 677), ALPHA(255, 0), MOVE(339, 583, 0), SCALE(100, 0), MOVE(639, 383, 10), WAIT(3900), ALPHA(0, 10), WAIT(3960), END};
const ComicCommand kP11[] = {WAIT(3780), SHOW(1), RECT(580, 427), ALPHA(255, 0), SCALE(120, 0), MOVE(660, 506, 0), SCALE(100, 3), WAIT(3900), ALPHA(0, 10), WAIT(3960), END};
const ComicCommand kP12[] = {WAIT(3900), SHOW(1), RECT(581, 700), ALPHA(255, 0), SCALE(100, 0), MOVE(640, 384, 0), WAIT(4080), ALPHA(0, 10), WAIT(4200), END};
const ComicCommand kP13[] = {WAIT(4200), SHOW(1), RECT(1280, 533), ALPHA(255, 0), SCALE(100, 0), MOVE(640, 384, 0), WAIT(4500), SCALE(130, 30), ALPHA(0, 30), WAIT(6120), END};
const ComicCommand kP14[] = {WAIT(4500), SHOW(1), RECT(757, 753), ALPHA(255, 30), SCALE(80, 0), SCALE(100, 30), MOVE(640, 384, 0), WAIT(4800), MOVE(540, 384, 10), WAIT(7800), ALPHA(0, 60), WAIT(7920), END};
const ComicCommand kP15[] = {WAIT(4800), SHOW(1), RECT(271, 640), ALPHA(255, 10), SCALE(100, 0), MOVE(1074, 400, 0), WAIT(7800), ALPHA(0, 60), WAIT(7920), END};
const ComicCommand kP16[] = {WAIT(7800), SHOW(1), RECT(1362, 770), ALPHA(255, 60), SCALE(100, 0), MOVE(640, 384, 0), WAIT(12480), ALPHA(0, 120), WAIT(12600), END};
// This panel stays hidden and ends on its first step; with no RECT it also leaves PanelSize at its
// default. The list must still be here to keep the later indices in place.
const ComicCommand kP17[] = {SHOW(0), END};
// A 16 x 16 picture at 128000 percent is scaled 1280 times, to 20480 pixels a side, so it covers
// the whole 1280 x 768 picture area. It fades in at 2160 and again at 3900, each time fading out
// slowly over 300 frames.
const ComicCommand kP18[] = {WAIT(2160), SHOW(1), RECT(16, 16), SCALE(128000, 0), MOVE(640, 384, 0), ALPHA(255, 30), WAIT(2400), ALPHA(0, 300), WAIT(3900), ALPHA(255, 180), WAIT(4200), ALPHA(0, 300), WAIT(5100), END};

#undef SHOW
#undef ALPHA
#undef MOVE
#undef SHAKE
#undef SCALE
#undef WAIT
#undef RECT
#undef END

// A timeline with its length; the count includes the closing END.
struct TimelineRef {
    const ComicCommand* commands;
    int count;
};
#define REF(p) {p, static_cast<int>(sizeof p / sizeof p[0])}
// The position in this table is the panel number, and OnMainEnter uses the same number to fetch
// the panel's picture from the pack, so the order must not change.
const TimelineRef kTimelines[ComicScripts::kPanels] = {REF(kP0),  REF(kP1),  REF(kP2),  REF(kP3),  REF(kP4),
                                                      REF(kP5),  REF(kP6),  REF(kP7),  REF(kP8),  REF(kP9),
                                                      REF(kP10), REF(kP11), REF(kP12), REF(kP13), REF(kP14),
                                                      REF(kP15), REF(kP16), REF(kP17), REF(kP18)};
#undef REF

// Indexed by character, so the order is fixed and repeated paths are intended entries: characters
// 0, 8 and 11 share one picture, as do 10 and 14.
const char* const kEndingPictures[15] = {
    "data/menu/ending_eng/ending_yusya.dds",    "data/menu/ending_eng/ending_hime.dds",
    "data/menu/ending_eng/ending_souryo.dds",   "data/menu/ending_eng/ending_wizard.dds",
    "data/menu/ending_eng/ending_assassin.dds", "data/menu/ending_eng/ending_gunner.dds",
    "data/menu/ending_eng/ending_dancer.dds",   "data/menu/ending_eng/ending_captain.dds",
    "data/menu/ending_eng/ending_yusya.dds",    "data/menu/ending_eng/ending_dwarf.dds",
    "data/menu/ending_eng/ending_dnight.dds",   "data/menu/ending_eng/ending_yusya.dds",
    "data/menu/ending_eng/ending_odile.dds",    "data/menu/ending_eng/ending_hero.dds",
    "data/menu/ending_eng/ending_dnight.dds",
};

constexpr uint32_t kComicPriority = 5;  // over the picture in item 0, under the credits

// The shake's own generator: a cosmetic draw must not move the game's.
uint32_t g_shakeRandom = 0x6D2B79F5u;
// A xorshift step. The state must not be zero, because zero would map to itself forever; a nonzero
// seed never reaches it. All panels draw from this one state, so their shakes depend on the order
// in which they step.
uint32_t NextShakeRandom() {
    g_shakeRandom ^= g_shakeRandom << 13;
    g_shakeRandom ^= g_shakeRandom >> 17;
    g_shakeRandom ^= g_shakeRandom << 5;
    return g_shakeRandom;
}

// Returns null without a graphics device, a texture manager or data, and callers treat that as a
// picture that is not there. A texture that is returned has to be released by whoever keeps it.
INextTex* MakeTexture(const uint8_t* data, size_t size, const char* name) {
    CNextGraphic* graphic = CMenuResourceManager::GetGraphic();
    if (!graphic || !graphic->TexManager() || !data || size == 0) return nullptr;
    return graphic->TexManager()->LoadFromMemory(data, size, name, false);
}

}  // namespace

// The count is optional, but when given it is written on both paths, so a loop over a bad panel
// number runs zero times.
const ComicCommand* ComicScripts::Timeline(int panel, int* count) {
    if (panel < 0 || panel >= kPanels) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = kTimelines[panel].count;
    return kTimelines[panel].commands;
}

// The defaults are written first and the first RECT in the list replaces them; later ones are not
// looked at. Both output pointers must be valid.
void ComicScripts::PanelSize(int panel, uint32_t* w, uint32_t* h) {
    *w = 1280, *h = 768;
    int count = 0;
    const ComicCommand* t = Timeline(panel, &count);
    for (int i = 0; t && i < count; ++i)
        if (t[i].kind == ComicCommand::kRect) {
            *w = static_cast<uint32_t>(t[i].a), *h = static_cast<uint32_t>(t[i].b);
            return;
        }
}

const char* EndingPicturePath(int32_t character) {
    return kEndingPictures[character >= 0 && character < 15 ? character : 0];
}

bool PlaysComic(int32_t character, int32_t colour) { return character == 0 && (colour == 5 || colour == 6); }

// ---------------------------------------------------------------------------
// ComicTask
// ---------------------------------------------------------------------------

void ComicTween::Set(float to, int32_t n) {
    // The tween starts from wherever current is now, so a new target in the middle of a move
    // carries on without a jump. Going from 0 to 1 in 120 frames gives a step of 1/120. With n at
    // zero or below the value lands at once, which also keeps the division away from zero.
    target = to;
    if (n > 0) {
        step = (target - current) / static_cast<float>(n);
        frames = n;
    } else {
        current = target;
        step = 0;
        frames = 0;
    }
}

void ComicTween::Advance() {
    if (frames > 0) {
        current += step;
        --frames;
    } else {
        // The call after the last step puts the value exactly on the target, removing the rounding
        // error that the repeated additions have gathered.
        current = target;
    }
}

// The panel takes over the texture and releases it in the destructor, while the clock and the
// timeline are only borrowed. The caller releases the texture itself only if no panel could be
// created.
ComicTask::ComicTask(const int32_t* clock, const ComicCommand* timeline, INextTex* texture, INextTaskManager* manager,
                     CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, "Comic"), clock_(clock), timeline_(timeline), texture_(texture) {
    // The other tweens may start from 0, but a scale of 0 would make the sprite vanish until a
    // SCALE command runs.
    scale_.current = scale_.target = 1.0f;
    CApplication* app = GetApplication();
    sprite_.SetManager(app ? app->GetSpriteManager() : nullptr);
    sprite_.SetTexture(texture_);
    sprite_.SetFlags(CNextSprite::kWholeTexture);
    sprite_.SetPosition(0, 0);
    // White with zero alpha: the picture keeps its own colours and stays transparent until an
    // ALPHA command raises it.
    sprite_.SetColor(0x00FFFFFFu);
    if (scene) scene->InsertByPriority(&sprite_, kComicPriority);
    // Hidden until the first Step has run the commands and set position and scale.
    sprite_.SetEnabled(false);
}

ComicTask::~ComicTask() {
    // The sprite leaves the scene before its texture is released, so nothing in the scene still
    // points at a texture that is gone.
    sprite_.Detach();
    if (texture_) texture_->Release();
}

void ComicTask::ShakeOffset(int32_t amplitude, uint32_t first, uint32_t second, int32_t* dx, int32_t* dy) {
    // No amplitude, no shake: there is nothing to take a remainder by.
    if (amplitude <= 0) {
        *dx = *dy = 0;
        return;
    }
    // Each remainder is 0 to amplitude - 1, so an offset runs from -amplitude to amplitude - 2 in
    // steps of two. With amplitude 30 and a first value of 7, dx is 14 - 30 = -16.
    const uint32_t a = static_cast<uint32_t>(amplitude);
    *dx = static_cast<int32_t>(first % a) * 2 - amplitude;
    *dy = static_cast<int32_t>(second % a) * 2 - amplitude;
}

// Runs commands until one has to wait, so everything between two WAITs takes effect in the same
// frame, in list order. next_ is kept between calls and marks the command to go on with.
void ComicTask::RunCommands() {
    if (!timeline_) return;
    for (;;) {
        const ComicCommand& c = timeline_[next_];
        switch (c.kind) {
        case ComicCommand::kShow: shown_ = c.a != 0; break;
        case ComicCommand::kAlpha: alpha_.Set(static_cast<float>(c.a) / 255.0f, c.b); break;
        case ComicCommand::kMove:
            x_.Set(static_cast<float>(c.a), c.c);
            y_.Set(static_cast<float>(c.b), c.c);
            break;
        case ComicCommand::kShake:
            shakeAmplitude_ = c.a;
            shakeFrames_ = c.b;
            break;
        case ComicCommand::kScale: scale_.Set(static_cast<float>(c.a) / 100.0f, c.b); break;
        case ComicCommand::kWait:
            // Returning without moving next_ makes the next step test the same WAIT again. Once
            // the clock has reached the value the list goes on, even if the clock jumped past it.
            // Without a clock no WAIT holds.
            if (clock_ && *clock_ < c.a) return;
            break;
        case ComicCommand::kRect:
            // The constructor chose the whole texture; clearing that flag comes first so that the
            // source rectangle counts.
            sprite_.SetFlags(0);
            sprite_.SetSrcRect(0, 0, c.a, c.b);
            break;
        // END, or a kind not known here, does not advance next_. Later steps stop here again and
        // never read past the end of the list.
        default:
            shown_ = false;
            ended_ = true;
            return;
        }
        ++next_;
    }
}

// Commands run before the tweens advance, so a tween started in this frame also takes its first
// step in it. The shake is added only to the sprite's position and not to x_ and y_, so the panel
// returns to its true place when the shake ends.
void ComicTask::Step() {
    RunCommands();
    alpha_.Advance();
    scale_.Advance();
    x_.Advance();
    y_.Advance();
    dx_ = dy_ = 0;
    if (shakeFrames_ > 0) {
        // Separate draws for x and y, so that the panel does not shake along a diagonal only.
        const uint32_t first = NextShakeRandom(), second = NextShakeRandom();
        ShakeOffset(shakeAmplitude_, first, second, &dx_, &dy_);
        --shakeFrames_;
    }
    sprite_.SetPosition(x_.current + static_cast<float>(dx_), y_.current + static_cast<float>(dy_));
    sprite_.SetScale(scale_.current, scale_.current);
    // Summed steps can end a little outside 0 to 1 through rounding before the tween settles on
    // its target.
    sprite_.SetAlpha(std::clamp(alpha_.current, 0.0f, 1.0f));
    sprite_.SetEnabled(shown_ && texture_ != nullptr);
}

// ---------------------------------------------------------------------------
// CEndingSequence
// ---------------------------------------------------------------------------

CNextSequence* CEndingSequence::Create() { return new (std::nothrow) CEndingSequence; }

CEndingSequence::~CEndingSequence() {
    // A read still under way writes into loaded_, so it has to finish before the buffer is freed
    // below.
    if (request_ && NextFile::IsRequestBusy(request_)) NextFile::WaitIdle();
    // The panels and the items go first: they draw what is released here.
    for (CMenuSpriteTask* item : items_) item->SetOwner(nullptr);
    items_.clear();
    // The panels read clock_ and use the section's scene, both of which belong to this object, so
    // they are ended while it is still whole.
    if (taskManager_) taskManager_->KillAll();
    if (picture_) picture_->Release();
    picture_ = nullptr;
    NextBuffer::Free(&loaded_);
}

// The choice between comic and single picture is made once here and kept in comic_, because
// OnMainEnter must read the loaded bytes in the same way as the file was chosen.
void CEndingSequence::Init() {
    CMenuSequence::Init();
    const int side = GetPlayerSideByMode();
    const int32_t character = GetPlayerChara(side), colour = GetPlayerColor(side);
    comic_ = PlaysComic(character, colour);
    file_ = comic_ ? ArcadeLanguageFile(kComicPackPath, kdcs::GetKDCSInfo().language) : EndingPicturePath(character);
    NextFile::RequestResetDirectory();
    request_ = NextFile::RequestRead(file_.c_str(), &loaded_);
    GameState& game = GetGameState();
    // Marks the ending as running; Leave sets it back to 0.
    game.ending = 1;
    // Only a valid character index unlocks something, although EndingPicturePath accepts others
    // and falls back to the first picture.
    if (character >= 0 && character < 15) GetUnlockRecord().UnlockGroupA(character);
    game.playing = 0;
    ChangeState(1);
}

void CEndingSequence::OnMainEnter() {
    if (comic_) {
        // Without loaded data an empty view stands in, so the loop below still creates the panels,
        // just without pictures, and their timelines run as usual.
        const NextBlob::View pack = loaded_.data ? NextBlob::Relocate(loaded_.data, static_cast<size_t>(loaded_.size))
                                                 : NextBlob::View();
        // A short or broken pack leaves its missing panels (or item 0) empty.
        if (const NextBlobEntry e = pack.Entry(kComicMember)) picture_ = MakeTexture(e.data, e.size, "ending_comic");
        for (int i = 0; i < ComicScripts::kPanels; ++i) {
            const NextBlobEntry e = pack.Entry(static_cast<uint32_t>(i));
            INextTex* texture = e ? MakeTexture(e.data, e.size, "ending_comic") : nullptr;
            // Each panel gets the address of clock_ and not its value, so it sees the count that
            // UpdateScreen advances.
            auto* panel = new (std::nothrow)
                ComicTask(&clock_, ComicScripts::Timeline(i), texture, taskManager_, &section_, 0);
            // A panel that was created owns its texture. If the allocation failed nobody does, and
            // it is released here.
            if (panel) ++panels_;
            else if (texture) texture->Release();
        }
    } else if (loaded_.data) {
        picture_ = MakeTexture(loaded_.data, static_cast<size_t>(loaded_.size), file_.c_str());
    }
    if (!picture_) NextDebug::Printf("arcade: ending picture %s shows nothing\n", file_.c_str());
    NextDebug::Printf("arcade: the ending shows %s%s\n", file_.c_str(), comic_ ? " as the comic" : "");
    SetItemsVisible(true);
    GameState& game = GetGameState();
    if (ICockpitManager* c = game.cockpit) {
        c->SetWaitMessage(0);
        if (ICockpitTask* t = c->GetTask(GetHumanSide())) t->SetMode(5);
    }
    game.playing = 0;
    ShowPictureInItem0();
    StartCredits();
}

void CEndingSequence::ShowPictureInItem0() {
    if (CMenuSpriteTask* item = Item(0)) item->ReplacePicture(picture_);
}

// Puts the counters back and prepares each item. The credits' parent stays hidden until
// UpdateScreen has a scroll position for it.
void CEndingSequence::StartCredits() {
    finishCounter_ = 0;
    mainFrames_ = 0;
    scroll_ = kScrollStart;
    hold_ = 0;
    if (CMenuSpriteTask* t = Item(kCreditParent)) t->SetVisible(false);
    PlayEffect(1);
    for (int32_t i = 0; i < ItemCount(); ++i) {
        CMenuSpriteTask* t = Item(i);
        const MenuSpriteItem& e = t->GetEntry();
        const float w = static_cast<float>(t->GetRect().width), h = static_cast<float>(t->GetRect().height);
        // The first three label values act as switches for the item's anchor, and the vertical
        // offset is half the height in each case. For an item of 200 x 40 the offsets are (0, 20),
        // (100, 20) and (-100, 20).
        if (e.label[0] != 0.0f) t->Rect().SetOffset(0.0f, h / 2);
        if (e.label[1] != 0.0f) t->Rect().SetOffset(w / 2, h / 2);
        else if (e.label[2] != 0.0f) t->Rect().SetOffset(-w / 2, h / 2);
        t->extraY = e.label[3] * kLineStep;
    }
}

void CEndingSequence::Main() {
    messages_.Clear();
    MainStep();
    // Counted only for the log line that tells how long the credits took.
    ++mainFrames_;
}

bool CEndingSequence::CreditsReachedMiddle() const {
    const CMenuSpriteTask* last = Item(kLastCredit);
    // Without the last line under the credits' parent there is nothing to wait for.
    if (!last || last->GetParent() != Item(kCreditParent)) return true;
    // y falls as the credits roll up, so the line has arrived once it is at or above 384, half of
    // the 768 pixel height.
    return last->WorldY() <= kMiddleY;
}

// Advances one frame of the show. The clock moves first and also after the credits have finished,
// so the comic's timelines go on during the final hold.
void CEndingSequence::UpdateScreen() {
    ++clock_;
    const int side = GetHumanSide();
    if (finished_) {
        // Played once, on the first frame after the credits finish. From then on the screen stays
        // for 600 frames, or until start or decide is pressed.
        if (finishedFrames_ == 0) PlayEffect(0);
        ++finishedFrames_;
        if (finishedFrames_ >= kFinishedFrames || IsStartPressed(side) || IsDecidePressed(side)) ChangeState(6);
        return;
    }
    bool fast = false;
    ICockpitManager* cockpit = GetGameState().cockpit;
    ICockpitTask* task = cockpit ? cockpit->GetTask(side) : nullptr;
    // While a name is being entered the decide button belongs to that entry, so it must not speed
    // up the credits.
    if (!(task && task->IsNameEntryMode()) && IsDecideHeld(side)) {
        // hold_ is tested before it is increased: the first 11 frames of holding run at normal
        // speed and the 12th is fast. A short press therefore changes nothing.
        fast = hold_ > 10;
        ++hold_;
    } else {
        hold_ = 0;
    }
    if (CMenuSpriteTask* t = Item(kCreditParent)) t->SetVisible(true);
    // From 1152 the normal step reaches 0 after about 756 frames; holding the button moves ten
    // steps a frame.
    scroll_ -= fast ? 10.0f * kScrollStep : kScrollStep;
    for (int32_t i : {1, 2})
        if (CMenuSpriteTask* t = Item(i)) t->SetAnimationSpeed(fast ? 10.0f : 1.0f);
    const CMenuSpriteTask* first = Item(1);
    // The music waits until item 1 has stopped animating, or starts at once if there is no such
    // item. music_ keeps it from being started again on later frames.
    if (!music_ && (!first || !first->IsAnimating())) {
        PlayBGM(comic_ ? 32 : 16, true);
        music_ = true;
    }
    // Once the finish count has begun the parent is no longer moved, so the last line rests where
    // it arrived while scroll_ goes on falling.
    if (finishCounter_ == 0)
        if (CMenuSpriteTask* t = Item(kCreditParent)) t->extraY = scroll_;
    if (CreditsReachedMiddle()) {
        const int32_t c = fast ? 10 : 1;
        // The counter grows by c + 1, so by 2 a frame at normal speed and by 11 when fast. From 0
        // at normal speed the test first passes on the 121st frame, with 240 + 1; when fast on the
        // 22nd, with 231 + 10.
        if (finishCounter_ + c >= kFinishCount) {
            finished_ = true;
            NextDebug::Printf("arcade: the credits have finished after %u frames\n", mainFrames_);
        }
        finishCounter_ += c + 1;
    }
}

// Called repeatedly while the screen fades. The block under stateChanged_ holds what must happen
// only once, and the rest waits for the fade to end.
void CEndingSequence::Leave() {
    GameState& game = GetGameState();
    const int side = GetHumanSide();
    if (stateChanged_) {
        StopBGM();
        SetFadeColor(0xFF000000u);
        SetFadeTime(0.5f);
        FadeOut();
        const int32_t device = GetPlayerDevice(side);
        if (kdcs::IAchievement* a = kdcs::GetKDCSInfo().achievements) {
            a->UnlockByClearKind(GetGameOptions().rules.difficulty, device);
            // The range check protects the index into game.side, as the side number comes from
            // outside.
            if (side >= 0 && side < 2 && game.side[side].score % 100 == 0) a->Unlock(33, device);
        }
        game.ending = 0;
    }
    // Keeps the tasks running, so the picture does not freeze during the fade.
    if (taskManager_) taskManager_->Run();
    if (!IsFadeEnd()) return;
    // Undoes the half second set above, so that later fades have their usual length.
    SetFadeTimeDefault();
    game.RecordCoin();
    if (GetGameOptions().system.AutoSave()) {
        // With auto save on, a saving sequence is put in between and is told to go on to the
        // ranking, so this one only has to finish. Otherwise it goes to the ranking itself.
        InsertAutoSaveSequence(this, SequenceId::Ranking);
        Finish();
    } else {
        GoToSequence(SequenceId::Ranking);
    }
}
