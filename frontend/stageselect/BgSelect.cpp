/*
 * Runs the stage and music chooser: a row of stage pictures that slides sideways, a list of music
 * names below it and an optional count-down. RequestLoad starts the file read, Initialise builds
 * the sprites once the reader is idle, and Open starts a state machine that Step advances by one
 * frame per call. States 1 to 4 are the opening and the idle picture, 6 and 7 a slide, 8, 9 and 5
 * a decision, 10, 11 and 0 the closing. The scroll and music calls only store what is wanted; Step
 * turns it into movement.
 */
#include "frontend/stageselect/BgSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/TaskPriority.h"
#include "text/MessageData.h"
#include "app/MusicControl.h"
#include "engine/NextBlob.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextSoundBank.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "frontend/widgets/Window.h"
#include "input/GameInput.h"
#include "frontend/widgets/WidgetKit.h"

namespace kdcs {
namespace menu {

using scn::GetDataFolder;
using scn::GetWindowSpriteManager;

namespace {

constexpr float kScreenW = 1280.0f, kScreenH = 768.0f;
constexpr int32_t kFramesPerSecond = 60;
constexpr float kTwoPi = 6.2831853f;
// Entry numbers count from 1, as SetEntry expects. The digit runs are indexed by adding the digit,
// so small digit 7 is entry 19 + 7 = 26.
constexpr int32_t kFrameEntry = 5;
constexpr int32_t kLargeDigitEntry = 15;  // 0..3
constexpr int32_t kSmallDigitEntry = 19;  // 0..9
constexpr int32_t kTitleMessage = 312;
// The music line while no track is chosen (the stage keeps its own music).
constexpr int32_t kNoMusicMessage = 900;
constexpr int32_t kMusicFontLine = 24;
constexpr int32_t kMusicWindowStyle = 8;
// The music line's rows: the choice and its neighbours 24 pixels apart.
constexpr int32_t kMusicRowStep = 24;
// The guides at the character select's place and sizes, under the music
// window; below the count-down's digits when there is one.
constexpr float kChoiceDrop = 306.0f, kChoiceDropUnderCount = 356.0f;
constexpr float kChoiceCapScale = 44.0f / 64.0f, kChoiceWordScale = 1.5f;
constexpr int32_t kStageWord = 513, kMusicWord = 514, kConfirmWord = 20;

CNextGraphic* Graphic() { return GetApplication() ? GetApplication()->Graphic() : nullptr; }

// Falls back to an empty string, so the result can be measured and drawn without a null check. The
// choice is not range-checked and must already be wrapped into the table.
const char* MusicName(int32_t choice) {
    const int32_t track = CSBgSelectTask::kMusicTable[choice];
    if (track < 0) {
        const char* none = GetAsciiMessage(kNoMusicMessage);
        return none ? none : "";
    }
    const char* name = GetBGMFileName(track);
    return name ? name : "";
}

}  // namespace

// selected_ is a row of this table, and Decide returns that row's stage. The first numbers cover 1
// to 14 except 5, which is the frame's entry.
const CSBgSelectTask::StageRow CSBgSelectTask::kStageTable[kStages] = {
    {9, 0}, {13, 1}, {1, 2}, {8, 3}, {3, 4}, {6, 5}, {11, 6}, {14, 7}, {4, 8}, {2, 9}, {7, 10}, {12, 11}, {10, 12}};
// Choice 0 holds -1, meaning that no track is chosen; MusicName and GetSelectedBgm both test for a
// negative value. The list order is the scrolling order, so 11 comes before 10 on screen.
const int32_t CSBgSelectTask::kMusicTable[kMusicChoices] = {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 24, 25, 26};

// ---------------------------------------------------------------------------
// CockpitFontExBGM
// ---------------------------------------------------------------------------

void CockpitFontExBGM::Draw(CNextGraphic* graphic) {
    // Without a current view there is nothing to clip against, so the text is drawn whole.
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!view) {
        Render(graphic);
        return;
    }
    const gfx::Viewport current = view->CurrentViewport();
    // The clip changes only the rectangle; the depth range is taken over from the viewport in
    // force, so the text keeps its depth.
    minZ_ = current.minZ, maxZ_ = current.maxZ;
    gfx::Viewport clip;
    clip.x = clip_[0], clip.y = clip_[1], clip.width = std::max(clip_[2], 0), clip.height = std::max(clip_[3], 0);
    clip.minZ = minZ_, clip.maxZ = maxZ_;
    // A failed push still draws the text, unclipped, and skips the pop, which would otherwise
    // remove a viewport that belongs to someone else.
    const bool pushed = view->PushViewport(clip);
    if (pushed) view->SetViewport(graphic);
    Render(graphic);
    if (pushed) {
        view->PopViewport();
        view->SetViewport(graphic);
    }
}

// ---------------------------------------------------------------------------
// CSBgSelectTask
// ---------------------------------------------------------------------------

void CSBgSelectTask::BatchMark::Draw(CNextGraphic*) {
    // The two marks sit in the scene like sprites, one below the pictures and one above, so the
    // scene's own drawing order opens and closes the batch around them.
    INextSpriteManager* batch = GetWindowSpriteManager();
    if (!batch) return;
    if (end) batch->End();
    else batch->Begin(false, false);
}

CSBgSelectTask::CSBgSelectTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, "BgSelect"), scene_(scene) {
    base_ = TaskPriority(18) + 8;
    for (int i = 0; i < kSlots; ++i) slotScale_[i] = 1.0f;
}

