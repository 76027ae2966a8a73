// The survival and time-attack result screens: one row per opponent
// (survival: each beaten character and its count; time attack: the 13
// stages' times) revealed one by one and counted up, a total whose digits
// roll like a slot machine before they settle, and, when the total earns a
// place, the record fanfare, the name entry and the new entry stored in its
// table. An exit prompt then waits for the confirm button.
#pragma once

#include <cstdint>

#include "records/RecordTables.h"
#include "engine/NextRandom.h"
#include "frontend/menu/MenuFramework.h"

class CockpitFont;

namespace kdcs {

namespace result {
class NameEntryTask;
}

namespace menu {

class ZQExitWindowTask;

// The result screens keep no item values.
class ZQResultInfo final : public MenuInfo {
public:
    void GetValue(void*, int32_t*, int32_t*, int32_t*) override {}
    int32_t IsEnabled(int32_t) override { return 1; }
    void SetValue(void*, int32_t) override {}
    void Load() override {}
    void ResetGroup() override {}
};

// An item's label record: an 8-bit message, or one character of it drawn
// at scale 4 when character is 0 or more.
struct ResultItemRecord {
    int32_t message = -1;
    int32_t character = -1;
};

class ZQResultItemTask final : public MenuTaskBase {
public:
    using MenuTaskBase::MenuTaskBase;
    void UpdateItem() override;
    bool IsDrawn() const { return drawn_ != 0; }

private:
    int32_t drawn_ = 0;
};

// What both screens share; the survival and time-attack rules live in the
// two screens below.
class ZQResultManagerBase : public MenuManagerTaskBase {
public:
    static constexpr int32_t kMaxRows = 15;
    static constexpr int32_t kSurvivalRowItems = 12;
    static constexpr int32_t kTimeAttackRows = 13;
    static constexpr int32_t kRowDelay = 20;
    static constexpr int32_t kCountUpEnd = 65;
    static constexpr int32_t kMaxDigits = 12;

    enum Phase : int32_t { kRows = 0, kTotal, kFanfare, kEntryStart, kEntry, kExitPrompt, kExitWait };

    // Survival display order and the face sprite of each character.
    static const int32_t kDisplayOrder[15];
    static const int32_t kFaceSprite[15];

    ZQResultManagerBase(INextTaskManager* manager, CNextScene* scene, uint32_t priority, bool timeAttack);
    ~ZQResultManagerBase() override;

    MenuInfo* GetMenuInfo() override { return &info_; }
    MenuTaskBase* CreateItemTask(const MenuSpriteItem& entry) override;
    void OnInitialised() override;
    void ReleaseScreen() override;
    void UpdateMenu() override;

    int32_t GetPhase() const { return phase_; }
    int32_t RowTotal() const { return rowTotal_; }
    int32_t ShownRows() const { return shownRows_; }
    int32_t RowCharacter(int32_t row) const { return row >= 0 && row < kMaxRows ? rowCharacter_[row] : -1; }
    bool Qualifies() const { return qualifies_ != 0; }
    int32_t StoredPlace() const { return storedPlace_; }
    int32_t Character() const { return character_; }
    result::NameEntryTask* NameEntry() const { return nameEntry_; }
    ZQExitWindowTask* ExitPrompt() const { return exit_; }
    CockpitFont* LabelFont() const { return label_; }
    CockpitFont* DigitFont() const { return digits_; }
    // The row's layout item, or -1 past the layout's rows.
    int32_t RowItem(int32_t row) const;
    int32_t CompanionItem(int32_t row) const;

protected:
    // The survival values or stage times, and the total.
    virtual void CountRows() = 0;
    virtual void FormatRowValue(int32_t row, int32_t counter, char* out, size_t size) const = 0;
    virtual int32_t RowFace(int32_t row) const = 0;
    virtual void DrawTotal() = 0;
    virtual void SkipTotal() = 0;
    virtual int32_t IntroItem() const = 0;
    virtual int32_t IntroEffect() const = 0;
    virtual int32_t FanfareFrames() const = 0;
    virtual float SparkleY() const = 0;
    // The place the screen's entry would take in its table.
    virtual int32_t EntryPlace() const = 0;
    virtual int32_t StoreEntry(const char* name) = 0;

