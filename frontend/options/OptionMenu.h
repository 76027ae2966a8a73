// The option screen (menu kind 1): the game rules, two switches, the three
// volumes with the music, effect and voice tests, the auto-save switch, the
// two key-configuration columns and the ranking viewer, in eight groups of
// rows. The main menu keeps one for its whole life and drives it through
// Command 0 (open), 1 (poll) and 2 (close, answering whether to save);
// sequence 23 shows it alone.
#pragma once

#include <cstdint>

#include "engine/NextFile.h"
#include "engine/NextPrimitive.h"
#include "engine/NextSoundBank.h"
#include "frontend/menu/MenuFramework.h"

namespace kdcs {
namespace scn {
class IWindow;
class ZQItemArrow;
}  // namespace scn
namespace pause {
class CKeyConfig;
}
namespace menu {

class IOptionRanking;

// One row of a group: a choosable item (kind 0) or a value text (kind 1).
struct OptionRow {
    int32_t entry;     // layout entry, -1 ends the table
    int32_t label;     // 8-bit message, or a value format below 0
    int32_t kind;
    int32_t type;      // OptionItemType for choosable rows
    int32_t argument;  // group to enter, or the value a value text shows for
    int32_t value;     // value index, -1 none
    int32_t help;      // UTF-16 message, -1 none
    int32_t spare;
};

enum OptionItemType : int32_t {
    kOptionEnter = 0,
    kOptionReset = 1,
    kOptionWrap = 2,
    kOptionClamp = 3,
    kOptionBgmTest = 4,
    kOptionSeTest = 5,
    kOptionVoiceSelect = 6,
    kOptionVoiceTest2 = 7,
    kOptionVoiceTest1 = 8,
    kOptionBack = 9,
    kOptionPlain10 = 10,
    kOptionPlain11 = 11,
};

enum OptionFormat : int32_t { kFormatNumber = -2, kFormatVoice = -4, kFormatTrack = -5 };

constexpr int32_t kOptionGroups = 8;
constexpr int32_t kOptionIdleGroup = 7;
constexpr int32_t kOptionValues = 20;
constexpr int32_t kVoiceEntries = 36;

// The rows of a group (ended by entry -1); the empty table outside 0..7.
const OptionRow* GetOptionGroup(int32_t group);
int32_t OptionGroupRowCount(int32_t group);

struct OptionGroupWindow {
    int32_t x, y, width, height, title;
    int32_t shown;
};
const OptionGroupWindow& GetOptionGroupWindow(int32_t group);  // clamped to 0..6

struct VoiceChoice {
    int32_t fighter, set;
};
// Value 15's fighter and voice set; entry clamped to 0..35.
VoiceChoice VoiceCharTable(int32_t entry);

bool IsExcludedTestTrack(int32_t track);
bool IsExcludedTestEffect(int32_t effect);

// Fighter names (8-bit message 177 + fighter), "" for an unknown one.
const char* GetCharaNameText(int32_t fighter);

// The value text of a format code: "%d", "<fighter> <set letter>" or the
// track's name.
void FormatOptionValue(int32_t format, int32_t value, char* out, int32_t size);

class OptionMenuInfo final : public MenuInfo {
public:
    // record: the OptionRow of the item.
    void GetValue(void* record, int32_t* value, int32_t* minimum, int32_t* maximum) override;
    // key: a value index.
    int32_t IsEnabled(int32_t key) override;
    void SetValue(void* record, int32_t value) override;
    void Load() override;
    // Resets the current group.
    void ResetGroup() override;
    void ResetGroupNumber(int32_t group);

    int32_t Value(int32_t index) const { return index >= 0 && index < kOptionValues ? values[index] : 0; }
    void Range(int32_t index, int32_t* minimum, int32_t* maximum) const;
    void SetValueAt(int32_t index, int32_t value);
    // Writes the values into the options; true when a save is wanted.
    bool Commit(bool flag);
    void ResetKeyConfig();