CSBgSelectTask* CSBgSelectTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) CSBgSelectTask(manager, scene, priority);
}

CSBgSelectTask::~CSBgSelectTask() {
    // The read fills file_, a member of this object, so a request still under way must finish
    // before the object goes.
    if (request_ && NextFile::IsRequestBusy(request_)) NextFile::WaitIdle();
    // The sprites and fonts leave the scene before they or their texture are freed; otherwise the
    // scene would go on holding pointers to them.
    for (CNextSprite& s : stages_) s.Detach();
    frame_.Detach(), units_.Detach(), tens_.Detach(), flash_.Detach();
    backdrop_.Detach();
    highlight_.Detach();
    musicGround_.Detach();
    guides_.Detach();
    if (title_) {
        title_->Detach();
        delete title_;
    }
    if (musicFont_) {
        musicFont_->Detach();
        delete musicFont_;
    }
    if (texture_) texture_->Release();
    compose_.Release();
    NextBuffer::Free(&file_);
    begin_.Detach(), end_.Detach();
}

// The window is a task of the same manager: released here, while the
// manager runs; a manager that kills every task deletes it itself.
void CSBgSelectTask::OnDead() {
    if (musicWindow_) musicWindow_->Release();
    delete this;
}

const char* CSBgSelectTask::FileOf(int32_t language) {
    static constexpr const char* kFiles[7] = {"bg_select_jpn.bin", kFile, "bg_select_ger.bin", "bg_select_fra.bin",
                                              "bg_select_ita.bin", "bg_select_spa.bin", "bg_select_kor.bin"};
    // Index 1 is kFile, which also serves for a language number outside 0 to 6.
    return language >= 0 && language < 7 ? kFiles[language] : kFile;
}

bool CSBgSelectTask::RequestLoad() {
    // loaded_ means that the read was requested, not that it has finished; Initialise does the
    // waiting. The directory is set for this one read and reset straight after, so later reads are
    // not affected.
    if (loaded_) return true;
    NextFile::RequestSetDirectory(GetDataFolder(4));
    request_ = NextFile::RequestRead(FileOf(GetKDCSInfo().language), &file_);
    NextFile::RequestResetDirectory();
    loaded_ = 1;
    return true;
}

bool CSBgSelectTask::Initialise() {
    if (initialised_) return true;
    // Waits for the whole file reader, not just for this request; the caller has to call again
    // until the result is true.
    if (NextFile::IsBusy()) return false;
    const bool ok = file_.data && file_.size > 0 && BuildFrom(file_.data, static_cast<size_t>(file_.size));
    if (!ok) NextDebug::Printf("kd10: %s%s is missing or unusable: the stage select shows no pictures\n",
                               GetDataFolder(4), FileOf(GetKDCSInfo().language));
    NextBuffer::Free(&file_);
    // Set even when the build failed, so a missing file does not hold up the caller. The fonts and
    // the window may then be null, which is why later code tests them before use.
    initialised_ = 1;
    return true;
}

