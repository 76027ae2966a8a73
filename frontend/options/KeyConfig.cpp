/*
 * Runs one player's column of key settings, where a pressed button is bound to the row under the
 * cursor. Build makes the widgets, icons and notice once; Open loads the preset choice; Run then
 * goes from state 0 through input and drawing in state 1 to the end in state 2. Changes go
 * straight into the game options, so closing the column does not undo them. A column without a
 * device shows a notice and, in modes that allow it, waits for a start press from a free device.
 */
#include "frontend/options/KeyConfig.h"

#include <algorithm>
#include <new>

#include "input/GameInputMenu.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "engine/NextScene.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/KeyCaps.h"
#include "frontend/widgets/WidgetKit.h"
#include "frontend/widgets/Window.h"

namespace kdcs::pause {

namespace {

// HandleInput refuses these two input bits as bindings. Bit 14 is also the icon of the notice.
constexpr int32_t kStartBit = 14, kBackBit = 15;
// Between a row's label and its key cap, and between the cap and the
// widest key name.
constexpr int32_t kCapGap = 8;
// For these rows the row number and the item id are the same, and either one minus 3 gives the
// slot in the key map and the icon. Moving a row in the table breaks that match.
constexpr int32_t kFirstKeyRow = 3, kLastKeyRow = 10;

// The caps' scale: no larger than a row, so they do not cover each other.
float CapScale(int32_t step) {
    // A row step of half an icon cell gives 0.5; from three quarters of a cell on, the scale stays
    // at 0.75.
    return std::min(0.75f, static_cast<float>(step) / static_cast<float>(scn::kIconCell));
}

SystemConfig& Keys() { return GetGameOptions().system; }

// Any stored value other than 1 counts as preset 0, as does a player outside the options' rows.
int32_t SelectedPreset(int32_t player) {
    if (player < 0 || player >= SystemConfig::kRows) return 0;
    return Keys().layoutSelection[player] == 1 ? 1 : 0;
}

KeyMap* SelectedMap(int32_t player) { return GetGameOptions().SelectedKeyMap(player); }

// In these modes a column without a device stays that way: no notice is opened and no start press
// is looked for.
bool NoDeviceCanJoin() {
    const int32_t mode = GameStateMode();
    return mode == 1 || mode == 2;
}

// By input bit 4..15; -1 has no text.
constexpr int32_t kKeyTexts[16] = {-1, -1, -1, -1, 140, 138, 139, 141, 145, 144, 143, 142, 147, 146, 148, 149};

}  // namespace

const PauseMenuItem kKeyConfigTable[kKeyConfigRows] = {
    {152, 0, 0, 0, 0, 0},   {137, 1, 0, 0, 0, 0},   {153, 2, 2, 0, 2, 0},  {130, 3, 0, 0, 17, 0},
    {131, 4, 0, 0, 17, 0},  {132, 5, 0, 0, 17, 0},  {133, 6, 0, 0, 17, 0}, {134, 7, 0, 0, 17, 0},
    {135, 8, 0, 0, 17, 0},  {162, 9, 0, 0, 17, 0},  {163, 10, 0, 0, 17, 0}, {136, 11, 0, 0, 0, 0},
};

// ---------------------------------------------------------------------------
// The notice
// ---------------------------------------------------------------------------

const int32_t DisableKeyConfig::kMessages[1] = {313};
const int32_t DisableKeyConfig::kIcons[1] = {kStartBit};

DisableKeyConfig* DisableKeyConfig::Create(INextTaskManager* manager, CNextScene* scene, int32_t widgetPriority,
                                           int32_t player) {
    auto* bar = new (std::nothrow) DisableKeyConfig(manager, scene, widgetPriority, player);
    if (!bar) return nullptr;
    bar->SetFlags(bar->GetFlags() | kFlagPauseExempt);
    bar->Setup();
    return bar;
}

void DisableKeyConfig::Setup() {
    CreateWindow(8);
    // The two players' columns mirror each other about the middle: at a width of 1920 they stand
    // at 592 and 1328. CKeyConfig::Build uses the same sum, so the notice lines up with its
    // column.
    const int32_t column = player_ * 96 + (player_ + 1) * (kRenderWidth / 3) - 48;
    Layout(column, kRenderHeight - 110, 20, &row_, 1);
    // The notice is as wide as its cap and words, which differ by language;
    // on an odd size the window's stretched edges would reach half a pixel
    // past their corners, into the skin's border.
    const int32_t w = ContentWidth(), h = ContentHeight();
    if (Window() && (w % 2 != 0 || h % 2 != 0))
        Window()->SetContentRect(column, kRenderHeight - 110, w + w % 2, h + h % 2);
}

void DisableKeyConfig::OnDead() {
    // The window goes first, since no member may be touched after the delete.
    ReleaseWindow();
    delete this;
}

// ---------------------------------------------------------------------------
// The column
// ---------------------------------------------------------------------------

CKeyConfig* CKeyConfig::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int32_t player) {
    // Any player number other than 1 is taken as 0, so player_ can index the two columns' data.
    auto* column = new (std::nothrow) CKeyConfig(manager, scene, priority, player == 1 ? 1 : 0);
    if (!column) return nullptr;
    column->Build();
    return column;
}

