/*
 * Runs the options screen from constant row tables. OptionManagerTask ties layout items to rows,
 * answers the caller's open, poll and close commands and, in ScreenStep, carries out group
 * changes. OptionCursorTask reads the keys and either steps a value in the shared OptionMenuInfo
 * or flags a group change there, which the manager applies on a later step while the item tasks
 * redraw from the same info. Load fills the working values before use; Commit writes them back to
 * GameOptions on closing and reports whether a save is due.
 */
#include "frontend/options/OptionMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "actor/CharaResource.h"
#include "app/Application.h"
#include "text/CockpitFont.h"
#include "input/GameInputMenu.h"
#include "records/GameOptions.h"
#include "app/TaskPriority.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "engine/NextDebug.h"
#include "engine/NextScene.h"
#include "frontend/options/KeyConfig.h"
#include "frontend/options/RankingView.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/TextBox.h"
#include "frontend/widgets/WidgetKit.h"
#include "frontend/widgets/Window.h"

namespace kdcs::menu {

namespace {

constexpr uint32_t kItemTaskPriority = 1000;
// The group-change code in OptionCursorTask::UpdateItem skips effects 1 and 3 by literal number,
// so changing the back or confirm sound here means changing that test too.
constexpr int32_t kSoundBack = 1, kSoundConfirm = 3, kSoundCursor = 5;
constexpr int32_t kLabelFont = 6, kValueFont = 7;
// Counted in cursor steps, and the count stands still while the cursor is inactive, as it is while
// a shown window opens or closes.
constexpr int32_t kOpenDelay = 10;
constexpr int32_t kVoiceHandles = 32;

// {entry, label, kind, type, argument, value, help, 0}
#define ROW(e, l, t, a, v, h) {e, l, 0, t, a, v, h, 0}
// The order differs from ROW: the value index comes before the argument. For a text, the argument
// is the setting at which it shows, and a negative label selects a format instead of a message.
#define TEXT(e, l, v, a) {e, l, 1, -1, a, v, -1, 0}
// The loops over a group stop at a negative entry, so each table has to end with this row.
constexpr OptionRow kEnd = {-1, 0, 0, 0, 0, -1, -1, 0};

// For kOptionEnter the argument is the group to enter, an index into kGroups. Value 20 on the
// second row has the empty default range, but IsEnabled refuses only the test values, so that row
// can still be selected.
const OptionRow kGroupTop[] = {
    ROW(3, 1, kOptionEnter, 1, -1, 120),   ROW(4, 2, kOptionEnter, 3, 20, 121), ROW(5, 3, kOptionEnter, 4, -1, 122),
    // The key configuration and the save settings, each behind a row of its
    // own so that both groups can be reached.
    ROW(20, 13, kOptionEnter, 2, -1, 123), ROW(21, 28, kOptionEnter, 5, -1, 125),
    ROW(8, 284, kOptionEnter, 6, -1, 152), ROW(9, 6, kOptionBack, -1, -1, 124), ROW(10, -1, kOptionEnter, 7, -1, -1),
    kEnd,
};
// Each of the values 1 to 4 owns five texts lying on the same spot of the menu's logic: the one
// whose argument equals the value is shown. With value 1 at 2, entry 48 with label 35 shows and
// entries 46, 47, 49 and 50 hide.
const OptionRow kGroupRules[] = {
    ROW(12, 8, kOptionWrap, -1, 1, 126),  ROW(13, 9, kOptionWrap, -1, 2, 127),
    ROW(14, 10, kOptionWrap, -1, 3, 128), ROW(15, 11, kOptionWrap, -1, 4, 129),
    ROW(16, 5, kOptionReset, -1, -1, 131), ROW(17, 6, kOptionBack, -1, -1, 132),
    TEXT(46, 33, 1, 0), TEXT(47, 34, 1, 1), TEXT(48, 35, 1, 2), TEXT(49, 36, 1, 3), TEXT(50, 37, 1, 4),
    TEXT(51, 38, 2, 0), TEXT(52, 39, 2, 1), TEXT(53, 40, 2, 2), TEXT(54, 41, 2, 3), TEXT(55, 42, 2, 4),
    TEXT(56, 43, 3, 0), TEXT(57, 44, 3, 1), TEXT(58, 45, 3, 2), TEXT(59, 46, 3, 3), TEXT(60, 47, 3, 4),
    TEXT(61, 43, 4, 0), TEXT(62, 44, 4, 1), TEXT(63, 45, 4, 2), TEXT(64, 46, 4, 3), TEXT(65, 47, 4, 4),
    kEnd,
};
// No rows, so the cursor has nothing to step here: the two CKeyConfig columns handle the input,
// and UpdateItem just watches for one of them to close.
const OptionRow kGroupKeys[] = {kEnd};
const OptionRow kGroupSwitches[] = {
    ROW(19, 55, kOptionClamp, -1, 8, 153), ROW(86, 490, kOptionClamp, -1, 9, -1),
    ROW(24, 5, kOptionReset, -1, -1, 136), ROW(25, 6, kOptionBack, -1, -1, 132),
    TEXT(70, 82, 8, 1), TEXT(71, 83, 8, 0), TEXT(87, 82, 9, 1), TEXT(88, 83, 9, 0),
    kEnd,
};
// These texts carry format codes in the label field. The item code treats -1 as no label and
// formats other negative labels, so a format code has to lie below -1. Value 17 counts the sounds
// of voiceBank1 and value 16 those of voiceBank2.
const OptionRow kGroupSound[] = {
    ROW(26, 17, kOptionClamp, -1, 10, 137),      ROW(27, 18, kOptionClamp, -1, 11, 138),
    ROW(28, 19, kOptionClamp, -1, 12, 139),      ROW(29, 20, kOptionBgmTest, -1, 13, 140),
    ROW(30, 21, kOptionSeTest, -1, 14, 141),     ROW(31, 22, kOptionVoiceSelect, -1, 15, 142),
    ROW(32, 23, kOptionVoiceTest2, -1, 17, 143), ROW(33, 24, kOptionVoiceTest1, -1, 16, 144),
    ROW(34, 5, kOptionReset, -1, -1, 146),       ROW(35, 6, kOptionBack, -1, -1, 132),
    TEXT(72, kFormatNumber, 10, -1), TEXT(73, kFormatNumber, 11, -1), TEXT(74, kFormatNumber, 12, -1),
    TEXT(75, kFormatTrack, 13, -1),  TEXT(76, kFormatNumber, 14, -1), TEXT(77, kFormatVoice, 15, -1),
    TEXT(78, kFormatNumber, 17, -1), TEXT(79, kFormatNumber, 16, -1),
    kEnd,
};
const OptionRow kGroupSave[] = {
    ROW(36, 26, kOptionPlain11, -1, -1, 147), ROW(37, 27, kOptionPlain10, -1, -1, 148),
    ROW(38, 29, kOptionClamp, -1, 19, 151),   ROW(43, 6, kOptionBack, -1, -1, 132),
    TEXT(80, 54, 19, 0), TEXT(81, 53, 19, 1),
    kEnd,
};
// Empty because the ranking task runs this group; the cursor leaves it once that task reports
// itself closed.
const OptionRow kGroupRankings[] = {kEnd};
// The group while the screen is closed, and also what GetOptionGroup returns for a number out of
// range.
const OptionRow kGroupIdle[] = {kEnd};
#undef ROW
#undef TEXT

// The position is the group number used by the kOptionEnter arguments, by ResetGroupNumber and by
// the group tests in the cursor and the manager, so reordering breaks all of them.
const OptionRow* const kGroups[kOptionGroups] = {kGroupTop,      kGroupRules, kGroupKeys,     kGroupSwitches,
                                                 kGroupSound,    kGroupSave,  kGroupRankings, kGroupIdle};

// Content rectangle, title message and whether the window shows. Groups 2 and 6 have 0 in the last
// place: their window is closed on entry, and their rows do not wait for its movement.
const OptionGroupWindow kWindows[7] = {
    {640, 360, 800, 300, 0, 1},  {640, 360, 800, 300, 1, 1}, {640, 340, 800, 260, 13, 0},
    {640, 305, 800, 260, 2, 1},  {640, 370, 800, 420, 3, 1}, {640, 305, 800, 190, 28, 1},
    {640, 305, 800, 190, 28, 0},
};

// Three consecutive voice entries belong to each fighter, so these twelve cover entries 0 to 35.
// kVoiceEntries must not exceed 36, or VoiceCharTable reads past the end. Fighters 8 and 11 are
// left out.
const int32_t kVoiceFighters[12] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13};

void PlaySound(int32_t number) { scn::PlayMenuSound(number); }

// The help bar's guide sets: the confirm key, the back key and the two keys
// that step a value, each named by the key cap of its input bit.
constexpr int32_t kGuideConfirm = 0, kGuideBack = 1, kGuideValue = 2;
constexpr int32_t kGuideConfirmValue = menu::ZQTextBoxTask::kGuideConfirmValueBack;
constexpr int32_t kGuideConfirmBack = 4, kGuideValueBack = 7, kGuideBackOnly = 1;

// The keys the help bar names for a row: those that do something on it.
int32_t RowGuideKind(int32_t type) {
    switch (type) {
    case kOptionWrap:
    case kOptionClamp: return kGuideValueBack;
    case kOptionBgmTest:
    case kOptionSeTest:
    case kOptionVoiceSelect:
    case kOptionVoiceTest2:
    case kOptionVoiceTest1: return kGuideConfirmValue;
    case kOptionPlain10:
    case kOptionPlain11: return kGuideBackOnly;
    default: return kGuideConfirmBack;
    }
}

// Opaque colour with equal channels, rounded to the nearest step: 0.25 gives 63.75 + 0.5, cut to
// 64, hence 0xFF404040. Input outside 0 to 1 is clamped first, so the cast stays within a byte.
uint32_t Grey(float v) {
    const uint32_t c = static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    return 0xFF000000u | c << 16 | c << 8 | c;
}

}  // namespace