bool CSBgSelectTask::BuildFrom(const uint8_t* bytes, size_t size) {
    CNextGraphic* graphic = Graphic();
    INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
    // Relocate gets a writable copy, as the input is const. The entries point into that copy and
    // are used only during this call.
    std::vector<uint8_t> copy(bytes, bytes + size);
    const NextBlob::View pack = NextBlob::Relocate(copy.data(), copy.size());
    if (!pack || pack.Count() < 2) return false;
    const NextBlobEntry picture = pack.Entry(0), list = pack.Entry(1);
    // 28 is the highest entry used: small digit 9 at 19 + 9. A shorter list is refused here,
    // before anything has been put into the scene.
    if (!picture || compose_.Load(list.data, list.size, true) != 0 || compose_.Count() < 28) return false;
    if (textures) texture_ = textures->LoadFromMemory(picture.data, picture.size, "bg_select", false);
    INextSpriteManager* batch = GetWindowSpriteManager();
    if (scene_) {
        // The batch opens at base_ - 10 to leave room below base_, where SlotsAround places the
        // outer pictures. The frame at base_ + 1 and the digits at base_ + 2 come before the
        // closing mark.
        scene_->InsertByPriority(&begin_, base_ - 10);
        scene_->InsertByPriority(&end_, base_ + 3);
    }
    for (int i = 0; i < kStages; ++i) {
        CNextSprite& s = stages_[i];
        s.SetManager(batch);
        SetEntry(s, kStageTable[i].picture);
        s.SetScale(1.0f, 1.0f);
        s.SetEnabled(false);
        if (scene_) scene_->InsertByPriority(&s, base_);
    }
    for (CNextSprite* d : {&units_, &tens_, &flash_}) {
        d->SetManager(batch);
        SetEntry(*d, kSmallDigitEntry);
        d->SetEnabled(false);
        if (scene_) scene_->InsertByPriority(d, base_ + 2);
    }
    frame_.SetManager(batch);
    SetEntry(frame_, kFrameEntry);
    frame_.SetEnabled(false);
    if (scene_) scene_->InsertByPriority(&frame_, base_ + 1);
    backdrop_.SetColor(0xB0000000u);
    backdrop_.SetRectXYWH(0, 0, 0, 0);
    backdrop_.SetEnabled(false);
    if (scene_) scene_->InsertByPriority(&backdrop_, TaskPriority(17));
    title_ = CockpitFont::Create(3, 32);
    if (title_ && scene_) scene_->InsertByPriority(title_, base_ + 4);
    musicFont_ = new (std::nothrow) CockpitFontExBGM(0);
    if (musicFont_) {
        musicFont_->SetCapacity(32);
        musicFont_->SetEnabled(true);
        if (scene_) scene_->InsertByPriority(musicFont_, base_ + 5);
    }
    musicGround_.SetColor(0xFF000000u);
    musicGround_.SetEnabled(false);
    if (scene_) scene_->InsertByPriority(&musicGround_, base_ + 3);
    // The music line's window, under its text and clear of the stages.
    musicWindow_ = scn::ZQWindow::Create(GetManager(), scene_, static_cast<int32_t>(base_ + 3), kMusicWindowStyle, 1);
    if (musicWindow_) musicWindow_->SetBackgroundAlpha(1.0f);  // the select's grid stays out of the rows
    highlight_.SetColor(0x40FFFFFFu);
    highlight_.SetEnabled(false);
    if (scene_) scene_->InsertByPriority(&highlight_, base_ + 4);
    if (scene_) guides_.Insert(scene_, base_ + 6);
    // The widest of all the names, not of the current one, sets the width, so the window and the
    // name column stay still while the choice changes.
    widest_ = 0;
    if (musicFont_)
        for (int c = 0; c < kMusicChoices; ++c) widest_ = std::max(widest_, musicFont_->MeasureText(MusicName(c), 1.0f));
    return true;
}

void CSBgSelectTask::SetEntry(CNextSprite& sprite, int32_t entry) {
    sprite.SetTexture(texture_);
    // An entry out of range leaves the previous source rectangle in place. Entries count from 1
    // and rectangles from 0, hence the entry - 1 below.
    if (entry < 1 || static_cast<uint32_t>(entry) > compose_.Count()) return;
    const MenuComposeRect r = compose_.Rect(static_cast<uint32_t>(entry - 1));
    sprite.SetSrcRect(static_cast<int32_t>(r.x), static_cast<int32_t>(r.y), static_cast<int32_t>(r.width),
                      static_cast<int32_t>(r.height));
}

float CSBgSelectTask::SlotAlpha(float x) const {
    const float lo = static_cast<float>(centreX_) - kSpacing * 2.0f, hi = static_cast<float>(centreX_) + kSpacing * 2.0f;
    if (x >= lo && x <= hi) return 1.0f;
    const float d = x < lo ? lo - x : x - hi;
    return 1.0f - std::min(d, kSpacing) / kSpacing;
}

void CSBgSelectTask::SlotsAround(int32_t index, bool show) {
    (void)index;
    // All pictures are switched off first, so one that has just left the row does not stay
    // visible.
    for (CNextSprite& s : stages_) s.SetEnabled(false);
    for (int slot = 0; slot < kSlots; ++slot) {
        CNextSprite& s = stages_[StageOfSlot(slot)];
        s.SetEnabled(show);
        const int32_t distance = std::abs(slot - 3);
        // Slot 3 is the centre and keeps base_; each slot further out drops by one, so a nearer
        // picture covers its outer neighbour. The new priorities are applied together by
        // ResortPending.
        s.RequestResort(base_ - static_cast<uint32_t>(distance));
    }
    if (scene_) scene_->ResortPending();
}

// Puts each picture at its slot's resting place, size and alpha. After a slide selected_ has moved
// by one, so a picture that slid into the next slot's place now belongs to that slot and does not
// jump.
void CSBgSelectTask::PlaceSlots() {
    for (int slot = 0; slot < kSlots; ++slot) {
        CNextSprite& s = stages_[StageOfSlot(slot)];
        s.SetPosition(slotX_[slot], slotY_[slot]);
        s.SetScale(slotScale_[slot], slotScale_[slot]);
        s.SetAlpha(SlotAlpha(slotX_[slot]));
    }
}