CKeyConfig::~CKeyConfig() {
    // The sprites are members that Build put into the scene, so they must leave it before the
    // column's memory goes.
    for (CNextSprite& icon : icons_) icon.Detach();
    iconBegin_.Detach();
    iconEnd_.Detach();
}

void CKeyConfig::OnDead() {
    // The notice is a task of its own and would outlive the column. It is told to end while
    // notice_ can still be read, before the base ends this task.
    if (notice_) notice_->SetAlive(false);
    CSPauseMenu::OnDead();
}

int32_t CKeyConfig::KeyTextMessage(int32_t bit) { return bit >= 0 && bit < 16 ? kKeyTexts[bit] : -1; }

void CKeyConfig::Build() {
    CreateWidgets();
    SetHelpBox(false);
    const int32_t column = player_ * 96 + (player_ + 1) * (kRenderWidth / 3) - 48;
    Layout(column, 360, static_cast<float>(kIconOffset), kKeyConfigTable, kKeyConfigRows, -1, 0);
    FitColumns();
    // The notice goes one priority step after the icons, which use TaskPriority(24) + 1.
    notice_ = DisableKeyConfig::Create(GetManager(), GetScene(), static_cast<int32_t>(TaskPriority(24) + 2), player_);
    CNextScene* scene = GetScene();
    if (scene) scene->InsertByPriority(&iconBegin_, TaskPriority(24) + 1);
    for (CNextSprite& icon : icons_) {
        scn::SetIconSprite(icon, 0);
        // An icon stays off until DrawIcons has given it a key cap.
        icon.SetEnabled(false);
        if (scene) scene->InsertByPriority(&icon, TaskPriority(24) + 1);
    }
    if (scene) scene->InsertByPriority(&iconEnd_, TaskPriority(24) + 1);
    iconBegin_.SetEnabled(true);
    iconEnd_.SetEnabled(true);
    if (window_) window_->SetStyle(7);
}

void CKeyConfig::Open(int32_t device) {
    if (IsOpen()) return;
    // This brings preset_ in line with the options before the column opens, and also writes the
    // value back, so an odd stored number becomes 0.
    OnItem(2, SelectedPreset(player_));
    // The key names are measured again at each opening, because their texts can differ by
    // language.
    FitColumns();
    CSPauseMenu::Open(device);
}

void CKeyConfig::FitColumns() {
    const int32_t capW = static_cast<int32_t>(static_cast<float>(scn::kWideCapCell) * CapScale(LineStep()));
    int32_t valueW = 0;
    for (int32_t bit = 0; bit < 16 && itemFont_; ++bit)
        if (const int32_t message = KeyTextMessage(bit); message >= 0)
            valueW = std::max(valueW, itemFont_->MeasureText(AsciiOrEmpty(GetAsciiMessage(message)), kListScale));
    // The caps, as wide as the widest one, stand just left of the widest key
    // name (centred on the value column); the labels have what lies left of
    // the caps, in every language.
    iconOffset_ = valueOffset_ - valueW / 2 - kCapGap - capW / 2;
    labelRoom_ = std::max(0, iconOffset_ - capW / 2 - kCapGap);
}