// Returns a table in every case, so callers can loop without a null check; a bad number gives the
// idle table and no passes.
const OptionRow* GetOptionGroup(int32_t group) {
    return group >= 0 && group < kOptionGroups ? kGroups[group] : kGroupIdle;
}

// Texts are not counted, since the cursor cannot stand on them: group 1 has 26 entries but 6 rows.
int32_t OptionGroupRowCount(int32_t group) {
    int32_t n = 0;
    for (const OptionRow* r = GetOptionGroup(group); r->entry >= 0; ++r)
        if (r->kind == 0) ++n;
    return n;
}

// The idle group has no window of its own and clamps to the entry of group 6, so callers that need
// to tell it apart compare the group number as well.
const OptionGroupWindow& GetOptionGroupWindow(int32_t group) { return kWindows[std::clamp(group, 0, 6)]; }

// Entry 25 gives 25 / 3 = 8, which is fighter 9, and 25 % 3 = 1, the second set. Entries out of
// range are clamped to the nearest end.
VoiceChoice VoiceCharTable(int32_t entry) {
    const int32_t e = std::clamp(entry, 0, kVoiceEntries - 1);
    return {kVoiceFighters[e / 3], e % 3};
}

// StepRowValue steps over these tracks, and over the effects below, in the direction of the key.
bool IsExcludedTestTrack(int32_t track) { return track == 13 || track == 31; }
bool IsExcludedTestEffect(int32_t effect) { return effect >= 140 && effect <= 148; }

// Names are consecutive messages from 177, so fighter 9 reads message 186. The result is an empty
// string, not null, for a bad number or an absent message, which lets it go straight into a %s.
const char* GetCharaNameText(int32_t fighter) {
    if (fighter < 0 || fighter > 15) return "";
    const char* name = GetAsciiMessage(177 + fighter);
    return name ? name : "";
}

