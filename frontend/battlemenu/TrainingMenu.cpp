#include "frontend/battlemenu/TrainingMenu.h"

#include <iterator>
#include <new>

#include "app/GameInputMenu.h"
#include "text/MessageData.h"
#include "app/ModeInfo.h"
#include "records/TrainingInfo.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/WidgetKit.h"

namespace kdcs::pause {

namespace {

// Value texts of a setting row: 8-bit message numbers by value.
struct ValueTexts {
    int32_t id;
    int32_t count;
    int32_t messages[8];
};

constexpr ValueTexts kPracticeTexts[] = {{1, 2, {79, 80}}, {2, 2, {82, 83}}, {3, 3, {85, 84, 83}}};
constexpr ValueTexts kDummyTexts[] = {
    {1, 8, {92, 93, 94, 91, 87, 88, 89, 90}},
    {2, 6, {100, 99, 101, 102, 103, 105}},
    {3, 3, {83, 82, 108}},
    {4, 5, {109, 110, 111, 112, 83}},
    {5, 2, {82, 83}},
    {6, 2, {83, 82}},
    {7, 5, {95, 96, 79, 97, 98}},
    {8, 2, {83, 82}},
};

// Dummy item 1 hands the dummy to menu device value - 4 from 4 on.
constexpr int32_t kFirstDeviceValue = 4;

void PlaySound(int32_t entry) { scn::PlayMenuSound(entry); }

}  // namespace

const PauseMenuItem kTrainingItems[6] = {{58, 0, 0, 0, 0, 185}, {62, 3, 0, 0, 0, 187}, {63, 4, 0, 0, 0, 188},
                                         {61, 2, 0, 0, 0, 189}, {64, 5, 0, 0, 0, 191}, {65, 6, 0, 0, 0, 192}};
const PauseMenuItem kPracticeItems[5] = {
    {58, 0, 0, 0, 0, 193}, {67, 1, 1, 0, 2, 194}, {68, 2, 1, 0, 2, 195}, {69, 3, 1, 0, 3, 196}, {71, 4, 0, 0, 0, 197}};
const PauseMenuItem kDummyItems[10] = {
    {58, 0, 0, 0, 0, 193}, {72, 1, 1, 0, 8, 198}, {74, 2, 1, 0, 6, 199}, {73, 4, 1, 0, 5, 200},
    {76, 5, 1, 0, 2, 201}, {75, 3, 1, 0, 3, 202}, {78, 7, 1, 0, 5, 203}, {70, 6, 1, 0, 2, 204},
    {77, 8, 1, 0, 2, 205}, {71, 9, 0, 0, 0, 206}};

// --- the settings pages --------------------------------------------------------------------

struct TrainingPage {
    const PauseMenuItem* items;
    int32_t count;
    int32_t centreY;
    float valueOffset;
    int32_t title;
    const ValueTexts* texts;
    size_t textCount;
    int32_t resetId;
    int32_t (*get)(const TrainingInfo& t, int32_t id);
    void (*set)(TrainingInfo& t, int32_t id, int32_t value);
    void (*reset)(TrainingInfo& t);
};

namespace {

int32_t GetPractice(const TrainingInfo& t, int32_t id) {
    switch (id) {
    case 1: return t.GetPracticeSetting3();
    case 2: return t.GetPracticeSetting2();
    case 3: return t.GetPracticeSetting1();
    default: return 0;
    }
}

void SetPractice(TrainingInfo& t, int32_t id, int32_t value) {
    switch (id) {
    case 1: t.SetPracticeSetting3(value); break;
    case 2: t.SetPracticeSetting2(value); break;
    case 3: t.SetPracticeSetting1(value); break;
    default: break;
    }
}

int32_t GetDummy(const TrainingInfo& t, int32_t id) {
    switch (id) {
    case 1: return t.GetDummyAction();
    case 2: return t.GetGuardRule();
    case 3: return t.GetAirRecovery();
    case 4: return t.GetDummyAttackButton();
    case 5: return t.GetCounterHits();
    case 6: return t.GetLifeRecovery();
    case 7: return t.GetCpuLevel();
    case 8: return t.GetRecordPlayback();
    default: return 0;
    }
}

void SetDummy(TrainingInfo& t, int32_t id, int32_t value) {
    switch (id) {
    case 1: t.SetDummyAction(value); break;
    case 2: t.SetGuardRule(value); break;
    case 3: t.SetAirRecovery(value); break;
    case 4: t.SetDummyAttackButton(value); break;
    case 5: t.SetCounterHits(value); break;
    case 6: t.SetLifeRecovery(value); break;
    case 7: t.SetCpuLevel(value); break;
    case 8: t.SetRecordPlaybackFlag(value); break;
    default: break;
    }
}

const TrainingPage kPracticePage = {
    kPracticeItems, 5, 375, 600.0f, 62, kPracticeTexts, std::size(kPracticeTexts), 4,
    GetPractice, SetPractice, [](TrainingInfo& t) { t.ResetPracticeSettings(); }};
const TrainingPage kDummyPage = {
    kDummyItems, 10, 395, 500.0f, 63, kDummyTexts, std::size(kDummyTexts), 9,
    GetDummy, SetDummy, [](TrainingInfo& t) { t.ResetEnemySettings(); }};

}  // namespace

void CSTrainingPage::Build() {
    CreateWidgets();
    Layout(kRenderWidth / 2, page_.centreY, page_.valueOffset, page_.items, page_.count, page_.title, 0);
}

bool CSTrainingPage::Run() {
    switch (state_) {
    case 0:
        RunItemList();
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

int32_t CSTrainingPage::GetItemValue(int32_t id) { return page_.get(GetTrainingInfo(), id); }

const char* CSTrainingPage::GetValueText(int32_t id, int32_t value) {
    for (size_t i = 0; i < page_.textCount; ++i) {
        const ValueTexts& row = page_.texts[i];
        if (row.id == id) return value >= 0 && value < row.count ? AsciiOrEmpty(GetAsciiMessage(row.messages[value])) : nullptr;
    }
    return nullptr;
}

void CSTrainingPage::OnItem(int32_t id, int32_t value) {
    TrainingInfo& t = GetTrainingInfo();
    if (id == 0) {
        closeCode_ = kCloseResume;
        ChangeState(1);
    } else if (id == page_.resetId) {
        page_.reset(t);
    } else {
        page_.set(t, id, value);
    }
}

CSPracticeSetting::CSPracticeSetting(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CSTrainingPage(manager, scene, priority, kPracticePage) {}

CSEnemySetting::CSEnemySetting(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CSTrainingPage(manager, scene, priority, kDummyPage) {}

bool CSEnemySetting::IsItemEnabled(int32_t id) {
    const TrainingInfo& t = GetTrainingInfo();
    const bool steered = t.GetDummyAction() == 3 || t.IsDummyOnDevice();
    if (id == 2 || id == 3 || id == 4 || id == 8) return !steered;
    if (id == 7) return t.GetDummyAction() == 3;
    return true;
}

bool CSEnemySetting::IsValueAllowed(int32_t id, int32_t value) {
    if (id != 1 || value < kFirstDeviceValue || value > kFirstDeviceValue + 3) return true;
    const KDCSInfo& info = GetKDCSInfo();
    const int32_t device = value - kFirstDeviceValue;
    return device != info.menuDevice && info.DeviceWord(device) == 0;
}

// --- the training menu ---------------------------------------------------------------------

void CSPauseMenuTraining::Open(int32_t device) {
    const bool wasOpen = open_ != 0;
    CSPauseMenuStates::Open(device);
    if (!wasOpen) GetTrainingInfo().ClearInputDisplay();
}

void CSPauseMenuTraining::Build() {
    practice_ = new (std::nothrow) CSPracticeSetting(GetManager(), GetScene(), GetPriority() + 1);
    if (practice_) practice_->Build();
    dummy_ = new (std::nothrow) CSEnemySetting(GetManager(), GetScene(), GetPriority() + 1);
    if (dummy_) dummy_->Build();
    BuildMoveList();
    Layout(kRenderWidth / 2, 360, 300.0f, kTrainingItems, 6, 57, 0);
}

void CSPauseMenuTraining::OnDead() {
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
    if (state_ != 5 && state_ != 6 && state_ != 7) {
        const bool start = IsMenuStartPressed(device_);
        if (start || (state_ == 0 && IsMenuDecidePressed(device_))) {
            if (!start) PlaySound(scn::kSoundBack);
            if (practice_) practice_->RequestClose();
            if (dummy_) dummy_->RequestClose();
            CloseAtOnce();
        }
    }
    DrawPauseBanner();
    return true;
}

}  // namespace kdcs::pause