float CKeyConfig::LabelScale(int32_t row) {
    // Rows without a key cap keep the list scale, as nothing stands in the way of their labels.
    if (row < kFirstKeyRow || row > kLastKeyRow || row >= count_ || !itemFont_ || !items_) return kListScale;
    const char* label = AsciiOrEmpty(GetAsciiMessage(items_[row].label));
    float scale = kListScale;
    const int32_t width = itemFont_->MeasureText(label, scale);
    if (width <= labelRoom_ || width <= 0) return scale;
    // A smaller face for a label longer than its room ("PROVOKATION"), down
    // to the letters' own size.
    scale = std::max(1.0f, kListScale * static_cast<float>(labelRoom_) / static_cast<float>(width));
    while (scale > 1.0f && itemFont_->MeasureText(label, scale) > labelRoom_) scale -= 0.05f;
    // The last step of 0.05 can pass below the floor, as from 1.02 to 0.97; this brings it back to
    // 1. At that size a label may still be wider than its room.
    return std::max(1.0f, scale);
}

void CKeyConfig::ResetToDefaults(int32_t device) {
    if (player_ < SystemConfig::kRows) {
        Keys().layouts[player_][0] = kButtonPresets[0];
        Keys().layouts[player_][1] = kButtonPresets[1];
        Keys().layoutSelection[player_] = 0;
    }
    // GetItemValue and IsItemEnabled answer from the options, preset_ and device_, so all of these
    // are set before RefreshItems.
    preset_ = 0;
    device_ = device;
    RefreshItems();
}

void CKeyConfig::OnOpened() {
    // Row 0 has id 0, which IsItemEnabled always refuses, so the cursor starts one row lower.
    if (count_ > 1) cursor_.SetCursor(1);
}

int32_t CKeyConfig::GetItemValue(int32_t id) {
    if (id == 2) return preset_;
    // The value of a key row is the input bit bound to it, which GetValueText turns into the key's
    // name and DrawIcons into its cap.
    if (id >= 3 && id <= 10)
        if (const KeyMap* map = SelectedMap(player_)) return map->slot[id - 3];
    return 0;
}

// Without a device every row is disabled.
bool CKeyConfig::IsItemEnabled(int32_t id) { return id != 0 && device_ != kNoDevice; }

const char* CKeyConfig::GetValueText(int32_t id, int32_t value) {
    if (id == 2) return AsciiOrEmpty(GetAsciiMessage(value == 1 ? 161 : 154));
    if (id >= 3 && id <= 10) {
        const int32_t message = KeyTextMessage(value);
        return message >= 0 ? AsciiOrEmpty(GetAsciiMessage(message)) : nullptr;
    }
    return nullptr;
}

void CKeyConfig::OnItem(int32_t id, int32_t value) {
    switch (id) {
    case 1:
        closeCode_ = kCloseResume;
        ChangeState(2);
        break;
    case 2:
        // The choice is stored at once, and HandleInput relies on this when it asks for the
        // selected map again right after the call.
        preset_ = value == 1 ? 1 : 0;
        if (player_ < SystemConfig::kRows) Keys().layoutSelection[player_] = preset_;
        break;
    case 11: Keys().ApplyButtonPreset(player_); break;
    default: break;
    }
}

bool CKeyConfig::Run() {
    switch (state_) {
    case 0:
        // State 0 lasts one step, so the notice is opened once per opening and not on every step.
        if (device_ == kNoDevice && !NoDeviceCanJoin() && notice_) notice_->ChangeState(1);
        ChangeState(1);
        return true;
    case 1:
        HandleInput();
        DrawIcons();
        DrawTitle();
        return true;
    case 2: return false;
    default: return true;
    }
}

bool CKeyConfig::IsWindowClosing() {
    // iconsShown_ lets this part run once per closing; DrawIcons sets it again when the column is
    // next shown. The answer stays true until the window is closed.
    if (iconsShown_) {
        for (CNextSprite& icon : icons_) icon.SetEnabled(false);
        if (notice_ && notice_->IsOpen()) notice_->ChangeState(4);
        iconsShown_ = 0;
    }
    return !IsWindowClosed();
}

