/*
 * Runs a menu of labelled items with value columns inside a window, with arrows beside the current
 * value and a help box. CreateWidgets comes first, since SetItems measures with its fonts and
 * sizes its window, and Start comes after both. Step then waits for the window to open, calls Run
 * until it returns 0, and waits for the window to close. UpdateItems does a frame's work on the
 * items: it moves the cursor, draws the rows and applies the input. Values, texts and availability
 * come from hooks called with an item's id, and states_ caches the answers between calls.
 */
#include "frontend/widgets/EzMenu.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "text/CockpitFont.h"
#include "input/GameInputMenu.h"
#include "text/MessageData.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/TextBox.h"
#include "frontend/widgets/UnicodeFont.h"
#include "frontend/widgets/WidgetKit.h"
#include "frontend/widgets/Window.h"

namespace kdcs {
namespace ezmenu {

namespace {
constexpr float kTwoPi = 6.28318531f;
constexpr int32_t kLabelFont = 6;
constexpr int32_t kLines = 64;
// Cursor positions shared between menus. It is not owned here and may be null, so each use tests
// it first.
MenuCursorStack* g_memory = nullptr;

// A value range: first = end is the one value first.
int32_t LastValue(const EzMenuItem& item) { return std::max(item.first, item.end - 1); }
}  // namespace

MenuCursorStack* GetSharedCursorMemory() { return g_memory; }
void SetSharedCursorMemory(MenuCursorStack* memory) { g_memory = memory; }

EzMenuTask::EzMenuTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CNextTask(manager, scene, priority, nullptr) {}

// The fonts are scene nodes owned by the menu, so they leave the scene before the unique pointers
// free them.
EzMenuTask::~EzMenuTask() {
    if (labelFont_) labelFont_->Detach();
    if (valueFont_) valueFont_->Detach();
}

// The window, arrows and help box are held by plain pointers and have to be let go here, as the
// destructor leaves them alone. The menu then deletes itself.
void EzMenuTask::OnDead() {
    if (window_) window_->Release();
    if (arrows_) arrows_->SetAlive(false);
    if (help_) help_->Release();
    delete this;
}

void EzMenuTask::CreateWidgets(int32_t windowStyle) {
    // The window takes the base priority, the texts one more and the arrows two more.
    constexpr auto kText = static_cast<uint32_t>(kTaskPriority + 1);
    labelFont_.reset(CockpitFont::Create(kLabelFont, kLines));
    if (labelFont_) {
        // Both fonts keep their text after a draw; UpdateItems clears and refills them.
        labelFont_->SetClearAfterDraw(false);
        labelFont_->SetProportional(true);
        if (scene_) scene_->InsertByPriority(labelFont_.get(), kText);
    }
    valueFont_.reset(ZQUnicodeFont::Create(&GetMessageFont(), kLines));
    if (valueFont_) {
        valueFont_->SetClearAfterDraw(false);
        if (scene_) scene_->InsertByPriority(valueFont_.get(), kText);
    }
    window_ = scn::ZQWindow::Create(manager_, scene_, kTaskPriority, windowStyle, 0);
    arrows_ = scn::ZQItemArrow::Create(manager_, scene_, priority_ + 1, kTaskPriority + 2);
    if (arrows_) arrows_->scale = 0.4f;
    auto* help = menu::ZQTextBoxTask::Create(manager_, scene_, priority_, kTaskPriority, false);
    help_ = help;
    if (help_) {
        help_->SetDefaults();
        int32_t x = 0, y = 0, w = 0, h = 0;
        help_->GetPosition(&x, &y);
        help_->GetSize(&w, &h);
        // Keeps the default size and column and moves the box up by 78.
        help_->SetRect(x, y - 78, w, h);
    }
}

// Without a label font this is 0, which gives the content no height.
int32_t EzMenuTask::LineHeight() const { return labelFont_ ? labelFont_->GetLineHeight(-1) : 0; }

// Replaces the items and computes the whole layout. The array is kept by pointer and read on later
// frames, so it must stay valid as long as the menu uses it. The value hooks are called from here,
// before the menu is started, so a derived menu must be able to answer them by then.
void EzMenuTask::SetItems(int32_t x, int32_t y, int32_t gap, const EzMenuItem* items, int32_t count, int32_t title,
                          int32_t valueOffset) {
    states_.reset();
    columnWidths_.reset();
    columns_ = 0;
    count = items ? std::max(count, 0) : 0;
    if (g_memory) {
        g_memory->count[g_memory->depth] = count;
        // Pulls the remembered cursor into the new list: a remembered 5 with three items becomes
        // 2, and an empty list gives 0.
        g_memory->cursor[g_memory->depth] = std::clamp(g_memory->cursor[g_memory->depth], 0, std::max(count - 1, 0));
    }
    if (window_) {
        // A negative title means none, and the title bar is hidden.
        if (title >= 0) window_->SetTitle(title);
        window_->SetTitleVisible(title >= 0);
    }
    items_ = items;
    count_ = count;
    states_.reset(count ? new (std::nothrow) EzMenuItemState[static_cast<size_t>(count)] : nullptr);
    // Without room for the states the menu becomes empty, and UpdateItems returns at once.
    if (count && !states_) items_ = nullptr, count_ = 0;
    cursor_.count[cursor_.depth] = count_;
    cursor_.cursor[cursor_.depth] = std::clamp(cursor_.GetCursor(), 0, std::max(count_ - 1, 0));
    pulse_ = 0;
    UpdateItemStates();

    for (int32_t i = 0; i < count_; ++i) columns_ = std::max(columns_, items_[i].valueColumns);
    columns_ = std::max(columns_, 0);
    columnWidths_.reset(columns_ ? new (std::nothrow) int32_t[static_cast<size_t>(columns_)]() : nullptr);
    // Covers both a menu without value columns and a failed allocation, so the loops below stay
    // off the missing array.
    if (!columnWidths_) columns_ = 0;
    const int32_t line = LineHeight();
    int32_t height = 0, shown = 0;
    float widestLabel = 0.0f;
    for (int32_t i = 0; i < count_; ++i) {
        const EzMenuItem& item = items_[i];
        height += line;
        const char* label = item.label >= 0 ? GetAsciiMessage(item.label) : nullptr;
        if (label && labelFont_) widestLabel = std::max(widestLabel, static_cast<float>(labelFont_->MeasureText(label, 1.0f)));
        shown = std::max(shown, item.shownColumns);
        const int32_t last = LastValue(item);
        // Measures each value an item can take, not just the current one, so the layout need not
        // change as values are stepped. An item with first 0 and end 3 is measured for 0, 1 and 2.
        for (int32_t v = item.first; v <= last; ++v)
            for (int32_t k = 0; k < std::min(item.valueColumns, columns_); ++k) {
                float width = 0.0f;
                int32_t leftAligned = 0;
                if (UsesUnicodeValue(item.id, k, &leftAligned)) {
                    float scale = 1.0f;
                    if (valueFont_) width = kValueScale * valueFont_->GetTextWidth(GetValueTextW(item.id, v, k, &scale));
                } else if (labelFont_) {
                    width = static_cast<float>(labelFont_->MeasureText(GetValueText(item.id, v, k), 1.0f));
                }
                int32_t& w = columnWidths_[static_cast<size_t>(k)];
                // The gap is part of the column's width, which keeps neighbouring values apart.
                w = std::max(w, static_cast<int32_t>(static_cast<float>(gap) + width));
            }
    }
    shown = std::clamp(shown, 0, columns_);
    int32_t valueWidth = 0;
    // Finds the widest run of neighbouring columns that can be shown together. With widths 50, 80
    // and 60 and two shown, the sums are 130 and 140, so 140 is used.
    for (int32_t k = 0; k + shown <= columns_ && shown > 0; ++k) {
        int32_t sum = 0;
        for (int32_t j = 0; j < shown; ++j) sum += columnWidths_[static_cast<size_t>(k + j)];
        valueWidth = std::max(valueWidth, sum);
    }
    contentWidth_ = static_cast<int32_t>(static_cast<float>(valueWidth) + widestLabel + static_cast<float>(gap));
    // A long title widens the content, with 60 to spare.
    if (window_ && title >= 0) contentWidth_ = std::max(contentWidth_, window_->GetTitleWidth() + 60);
    contentHeight_ = height;
    left_ = x + valueOffset - contentWidth_ / 2;
    top_ = y - contentHeight_ / 2;
    valueOffset_ = valueOffset;
    // Distance from left_ to the first value column: past the widest label, the gap and the
    // offset.
    labelColumn_ = static_cast<int32_t>(static_cast<float>(gap) + widestLabel + static_cast<float>(valueOffset));
    if (window_) window_->SetContentRect(x, y, contentWidth_ + valueOffset + 8, contentHeight_ + 8);
}

// Each pointer may be null when the caller has no use for that value.
void EzMenuTask::GetLayout(int32_t* left, int32_t* top, int32_t* width, int32_t* height) const {
    if (left) *left = left_;
    if (top) *top = top_;
    if (width) *width = contentWidth_;
    if (height) *height = contentHeight_;
}

// Asks the hooks again for each item. A hidden item is not selectable even when it is enabled.
void EzMenuTask::UpdateItemStates() {
    for (int32_t i = 0; i < count_; ++i) {
        const int32_t id = items_[i].id;
        states_[static_cast<size_t>(i)].value = GetItemValue(id);
        states_[static_cast<size_t>(i)].selectable = IsItemEnabled(id) && !IsItemHidden(id);
    }
}

// Whether the cursor may rest on item i; an index out of range is simply refused. Display items
// can be selectable, which affects how they are drawn, yet the cursor passes over them.
bool EzMenuTask::Choosable(int32_t i) const {
    return i >= 0 && i < count_ && states_[static_cast<size_t>(i)].selectable &&
           items_[i].kind != EzMenuItem::kDisplay;
}

int32_t EzMenuTask::CountSelectable() const {
    int32_t n = 0;
    for (int32_t i = 0; i < count_; ++i) n += Choosable(i);
    return n;
}

bool EzMenuTask::AllItemsDisabled() const { return CountSelectable() == 0; }

void EzMenuTask::MoveCursor() {
    // At most one round of the items: every pass moves the cursor one place.
    for (int32_t guard = 0; guard <= count_ + 1; ++guard) {
        // With nothing to rest on, the search below could not succeed, so the cursor is left where
        // it is.
        if (AllItemsDisabled()) {
            pulse_ = 0;
            return;
        }
        const int32_t before = cursor_.GetCursor();
        // The input is asked again on each pass, which carries the cursor over items it cannot
        // rest on. Moving down from 0 with item 1 disabled, the first pass lands on 1 and the
        // second goes on to 2.
        if (IsMenuUpRepeat(device_)) {
            cursor_.Prev();
        } else if (IsMenuDownRepeat(device_)) {
            cursor_.Next();
        }
        // No move was made, but the item under the cursor can no longer be chosen, for example
        // because it was just disabled.
        if (cursor_.GetCursor() == before && !Choosable(before)) cursor_.Next();
        if (Choosable(cursor_.GetCursor())) break;
    }
    if (cursor_.changed) {
        cursor_.changed = 0;
        // With a single choosable item the cursor can only come back to it, so there is no sound
        // and the pulse runs on.
        if (CountSelectable() > 1) {
            PlayCursorSE();
            pulse_ = 0;
        }
    }
    if (remember_ && g_memory) g_memory->cursor[g_memory->depth] = cursor_.GetCursor();
}

// One frame of the menu: input for the cursor, drawing, then input for the current item. Returns 1
// when an action item was triggered and 0 otherwise, also when there are no items.
int32_t EzMenuTask::UpdateItems() {
    if (!items_) return 0;
    if (labelFont_) labelFont_->ClearText();
    if (valueFont_) valueFont_->Clear();
    int32_t step = 0;
    // A lock stops the cursor and the value steps, while the rows are still drawn.
    if (!inputLocked_) {
        if (IsMenuRightRepeat(device_))
            step = 1;
        else if (IsMenuLeftRepeat(device_))
            step = -1;
        MoveCursor();
    }
    // -1 matches no row, so nothing is highlighted and no item takes input.
    const int32_t current = AllItemsDisabled() ? -1 : cursor_.GetCursor();
    pulse_ = (pulse_ + 1) % 20;
    // The highlight swings around 223 by 32 over 20 calls: 255 at pulse 5 and 191 at pulse 15. It
    // stays within a byte, as the packing below needs.
    const auto grey = static_cast<uint32_t>(
        223 + static_cast<int32_t>(std::sin(static_cast<float>(pulse_) / 20.0f * kTwoPi) * 32.0f));
    const uint32_t selected = 0xFF000000u | grey << 16 | grey << 8 | grey;
    const int32_t line = LineHeight();
    for (int32_t j = 0; j < count_; ++j) {
        const EzMenuItem& item = items_[j];
        const EzMenuItemState& state = states_[static_cast<size_t>(j)];
        // The plain colour of a choosable item that is not current. The tests below go in order,
        // so the current item is highlighted before anything else is considered.
        uint32_t color = 0xFF808080u;
        if (j == current)
            color = selected;
        else if (!state.selectable)
            color = 0xFF303030u;
        else if (item.kind == EzMenuItem::kDisplay)
            color = 0xFFFFFFFFu;
        if (IsItemHidden(item.id)) continue;
        // Counted by index, so a hidden item leaves its row empty and the others keep their
        // places.
        const int32_t y = top_ + j * line;
        if (item.label >= 0 && labelFont_)
            if (const char* label = GetAsciiMessage(item.label)) labelFont_->DrawText(label, left_, y, color);
        // An item that cannot be selected shows its label without a value.
        if (!state.selectable) continue;
        int32_t before = 0;
        for (int32_t k = 0; k < std::min(item.shownColumns, columns_); ++k) {
            const int32_t w = columnWidths_[static_cast<size_t>(k)];
            int32_t leftAligned = 0;
            if (UsesUnicodeValue(item.id, k, &leftAligned)) {
                float scale = 1.0f;
                const char16_t* text = GetValueTextW(item.id, state.value, k, &scale);
                if (text && valueFont_) {
                    const float s = kValueScale * scale;
                    const float vy = static_cast<float>(top_) +
                                     static_cast<float>(j) * (valueFont_->GetFontHeight() * kValueScale + 8.0f);
                    // The Unicode font takes its colour as floats, so each byte of the packed
                    // colour is split out.
                    auto channel = [&](int shift) { return static_cast<float>((color >> shift) & 0xFF) / 255.0f; };
                    // Left-aligned text starts at the row's left edge instead of in the value
                    // column. Both branches take the value offset back out of left_.
                    if (leftAligned)
                        valueFont_->DrawText(text, static_cast<float>(left_ + before - valueOffset_), vy, channel(16),
                                             channel(8), channel(0), 1.0f, s, s);
                    else
                        valueFont_->DrawTextCentered(
                            text, static_cast<float>(left_ + labelColumn_ + before + w / 2 - valueOffset_), vy,
                            channel(16), channel(8), channel(0), 1.0f, s, s);
                }
            } else if (const char* text = GetValueText(item.id, state.value, k)) {
                // The centre of column k, measured from the widths of the columns before it.
                const int32_t cx = left_ + labelColumn_ + before + w / 2;
                if (labelFont_) labelFont_->DrawTextCentered(text, cx, y, color);
                const bool stepped = item.kind == EzMenuItem::kChoice || item.kind == EzMenuItem::kRange;
                // The arrows go around the first column of the current item, and only where left
                // and right change the value.
                if (j == current && k == 0 && stepped && arrows_) {
                    arrows_->x = cx;
                    arrows_->y = y + line / 2;
                    arrows_->spread = (labelFont_ ? labelFont_->MeasureText(text, 1.0f) : 0) + 50;
                    arrows_->mask = 3;
                    // A range drops the arrow that would lead past its end. With first 0 and end 3
                    // the mask is 2 at value 0, 3 at 1 and 1 at 2. A choice wraps around, so it
                    // keeps both.
                    if (item.kind == EzMenuItem::kRange && item.first < LastValue(item)) {
                        if (state.value <= item.first)
                            arrows_->mask = 2;
                        else if (state.value >= LastValue(item))
                            arrows_->mask = 1;
                    }
                    // Tells Step to show the arrows; Step clears it again, so it must be set anew
                    // on each frame.
                    arrowShown_ = 1;
                }
            }
            before += w;
        }
    }
    int32_t result = 0;
    if (current >= 0) {
        const EzMenuItem& item = items_[current];
        EzMenuItemState& state = states_[static_cast<size_t>(current)];
        switch (item.kind) {
            case EzMenuItem::kAction:
                if (!inputLocked_ && IsMenuCancelPressed(device_)) {
                    PlayDecideSE();
                    SetItemValue(item.id, 0);
                    result = 1;
                }
                break;
            case EzMenuItem::kChoice:
                if (step) {
                    PlayCursorSE();
                    int32_t v = state.value + step;
                    // A choice wraps at both ends: with first 0 and end 3, stepping right from 2
                    // gives 0 and stepping left from 0 gives 2.
                    if (v < item.first) v = LastValue(item);
                    if (v > LastValue(item)) v = item.first;
                    state.value = v;
                    SetItemValue(item.id, v);
                }
                break;
            case EzMenuItem::kRange:
                if (step) {
                    const int32_t v = state.value + step;
                    // Clamped silently at either end; first = end keeps the one value.
                    const int32_t clamped = std::clamp(v, item.first, LastValue(item));
                    if (clamped == v) PlayCursorSE();
                    state.value = clamped;
                    // The hook is called on each step, also when the value was held at an end and
                    // did not change.
                    SetItemValue(item.id, clamped);
                }
                break;
            default: break;
        }
    }
    // Setting a value may change what the hooks answer for other items too, so all are read again.
    // The rows above were drawn with the old values; a change shows on the next call.
    UpdateItemStates();
    return result;
}

// Begins a run unless one is going on. The items must be set by now, because the first cursor
// place is looked up among them.
void EzMenuTask::Start(int32_t device, int32_t remember) {
    if (running_) return;
    device_ = device;
    phase_ = 0;
    running_ = 1;
    endedByCancel_ = cancelRequest_ = 0;
    remember_ = remember;
    int32_t start = 0;
    if (remember && g_memory) start = g_memory->cursor[g_memory->depth];
    // Passes over display items from the starting place on. If nothing else follows, the starting
    // place is used after all; disabled items are left to MoveCursor.
    int32_t first = start;
    while (first < count_ && items_[first].kind == EzMenuItem::kDisplay) ++first;
    if (first >= count_) first = start;
    // A remembered cursor past the items goes to the last one.
    first = std::clamp(first, 0, std::max(cursor_.count[cursor_.depth] - 1, 0));
    cursor_.SetCursor(first);
    ChangeState(0);
    OpenWidgets();
}

// Closes the menu from outside, whatever phase the run is in. The request is copied to
// endedByCancel_ once the window has closed.
void EzMenuTask::RequestCancel() {
    if (!running_) return;
    CloseWidgets();
    phase_ = 2;
    cancelRequest_ = 1;
}

// True until the window is fully open, even before it has begun to move; IsClosing likewise until
// it is fully closed. Without a window both are false, so Step does not wait.
bool EzMenuTask::IsOpening() { return window_ && window_->state != scn::kWindowOpen; }
bool EzMenuTask::IsClosing() { return window_ && window_->state != scn::kWindowClosed; }
void EzMenuTask::OpenWidgets() {
    if (window_) window_->Open();
}

void EzMenuTask::CloseWidgets() {
    if (window_) window_->Close();
    if (help_ && (help_->IsOpen() || help_->IsOpening())) help_->Close();
}

// Phase 0 waits for the window to open, 1 runs the menu, 2 waits for it to close and 3 ends the
// run.
void EzMenuTask::Step() {
    if (running_) {
        switch (phase_) {
            case 0:
                if (!IsOpening()) {
                    OnOpened();
                    phase_ = 1;
                }
                break;
            case 1:
                if (Run() == 0) {
                    CloseWidgets();
                    phase_ = 2;
                }
                break;
            case 2:
                if (!IsClosing()) {
                    endedByCancel_ = cancelRequest_;
                    // The run lasts one more step: endedByCancel_ is already set while running_
                    // falls on the next call.
                    phase_ = 3;
                }
                break;
            default: running_ = 0; break;
        }
    }
    // Done outside the run as well, so the arrows are hidden once no frame asks for them.
    if (!arrows_) return;
    if (arrowShown_)
        arrows_->Show();
    else
        arrows_->Hide();
    arrowShown_ = 0;
}

void EzMenuTask::PlayCancelSE() { scn::PlayMenuSound(scn::kSoundBack); }
void EzMenuTask::PlayDecideSE() { scn::PlayMenuSound(scn::kSoundConfirm); }
void EzMenuTask::PlayCursorSE() { scn::PlayMenuSound(scn::kSoundCursor); }
void EzMenuTask::PlayFoundSE() { scn::PlayMenuSound(scn::kSoundFound); }

}  // namespace ezmenu
}  // namespace kdcs