    int32_t values[kOptionValues] = {};
    int32_t savedBgm = 0, savedVoice = 0, savedSe = 0, saved7 = 0;
    int32_t requestedVoice = -1, loadedVoice = -1;
    CNextSoundBank* voiceBank1 = nullptr;
    CNextSoundBank* voiceBank2 = nullptr;
    pause::CKeyConfig* keyConfig[2] = {};
    int32_t keyConfigChanged = 0;
    int32_t inputDelay = 0;
    IOptionRanking* ranking = nullptr;
    // The effect bank and the music pack's track count the tests run on;
    // the application's bank and the loaded pack's count when unset.
    CNextSoundBank* seBank = nullptr;
    int32_t bgmTracks = -1;
    CNextSoundBank* SEBank() const;
    int32_t BgmTrackCount() const;

private:
    void ApplyVolumes() const;
};

class OptionCursorTask final : public MenuTaskBase {
public:
    // A row's letters stand this far below its line (the faces draw in the
    // cell's lower part).
    static constexpr float kWidth = 800.0f, kHeight = 20.0f, kLetterMiddle = 7.0f;
    OptionCursorTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : MenuTaskBase(manager, scene, priority) {}
    ~OptionCursorTask() override { square_.Detach(); }
    void UpdateItem() override;
    void LateUpdateItem() override;
    void SetMenuInfo(MenuInfo* info) override;

    void AttachTo(MenuTaskBase* item);
    int32_t Pulse() const { return pulse_; }
    const CNextSquare& Square() const { return square_; }
    bool IsBgmTestPlaying() const { return bgmTest_ != 0; }

private:
    void RowStep();
    int32_t RowCount() const;
    bool RowAllowed(int32_t row);
    void StepRowValue(const OptionRow& row, int32_t delta);

    OptionMenuInfo* info_ = nullptr;
    int32_t bgmTest_ = 0;
    CNextSquare square_;
    int32_t pulse_ = 0;
    int32_t shownBefore_ = 0;
    int32_t groupActionDone_ = 0;
};

class OptionMenuItemTask final : public MenuTaskBase {
public:
    OptionMenuItemTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
        : MenuTaskBase(manager, scene, priority) {}
    void OnDead() override;
    void UpdateItem() override;
    void SetMenuInfo(MenuInfo* info) override;

    // Set at screen start: the item's row, its place in the group, the group.
    const OptionRow* row = nullptr;
    int32_t rowIndex = -1;
    int32_t group = -1;
    scn::ZQItemArrow* Arrows() const { return arrows_; }
    // The screen's translucent black backdrop.
    void SetBackdrop() { r_ = g_ = b_ = 0.0f, a_ = 0.7f; }
    int32_t ValueWidth() const { return valueWidth_; }

private:
    OptionMenuInfo* info_ = nullptr;
    int32_t labelMade_ = 0;
    int32_t pulse_ = 1;
    scn::ZQItemArrow* arrows_ = nullptr;
    int32_t valueWidth_ = 0;
};

class OptionManagerTask final : public MenuManagerTaskBase {
public:
    static MenuManagerTaskBase* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    OptionManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    ~OptionManagerTask() override;

    MenuTaskBase* CreateItemTask(const MenuSpriteItem& entry) override;
    MenuInfo* GetMenuInfo() override { return &info_; }
    void OnInitialised() override;
    void ReleaseScreen() override;
    void UpdateMenu() override;
    void Command(MenuCommand* command) override;

    OptionMenuInfo& Info() { return info_; }
    int32_t ShownGroup() const { return shownGroup_; }
    scn::IWindow* Window() const { return window_; }
    OptionCursorTask* Cursor() const { return cursor_; }
    CNextSoundBank& VoiceBank1() { return bank1_; }
    CNextSoundBank& VoiceBank2() { return bank2_; }
    IOptionRanking* Ranking() const { return ranking_; }
    pause::CKeyConfig* KeyConfig(int32_t player) const { return player == 0 || player == 1 ? keys_[player] : nullptr; }
    // The item of a layout entry; null when the layout lacks it.
    MenuTaskBase* EntryItem(int32_t entry) const { return Item(entry); }

private:
    void GoIdle();
    void ScreenStep();
    void ServiceVoiceFiles();
    void SetRowsActive(int32_t group, bool active);

    OptionMenuInfo info_;
    NextBuffer voiceFile1_{}, voiceFile2_{};
    NextRequestHandle voiceRequest1_ = 0, voiceRequest2_ = 0;
    CNextSoundBank bank1_, bank2_;
    pause::CKeyConfig* keys_[2] = {};
    scn::IWindow* window_ = nullptr;
    IOptionRanking* ranking_ = nullptr;
    const OptionRow* shownRows_ = nullptr;
    int32_t shownGroup_ = kOptionIdleGroup;
    int32_t justChanged_ = 0;
    OptionCursorTask* cursor_ = nullptr;
    int32_t groupFrames_ = 0;
};

}  // namespace menu
}  // namespace kdcs

// Installs the option screen's kind.
void RegisterOptionModules();