void CKeyConfig::HandleInput() {
    if (device_ != kNoDevice) {
        const int32_t row = cursor_.GetCursor();
        const int32_t id = row >= 0 && row < count_ ? items_[row].id : -1;
        if (IsMenuDecidePressed(device_) && (row == 1 || row == 2 || row == 11)) {
            scn::PlayMenuSound(scn::kSoundBack);
            closeCode_ = kCloseResume;
            ChangeState(2);
            // Returning here keeps RunItemList from acting on the same press.
            return;
        }
        int32_t bit = -1;
        if (id >= 3 && id <= 10 && GetMenuPressedButton(device_, &bit) && bit >= 4 && bit <= 16 && bit != kStartBit &&
            bit != kBackBit) {
            if (preset_ != 1 && player_ < SystemConfig::kRows) {
                // A first change made on preset 0 copies that layout into layout 1 and then
                // selects it, so layout 0 keeps its keys. The copy must come first, since OnItem
                // changes which map is selected.
                Keys().layouts[player_][1] = *SelectedMap(player_);
                OnItem(2, 1);
            }
            if (KeyMap* map = SelectedMap(player_)) {
                const int32_t slot = id - 3;
                // The new button trades places with the old one, so no button ends up on two
                // slots. If slot 0 holds 4 and slot 2 holds 6, pressing 6 on slot 0 leaves 6 in
                // slot 0 and 4 in slot 2. Pressing the button already there changes nothing.
                const int32_t old = map->slot[slot];
                for (int32_t s = 0; s < KeyMap::kSlots; ++s)
                    if (map->slot[s] == bit) {
                        map->slot[s] = old;
                        break;
                    }
                map->slot[slot] = bit;
            }
            RefreshItems();
        }
    }
    RunItemList();
    if (device_ == kNoDevice && !NoDeviceCanJoin()) {
        const int32_t active = GetKDCSInfo().menuDevice;
        for (int32_t d = 0; d < 4; ++d) {
            // The device that runs the menu cannot join, and of the others the lowest number
            // pressing start wins. This comes after the key handling, so the joining press is not
            // also taken as a binding.
            if (d == active || !IsMenuStartPressed(d)) continue;
            if (notice_ && notice_->IsOpen()) notice_->ChangeState(4);
            device_ = d;
            RefreshItems();
            break;
        }
    }
}

void CKeyConfig::DrawIcons() {
    const int32_t step = LineStep();
    const int32_t row = cursor_.GetCursor();
    const float scale = CapScale(step);
    for (int32_t r = kFirstKeyRow; r <= kLastKeyRow; ++r) {
        CNextSprite& icon = icons_[r - 3];
        // When no cap can be set for this bit, the row is skipped and its icon keeps its last
        // state. Without a device, the player number is passed in its place.
        const int32_t bit = ItemValue(r);
        // A long key name ("NUM 7") on a wider cap, its letters as large as one letter's.
        if (!scn::SetKeyCapSprite(icon, bit, device_ != kNoDevice ? device_ : player_)) continue;
        // On the middle of the row, where its letters are.
        icon.SetPosition(static_cast<float>(listX_ + iconOffset_), static_cast<float>(listY_ + r * step + step / 2));
        // The row under the cursor has its cap in full white, the others in grey.
        icon.SetColor(r == row ? 0xFFFFFFFFu : 0xFFA0A0A0u);
        icon.SetScale(scale, scale);
        icon.SetEnabled(true);
    }
    iconsShown_ = 1;
}

// The title is drawn again on each step of state 1, centred halfway between the list's left edge
// and the value column.
void CKeyConfig::DrawTitle() {
    if (itemFont_)
        itemFont_->DrawTextCenteredScaled(AsciiOrEmpty(GetAsciiMessage(player_ == 0 ? 150 : 151)),
                                          listX_ + valueOffset_ / 2, listY_ - ListTextRaise(itemFont_, kListScale),
                                          0xFFFFFFFFu, kListScale, kListScale);
}

}  // namespace kdcs::pause
