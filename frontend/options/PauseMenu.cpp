/*
 * Runs a pause menu from opening to closing and draws its list of rows and a waving line of text.
 * Layout takes a table of rows, measures them and centres the list; Open starts the menu for one
 * input device, and Step, called repeatedly, carries it through opening, running and closing. The
 * per-row values and enabled marks in states_ link the parts: RefreshItems fills them through the
 * virtual hooks, while MoveCursor and RunItemList read them. CreateWidgets has to come before
 * Layout, since the measurements need the fonts.
 */
#include "frontend/options/PauseMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "app/Application.h"
#include "input/GameInputMenu.h"
#include "records/GameOptions.h"
#include "app/TaskPriority.h"
#include "records/TrainingInfo.h"
#include "text/MessageData.h"
#include "engine/NextDebug.h"
#include "engine/NextScene.h"
#include "engine/NextSoundBank.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/TextBox.h"
#include "frontend/widgets/WidgetKit.h"
#include "frontend/widgets/Window.h"

namespace kdcs::pause {

namespace {

constexpr int32_t kSoundConfirm = 3, kSoundCursor = 5;

constexpr int32_t kBannerMessage = 56;

// Dark enough to read as refused, light enough to read on the black ground.
constexpr uint32_t kDisabledColour = 0xFF585858u;

void PlaySound(int32_t number) { scn::PlayMenuSound(number); }

// The game's frame for the log lines.
unsigned Frame() {
    CApplication* app = GetApplication();
    return app ? static_cast<unsigned>(app->GetUpdateCount()) : 0u;
}

// The caller owns the font and gives it back through FreeFont. Null comes back when Create fails,
// and with a null scene the font exists but is not inserted anywhere.
CockpitFont* MakeFont(CNextScene* scene, int font, int lines, uint32_t priority) {
    CockpitFont* f = CockpitFont::Create(font, lines);
    if (f && scene) scene->InsertByPriority(f, priority);
    return f;
}

// The font leaves the scene before it is deleted, so the scene is not left holding freed memory.
// Clearing the caller's pointer makes a second call harmless.
void FreeFont(CockpitFont*& f) {
    if (!f) return;
    f->Detach();
    delete f;
    f = nullptr;
}

}  // namespace

// DrawWaveText steps a letter through these entries in order, three calls to an entry. The closing
// run of equal entries holds the letter still before the cycle restarts.
const WaveKeyframe kWaveTable[kWaveKeyframes] = {
    {0, 4, 1.0f, 1.5f, 0.7f},   {0, 4, 1.0f, 1.5f, 0.7f},   {0, -12, 1.0f, 0.6f, 1.5f}, {0, -15, 1.0f, 0.7f, 1.3f},
    {0, -17, 1.0f, 0.8f, 1.1f}, {0, -18, 1.0f, 0.9f, 1.0f}, {0, -17, 1.0f, 1.0f, 1.1f}, {0, -15, 1.0f, 1.0f, 1.3f},
    {0, -12, 1.0f, 1.0f, 1.5f}, {0, 0, 1.0f, 1.0f, 0.9f},   {0, 4, 1.0f, 1.5f, 0.7f},   {0, 0, 1.0f, 1.0f, 1.0f},
    {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},
    {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},   {0, 0, 1.0f, 1.0f, 1.0f},
};

CSPauseMenu::CSPauseMenu(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, "PauseMn") {
    SetFlags(GetFlags() | kFlagPauseExempt);
}

CSPauseMenu::~CSPauseMenu() {
    FreeFont(itemFont_);
    FreeFont(valueFont_);
    FreeFont(bannerFont_);
}

// The task deletes itself here, so it must live on the heap and nothing may touch it afterwards.
// The window is released and the help box and arrows are marked dead rather than deleted; the
// fonts go in the destructor.
void CSPauseMenu::OnDead() {
    if (window_) window_->Release();
    if (help_) help_->SetAlive(false);
    if (arrows_) arrows_->SetAlive(false);
    delete this;
}

// A widget that could not be made stays null, and its later uses test for that. The offsets added
// to base set the order of the pieces relative to one another.
void CSPauseMenu::CreateWidgets() {
    CNextScene* scene = GetScene();
    const uint32_t base = TaskPriority(24);
    itemFont_ = MakeFont(scene, 6, 64, base + 1);
    valueFont_ = MakeFont(scene, 0, 2, base + 25);
    bannerFont_ = MakeFont(scene, 0, 8, base + 50);
    window_ = scn::ZQWindow::Create(GetManager(), scene, static_cast<int32_t>(base), 1, 0);
    help_ = menu::ZQTextBoxTask::Create(GetManager(), scene, GetPriority() + 1, static_cast<int32_t>(base), false);
    if (help_) {
        help_->SetDefaults();
        int32_t x = 0, y = 0, w = 0, h = 0;
        help_->GetPosition(&x, &y);
        help_->GetSize(&w, &h);
        help_->SetRect(x, y, w, h);
    }
    arrows_ = scn::ZQItemArrow::Create(GetManager(), scene, GetPriority() + 1, static_cast<int32_t>(base + 2));
    if (arrows_) arrows_->scale = 1.0f;
    // While this is set, the help box is opened, closed and given the row's message with the list,
    // and IsWindowClosed also waits for it.
    helpUsed_ = 1;
}

// How far above a row's y its text is queued: half the font's scaled top trim, plus 3. Subtract it
// from y when drawing, as RunItemList does.
int32_t ListTextRaise(const CockpitFont* font, float scale) {
    return font ? static_cast<int32_t>(static_cast<float>(CockpitTopTrim(font->GetFont())) * scale / 2.0f) + 3 : 0;
}

// Distance between the tops of two rows. Layout, drawing and arrow placement share it, so a change
// here moves them together; without a font it is 0 and the rows collapse onto one line.
int32_t CSPauseMenu::LineStep() const {
    return itemFont_ ? static_cast<int32_t>(static_cast<float>(itemFont_->GetLineHeight(-1)) * kListScale) - 6 : 0;
}

// The table is kept by pointer, not copied, so it must outlive its use by the menu. A null table
// or a negative n gives an empty list. valueOffset is the distance from the list's left edge to
// the centre of the value texts.
void CSPauseMenu::Layout(int32_t cx, int32_t cy, float valueOffset, const PauseMenuItem* table, int32_t n,
                         int32_t title, int32_t extraWidth) {
    items_ = table;
    count_ = table ? std::max(0, n) : 0;
    // A failed allocation yields null, and the count then drops to 0, so the loops over count_
    // never index a missing array.
    states_.reset(count_ > 0 ? new (std::nothrow) ItemState[static_cast<size_t>(count_)] : nullptr);
    if (!states_) count_ = 0;
    // The cursor is told of at least one row even for an empty list, then pulled back if the new
    // table is shorter than the old one.
    cursor_.SetItemCount(count_ > 0 ? count_ : 1);
    if (cursor_.GetCursor() > count_ - 1) cursor_.SetCursor(std::max(0, count_ - 1));
    blink_ = 0;
    RefreshItems();
    const auto v = static_cast<int32_t>(valueOffset);
    int32_t width = 0;
    for (int32_t i = 0; i < count_; ++i) {
        const PauseMenuItem& item = items_[i];
        if (itemFont_) width = std::max(width, itemFont_->MeasureText(AsciiOrEmpty(GetAsciiMessage(item.label)), kListScale));
        // Measured in the font RunItemList will draw it with; the preset row has its own.
        CockpitFont* font = item.label == kPresetRowLabel ? valueFont_ : itemFont_;
        // end is exclusive. Values are centred on the offset, so only half their width counts to
        // the right: with an offset of 200, a text 60 wide needs a list 230 wide.
        for (int32_t value = item.minimum; value < item.end; ++value)
            if (const char* text = GetValueText(item.id, value); text && font)
                width = std::max(width, v + font->MeasureText(text, kListScale) / 2);
    }
    listWidth_ = width;
    listHeight_ = count_ * LineStep();
    listX_ = cx - width / 2;
    listY_ = cy - listHeight_ / 2;
    valueOffset_ = v;
    if (title >= 0) SetTitle(title);
    // The wider of title plus 40 and list wins: a title of 300 over a list of 250 gives 340 + 8 =
    // 348, before extraWidth.
    if (window_)
        window_->SetContentRect(cx, cy, std::max(window_->GetTitleWidth() + 40, width) + 8 + extraWidth,
                                listHeight_ + 8);
}

void CSPauseMenu::SetTitle(int32_t message) {
    title_ = message;
    if (window_) window_->SetTitle(message);
}

void CSPauseMenu::ShowWindow() {
    if (window_) {
        window_->SetTitleVisible(title_ >= 0);
        window_->Open();
    }
    if (helpUsed_ && help_) {
        const int32_t row = cursor_.GetCursor();
        help_->SetMessage(items_ && row >= 0 && row < count_ ? items_[row].help : -1);
        help_->Open(-1, 2, 2);
    }
}

void CSPauseMenu::HideWindow() {
    if (window_) window_->Close();
    if (helpUsed_ && help_) help_->Close();
}

bool CSPauseMenu::IsWindowOpen() { return !window_ || window_->state == scn::kWindowOpen; }

// A window that is missing or was never opened counts as closed, so there is nothing to wait for
// in those cases.
bool CSPauseMenu::IsWindowClosed() {
    const bool closed = !window_ || window_->state == scn::kWindowClosed || window_->state == scn::kWindowNeverOpened;
    return closed && (!helpUsed_ || !help_ || help_->IsClosed());
}

// Does nothing while the menu is already open. The result and close code of the previous run are
// cleared here, so read them before reopening.
void CSPauseMenu::Open(int32_t device) {
    if (open_) return;
    device_ = device;
    phase_ = 0;
    open_ = 1;
    result_ = 0;
    closeCode_ = 0;
    closing_ = 0;
    if (count_ > 0) cursor_.SetCursor(0);
    ChangeState(0);
    stateChanged_ = 1;
    NextDebug::Printf("kd10: frame %u: pause menu: open on device %d\n", Frame(), device);
    OnOpenWindow();
    RefreshItems();
    // The dummy's recording or playback ends where the pause begins.
    TrainingInfo& training = GetTrainingInfo();
    if (training.IsRecording()) {
        GetGameOptions().StoreButtonPreset(training.GetDummyPlayer());
        training.StopRecordPlayback();
    }
    if (training.IsPlayingBack()) {
        GetGameOptions().StoreButtonPreset(training.GetDummyPlayer());
        training.StopRecordPlayback();
    }
}

// Ends the menu from outside with the resume code. Moving straight to phase 2 means Run is not
// called again; closing_ makes repeated requests do nothing until the next Open.
void CSPauseMenu::RequestClose() {
    if (!open_ || closing_) return;
    closing_ = 1;
    OnCloseWindow();
    phase_ = 2;
    closeCode_ = kCloseResume;
}

// One phase is handled per call: 0 waits for the window to open, 1 calls Run until it returns
// false, 2 waits for the window to close, and the last ends the menu. So Run first happens on the
// call after OnOpened.
void CSPauseMenu::Step() {
    if (open_) {
        switch (phase_) {
        case 0:
            if (!IsWindowOpening()) {
                OnOpened();
                phase_ = 1;
            }
            break;
        case 1:
            if (!Run()) {
                OnCloseWindow();
                phase_ = 2;
            }
            break;
        case 2:
            if (!IsWindowClosing()) {
                // The result is published only once the window has closed, and open_ stays set
                // until the following call.
                result_ = closeCode_;
                phase_ = 3;
                NextDebug::Printf("kd10: frame %u: pause menu: window closed, result %d\n", Frame(), result_);
            }
            break;
        default:
            open_ = 0;
            NextDebug::Printf("kd10: frame %u: pause menu: closed, result %d\n", Frame(), result_);
            break;
        }
    }
    if (arrows_) {
        if (arrowsWanted_) arrows_->Show();
        else if (arrows_->IsShown()) arrows_->Hide();
    }
    // The request lasts for one call. RunItemList must ask again each time, so the arrows hide by
    // themselves when the list stops running or the row has no value to change.
    arrowsWanted_ = 0;
}

void CSPauseMenu::RefreshItems() {
    for (int32_t i = 0; i < count_; ++i) {
        states_[i].value = GetItemValue(items_[i].id);
        states_[i].enabled = IsItemEnabled(items_[i].id) ? 1 : 0;
    }
}

// Moves to the next enabled row in the pressed direction, passing over disabled ones. If the only
// enabled row is the current one, the walk comes back to it and neither sound nor blink restart
// follows.
void CSPauseMenu::MoveCursor() {
    bool any = false;
    for (int32_t i = 0; i < count_; ++i) any = any || states_[i].enabled;
    if (!any) {
        blink_ = 0;
        return;
    }
    if (device_ == kNoDevice) return;
    int32_t move = 0;
    if (IsMenuUpRepeat(device_)) move = -1;
    else if (IsMenuDownRepeat(device_)) move = 1;
    if (!move) return;
    const int32_t before = cursor_.GetCursor();
    // At least one row is enabled, so the walk ends within a lap.
    for (int32_t k = 0; k < count_; ++k) {
        if (move < 0) cursor_.Prev();
        else cursor_.Next();
        if (states_[cursor_.GetCursor()].enabled) break;
    }
    if (cursor_.GetCursor() != before) {
        PlaySound(kSoundCursor);
        blink_ = 0;
    }
}

// Draws the rows from the states of the last refresh, then applies input to the cursor's row. Left
// and right are read before MoveCursor but act on the row the cursor ends up on.
void CSPauseMenu::RunItemList() {
    if (!items_ || count_ <= 0) return;
    int32_t s = 0;
    if (device_ != kNoDevice) s = IsMenuRightRepeat(device_) ? 1 : IsMenuLeftRepeat(device_) ? -1 : 0;
    MoveCursor();
    if (++blink_ > 20) blink_ = 1;
    // A sine over 20 calls swings the grey by 32 around 223: blink_ 5 gives 255, blink_ 15 gives
    // 191. The multiplication below copies that byte into all three colour channels.
    const int32_t grey =
        std::clamp(223 + static_cast<int32_t>(std::sin(static_cast<float>(blink_) / 20.0f * 6.2831853f) * 32.0f), 0, 255);
    const uint32_t cursorColour = 0xFF000000u | static_cast<uint32_t>(grey) * 0x010101u;
    const int32_t step = LineStep();
    const int32_t row = cursor_.GetCursor();
    for (int32_t i = 0; i < count_; ++i) {
        const PauseMenuItem& item = items_[i];
        const int32_t y = listY_ + i * step;
        const uint32_t colour = !states_[i].enabled ? kDisabledColour : i == row ? cursorColour : 0xFF808080u;
        if (itemFont_) {
            const float scale = std::min(LabelScale(i), kListScale);
            int32_t top = y - ListTextRaise(itemFont_, kListScale);
            if (scale < kListScale) {
                // A smaller face keeps the middle of its letters on the row's
                // middle: the letters' distance from where a line is queued
                // grows with the scale.
                const float trim = static_cast<float>(CockpitTopTrim(itemFont_->GetFont())) / 2.0f;
                const float perScale =
                    static_cast<float>(step / 2 + ListTextRaise(itemFont_, kListScale) +
                                       static_cast<int32_t>(trim * kListScale)) / kListScale;
                // Put at kListScale, this gives back y minus the raise, apart from rounding, so
                // reduced and full-size labels agree where they meet.
                top = y + step / 2 - static_cast<int32_t>(perScale * scale) + static_cast<int32_t>(trim * scale);
            }
            itemFont_->DrawTextScaled(AsciiOrEmpty(GetAsciiMessage(item.label)), listX_, top, colour, scale, scale);
        }
        // A disabled row shows its label only; with no value text it also skips the arrow code
        // below.
        const char* text = states_[i].enabled ? GetValueText(item.id, states_[i].value) : nullptr;
        if (!text) continue;
        const bool preset = item.label == kPresetRowLabel;
        CockpitFont* font = preset ? valueFont_ : itemFont_;
        const int32_t vx = preset ? listX_ + valueOffset_ - 12 : listX_ + valueOffset_;
        // Every value, the preset's in its own font too, on its row's line:
        // lower, the preset's taller letters (Korean) would meet the next row's.
        if (font)
            font->DrawTextCenteredScaled(text, vx, y - ListTextRaise(font, kListScale), colour, kListScale, kListScale);
        if (i == row && (item.kind == 1 || item.kind == 2) && arrows_) {
            arrows_->x = vx;
            arrows_->y = y + step / 2;
            arrows_->spread = (font ? font->MeasureText(text, kListScale) : 0) + 50;
            arrowsWanted_ = 1;
            // 3 shows both directions. A kind 2 row stops at its ends, so at the minimum only 2
            // remains and at the top only 1; a kind 1 row wraps and keeps both.
            int32_t mask = 3;
            if (item.kind == 2) {
                if (states_[i].value <= item.minimum) mask = 2;
                else if (states_[i].value >= item.end - 1) mask = 1;
            }
            arrows_->mask = mask;
        }
    }
    if (row >= 0 && row < count_) {
        const PauseMenuItem& item = items_[row];
        int32_t value = states_[row].value;
        const int32_t span = item.end - item.minimum;
        if (item.kind == 1 && s != 0 && span > 0) {
            PlaySound(kSoundCursor);
            // One lap at most: a value no step allows stays where it was.
            for (int32_t k = 0; k < span; ++k) {
                value += s;
                // Steps are of one, so a single correction is enough. With minimum 0 and end 3,
                // going right from 2 reaches 3 and becomes 0, and going left from 0 reaches -1 and
                // becomes 2.
                if (value < item.minimum) value += span;
                if (value >= item.end) value = item.minimum;
                if (IsValueAllowed(item.id, value)) break;
            }
            OnItem(item.id, value);
        } else if (item.kind == 2 && s != 0 && span > 0) {
            const int32_t before = value;
            for (int32_t k = 0; k < span; ++k) {
                value = std::clamp(value + s, item.minimum, item.end - 1);
                if (IsValueAllowed(item.id, value)) break;
            }
            // Pressing against an end is silent, yet OnItem still receives the unchanged value.
            if (value != before) PlaySound(kSoundCursor);
            OnItem(item.id, value);
        } else if (item.kind == 0 && device_ != kNoDevice && IsMenuCancelPressed(device_)) {
            if (!IsSilentItem(item.id, 0)) PlaySound(kSoundConfirm);
            OnItem(item.id, 0);
        }
    }
    if (helpUsed_ && help_ && row >= 0 && row < count_) help_->SetMessage(items_[row].help);
    // OnItem may have altered this row or others, so the states are read again; the rows were
    // already drawn, and the change shows on the next call.
    RefreshItems();
}

void CSPauseMenu::DrawPauseBanner() { DrawWaveText(AsciiOrEmpty(GetAsciiMessage(kBannerMessage))); }

// Sends a wave through the text from its last letter to its first. Each letter runs one keyframe
// behind its right-hand neighbour, and letters the wave has not reached keep the default keyframe.
void CSPauseMenu::DrawWaveText(const char* text) {
    if (!text) text = "";
    const int32_t length = static_cast<int32_t>(std::min<size_t>(CockpitCharCount(text), kCockpitLineChars));
    // The limit lets the first letter reach keyframe 19. For 5 letters the counter runs up to 72,
    // where n is 24 and letter 0 has k = 0 - (5 - 24) = 19; then it restarts at 0.
    if (++bannerCounter_ > 3 * length + 57) bannerCounter_ = 0;
    for (WaveKeyframe& letter : letters_) letter = WaveKeyframe{};
    const int32_t n = bannerCounter_ / 3;
    // At n = 1 only the last letter is in the wave, with k = 0; each further n brings in one more
    // to its left.
    for (int32_t i = std::max(0, length - n); i < length; ++i) {
        const int32_t k = i - (length - n);
        if (k >= 0 && k < kWaveKeyframes) letters_[i] = kWaveTable[k];
    }
    if (bannerFont_)
        bannerFont_->DrawTextRight(text, kRenderWidth - 100, kRenderHeight - 190, 0xFFFFFFFFu, letters_);
}

}  // namespace kdcs::pause