// Writes at most size bytes including the terminator, cutting longer text. The buffer is emptied
// first, so an unknown format leaves an empty string. A voice value of 25 gives the name of
// fighter 9 followed by B.
void FormatOptionValue(int32_t format, int32_t value, char* out, int32_t size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    const size_t n = static_cast<size_t>(size);
    switch (format) {
    case kFormatNumber: std::snprintf(out, n, "%d", value); break;
    case kFormatVoice: {
        const VoiceChoice v = VoiceCharTable(value);
        static const char* const kLetters[3] = {"A", "B", "C"};
        std::snprintf(out, n, "%s %s", GetCharaNameText(v.fighter), kLetters[v.set]);
        break;
    }
    case kFormatTrack: {
        const char* name = GetBGMName(value);
        std::snprintf(out, n, "%s", name ? name : "");
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------
// The values
// ---------------------------------------------------------------------------

void OptionMenuInfo::Range(int32_t index, int32_t* minimum, int32_t* maximum) const {
    // Both ends are inclusive, and a maximum below the minimum means there is nothing to choose. A
    // bank of no sounds gives 0 to -1, which IsEnabled and StepRowValue both test for.
    int32_t lo = 0, hi = 0;
    switch (index) {
    case 0: case 7: case 8: case 9: case 18: case 19: hi = 1; break;
    case 1: case 2: case 3: case 4: hi = 4; break;
    case 5: case 6: lo = -30, hi = 30; break;
    case 10: case 11: case 12: hi = 100; break;
    case 13: hi = BgmTrackCount() - 1; break;
    case 14: {
        const CNextSoundBank* bank = SEBank();
        hi = (bank ? bank->GetSoundCount() : 0) - 1;
        break;
    }
    case 15: hi = kVoiceEntries - 1; break;
    case 16: hi = (voiceBank2 ? voiceBank2->GetSoundCount() : 0) - 1; break;
    case 17: hi = (voiceBank1 ? voiceBank1->GetSoundCount() : 0) - 1; break;
    // Rows without a value pass -1 and land here, getting the empty range 0 to -1.
    default: hi = -1; break;
    }
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
}

// A bank set in the info takes precedence over the game's own; likewise below, a track count of
// zero or more replaces the game's count, and a negative one asks for it.
CNextSoundBank* OptionMenuInfo::SEBank() const { return seBank ? seBank : GetSEBank(); }
int32_t OptionMenuInfo::BgmTrackCount() const { return bgmTracks >= 0 ? bgmTracks : GetBGMTrackCount(); }

void OptionMenuInfo::GetValue(void* record, int32_t* value, int32_t* minimum, int32_t* maximum) {
    const auto* row = static_cast<const OptionRow*>(record);
    const int32_t index = row ? row->value : -1;
    if (value) *value = Value(index);
    Range(index, minimum, maximum);
}

int32_t OptionMenuInfo::IsEnabled(int32_t key) {
    int32_t lo = 0, hi = 0;
    Range(key, &lo, &hi);
    // A test over nothing (no tracks, no effects, a bank of no sounds) has
    // no value to hold.
    if ((key == 13 || key == 14 || key == 16 || key == 17) && hi < lo) return 0;
    // The banks hold the sounds of loadedVoice. Once the voice row is stepped to another entry,
    // both tests are refused until that entry is confirmed and loaded, or the row is stepped back.
    if (key == 16 || key == 17) return loadedVoice == values[15] ? 1 : 0;
    return 1;
}

void OptionMenuInfo::SetValue(void* record, int32_t value) {
    const auto* row = static_cast<const OptionRow*>(record);
    if (row) SetValueAt(row->value, value);
}

// Stores the value unchecked, so the caller keeps it within Range. The instant switch and the
// volumes take effect at once; the other settings stay in values until Commit. The volume calls
// pass -1 for the two volumes that are not being set, and the music volume is also sent as a
// fraction, 75 becoming 0.75.
void OptionMenuInfo::SetValueAt(int32_t index, int32_t value) {
    if (index < 0 || index >= kOptionValues) return;
    values[index] = value;
    GameOptions& options = GetGameOptions();
    switch (index) {
    case 7: options.instantSwitch = value; break;
    case 10:
        SetVolumes(static_cast<float>(value), -1.0f, -1.0f);
        SetBGMVolumeFromOptions(static_cast<float>(value) / 100.0f);
        break;
    case 11: SetVolumes(-1.0f, static_cast<float>(value), -1.0f); break;
    case 12: SetVolumes(-1.0f, -1.0f, static_cast<float>(value)); break;
    default: break;
    }
}

void OptionMenuInfo::ApplyVolumes() const {
    SetVolumes(static_cast<float>(values[10]), static_cast<float>(values[11]), static_cast<float>(values[12]));
    SetBGMVolumeFromOptions(static_cast<float>(values[10]) / 100.0f);
}

// Takes the working copy from GameOptions and resets the test values 13 to 18. The saved copies of
// the three volumes and of value 7 exist because ResetGroupNumber writes those options, and
// SetValueAt writes the instant switch, before Commit runs: comparing with GameOptions then would
// hide the change.
void OptionMenuInfo::Load() {
    const GameOptions& o = GetGameOptions();
    values[0] = o.rules.ruleSwitch;
    values[1] = o.rules.difficulty;
    values[2] = o.rules.timerSpeed;
    values[3] = o.rules.computerRounds;
    values[4] = o.rules.versusRounds;
    values[5] = o.menuWord408;
    values[6] = o.menuWord404;
    values[7] = o.instantSwitch;
    values[8] = o.vibrationSwitch;
    values[9] = o.fpsDisplay;
    values[10] = o.sound.bgmVolume;
    values[11] = o.sound.fourthVolume;
    values[12] = o.sound.seVolume;
    for (int32_t i = 13; i <= 18; ++i) values[i] = 0;
    values[19] = o.system.AutoSave() != 0 ? 1 : 0;
    savedBgm = values[10], savedVoice = values[11], savedSe = values[12], saved7 = values[7];
    GameOptions& w = GetGameOptions();
    w.sound.bgmVolume = values[10], w.sound.fourthVolume = values[11], w.sound.seVolume = values[12];
    ApplyVolumes();
}

void OptionMenuInfo::ResetGroup() { ResetGroupNumber(group); }

// Groups without a case are left alone; the key layout has its own reset in ResetKeyConfig. Most
// defaults wait in values for Commit.
void OptionMenuInfo::ResetGroupNumber(int32_t g) {
    GameOptions& o = GetGameOptions();
    switch (g) {
    case 1:
        values[0] = 1, values[1] = 2, values[2] = 1, values[3] = 1, values[4] = 1;
        break;
    // Values 5, 6 and 7 are reset here as well, though no row of this group shows them. The
    // instant switch goes straight to the options, as it does in SetValueAt.
    case 3:
        values[8] = 1, values[9] = 0, values[5] = 0, values[6] = 0, values[7] = 0;
        o.instantSwitch = values[7];
        break;
    case 4:
        // All three volumes go back to 75 and are heard at once. The track, effect and voice
        // numbers of the test rows keep their place.
        values[10] = values[11] = values[12] = 75;
        values[18] = 0;
        o.sound.bgmVolume = values[10], o.sound.fourthVolume = values[11], o.sound.seVolume = values[12];
        ApplyVolumes();
        break;
    case 5: values[19] = 0; break;
    default: break;
    }
}

// Writes all settings back in any case and returns whether the caller should save. That takes
// auto-save on, the flag set and at least one difference, so turning auto-save off is written to
// the options but returns false.
bool OptionMenuInfo::Commit(bool flag) {
    GameOptions& o = GetGameOptions();
    bool save = false;
    if (values[19] == 1 && flag) {
        // The comparison has to come before the assignments below, which would make both sides
        // equal. The old auto-save setting is part of it: with values[19] at 1 and the option
        // still 0, switching auto-save on counts as a change by itself.
        const bool unchanged = values[0] == o.rules.ruleSwitch && values[1] == o.rules.difficulty &&
                               values[2] == o.rules.timerSpeed && values[3] == o.rules.computerRounds &&
                               values[4] == o.rules.versusRounds && values[10] == savedBgm &&
                               values[11] == savedVoice && values[12] == savedSe && o.system.AutoSave() != 0 &&
                               values[7] == saved7 && values[8] == o.vibrationSwitch && values[9] == o.fpsDisplay &&
                               values[6] == o.menuWord404 && values[5] == o.menuWord408 && !keyConfigChanged;
        save = !unchanged;
    }
    o.instantSwitch = values[7];
    o.vibrationSwitch = values[8];
    o.fpsDisplay = values[9];
    o.menuWord404 = values[6];
    o.menuWord408 = values[5];
    o.rules.ruleSwitch = values[0];
    o.rules.difficulty = values[1];
    o.rules.timerSpeed = values[2];
    o.rules.versusRounds = values[4];
    o.rules.computerRounds = values[3];
    o.sound.bgmVolume = values[10];
    o.sound.seVolume = values[12];
    o.sound.fourthVolume = values[11];
    // The new values become the baseline, so a second Commit with nothing altered in between
    // reports no save.
    savedBgm = values[10], savedVoice = values[11], savedSe = values[12], saved7 = values[7];
    keyConfigChanged = 0;
    ApplyVolumes();
    o.system.AutoSave() = values[19] == 1 ? 1 : 0;
    return save;
}

// The column of the player's side gets the menu device and the other gets 6, the same pairing
// ScreenStep uses when it opens them. Any playerSide other than 1 counts as the first column.
void OptionMenuInfo::ResetKeyConfig() {
    const int32_t human = GetKDCSInfo().playerSide == 1 ? 1 : 0;
    for (int32_t p = 0; p < 2; ++p)
        if (keyConfig[p]) keyConfig[p]->ResetToDefaults(p == human ? GetKDCSInfo().menuDevice : 6);
    keyConfigChanged = 1;
}

// ---------------------------------------------------------------------------
// The cursor
// ---------------------------------------------------------------------------

void OptionCursorTask::SetMenuInfo(MenuInfo* info) {
    info_ = static_cast<OptionMenuInfo*>(info);
    const uint32_t p = GetDrawPriority() == 0 ? 60010u : GetDrawPriority() + 60009u;
    square_.SetRectXYWH(GetPositionX(), GetPositionY(), kWidth, kHeight);
    square_.SetEnabled(false);
    if (CNextScene* scene = GetScene()) scene->InsertByPriority(&square_, p);
}

// Ties the cursor to a row's item: with a parent its own offset is zero, so it sits where the item
// does, and it takes over visibility but not scale. Null puts it back at its layout position.
// Attaching to itself is refused, as the parent chain would then have no end.
void OptionCursorTask::AttachTo(MenuTaskBase* item) {
    if (item == this) return;
    parent_ = item;
    inheritVisible_ = item ? 1 : 0;
    inheritScale_ = 0;
    baseX_ = entry_.x, baseY_ = entry_.y;
    posX_ = item ? 0.0f : entry_.x, posY_ = item ? 0.0f : entry_.y;
}

int32_t OptionCursorTask::RowCount() const {
    if (!info_) return 0;
    // Group 0's last row has no label and takes no cursor.
    return info_->group == 0 ? std::max(0, info_->count - 1) : info_->count;
}

// Rows without a value, such as enter and back, are allowed in any state, and so is a row with no
// record. A row with a value depends on IsEnabled, which can refuse the four test values.
bool OptionCursorTask::RowAllowed(int32_t row) {
    if (!info_ || row < 0 || row >= info_->count) return false;
    const auto* r = static_cast<const OptionRow*>(info_->records[row]);
    return !r || r->value < 0 || info_->IsEnabled(r->value);
}

// Expects delta as -1 or 1. An empty range is left untouched, since there is no value to step to.
void OptionCursorTask::StepRowValue(const OptionRow& row, int32_t delta) {
    int32_t lo = 0, hi = 0;
    info_->Range(row.value, &lo, &hi);
    if (hi < lo) return;
    // The row tables are constant but the menu interface takes plain pointers. GetValue and
    // SetValue cast back to a constant row, so the table itself is not written through them.
    void* record = const_cast<OptionRow*>(&row);
    // Computed in 64 bits so that the difference plus one cannot overflow. It caps the skipping
    // below.
    const int64_t span = int64_t{hi} - lo + 1;
    switch (row.type) {
    case kOptionClamp: info_->StepClamp(record, delta); break;
    case kOptionBgmTest:
        // Going right from track 12 lands on 13, which is excluded, and one more step gives 14;
        // going left from 14 gives 12 in the same way.
        info_->StepWrap(record, delta);
        // Each skip is one step of the range: a range of nothing but
        // excluded tracks ends after one lap.
        for (int64_t k = 0; k < span && IsExcludedTestTrack(info_->Value(row.value)); ++k)
            info_->StepWrap(record, delta);
        break;
    case kOptionSeTest:
        info_->StepWrap(record, delta);
        for (int64_t k = 0; k < span && IsExcludedTestEffect(info_->Value(row.value)); ++k)
            info_->StepWrap(record, delta);
        break;
    default: info_->StepWrap(record, delta); break;
    }
}

// Follows a group change, draws the highlight, then handles input, in that order, so the bar keeps
// being updated while an inactive cursor, the opening delay or a loading voice holds the keys
// back.
void OptionCursorTask::UpdateItem() {
    if (!info_) return;
    // ScreenStep leaves the flag up for one frame after filling in the new rows. That is when the
    // cursor moves to the new group's item and any sound under test is stopped. Effects 1 and 3,
    // the back and confirm sounds RowStep plays with a change, are left to finish.
    if (info_->pendingChange) {
        if (info_->count <= 0) {
            SetVisible(false);
        } else if (info_->cursor >= 0 && info_->cursor < info_->count) {
            AttachTo(info_->items[info_->cursor]);
        }
        bgmTest_ = 0;
        if (CNextSoundBank* se = info_->SEBank())
            for (int32_t s = 0; s < se->GetSoundCount(); ++s)
                if (s != 1 && s != 3) se->Stop(s);
        for (CNextSoundBank* bank : {info_->voiceBank1, info_->voiceBank2})
            if (bank)
                for (int32_t s = 0; s < bank->GetSoundCount(); ++s) bank->Stop(s);
    }
    // The highlight: a dark bar, so the cursor row's light letters read on
    // the window's pale ground, whose lower right corner pulses deeper.
    const int32_t p = pulse_;
    // A triangle wave: pulse 0 gives 85, pulse 255 gives 255, and it falls back to 85 at 510. The
    // corner's alpha is held at 0.8 or more, so the pulse is visible only while the level is above
    // 204. At 4 per step a cycle takes about 128 steps.
    const int32_t level = ((p < 256 ? p : 510 - p) / 3) * 2 + 85;
    const float alpha = static_cast<float>(level) / 255.0f * a_;
    square_.SetColor(0x00182038u);
    square_.SetAlpha(0.8f * a_);
    square_.SetAlpha(std::max(alpha, 0.8f * a_), 2);
    // The row's letters stand below its line (the faces draw in the cell's
    // lower part): the bar is centred on the letters.
    square_.SetRectXYWH(GetPositionX(), GetPositionY() + kLetterMiddle - (kHeight + 6.0f) / 2.0f, kWidth, kHeight + 6.0f);
    pulse_ = (pulse_ + 4) % 511;
    const bool shown = IsActive() && IsVisible() && !IsHiddenByParent();
    // The bar needs two shown steps in a row, so it appears one step after the cursor itself does.
    square_.SetEnabled(shown && shownBefore_ && info_->group != kOptionIdleGroup);
    shownBefore_ = shown ? 1 : 0;

    if (!IsActive()) return;
    if (info_->inputDelay > 0) {
        --info_->inputDelay;
        return;
    }
    switch (info_->group) {
    case 2: {
        bool done = false;
        // Closing one column ends the group for both players: the other is asked to close too. The
        // done flag keeps LeaveGroup to a single call, because the closed column is seen again on
        // the following steps until the group changes.
        for (pause::CKeyConfig* k : info_->keyConfig)
            if (k && !k->IsOpen()) done = true;
        if (done && !groupActionDone_) {
            groupActionDone_ = 1;
            for (pause::CKeyConfig* k : info_->keyConfig)
                if (k && k->IsOpen()) k->RequestClose();
            info_->LeaveGroup();
        }
        return;
    }
    case 4:
        // Keys are held while a requested voice loads, so no test can start on the banks while
        // ServiceVoiceFiles releases and rebuilds them.
        if (info_->requestedVoice != info_->loadedVoice) return;
        break;
    case 6:
        SetVisible(false);
        if (info_->ranking && info_->ranking->IsClosed() && !groupActionDone_) {
            groupActionDone_ = 1;
            info_->LeaveGroup();
        }
        return;
    case kOptionIdleGroup: square_.SetEnabled(false); return;
    default: break;
    }
    // A change is already under way, and the rows in the info may belong to either group, so no
    // key is read until the flag drops.
    if (info_->pendingChange) return;
    groupActionDone_ = 0;
    RowStep();
}

// Rearms the flag once the cursor is in a group other than 2 and 6, so the next visit to one of
// those can leave again.
void OptionCursorTask::LateUpdateItem() {
    if (info_ && !info_->pendingChange && info_->group != 2 && info_->group != 6) groupActionDone_ = 0;
}

// One kind of action is taken per step: moving comes first, then backing out, then the row's own
// keys. Up wins over down, and left over right, when both are held.
void OptionCursorTask::RowStep() {
    const int32_t n = RowCount();
    if (n <= 0) return;
    int32_t move = IsMenuUpRepeatActive() ? -1 : IsMenuDownRepeatActive() ? 1 : 0;
    if (move != 0) {
        int32_t c = info_->cursor;
        // Every row is tried at most once: a group of refused rows keeps
        // the cursor where it is.
        for (int32_t k = 0; k < n; ++k) {
            // The second addition is for moving up, as the remainder of a negative number is
            // negative in C++: from row 0 of 7, -1 % 7 is -1, plus 7 gives row 6.
            c = ((c + move) % n + n) % n;
            if (RowAllowed(c)) break;
        }
        // If no other row is allowed, the loop has come round to the starting row; then nothing
        // moves and no sound plays.
        if (c != info_->cursor && RowAllowed(c)) {
            info_->cursor = c;
            AttachTo(info_->items[c]);
            PlaySound(kSoundCursor);
        }
        return;
    }
    // Go by use, not by name: here IsMenuDecidePressedActive is the key that backs out, and
    // IsMenuCancelPressedActive below is the one that confirms.
    if (IsMenuDecidePressedActive()) {
        info_->LeaveGroup();
        PlaySound(kSoundBack);
        return;
    }
    if (info_->cursor < 0 || info_->cursor >= info_->count) return;
    const auto* row = static_cast<const OptionRow*>(info_->records[info_->cursor]);
    if (!row) return;
    const int32_t delta = IsMenuLeftRepeatActive() ? -1 : IsMenuRightRepeatActive() ? 1 : 0;
    const bool confirm = IsMenuCancelPressedActive();
    switch (row->type) {
    case kOptionWrap:
    case kOptionClamp:
        if (delta) StepRowValue(*row, delta);
        break;
    case kOptionBgmTest:
        if (delta) StepRowValue(*row, delta);
        if (confirm && info_->IsEnabled(row->value)) {
            PlayBGM(info_->Value(row->value), false);
            bgmTest_ = 1;
        }
        break;
    case kOptionSeTest:
        if (delta) StepRowValue(*row, delta);
        if (confirm && info_->IsEnabled(row->value))
            if (CNextSoundBank* se = info_->SEBank()) {
                // All effects are stopped first so that repeated tests do not sound over each
                // other.
                for (int32_t s = 0; s < se->GetSoundCount(); ++s) se->Stop(s);
                se->Play(info_->Value(row->value), false);
            }
        break;
    case kOptionVoiceSelect:
        if (delta) StepRowValue(*row, delta);
        // This just records the wish. ScreenStep sees it differ from loadedVoice and loads the
        // files over the next steps; confirming the voice already loaded does nothing.
        if (confirm) info_->requestedVoice = info_->Value(row->value);
        break;
    case kOptionVoiceTest2:
    case kOptionVoiceTest1: {
        if (delta) StepRowValue(*row, delta);
        // The bank whose sounds the value counts: a number from the other
        // bank could lie past this one's end.
        CNextSoundBank* bank = row->value == 17 ? info_->voiceBank1 : info_->voiceBank2;
        if (confirm && bank && info_->IsEnabled(row->value)) {
            for (int32_t s = 0; s < bank->GetSoundCount(); ++s) bank->Stop(s);
            bank->Play(info_->Value(row->value), false);
        }
        break;
    }
    case kOptionEnter:
        if (confirm) {
            // The rows are not swapped here: the request stays pending until ScreenStep applies
            // it, so the current row remains valid for the rest of this step.
            info_->EnterGroup(row->argument);
            PlaySound(kSoundConfirm);
        }
        break;
    case kOptionReset:
        if (confirm) {
            info_->ResetGroup();
            if (info_->group == 2) info_->ResetKeyConfig();
            PlaySound(kSoundConfirm);
        }
        break;
    case kOptionBack:
        if (confirm) {
            info_->LeaveGroup();
            PlaySound(kSoundConfirm);
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// The items
// ---------------------------------------------------------------------------

void OptionMenuItemTask::OnDead() {
    if (arrows_) arrows_->SetAlive(false);
    delete this;
}

void OptionMenuItemTask::SetMenuInfo(MenuInfo* info) {
    info_ = static_cast<OptionMenuInfo*>(info);
    // Made once even if the info is set again, so an item does not gather several arrow tasks. The
    // rest of the class allows for there being none.
    if (!arrows_) arrows_ = scn::ZQItemArrow::Create(GetManager(), GetScene(), GetPriority() + 1,
                                                     static_cast<int32_t>(TaskPriority(24)));
}

// Redraws the item from the shared info on each step. A row label is made once and then just
// recoloured; a value text either shows or hides by its argument, or is formatted afresh because
// its number can change.
void OptionMenuItemTask::UpdateItem() {
    if (++pulse_ > 20) pulse_ = 1;
    if (!info_ || !row || !IsActive() || row->label == -1) {
        if (arrows_) arrows_->Hide();
        return;
    }
    const int32_t v = static_cast<int32_t>(std::sin(static_cast<float>(pulse_) / 20.0f * 6.2831853f) * 32.0f);
    // The sine moves v between -32 and 32, so v - 33 lies between -65 and -1, which modulo 256 is
    // 191 to 255. The selected text therefore pulses between about 0.75 and 1.0, lighter than the
    // 0.25 of a plain row and the 0.5 of a refused one.
    const float pulseGrey = static_cast<float>(((v - 33) % 256 + 256) % 256) / 255.0f;
    const OptionRow* cursorRow = info_->cursor >= 0 && info_->cursor < info_->count
                                     ? static_cast<const OptionRow*>(info_->records[info_->cursor])
                                     : nullptr;
    const bool enabled = row->value < 0 || info_->IsEnabled(row->value);
    const uint32_t plain = enabled ? Grey(0.25f) : Grey(0.5f);
    const uint32_t priority = GetDrawPriority() + 1;
    if (row->kind == 1) {
        labelAlign_ = 2;
        // A value text has no row index the cursor could match, so it is tied to the cursor's row
        // by sharing its value index. The test for 0 or more keeps rows without a value from
        // matching each other.
        const bool onCursor = cursorRow && cursorRow->value == row->value && row->value >= 0 && !info_->pendingChange;
        uint32_t colour = onCursor ? Grey(pulseGrey) : plain;
        if (row->label < 0) {
            char text[128];
            FormatOptionValue(row->label, info_->Value(row->value), text, sizeof text);
            SetLabel(text, colour, 1.0f, 0, 0, 0, static_cast<int32_t>(priority), kValueFont, 1);
            valueWidth_ = label_ ? label_->MeasureText(text, 1.0f) : 0;
        } else {
            if (!labelMade_) {
                const char* text = GetAsciiMessage(row->label);
                SetLabel(text ? text : "", colour, 1.0f, 0, 0, 0, static_cast<int32_t>(priority), kValueFont, 1);
                labelMade_ = 1;
            }
            // The label already exists, so the colour is changed through its channels; grey has
            // equal channels and one of them is enough.
            labelR_ = labelG_ = labelB_ = static_cast<float>((colour >> 16) & 255) / 255.0f;
            const bool showing = info_->Value(row->value) == row->argument;
            SetVisible(showing);
            if (showing && label_) valueWidth_ = label_->MeasureText(labelText_, 1.0f);
            if (!showing) {
                // The arrows belong to the text that shows.
                return;
            }
        }
        int32_t lo = 0, hi = 0;
        info_->Range(row->value, &lo, &hi);
        if (onCursor && arrows_ && hi >= lo && enabled) {
            // Half the width left of the item's position is the middle of a text that ends there.
            // A text 100 wide at x 900 centres the arrows on 850 with a spread of 144.
            arrows_->x = static_cast<int32_t>(GetPositionX()) - valueWidth_ / 2;
            // On the letters' middle, clear of them.
            arrows_->y = static_cast<int32_t>(GetPositionY() + OptionCursorTask::kLetterMiddle);
            arrows_->spread = valueWidth_ + 44;
            int32_t mask = 3;
            // The type is read from the cursor's row, because a text row carries -1 there. A
            // volume at 0 gives mask 2, at 100 mask 1 and in between 3; rows that wrap keep both
            // arrows.
            if (cursorRow->type == kOptionClamp) {
                // At an end only the arrow that leads back inside shows.
                const int32_t value = info_->Value(row->value);
                if (value <= lo) mask = 2;
                else if (value >= hi) mask = 1;
            }
            arrows_->mask = mask;
            arrows_->Show();
        } else if (arrows_) {
            arrows_->Hide();
        }
        return;
    }
    labelAlign_ = 0;
    if (!labelMade_) {
        const char* text = GetAsciiMessage(row->label);
        SetLabel(text ? text : "", plain, 1.0f, 0, 0, 0, static_cast<int32_t>(priority), kLabelFont, 1);
        labelMade_ = 1;
    }
    // Row indices start at 0 in each group, so the group has to match too, or rows of other groups
    // would light up together.
    const bool current = info_->cursor == rowIndex && info_->group == group;
    const uint32_t colour = current ? Grey(pulseGrey) : plain;
    labelR_ = labelG_ = labelB_ = static_cast<float>((colour >> 16) & 255) / 255.0f;
}

// ---------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------

MenuManagerTaskBase* OptionManagerTask::Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) OptionManagerTask(manager, scene, priority);
}

OptionManagerTask::OptionManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : MenuManagerTaskBase(manager, scene, priority) {}

OptionManagerTask::~OptionManagerTask() {
    NextBuffer::Free(&voiceFile1_);
    NextBuffer::Free(&voiceFile2_);
    bank1_.Release();
    bank2_.Release();
}

// A layout entry of type 1 becomes the cursor and the others become items. The manager drives the
// first cursor made. Null comes back when memory runs out.
MenuTaskBase* OptionManagerTask::CreateItemTask(const MenuSpriteItem& entry) {
    if (entry.type == 1) {
        auto* cursor = new (std::nothrow) OptionCursorTask(GetManager(), GetScene(), kItemTaskPriority);
        if (cursor && !cursor_) cursor_ = cursor;
        return cursor;
    }
    return new (std::nothrow) OptionMenuItemTask(GetManager(), GetScene(), kItemTaskPriority);
}

// Links each table row to the layout item its entry number names. An entry with no item, or with
// one of another type, is passed over but still counts, so rowIndex agrees with the order
// ScreenStep builds.
void OptionManagerTask::OnInitialised() {
    for (int32_t g = 0; g < kOptionGroups; ++g) {
        int32_t index = 0;
        for (const OptionRow* r = GetOptionGroup(g); r->entry >= 0; ++r) {
            auto* item = dynamic_cast<OptionMenuItemTask*>(Item(r->entry));
            if (item) {
                item->row = r;
                item->rowIndex = index;
                item->group = g;
                item->valueRecord = const_cast<OptionRow*>(r);
            }
            if (r->kind == 0) ++index;
        }
    }
    for (int32_t p = 0; p < 2; ++p) keys_[p] = pause::CKeyConfig::Create(GetManager(), GetScene(), GetPriority() + 1, p);
    // Item 0 is the backdrop, and its layout priority is the base for the rest: it ends at 60010 +
    // base, the window at 60011 + base, and the rankings and help bar at 60012 + base.
    const int32_t base = Item(0) ? Item(0)->GetEntry().priority : 0;
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (MenuTaskBase* item = Item(i)) item->SetDrawPriority(static_cast<uint32_t>(60010 + item->GetEntry().priority));
    window_ = scn::ZQWindow::Create(GetManager(), GetScene(), 60011 + base, 6, 0);
    ranking_ = OptionRankingTask::Create(GetManager(), GetScene(), GetPriority() + 1, 60012 + base);
    if (help_) {
        help_->SetPriority(60012 + base);
        help_->SetGuideButtons(kGuideConfirm, 1 << 1);  // input bit 6
        help_->SetGuideButtons(kGuideBack, 1 << 0);     // input bit 5
        help_->SetGuideBits(kGuideValue, {2, 3, 7, 4});  // left and right
        help_->SetGuideButtons(kGuideValue, 3);
    }
    if (auto* backdrop = dynamic_cast<OptionMenuItemTask*>(Item(0))) backdrop->SetBackdrop();
    // The info borrows these pointers. The banks are members that get refilled in place, so their
    // addresses stay valid when another voice is loaded.
    info_.voiceBank1 = &bank1_;
    info_.voiceBank2 = &bank2_;
    info_.keyConfig[0] = keys_[0], info_.keyConfig[1] = keys_[1];
    info_.ranking = ranking_;
    const bool backdrop = Item(0) && Item(0)->Sprite().GetPicture();
    NextDebug::Printf("options: screen ready, %d items, %u pictures, backdrop %s\n", ItemCount(),
                      Layout() ? Layout()->PictureCount() : 0u, backdrop ? "drawn" : "missing");
}

// Clears the info's copies along with the manager's own, because the cursor and ResetKeyConfig go
// through the info and skip null columns.
void OptionManagerTask::ReleaseScreen() {
    for (pause::CKeyConfig*& k : keys_)
        if (k) k->SetAlive(false), k = nullptr;
    info_.keyConfig[0] = info_.keyConfig[1] = nullptr;
}

void OptionManagerTask::SetRowsActive(int32_t group, bool active) {
    for (const OptionRow* r = GetOptionGroup(group); r->entry >= 0; ++r)
        if (MenuTaskBase* item = Item(r->entry)) item->SetActive(active);
}

// Whatever the enter, apply and leave calls leave behind is overwritten at the end: no pending
// change, no history and the idle group. The next opening therefore starts without a group to go
// back to.
void OptionManagerTask::GoIdle() {
    info_.EnterGroup(kOptionIdleGroup);
    info_.ApplyPending();
    info_.LeaveGroup();
    info_.pendingChange = 0;
    info_.cursorStack.clear();
    info_.groupStack.clear();
    info_.group = kOptionIdleGroup;
}

// State 0 loads the options and puts all items to sleep, state 1 lets one step pass, state 2 runs
// the screen and its voice banks, and state 3 reports the end. In state 2 the screen stays idle
// until command 0 arrives.
void OptionManagerTask::UpdateMenu() {
    const bool entering = stateChanged_ != 0;
    stateChanged_ = 0;
    switch (state_) {
    case 0:
        info_.Load();
        GoIdle();
        shownGroup_ = kOptionIdleGroup;
        shownRows_ = GetOptionGroup(kOptionIdleGroup);
        for (int32_t i = 0; i < ItemCount(); ++i) Item(i)->SetActive(false);
        if (cursor_) cursor_->SetActive(true), cursor_->SetVisible(false);
        ChangeState(1), stateChanged_ = 1;
        break;
    case 1: ChangeState(2), stateChanged_ = 1; break;
    case 2:
        ScreenStep();
        bank1_.Update();
        bank2_.Update();
        break;
    case 3:
        (void)entering;
        SetFinished();
        break;
    default: break;
    }
}

// One step does one of three things: closes the window for a requested exit, applies a pending
// group change, or runs the shown group. An exit comes first, so a change requested along with it
// is not carried out.
void OptionManagerTask::ScreenStep() {
    // Without this the flag left up for the cursor and the items would make the same change be
    // applied again on each step.
    if (justChanged_) {
        // The frame after a change: it is spent.
        info_.pendingChange = 0;
        justChanged_ = 0;
    }
    const int32_t ws = window_ ? window_->state : scn::kWindowClosed;
    if (info_.exitRequested) {
        if (window_ && ws != scn::kWindowClosing && ws != scn::kWindowClosed && ws != scn::kWindowNeverOpened) {
            window_->Close();
            SetRowsActive(shownGroup_, false);
        }
    } else if (info_.pendingChange) {
        // shownGroup_ still names the old group here, so its rows are put to sleep before
        // ApplyPending replaces the group number.
        SetRowsActive(shownGroup_, false);
        info_.ApplyPending();
        shownGroup_ = info_.group;
        shownRows_ = GetOptionGroup(shownGroup_);
        groupFrames_ = 0;
        if (shownGroup_ != kOptionIdleGroup) {
            const OptionGroupWindow& w = GetOptionGroupWindow(shownGroup_);
            if (window_) {
                window_->SetTitle(w.title);
                window_->SetTitleVisible(true);
                window_->SetContentRect(w.x, w.y, w.width, w.height);
                if (w.shown) window_->Open();
                else if (window_->state != scn::kWindowClosed) window_->Close();
            }
            if (cursor_) cursor_->SetVisible(w.shown != 0);
        } else {
            if (window_ && window_->state != scn::kWindowClosed && window_->state != scn::kWindowNeverOpened)
                window_->Close();
            if (cursor_) cursor_->SetVisible(false);
        }
        info_.ClearItems();
        for (const OptionRow* r = shownRows_; r->entry >= 0; ++r)
            if (r->kind == 0) {
                MenuTaskBase* item = Item(r->entry);
                if (item) item->valueRecord = const_cast<OptionRow*>(r);
                // A row without its layout item still counts, so the rows
                // keep their places.
                info_.items[info_.count] = item;
                info_.records[info_.count] = const_cast<OptionRow*>(r);
                if (info_.count < MenuInfo::kMaxItems) ++info_.count;
            }
        // Entering a group puts the cursor on its first row the value
        // rules allow.
        if (info_.cursor >= info_.count) info_.cursor = 0;
        if (cursor_ && info_.cursor < info_.count && info_.items[info_.cursor])
            cursor_->AttachTo(info_.items[info_.cursor]);
        // Opening the columns is enough to set keyConfigChanged, so with auto-save on the next
        // Commit asks for a save even if no key was rebound.
        if (shownGroup_ == 2) {
            const int32_t human = GetKDCSInfo().playerSide == 1 ? 1 : 0;
            for (int32_t p = 0; p < 2; ++p)
                if (keys_[p]) keys_[p]->Open(p == human ? GetKDCSInfo().menuDevice : 6);
            info_.keyConfigChanged = 1;
        }
        // The change stays flagged for this frame, so the cursor and the
        // items, which step after the screen, see the new group.
        info_.pendingChange = 1;
        // The pending target is set to the group and row just entered, so the flag that stays up
        // asks for nothing new.
        info_.pendingGroup = info_.group;
        info_.pendingCursor = info_.cursor;
        justChanged_ = 1;
        return;
    }
    // A missing window counts as open here, so the rows still work without one, whereas the exit
    // branch above treats it as closed and has nothing to do.
    const int32_t state = window_ ? window_->state : scn::kWindowOpen;
    const bool moving = state == scn::kWindowOpening || state == scn::kWindowClosing;
    const bool shown = GetOptionGroupWindow(shownGroup_).shown != 0 && shownGroup_ != kOptionIdleGroup;
    // Rows wake once the window has stopped moving. Groups without a window do not wait, even if
    // the previous group's window is still closing.
    if (!moving || !shown) {
        if (shownGroup_ != kOptionIdleGroup) {
            SetRowsActive(shownGroup_, true);
            if (cursor_) cursor_->SetActive(true);
        }
        // In groups 2 and 6 the cursor is hidden but stays active, because its UpdateItem is what
        // notices that the key columns or the rankings have closed.
        if (shownGroup_ == 2 || shownGroup_ == 6 || shownGroup_ == kOptionIdleGroup) {
            if (cursor_) cursor_->SetVisible(false);
        } else if ((IsMenuUpRepeatActive() || IsMenuDownRepeatActive()) && info_.inputDelay <= 0) {
            PlayEffect(0);
        }
    } else if (cursor_) {
        cursor_->SetActive(false);
    }
    const bool rowValid = info_.cursor >= 0 && info_.cursor < info_.count && info_.records[info_.cursor];
    if (shownGroup_ != kOptionIdleGroup && rowValid && !info_.exitRequested) {
        const auto* row = static_cast<const OptionRow*>(info_.records[info_.cursor]);
        SetHelp(row->help, RowGuideKind(row->type), info_.pendingChange);
    } else {
        ClearHelp();
    }
    if (shownGroup_ == 4 && info_.requestedVoice != info_.loadedVoice) ServiceVoiceFiles();
    // groupFrames_ restarts at each change, so the rankings open once per visit, on the first step
    // after it. The window is hidden for that step and made visible again on the next.
    if (shownGroup_ == 6 && groupFrames_ == 0) {
        if (window_) window_->SetVisible(false);
        if (ranking_) ranking_->Open();
    }
    if (shownGroup_ == 6 && groupFrames_ == 1 && window_) window_->SetVisible(true);
    ++groupFrames_;
}

// Works over several steps: the first call queues both files, later calls return while the reader
// is busy, and the last one builds the banks. Called again when the voice is already loaded, it
// does nothing.
void OptionManagerTask::ServiceVoiceFiles() {
    if (info_.requestedVoice < 0 || info_.requestedVoice == info_.loadedVoice) return;
    if (voiceRequest1_ == 0 && voiceRequest2_ == 0) {
        const VoiceChoice v = VoiceCharTable(info_.requestedVoice);
        const std::string folder = CharaPath::ScriptFolder(v.fighter, false);
        const std::string setFile = folder + CharaPath::SeFile(v.fighter, v.set);
        const std::string common = folder + CharaPath::SeBankName();
        NextBuffer::Free(&voiceFile1_);
        NextBuffer::Free(&voiceFile2_);
        voiceRequest1_ = NextFile::RequestRead(setFile.c_str(), &voiceFile1_);
        voiceRequest2_ = NextFile::RequestRead(common.c_str(), &voiceFile2_);
        if (voiceRequest1_ == 0 && voiceRequest2_ == 0) voiceRequest1_ = 1;  // nothing queued: built empty below
        return;
    }
    if (NextFile::IsBusy()) return;
    bank1_.Release();
    bank2_.Release();
    CNextSound* sound = GetSoundDevice();
    // A file that is missing or holds no sounds gives a bank of none: the
    // tests over it stay refused.
    if (voiceFile1_.data && voiceFile1_.size > 0)
        bank1_.Create(sound, 1, voiceFile1_.data, static_cast<size_t>(voiceFile1_.size), kVoiceHandles);
    if (voiceFile2_.data && voiceFile2_.size > 0)
        bank2_.Create(sound, 2, voiceFile2_.data, static_cast<size_t>(voiceFile2_.size), kVoiceHandles);
    NextBuffer::Free(&voiceFile1_);
    NextBuffer::Free(&voiceFile2_);
    voiceRequest1_ = voiceRequest2_ = 0;
    // The old numbers may lie beyond the end of the new banks, so both tests start again at the
    // first sound.
    info_.values[16] = info_.values[17] = 0;
    // Set after the banks are built, since this is what lets the cursor take keys again and the
    // voice tests be enabled. It is set for empty banks too, so a failed read does not hold the
    // screen.
    info_.loadedVoice = info_.requestedVoice;
    NextDebug::Printf("options: voice entry %d loaded (%d and %d sounds)\n", info_.loadedVoice,
                      bank1_.GetSoundCount(), bank2_.GetSoundCount());
}

// The caller sends 0 to open, then 1 repeatedly to learn whether the player wants to leave, then 2
// to close. An answer is written just when the command's size reaches 12; other numbers are
// ignored.
void OptionManagerTask::Command(MenuCommand* command) {
    if (!command) return;
    switch (command->number) {
    case 0:
        info_.exitRequested = 0;
        info_.inputDelay = kOpenDelay;
        info_.EnterGroup(0);
        // The first group is entered from the idle one: its stacks are empty,
        // so backing out of group 0 asks to leave.
        info_.cursorStack.clear();
        info_.groupStack.clear();
        info_.pendingGroup = 0;
        info_.pendingCursor = 0;
        info_.pendingChange = 1;
        if (Item(0)) Item(0)->SetActive(true);
        NextDebug::Printf("options: opened\n");
        break;
    case 1:
        if (command->size >= 12) command->answer = info_.exitRequested;
        break;
    case 2: {
        GoIdle();
        // GoIdle changes the info's group but not shownGroup_, which still names the rows on
        // screen; they have to be put to sleep before it is overwritten.
        SetRowsActive(shownGroup_, false);
        shownGroup_ = kOptionIdleGroup;
        shownRows_ = GetOptionGroup(kOptionIdleGroup);
        if (window_ && window_->state != scn::kWindowClosed && window_->state != scn::kWindowNeverOpened)
            window_->Close();
        if (Item(0)) Item(0)->SetActive(false);
        if (cursor_) cursor_->SetVisible(false);
        if (help_) help_->SetVisible(false);
        ClearHelp();
        // GoIdle leaves the values alone, so this still sees the player's settings. The file is
        // not written here: the answer of 1 tells the caller to save.
        const bool save = info_.Commit(true);
        NextDebug::Printf("options: closed, %s\n", save ? "save" : "no save");
        if (command->size >= 12) command->answer = save ? 1 : 0;
        break;
    }
    default: break;
    }
}

}  // namespace kdcs::menu

// Menu kind 1 is this screen. The registration has to run before a menu of that kind is asked for.
void RegisterOptionModules() { kdcs::menu::RegisterMenuManagerKind(1, kdcs::menu::OptionManagerTask::Make); }