void CSBgSelectTask::Open(int32_t countdownEnabled, int32_t seconds) {
    countdownEnabled_ = countdownEnabled;
    countdownSeconds_ = seconds;
    backdrop_.SetEnabled(true);
    timeUp_ = 0;
    counter_ = 0;
    opening_ = 1;
    visible_ = 1;
    scroll_ = 0;
    ChangeState(1);
}

void CSBgSelectTask::ScrollLeft() {
    if (timeUp_) return;
    // Presses are counted, up to three each way, and state 4 takes one at a time. Opposite presses
    // cancel: with 2 steps waiting to the right, one press to the left leaves 1.
    scroll_ = std::max(scroll_ - 1, -3);
}

void CSBgSelectTask::ScrollRight() {
    if (timeUp_) return;
    scroll_ = std::min(scroll_ + 1, 3);
}

void CSBgSelectTask::NextBgm() {
    musicChoice_ = (musicChoice_ + 1) % kMusicChoices;
    // Three frames of slide for DrawMusic; direction 0 brings the new name in from below, 1 from
    // above.
    slideFrames_ = 3, slideDirection_ = 0;
}

void CSBgSelectTask::PrevBgm() {
    // Adding kMusicChoices before the remainder keeps the value from going negative, so stepping
    // back from 0 reaches the last choice.
    musicChoice_ = (musicChoice_ + kMusicChoices - 1) % kMusicChoices;
    slideFrames_ = 3, slideDirection_ = 1;
}

// Returns 1 with a track number, or 0 with track set to 0 when the stage is to keep its own music.
// The pointer may be null.
int32_t CSBgSelectTask::GetSelectedBgm(int32_t* track) const {
    const int32_t t = kMusicTable[std::clamp(musicChoice_, 0, kMusicChoices - 1)];
    if (t < 0) {
        if (track) *track = 0;
        return 0;
    }
    if (track) *track = t;
    return 1;
}

// Returns the chosen stage at once, while the picture effect still runs through states 8 and 9. It
// also stops the count-down and hides its digits, so time cannot run out after a decision.
int32_t CSBgSelectTask::Decide() {
    if (!visible_) return 0;
    frame_.SetPosition(slotX_[3], slotY_[3]);
    frame_.SetAlpha(1.0f);
    frame_.SetEnabled(true);
    units_.SetEnabled(false), tens_.SetEnabled(false), flash_.SetEnabled(false);
    unitsEntry_ = tensEntry_ = -1;
    flashShown_ = false;
    countdownRunning_ = 0;
    counter_ = 0;
    deciding_ = 1;
    ChangeState(8);
    return kStageTable[std::clamp(selected_, 0, kStages - 1)].stage;
}

// Starts the closing in states 10 and 11; visible_ drops only when those have finished.
void CSBgSelectTask::Close() {
    SlotsAround(selected_, true);
    units_.SetEnabled(false), tens_.SetEnabled(false), flash_.SetEnabled(false);
    unitsEntry_ = tensEntry_ = -1;
    countdownRunning_ = 0;
    counter_ = 0;
    closing_ = 1;
    ChangeState(10);
}

void CSBgSelectTask::OpenMusic() {
    musicShown_ = 1;
    musicChoice_ = 0;
    const int32_t line = musicFont_ ? musicFont_->GetLineHeight(0) : kMusicFontLine;
    // Three whole rows: the choice and one neighbour above and below it. A
    // row is the neighbours' pitch, at least a line, so no neighbour is cut
    // through its letters.
    const int32_t row = std::max(line, kMusicRowStep), top = centreY_ + 150 - row;
    // With a line height of 24 the clip starts 24 above the choice and is 72 high: rows at
    // centreY_ + 126, 150 and 174, the last ending at 198. DrawMusic must use the same row height
    // and the same y, or its names no longer fit the clip.
    if (musicFont_) musicFont_->SetClip(0, top, static_cast<int32_t>(kScreenW), 2 * row + line);
    const int32_t label = musicFont_ ? musicFont_->MeasureText("BGM: ", 1.0f) : 0;
    if (musicWindow_) {
        const int32_t cy = top + (2 * row + line) / 2, cw = label + widest_, ch = 2 * row + line;
        musicWindow_->SetContentRect(centreX_, cy, cw, ch);
        musicWindow_->Open();
        // The window's whole size less a few pixels, so the ground stays
        // under the frame's pieces.
        const scn::WindowStyle& st = scn::GetWindowStyle(kMusicWindowStyle);
        const int32_t w = cw + st.left + st.right + st.padWidth - 8, h = ch + st.top + st.bottom + st.padHeight - 8;
        musicGround_.SetRectXYWH(static_cast<float>(centreX_ - w / 2), static_cast<float>(cy - h / 2),
                                 static_cast<float>(w), static_cast<float>(h));
    }
    // The label and the widest name are centred as one block, and the bar starts after the label.
    // DrawMusic places the names by the same sum.
    const float left = static_cast<float>(centreX_ - (label + widest_) / 2 + label);
    highlight_.SetRectXYWH(left, static_cast<float>(centreY_ + 150), static_cast<float>(widest_),
                           static_cast<float>(line));
    highlight_.SetEnabled(true);
}