    void StartNameEntry();
    void ShowRow(int32_t row, int32_t animation);
    void StepRows();
    void StepFanfare();
    void StepPhases();
    void Skip();
    void Sparkles(const float* xs, int32_t count);
    void Pop(float x, float y);
    // A digit 0..9 or a number lo..hi of the screen's own generator: the
    // rolls are for show and never draw from the game's generator.
    uint32_t Roll(uint32_t range) { return roll_.UInt32() % range; }
    static float PopScale(int32_t n);
    static uint32_t PopAlpha(int32_t n);

    ZQResultInfo info_;
    bool timeAttack_;
    CockpitFont* label_ = nullptr;
    CockpitFont* digits_ = nullptr;
    int32_t faceSet_[kMaxRows] = {};
    int32_t delay_[kMaxRows] = {};
    int32_t countUp_[kMaxRows] = {};
    int32_t rowCharacter_[kMaxRows] = {};
    int32_t rowValue_[kMaxRows] = {};
    int32_t shownRows_ = 0;
    int32_t rowTotal_ = 0;
    int32_t reveal_ = 0;
    int32_t rollCounter_ = 0;
    int32_t digitCount_ = 0;
    int32_t phase_ = kRows;
    int32_t qualifies_ = 0;
    int32_t sparkles_ = 0;
    int32_t sparkleCounter_ = 0;
    int32_t effectWait_ = 0;
    int32_t exitCounter_ = 0;
    int32_t fanfare_ = 0;
    int32_t fanfareStarted_ = 0;
    int32_t musicRetry_ = 0;
    int32_t character_ = 0;
    int32_t storedPlace_ = -1;
    result::NameEntryTask* nameEntry_ = nullptr;
    ZQExitWindowTask* exit_ = nullptr;
    NextRandom roll_;
};

class ZQSurvResultManagerTask final : public ZQResultManagerBase {
public:
    static MenuManagerTaskBase* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ZQSurvResultManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : ZQResultManagerBase(manager, scene, priority, false) {}

    struct Digit {
        int32_t settled = 0, counter = 0, x = 0, y = 0, digit = 0;
    };
    const Digit& DigitRecord(int32_t i) const { return digitRecords_[i < 0 || i >= kMaxDigits ? 0 : i]; }
    uint32_t Total() const { return total_; }

protected:
    void CountRows() override;
    void FormatRowValue(int32_t row, int32_t counter, char* out, size_t size) const override;
    int32_t RowFace(int32_t row) const override;
    void DrawTotal() override;
    void SkipTotal() override;
    int32_t IntroItem() const override { return 13; }
    int32_t IntroEffect() const override { return 3; }
    int32_t FanfareFrames() const override { return 61; }
    float SparkleY() const override { return 150.0f; }
    int32_t EntryPlace() const override;
    int32_t StoreEntry(const char* name) override;

private:
    Digit digitRecords_[kMaxDigits];
    uint32_t total_ = 0;
};

class ZQTatkResultManagerTask final : public ZQResultManagerBase {
public:
    static MenuManagerTaskBase* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ZQTatkResultManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : ZQResultManagerBase(manager, scene, priority, true) {}

    uint32_t TotalFrames() const { return totalFrames_; }
    bool PartSettled(int32_t part) const { return part >= 0 && part < 3 && settle_[part] > 0; }

protected:
    void CountRows() override;
    void FormatRowValue(int32_t row, int32_t counter, char* out, size_t size) const override;
    int32_t RowFace(int32_t row) const override;
    void DrawTotal() override;
    void SkipTotal() override;
    int32_t IntroItem() const override { return 14; }
    int32_t IntroEffect() const override { return 4; }
    int32_t FanfareFrames() const override { return 110; }
    float SparkleY() const override { return 140.0f; }
    int32_t EntryPlace() const override;
    int32_t StoreEntry(const char* name) override;

private:
    uint32_t frames_[kTimeAttackRows] = {};
    uint32_t totalFrames_ = 0;
    int32_t settle_[3] = {};  // frames since each part settled; 0 before
    int32_t rolled_[3] = {};
};

}  // namespace menu
}  // namespace kdcs
