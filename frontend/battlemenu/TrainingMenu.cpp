/*
 * Runs the training pause menu as a small state machine and drives its two settings pages from
 * constant tables. The main menu hides its window, opens a page, and shows itself again once the
 * page reports the resume code. A page finds its rows by id and reads and writes the training
 * record through member function pointers, so a changed value is stored at once. The item arrays
 * and the setting tables are tied together by id and value count, so a row has to be changed in
 * both.
 */
#include "frontend/battlemenu/TrainingMenu.h"

#include <iterator>
#include <new>

#include "input/GameInputMenu.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "records/TrainingInfo.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/WidgetKit.h"

namespace kdcs::pause {

namespace {

// Dummy item 1 hands the dummy to menu device value - 4 from 4 on.
constexpr int32_t kFirstDeviceValue = 4;

void PlaySound(int32_t entry) { scn::PlayMenuSound(entry); }

}  // namespace

const PauseMenuItem kTrainingItems[6] = {{58, 0, 0, 0, 0, 185}, {62, 3, 0, 0, 0, 187}, {63, 4, 0, 0, 0, 188},
                                         {61, 2, 0, 0, 0, 189}, {64, 5, 0, 0, 0, 191}, {65, 6, 0, 0, 0, 192}};
const PauseMenuItem kPracticeItems[5] = {
    {58, 0, 0, 0, 0, 193}, {67, 1, 1, 0, 2, 194}, {68, 2, 1, 0, 2, 195}, {69, 3, 1, 0, 3, 196}, {71, 4, 0, 0, 0, 197}};
// The second number is the id handed to OnItem and looked up in the settings; it need not follow
// the row order. The fifth equals the count of the matching setting, for example 8 for id 1, and
// is 0 for rows without a value.
const PauseMenuItem kDummyItems[10] = {
    {58, 0, 0, 0, 0, 193}, {72, 1, 1, 0, 8, 198}, {74, 2, 1, 0, 6, 199}, {73, 4, 1, 0, 5, 200},
    {76, 5, 1, 0, 2, 201}, {75, 3, 1, 0, 3, 202}, {78, 7, 1, 0, 5, 203}, {70, 6, 1, 0, 2, 204},
    {77, 8, 1, 0, 2, 205}, {71, 9, 0, 0, 0, 206}};

// --- the settings pages --------------------------------------------------------------------

// A setting row: where its value lives in the training record and the
// 8-bit message of each value.
struct TrainingSetting {
    int32_t id;
    int32_t (TrainingInfo::*get)() const;
    void (TrainingInfo::*set)(int32_t);
    int32_t count;
    // Indexed by the value itself; entries from count on stay zero and are not read.
    int32_t messages[8];
};

// CSTrainingPage keeps a reference to one of these, so a page table must outlive its menu; the two
// below have static storage.
struct TrainingPage {
    const PauseMenuItem* items;
    int32_t count;
    int32_t centreY;
    float valueOffset;
    int32_t title;
    const TrainingSetting* settings;
    size_t settingCount;
    int32_t resetId;
    void (TrainingInfo::*reset)();
    bool (*enabled)(const TrainingInfo& t, int32_t id);  // null: every row
    bool (*allowed)(int32_t id, int32_t value);          // null: every value
};

namespace {

using TI = TrainingInfo;
constexpr TrainingSetting kPracticeSettings[] = {
    {1, &TI::GetPracticeSetting3, &TI::SetPracticeSetting3, 2, {79, 80}},
    {2, &TI::GetPracticeSetting2, &TI::SetPracticeSetting2, 2, {82, 83}},
    {3, &TI::GetPracticeSetting1, &TI::SetPracticeSetting1, 3, {85, 84, 83}},
};
// Messages follow the value order, not their own numbering: dummy action 3 shows message 91, while
// actions 4 to 7, which stand for menu devices 0 to 3, show 87 to 90.
constexpr TrainingSetting kDummySettings[] = {
    {1, &TI::GetDummyAction, &TI::SetDummyAction, 8, {92, 93, 94, 91, 87, 88, 89, 90}},
    {2, &TI::GetGuardRule, &TI::SetGuardRule, 6, {100, 99, 101, 102, 103, 105}},
    {3, &TI::GetAirRecovery, &TI::SetAirRecovery, 3, {83, 82, 108}},
    {4, &TI::GetDummyAttackButton, &TI::SetDummyAttackButton, 5, {109, 110, 111, 112, 83}},
    {5, &TI::GetCounterHits, &TI::SetCounterHits, 2, {82, 83}},
    {6, &TI::GetLifeRecovery, &TI::SetLifeRecovery, 2, {83, 82}},
    {7, &TI::GetCpuLevel, &TI::SetCpuLevel, 5, {95, 96, 79, 97, 98}},
    {8, &TI::GetRecordPlayback, &TI::SetRecordPlaybackFlag, 2, {83, 82}},
};

// Rows that a steered dummy ignores are off; the computer's level counts
// only for a dummy the computer steers.
bool DummyRowEnabled(const TrainingInfo& t, int32_t id) {
    // With action 3, rows 2, 3, 4 and 8 are off and row 7 is on. With the dummy on a device all
    // five are off, and otherwise only row 7 is.
    const bool steered = t.GetDummyAction() == 3 || t.IsDummyOnDevice();
    if (id == 2 || id == 3 || id == 4 || id == 8) return !steered;
    if (id == 7) return t.GetDummyAction() == 3;
    return true;
}

// A device that is already playing cannot take the dummy.
bool DummyValueAllowed(int32_t id, int32_t value) {
    if (id != 1 || value < kFirstDeviceValue || value > kFirstDeviceValue + 3) return true;
    const KDCSInfo& info = GetKDCSInfo();
    const int32_t device = value - kFirstDeviceValue;
    // Value 5 means device 1: it is offered only if device 1 does not hold the menu and its device
    // word is zero.
    return device != info.menuDevice && info.DeviceWord(device) == 0;
}

const TrainingPage kPracticePage = {kPracticeItems, 5, 375, 600.0f, 62, kPracticeSettings, std::size(kPracticeSettings), 4,
                                    &TI::ResetPracticeSettings, nullptr, nullptr};
const TrainingPage kDummyPage = {kDummyItems, 10, 395, 500.0f, 63, kDummySettings, std::size(kDummySettings), 9,
                                 &TI::ResetEnemySettings, DummyRowEnabled, DummyValueAllowed};

// Null is a normal answer: the back row 0 and the reset row have no setting, and callers must
// handle that.
const TrainingSetting* FindSetting(const TrainingPage& page, int32_t id) {
    for (size_t i = 0; i < page.settingCount; ++i)
        if (page.settings[i].id == id) return &page.settings[i];
    return nullptr;
}

}  // namespace

void CSTrainingPage::Build() {
    CreateWidgets();
    Layout(kRenderWidth / 2, page_.centreY, page_.valueOffset, page_.items, page_.count, page_.title, 0);
}

bool CSTrainingPage::Run() {
    switch (state_) {
    case 0:
        RunItemList();
        // RunItemList can already have closed the page through OnItem, so the state is tested
        // again before the press is allowed to close it.
        if (state_ == 0 && IsMenuDecidePressed(device_)) {
            PlaySound(scn::kSoundBack);
            closeCode_ = kCloseResume;
            ChangeState(1);
        }
        return true;
    case 1: return false;
    default: return true;
    }
}

int32_t CSTrainingPage::GetItemValue(int32_t id) {
    const TrainingSetting* row = FindSetting(page_, id);
    return row ? (GetTrainingInfo().*row->get)() : 0;
}

const char* CSTrainingPage::GetValueText(int32_t id, int32_t value) {
    const TrainingSetting* row = FindSetting(page_, id);
    // The value is checked against the row's own count, since the zeros behind it would otherwise
    // be taken as message 0.
    if (!row || value < 0 || value >= row->count) return nullptr;
    return AsciiOrEmpty(GetAsciiMessage(row->messages[value]));
}

void CSTrainingPage::OnItem(int32_t id, int32_t value) {
    TrainingInfo& t = GetTrainingInfo();
    // The back and reset rows are handled first because they have no setting to look up. Any other
    // id without a setting changes nothing.
    if (id == 0) {
        closeCode_ = kCloseResume;
        ChangeState(1);
    } else if (id == page_.resetId) {
        (t.*page_.reset)();
    } else if (const TrainingSetting* row = FindSetting(page_, id)) {
        (t.*row->set)(value);
    }
}

bool CSTrainingPage::IsItemEnabled(int32_t id) { return !page_.enabled || page_.enabled(GetTrainingInfo(), id); }

bool CSTrainingPage::IsValueAllowed(int32_t id, int32_t value) { return !page_.allowed || page_.allowed(id, value); }

CSPracticeSetting::CSPracticeSetting(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CSTrainingPage(manager, scene, priority, kPracticePage) {}

CSEnemySetting::CSEnemySetting(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CSTrainingPage(manager, scene, priority, kDummyPage) {}

// --- the training menu ---------------------------------------------------------------------

void CSPauseMenuTraining::Open(int32_t device) {
    // Read before the base call, which may change the flag, so that opening an already open menu
    // leaves the input display alone.
    const bool wasOpen = open_ != 0;
    CSPauseMenuStates::Open(device);
    if (!wasOpen) GetTrainingInfo().ClearInputDisplay();
}

void CSPauseMenuTraining::Build() {
    // Both pages are built once with the menu and reopened as needed. If memory runs out the
    // pointer stays null, and its row in OnItem is then ignored.
    practice_ = new (std::nothrow) CSPracticeSetting(GetManager(), GetScene(), GetPriority() + 1);
    if (practice_) practice_->Build();
    dummy_ = new (std::nothrow) CSEnemySetting(GetManager(), GetScene(), GetPriority() + 1);
    if (dummy_) dummy_->Build();
    BuildMoveList();
    Layout(kRenderWidth / 2, 360, 300.0f, kTrainingItems, 6, 57, 0);
}

void CSPauseMenuTraining::OnDead() {
    // The pages are marked dead, not deleted here, and the pointers are dropped so that this menu
    // cannot reach them afterwards.
    for (CSPauseMenu* sub : {static_cast<CSPauseMenu*>(practice_), static_cast<CSPauseMenu*>(dummy_)})
        if (sub) sub->SetAlive(false);
    practice_ = nullptr;
    dummy_ = nullptr;
    CSPauseMenuStates::OnDead();
}

void CSPauseMenuTraining::OnItem(int32_t id, int32_t) {
    switch (id) {
    case 0: closeCode_ = kCloseResume, Go(7); break;
    case 2: Go(4), HideWindow(); break;
    case 3:
        // Without its sub-menu the row does nothing.
        if (practice_) Go(1), HideWindow();
        break;
    case 4:
        if (dummy_) Go(2), HideWindow();
        break;
    case 5: Go(5); break;
    case 6: Go(6); break;
    default: HideWindow(); break;
    }
}

// Hands control to a page in three steps: wait for this window to close, open the page and wait
// for its resume code, then wait for this window to reopen before returning to the list. It
// expects step_ to be 0 when the state is entered, and the caller must not pass null.
void CSPauseMenuTraining::RunSubMenu(CSPauseMenu* menu) {
    switch (step_) {
    case 0:
        if (IsWindowClosed()) {
            menu->Open(device_);
            step_ = 1;
        }
        break;
    case 1:
        if (menu->GetResult() == kCloseResume) {
            ShowWindow();
            step_ = 2;
        }
        break;
    case 2:
        if (IsWindowOpen()) Go(0);
        break;
    default: break;
    }
}

bool CSPauseMenuTraining::Run() {
    switch (state_) {
    case 0: RunItemList(); break;
    case 1: RunSubMenu(practice_); break;
    case 2: RunSubMenu(dummy_); break;
    case 4: RunMoveList(); break;
    case 5: RunConfirmation(208, kCloseExit208, 7); break;
    case 6: RunConfirmation(207, kCloseExit207, 7); break;
    case 7: return false;
    default: break;
    }
    // The state is read again after the switch, so a row that has just led to a confirmation or to
    // the end is not overridden by a press in the same frame. Start closes from the list, the move
    // list and both pages, but decide only from the list, since a page handles that press itself.
    if (state_ != 5 && state_ != 6 && state_ != 7) {
        const bool start = IsMenuStartPressed(device_);
        if (start || (state_ == 0 && IsMenuDecidePressed(device_))) {
            if (!start) PlaySound(scn::kSoundBack);
            // Either page may be the one on screen, so both are asked to close before the menu
            // itself does.
            if (practice_) practice_->RequestClose();
            if (dummy_) dummy_->RequestClose();
            CloseAtOnce();
        }
    }
    DrawPauseBanner();
    return true;
}

}  // namespace kdcs::pause