void CSBgSelectTask::Step() {
    // The ground appears only once the window is fully open, so it does not stick out while the
    // window opens or closes.
    musicGround_.SetEnabled(musicShown_ && musicWindow_ && musicWindow_->state == scn::kWindowOpen);
    // The title and music texts are laid out anew on each call below, so the last frame's text has
    // to go first.
    if (title_) title_->ClearText();
    if (musicFont_) musicFont_->ClearText();
    const float cx = static_cast<float>(centreX_), cy = static_cast<float>(centreY_);
    switch (state_) {
    case 1: {  // opening: the backdrop grows from a bar
        // The first half widens the bar to the full 1280 at up to 5 pixels high, the second opens
        // its height. At counter 5, f is 0.75 and the bar is 960 wide; at counter 15, e is 0.5 and
        // the height is 576.
        const float t = static_cast<float>(counter_) / 20.0f;
        float w, h;
        if (t < 0.5f) {
            const float f = 1.0f - (1.0f - 2.0f * t) * (1.0f - 2.0f * t);
            w = f * kScreenW, h = f * 5.0f;
        } else {
            const float e = 1.0f - 2.0f * (t - 0.5f);
            w = kScreenW, h = (1.0f - e * e) * kScreenH;
        }
        backdrop_.SetRectXYWH(cx - w / 2, cy - h / 2, w, h);
        if (++counter_ > 20) {
            backdrop_.SetRectXYWH(0, 0, kScreenW, kScreenH);
            // The eight spin-up steps of state 3 each take one off, so the opening comes to rest
            // on row 0. A different step count needs a different start.
            selected_ = 8;
            for (int i = 0; i < kSlots; ++i) {
                slotX_[i] = cx - 1150.0f + static_cast<float>(i) * kSpacing;
                slotY_[i] = cy;
                // Every picture starts at slot 0's place, and state 2 fans them out to their own
                // slots.
                startX_[i] = cx - 1150.0f;
            }
            SlotsAround(selected_, true);
            for (int i = 0; i < kSlots; ++i) {
                CNextSprite& s = stages_[StageOfSlot(i)];
                s.SetPosition(startX_[i], cy);
                s.SetAlpha(0.0f);
                s.SetColor(0xFFFFFFFFu);
                s.SetAlpha(0.0f);
            }
            counter_ = 0;
            ChangeState(2);
        }
        break;
    }
    case 2: {  // sliding in
        const float n = static_cast<float>(counter_) / 10.0f;
        for (int i = 0; i < kSlots; ++i) {
            CNextSprite& s = stages_[StageOfSlot(i)];
            const float x = startX_[i] + (slotX_[i] - startX_[i]) * n;
            s.SetPosition(x, cy);
            s.SetAlpha(SlotAlpha(x));
        }
        if (++counter_ > 10) {
            titleEffect_ = 1, titleShown_ = 1;
            std::memset(letterCounter_, 0, sizeof letterCounter_);
            for (int k = 0; k < 128; ++k) {
                titleLetters_[k] = CockpitEffect{0, 0, 0.0f, 2.0f, 2.0f};
                // Each letter starts two frames after the one before it, so the title arrives from
                // left to right.
                letterDelay_[k] = 2 * k;
            }
            counter_ = 0, spinSteps_ = 0;
            ChangeState(3);
        }
        break;
    }
    case 3: {  // spin-up: eight steps of one slot to the right
        // f runs 1/3, 2/3, 1, and every third frame makes the step final, so eight steps take 24
        // frames.
        const float f = static_cast<float>(counter_ % 3 + 1) / 3.0f;
        for (int i = 0; i < kSlots; ++i) {
            CNextSprite& s = stages_[StageOfSlot(i)];
            const float x = slotX_[i] + kSpacing * f;
            s.SetPosition(x, cy);
            s.SetAlpha(SlotAlpha(x));
        }
        if (++counter_ % 3 == 0) {
            selected_ = selected_ == 0 ? kStages - 1 : selected_ - 1;
            SlotsAround(selected_, true);
            PlaceSlots();
            if (++spinSteps_ == 8) {
                for (int i = 0; i < kSlots; ++i) stages_[StageOfSlot(i)].SetColor(i == 3 ? 0xFFFFFFFFu : 0xFF808080u);
                // The colours just set carry an alpha of 0xFF; placing the slots again restores
                // the fade of the outer ones.
                PlaceSlots();
                if (countdownEnabled_) {
                    // The clock starts only when the spin-up is over, so the chooser loses no time
                    // to the opening. The -1 makes the first second count as a change.
                    countdown_ = countdownSeconds_ * kFramesPerSecond;
                    countdownRunning_ = 1;
                    lastSecond_ = -1;
                }
                opening_ = 0;
                OpenMusic();
                counter_ = 0;
                ChangeState(4);
            }
        }
        break;
    }
    case 4: {  // idle
        counter_ = (counter_ + 1) % 30;
        // e swings between 0 and 30, so the chosen picture's brightness moves between 225 and 255
        // twice a second at 60 frames.
        const int32_t e = static_cast<int32_t>((std::sin(static_cast<float>(counter_) / 30.0f * kTwoPi) + 1.0f) * 0.5f * 31.0f);
        const uint8_t level = static_cast<uint8_t>(255 - e);
        stages_[StageOfSlot(3)].SetColor(0xFF, level, level, level);
        stages_[StageOfSlot(3)].SetAlpha(1.0f);
        // Waiting steps are taken only here, so a slide is never cut short by the next press.
        if (scroll_ != 0) {
            counter_ = 0;
            scrolling_ = 1;
            const bool left = scroll_ < 0;
            scroll_ += left ? 1 : -1;
            ChangeState(left ? 6 : 7);
        }
        break;
    }
    case 6:
    case 7: {  // slides
        const bool left = state_ == 6;
        ++counter_;
        const float n = static_cast<float>(counter_) / 6.0f;
        // Fast at first, then slowing: after three of the six frames f is already 0.75.
        const float f = 1.0f - (1.0f - n) * (1.0f - n);
        for (int i = 0; i < kSlots; ++i) {
            CNextSprite& s = stages_[StageOfSlot(i)];
            const float x = slotX_[i] + (left ? -kSpacing : kSpacing) * f;
            s.SetPosition(x, cy);
            s.SetColor(0xFF808080u);
            s.SetAlpha(SlotAlpha(x));
        }
        // 0.5019608 is 128/255, the grey of the resting neighbours. The outgoing picture fades
        // from white to it and the incoming one the other way, so there is no jump when the slide
        // ends.
        const float out = 0.5019608f + 0.4980392f * (1.0f - f), in = 0.5019608f + 0.4980392f * f;
        // Moving the row left brings slot 4 to the centre, and selected_ goes up by one; moving it
        // right brings slot 2, and selected_ goes down.
        const int from = 3, to = left ? 4 : 2;
        auto grey = [](CNextSprite& s, float v) {
            const auto b = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
            s.SetColor(0xFF, b, b, b);
        };
        grey(stages_[StageOfSlot(from)], out);
        grey(stages_[StageOfSlot(to)], in);
        if (counter_ >= 6) {
            selected_ = left ? (selected_ + 1) % kStages : (selected_ == 0 ? kStages - 1 : selected_ - 1);
            SlotsAround(selected_, true);
            PlaceSlots();
            for (int i = 0; i < kSlots; ++i) stages_[StageOfSlot(i)].SetColor(i == 3 ? 0xFFFFFFFFu : 0xFF808080u);
            PlaceSlots();
            scrolling_ = 0;
            counter_ = 0;
            ChangeState(4);
        }
        break;
    }
    case 8: {  // decided
        ++counter_;
        // The square makes the fold quick at first: after 5 of 15 frames t is 0.44. The other
        // pictures keep their width and lose their height, while the centre stays whole.
        const float t = (1.0f - static_cast<float>(counter_) / 15.0f) * (1.0f - static_cast<float>(counter_) / 15.0f);
        frame_.SetAlpha(t);
        for (int i = 0; i < kSlots; ++i)
            if (i != 3) stages_[StageOfSlot(i)].SetScale(1.0f, t);
        if (counter_ >= 15) {
            counter_ = 0;
            frame_.SetEnabled(false);
            ChangeState(9);
        }
        break;
    }
    case 9:
        if (++counter_ >= 30) {
            musicShown_ = 0;
            highlight_.SetEnabled(false);
            if (musicWindow_) musicWindow_->Close();
            deciding_ = 0;
            counter_ = 0;
            // State 5 has no case of its own, so the chosen picture stays on screen until Close is
            // called.
            ChangeState(5);
        }
        break;
    case 10: {  // closing: the chosen picture spins away
        ++counter_;
        const float n = static_cast<float>(counter_) / 20.0f;
        // t falls from 1 to 0 over 20 frames, so the picture ends six times as wide, with no
        // height, turned by 1.88 radians and fully transparent.
        const float t = (1.0f - n) * (1.0f - n);
        for (int i = 0; i < kSlots; ++i)
            if (i != 3) stages_[StageOfSlot(i)].SetEnabled(false);
        CNextSprite& s = stages_[StageOfSlot(3)];
        s.SetAlpha(t);
        s.SetRotation((1.0f - t) * 1.8849558f);
        s.SetScale((1.0f - t) * 5.0f + 1.0f, t);
        if (counter_ >= 20) {
            titleEffect_ = 3;
            std::memset(letterCounter_, 0, sizeof letterCounter_);
            counter_ = 0;
            ChangeState(11);
        }
        break;
    }
    case 11: {  // folding
        // The opening in reverse: the height goes first, then a bar of at most 5 pixels shrinks in
        // width. visible_ is cleared at the end, and from then on Decide returns 0 until the next
        // Open.
        const float t = static_cast<float>(counter_) / 20.0f;
        float w, h;
        if (t < 0.5f) {
            w = kScreenW, h = (1.0f - 2.0f * t) * (1.0f - 2.0f * t) * kScreenH;
        } else {
            const float e = 1.0f - 2.0f * (t - 0.5f);
            w = e * e * kScreenW, h = e * e * 5.0f;
        }
        backdrop_.SetRectXYWH(cx - w / 2, cy - h / 2, w, h);
        if (++counter_ > 20) {
            backdrop_.SetEnabled(false);
            for (CNextSprite& st : stages_) st.SetEnabled(false);
            titleShown_ = 0;
            closing_ = 0, visible_ = 0;
            counter_ = 0;
            ChangeState(0);
        }
        break;
    }
    default: break;
    }
    if (countdownRunning_) UpdateCountdown();
    if (titleShown_) DrawTitle();
    if (musicShown_) DrawMusic();
    UpdateGuides();
}

// While the pictures stand still for the chooser: "[A] [D] Stage  [W] [S]
// Music  [J] Confirm" in his keys (any button decides; the menus' confirm
// key is the one named).
void CSBgSelectTask::UpdateGuides() {
    const bool wanted = visible_ && !opening_ && !deciding_ && !closing_ && !timeUp_ && (state_ == 4 || scrolling_) &&
                        chooser_ != kRemoteChooser;
    if (!wanted) {
        guides_.Show(false);
        return;
    }
    // A chooser outside 0 to 3 gets the guides of the menu's own device.
    const int32_t device = chooser_ >= 0 && chooser_ < 4 ? chooser_ : GetKDCSInfo().menuDevice;
    // The guides are rebuilt only for a new device or an empty set; on other frames they are just
    // placed again.
    if (device != guideDevice_ || guides_.Count() == 0) {
        guides_.Clear();
        // The first guide of each pair has no word, so the two keys share the word after the
        // second.
        guides_.Set(0, InputBits::Left, -1, device);
        guides_.Set(1, InputBits::Right, kStageWord, device);
        guides_.Set(2, InputBits::Up, -1, device);
        guides_.Set(3, InputBits::Down, kMusicWord, device);
        guides_.Set(4, InputBits::B, kConfirmWord, device);
        guideDevice_ = device;
    }
    const float drop = countdownEnabled_ ? kChoiceDropUnderCount : kChoiceDrop;
    guides_.Place(static_cast<float>(centreX_), static_cast<float>(centreY_) + drop, kChoiceCapScale, kChoiceWordScale);
    guides_.Show(true);
}

void CSBgSelectTask::UpdateCountdown() {
    // Read before the clock is lowered, so 30 seconds, or 1800 frames, shows 30 for one frame and
    // then 29 for sixty. The step that finds 0 ends the time.
    const int32_t seconds = countdown_ / kFramesPerSecond;
    if (--countdown_ < 0) {
        countdownRunning_ = 0;
        // Time running out blocks scrolling and hides the guides; the choice itself still needs a
        // call to Decide.
        timeUp_ = 1;
    }
    const float cx = static_cast<float>(centreX_), y = static_cast<float>(centreY_ + 270);
    const int32_t units = seconds % 10;
    // From 3 down the large digits are used, so 3 is entry 15 + 3 = 18. For 27 the tens digit is
    // entry 21 and the units digit 26, 20 pixels either side of the centre.
    unitsEntry_ = seconds <= 3 ? kLargeDigitEntry + seconds : kSmallDigitEntry + units;
    SetEntry(units_, unitsEntry_);
    const float half = 20.0f;
    if (seconds < 10) {
        tensEntry_ = -1;
        tens_.SetEnabled(false);
        units_.SetPosition(cx, y);
    } else {
        tensEntry_ = kSmallDigitEntry + (seconds / 10) % 10;
        SetEntry(tens_, tensEntry_);
        tens_.SetPosition(cx - half, y);
        tens_.SetEnabled(true);
        units_.SetPosition(cx + half, y);
    }
    units_.SetEnabled(true);
    // Runs once per new second: it restarts the flash and, for 3, 2, 1 and 0, counts and plays a
    // tick.
    if (seconds != lastSecond_) {
        lastSecond_ = seconds;
        flashCounter_ = 0;
        if (seconds <= 3) {
            ++ticks_;
            if (CNextSoundBank* bank = GetSEBank()) bank->Play(7, false);
        }
    }
    flashShown_ = seconds <= 3;
    if (flashShown_) {
        // A copy of the digit grows from 1 to 1.8 times its size and fades out in 34 frames, so it
        // is gone well before the next second. Halfway, at 17, it has size 1.4 and alpha 0.5.
        flashCounter_ = std::min(flashCounter_ + 1, 34);
        const float l = 1.0f - static_cast<float>(flashCounter_) / 34.0f;
        SetEntry(flash_, kLargeDigitEntry + seconds);
        flash_.SetPosition(cx, y);
        const float grow = (1.0f - l) * 0.8f + 1.0f;
        flash_.SetScale(grow, grow);
        flash_.SetAlpha(l);
        flash_.SetEnabled(true);
    } else {
        flash_.SetEnabled(false);
    }
}

void CSBgSelectTask::DrawTitle() {
    if (!title_) return;
    const char* text = GetAsciiMessage(kTitleMessage);
    if (!text || !*text) return;
    // The cap matches the 128 entries of the per-letter arrays.
    const size_t letters = std::min<size_t>(CockpitCharCount(text), 128);
    for (size_t k = 0; k < letters; ++k) {
        CockpitEffect& e = titleLetters_[k];
        if (titleEffect_ == 1) {
            if (letterDelay_[k] > 0) {
                --letterDelay_[k];
                continue;
            }
            const int32_t n = ++letterCounter_[k];
            // In its first 8 frames a letter flies in from up to 120 pixels to the right and
            // shrinks to half size; in the next 8 it grows from 0.5 to 1. The counters advance
            // here, so this must run once per frame.
            if (n <= 8) {
                const float f = 1.0f - (1.0f - static_cast<float>(n) / 8.0f) * (1.0f - static_cast<float>(n) / 8.0f);
                e.x = static_cast<int32_t>(120.0f - 120.0f * f);
                e.alpha = f;
                e.scaleX = e.scaleY = 4.0f - 3.5f * f * f;
            } else if (n <= 16) {
                const float d = 1.0f - static_cast<float>(n - 8) / 8.0f;
                const float s = (1.0f - d * d) * (1.0f - d * d) * 0.5f + 0.5f;
                e.x = 0, e.alpha = 1.0f, e.scaleX = e.scaleY = s;
            }
        } else if (titleEffect_ == 3) {
            // On closing there is no delay: the letters drop 60 pixels, flatten and fade together
            // in 8 frames, and the cap then holds them there.
            const int32_t n = std::min(++letterCounter_[k], 8);
            const float c = (1.0f - static_cast<float>(n) / 8.0f) * (1.0f - static_cast<float>(n) / 8.0f);
            e.y = static_cast<int32_t>((1.0f - c) * 60.0f);
            e.alpha = c;
            e.scaleY = c;
        }
    }
    title_->DrawTextCentered(text, centreX_, centreY_ - 220, 0xFFFFFFFFu, titleLetters_);
}

void CSBgSelectTask::DrawMusic() {
    if (!musicFont_) return;
    const char* label = "BGM: ";
    const int32_t labelWidth = musicFont_->MeasureText(label, 1.0f);
    const int32_t x = centreX_ - (labelWidth + widest_) / 2, y = centreY_ + 150;
    const int32_t row = std::max(musicFont_->GetLineHeight(0), kMusicRowStep);
    musicFont_->DrawText(label, x, y, 0xFFFFFFFFu);
    static const int32_t kSlide[3] = {10, 15, 24};
    int32_t offset = 0;
    if (slideFrames_ > 0) {
        // slideFrames_ counts 3, 2, 1, so the offsets are 24, 15 and 10 pixels and then none: the
        // new name starts about a row away and settles. Only the chosen name slides; its
        // neighbours stay put.
        offset = kSlide[slideFrames_ - 1] * (slideDirection_ == 0 ? 1 : -1);
        --slideFrames_;
    }
    const char* name = MusicName(musicChoice_);
    const size_t letters = std::min<size_t>(CockpitCharCount(name), 128);
    for (size_t k = 0; k < letters; ++k) musicLetters_[k] = CockpitEffect{0, offset, 1.0f, 1.0f, 1.0f};
    musicFont_->DrawText(name, x + labelWidth, y, 0xFFFFFFFFu, musicLetters_);
    for (int d : {-2, -1, 1, 2}) {
        // The remainder is taken twice because the first can be negative: choice 0 with d = -1 has
        // to give the last choice.
        const int32_t choice = ((musicChoice_ + d) % kMusicChoices + kMusicChoices) % kMusicChoices;
        musicFont_->DrawText(MusicName(choice), x + labelWidth, y + d * row, 0xA0FFFFFFu);
    }
    pulse_ = (pulse_ + 1) % 60;
    // The factor swings between about 159/255 and 1 over 60 frames. It scales four different
    // alphas, so the bar is shaded across its corners and pulses as a whole.
    const float k = (std::trunc(std::sin(static_cast<float>(pulse_) / 60.0f * kTwoPi) * 48.0f) + 207.0f) / 255.0f;
    const uint32_t alphas[4] = {32, 0, 96, 1};
    for (int c = 0; c < 4; ++c)
        highlight_.SetColor((static_cast<uint32_t>(static_cast<float>(alphas[c]) * k) << 24) | 0x00FFFFFFu, c);
}

}  // namespace menu
}  // namespace kdcs
