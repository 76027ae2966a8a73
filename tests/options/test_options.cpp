// The option screen, the key configuration, the ranking viewer and the
// achievement groups on no device: the kit's layout after the reader's and
// the framework's shifts, group resets and the save decision, the music and
// effect tests' exclusions, value texts, the input delay after opening,
// voice banks of no sounds, the key columns' rebinding rules and take-over,
// the ranking data and the viewer's pages, scrolling and glide, and the
// unlock groups.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "actor/CharaResource.h"
#include "records/ModeInfo.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "app/MusicControl.h"
#include "records/RankingInfo.h"
#include "records/UnlockRecord.h"
#include "app/SequenceFactory.h"
#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "frontend/FrontendModules.h"
#include "frontend/menu/FrontSequences.h"
#include "frontend/menu/MenuSpriteData.h"
#include "frontend/options/AchievementGroups.h"
#include "frontend/options/KeyConfig.h"
#include "frontend/options/RankingData.h"
#include "frontend/options/RankingView.h"
#include "tests/options/OptionTestSupport.h"
#include "tests/support/ServedArchive.h"

namespace {

using namespace kdcs::menu;
using otest::Bit;
using otest::Screen;

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

TEST(OptionLayout, EightySixStoredEntriesBecomeEightyNineWithTheSwitchRowsOnTheirLines) {
    // Screen loads this same kit layout, so the gap between 86 stored items and 89 live ones is
    // what loading adds: indices 86, 87 and 88, which follow the last stored index, 85.
    const kit::MenuLayout layout = kit::MakeOptionLayout();
    ASSERT_EQ(86u, layout.items.size());
    Screen s;
    ASSERT_EQ(89, s.screen->ItemCount());
    // Reads the position from the live item after all shifts, not from the stored layout, so the
    // checks below cover what loading did to the entries.
    auto y = [&](int e) { return s.screen->Item(e)->GetEntry().y; };
    // Group 3: 19 on the first line, its copy 86 on the second, the value
    // texts of 8 on 19's line and their copies (of value 9) on 86's.
    EXPECT_FLOAT_EQ(245.0f, y(19));
    EXPECT_FLOAT_EQ(285.0f, y(86));
    EXPECT_FLOAT_EQ(y(19), y(70));
    EXPECT_FLOAT_EQ(y(86), y(87));
    EXPECT_FLOAT_EQ(y(86), y(88));
    // The framework's lift of 6 to 9 is nothing: group 0 keeps its spacing.
    EXPECT_FLOAT_EQ(y(5) + 108.0f, y(8));
    // The line above spans three steps of 36 (5 to 8, 108 in all) and this one a single step. A
    // shift given to 6 to 9 but not to 5 would break the first and leave this one true, so the
    // pair needs both.
    EXPECT_FLOAT_EQ(y(8) + 36.0f, y(9));
    EXPECT_EQ(1u, s.screen->Item(1)->GetEntry().type) << "the cursor";
    // Every row of every group has its item.
    for (int g = 0; g < kOptionGroups; ++g)
        for (const OptionRow* r = GetOptionGroup(g); r->entry >= 0; ++r)
            EXPECT_NE(nullptr, s.screen->Item(r->entry)) << "group " << g << " entry " << r->entry;
}

// ---------------------------------------------------------------------------
// Values, resets and the save decision
// ---------------------------------------------------------------------------

TEST(OptionValues, ResetsSetEachGroupsDefaults) {
    Screen s;
    OptionMenuInfo& info = s.Info();
    // 3 is none of the defaults checked below (0, 1, 2 and 75), so a value that the reset failed
    // to write shows up as a 3.
    for (int i = 0; i < 20; ++i) info.values[i] = 3;
    info.ResetGroupNumber(1);
    EXPECT_EQ(1, info.values[0]);
    EXPECT_EQ(2, info.values[1]) << "difficulty";
    EXPECT_EQ(1, info.values[2]);
    EXPECT_EQ(1, info.values[3]);
    EXPECT_EQ(1, info.values[4]);
    // Groups own separate runs of values: group 1 was checked on 0 to 4, this one on 5 to 9, group
    // 4 on 10 to 12 and group 5 on 19. An index moved to another group has to move here too.
    info.ResetGroupNumber(3);
    EXPECT_EQ(1, info.values[8]);
    for (int i : {5, 6, 7, 9}) EXPECT_EQ(0, info.values[i]) << i;
    EXPECT_EQ(0, GetGameOptions().instantSwitch) << "value 7 goes to the options at once";
    info.ResetGroupNumber(4);
    for (int i : {10, 11, 12}) EXPECT_EQ(75, info.values[i]) << i;
    EXPECT_EQ(75, GetGameOptions().sound.seVolume);
    info.ResetGroupNumber(5);
    // Value 19 is auto-save, as the cases of the next test use it, so resetting this group
    // switches auto-save off.
    EXPECT_EQ(0, info.values[19]);
}

TEST(OptionValues, CloseAnswersSaveOnlyForAChangeWithAutoSaveOn) {
    // One close of the screen: the state it starts from, at most one edit, and the answer expected
    // from command 2, where 1 asks for a save and 0 does not.
    struct Case {
        const char* what;
        int autoSaveBefore;
        int value, to;  // the value changed, or -1
        bool keys;
        int want;
    };
    // The decision needs both a change and auto-save on as it stands at the close. The second case
    // starts with it off and still wants 1, because the change itself turns it on; the third
    // changes a rule with it off and wants 0.
    const Case cases[] = {
        {"nothing changed, auto-save on", 1, -1, 0, false, 0},
        {"auto-save switched on", 0, 19, 1, false, 1},
        {"auto-save off: never", 0, 1, 4, false, 0},
        {"a volume, auto-save on", 1, 10, 60, false, 1},
        {"a rule word 3 and 4 kept apart", 1, 3, 4, false, 1},
        {"the keys were edited", 1, -1, 0, true, 1},
    };
    // A fresh Screen per case puts the global options back to their defaults, so no edit leaks
    // from one case into the next.
    for (const Case& c : cases) {
        Screen s;
        // Auto-save is set in the options before Load, so that it belongs to the starting state.
        // Otherwise the first case, which wants 0, could count the preset itself as a change.
        GetGameOptions().system.AutoSave() = c.autoSaveBefore;
        s.screen->Info().Load();
        s.Open();
        if (c.value >= 0) s.Info().SetValueAt(c.value, c.to);
        if (c.keys) s.Info().keyConfigChanged = 1;
        EXPECT_EQ(c.want, s.Command(2)) << c.what;
        // For the volume the two answers run 1, then 0: the first close has taken 60 over as the
        // new starting point. With auto-save off both are 0. The auto-save and key cases are not
        // asked twice.
        if (c.value >= 0 && c.value != 19) {
            // Written to the options all the same, and a second close finds
            // nothing new.
            EXPECT_EQ(0, s.Command(2)) << c.what;
        }
    }
    // The two rows are stored in crossed order, so they get different numbers. If value 3 went to
    // the versus rounds, the checks below would find 2 and 4 instead of 4 and 2.
    Screen s;
    s.Info().SetValueAt(3, 4);  // computer rounds: rules word 4
    s.Info().SetValueAt(4, 2);  // versus rounds: rules word 3
    s.Command(2);
    EXPECT_EQ(4, GetGameOptions().rules.computerRounds);
    EXPECT_EQ(2, GetGameOptions().rules.versusRounds);
}

TEST(OptionValues, TextsOfTheFormats) {
    Screen s;
    char text[64];
    // A voice value is an index into a table and not a fighter number: entry 35 leads to fighter
    // 13 and entry 24 to fighter 9. The expected text takes the name from the message table, so it
    // holds no spelling of its own.
    FormatOptionValue(kFormatVoice, 35, text, sizeof text);
    EXPECT_EQ(std::string(GetCharaNameText(13)) + " C", text) << "value 35: fighter 13, voice set C";
    EXPECT_EQ(13, VoiceCharTable(35).fighter);
    EXPECT_EQ(9, VoiceCharTable(24).fighter);
    FormatOptionValue(kFormatNumber, -7, text, sizeof text);
    EXPECT_STREQ("-7", text);
    FormatOptionValue(kFormatTrack, 0, text, sizeof text);
    EXPECT_STREQ(GetAsciiMessage(325), text);
    // Track names lie in a row from message 325: track 0 is 325 and track 31 is 325 + 31 = 356.
    EXPECT_STREQ(GetAsciiMessage(356), GetBGMName(31));
    // Past the last track the answer is a null pointer, while an unknown fighter below gives an
    // empty string. A caller has to test the track name before using it as text.
    EXPECT_EQ(nullptr, GetBGMName(32));
    EXPECT_STREQ("", GetCharaNameText(16));
}

// ---------------------------------------------------------------------------
// The screen under input
// ---------------------------------------------------------------------------

TEST(OptionScreen, TheFirstTenFramesAfterOpeningIgnoreInput) {
    Screen s;
    s.Command(0);
    EXPECT_EQ(10, s.Info().inputDelay);
    // Both stay at -1 if the cursor never moves in the 40 frames, so the checks at the end fail
    // instead of passing on a press that was never taken.
    int moved = -1, delayAtMove = -1;
    for (int f = 0; f < 40 && moved < 0; ++f) {
        // Down is held on even frames and released on odd ones, so a fresh press arrives every
        // second frame and the first one to be accepted marks the end of the delay.
        s.harness.Frame(f % 2 == 0 ? Bit(otest::kDown) : 0);
        if (s.Info().cursor != 0) moved = f, delayAtMove = s.Info().inputDelay;
    }
    // The delay runs while the cursor reads input, once the window is open.
    EXPECT_GE(moved, 10) << "a press lands only once the delay has run out";
    EXPECT_EQ(0, delayAtMove);
}

TEST(OptionScreen, TheMusicAndEffectTestsSkipTheirExcludedNumbers) {
    Screen s;
    // The screen gets a plain pointer and the test keeps the ownership. With 150 sounds the
    // numbers run from 0 to 149, which leaves one playable sound, 149, above the excluded 140 to
    // 148.
    auto effects = otest::SilentBank(150);
    s.Info().seBank = effects.get();
    s.Open();
    s.Enter(otest::kRowSound);
    ASSERT_EQ(4, s.Group());
    for (int i = 0; i < 3; ++i) s.Tap(otest::kDown);  // the BGM test row
    std::set<int> tracks;
    // Of the 32 tracks set by Screen, 13 and 31 are left out, so 30 remain. 34 presses go more
    // than once round, and the set drops the repeats; a shorter loop could miss a track and fail
    // the count.
    for (int i = 0; i < 34; ++i) {
        s.Tap(otest::kRight);
        tracks.insert(s.Info().values[13]);
    }
    EXPECT_EQ(30u, tracks.size()) << "every track but two";
    EXPECT_FALSE(tracks.count(13));
    EXPECT_FALSE(tracks.count(31));
    s.Tap(otest::kDown);  // the effect test
    std::set<int> sounds;
    // From 0 the twenty presses give 149, then jump to 139 and run down to 121, so the loop
    // crosses both the wrap and the excluded block.
    for (int i = 0; i < 20; ++i) {
        s.Tap(otest::kLeft);
        sounds.insert(s.Info().values[14]);
    }
    for (int e = 140; e <= 148; ++e) EXPECT_FALSE(sounds.count(e)) << e;
    EXPECT_TRUE(sounds.count(149) && sounds.count(139)) << "left from 0 wraps to 149 and goes on past 140";
}

TEST(OptionScreen, EmptyTestsRefuseTheirRowsAndMissingVoiceFilesGiveBanksOfNoSounds) {
    // Nothing is added to this archive before it starts, so every voice file the screen asks for
    // is absent.
    kdtest::ServedArchive served("options_voices");
    ASSERT_TRUE(served.Start());
    Screen s;
    s.Info().bgmTracks = 0;
    auto none = otest::SilentBank(0);
    s.Info().seBank = none.get();
    OptionMenuInfo& info = s.Info();
    // These are the music test, the effect test and the two voice tests. No tracks, an empty
    // effect bank and voice banks not yet loaded leave each of them with nothing to choose.
    for (int v : {13, 14, 16, 17}) EXPECT_EQ(0, info.IsEnabled(v)) << v;
    s.Open();
    s.Enter(otest::kRowSound);
    // Down from the SE volume skips the music and effect tests and both
    // voice tests: the voice choice follows.
    for (int i = 0; i < 3; ++i) s.Tap(otest::kDown);
    EXPECT_EQ(5, info.cursor) << "rows 3 and 4 are refused";
    s.Tap(otest::kConfirm, 4);  // load the voices of entry 0: no files here
    // loadedVoice follows requestedVoice once the load is over, so the loop ends when the two
    // agree. The limit of 50 keeps a load that never ends from hanging the test.
    for (int i = 0; i < 50 && info.loadedVoice != info.requestedVoice; ++i) {
        NextFile::WaitIdle();  // each frame sees the loads it asked for
        s.harness.Frame();
    }
    // The load counts as finished for entry 0 although no file was found. Without that the screen
    // would stay in its loading state; the missing files show as sound counts of 0 instead.
    ASSERT_EQ(0, info.loadedVoice);
    EXPECT_EQ(0, s.screen->VoiceBank1().GetSoundCount());
    EXPECT_EQ(0, s.screen->VoiceBank2().GetSoundCount());
    EXPECT_EQ(0, info.IsEnabled(16)) << "a bank of no sounds has no value";
    EXPECT_EQ(0, info.IsEnabled(17));
    s.Tap(otest::kDown);
    EXPECT_EQ(8, info.cursor) << "both voice tests are passed over";
    // The cursor is on row 8 by now, so these presses belong to that row, and the voice test's
    // value must stay where it was.
    for (int i = 0; i < 3; ++i) s.Tap(otest::kRight);
    EXPECT_EQ(0, info.values[16]);
}

TEST(OptionScreen, VoiceBanksOfTheChosenFighterLoadAndPlay) {
    kdtest::ServedArchive served("options_voices13");
    kit::WaveLayout layout;
    const kit::Bytes wave = kit::MakeWave16(layout, std::vector<int16_t>(800, 100));
    const std::string folder = CharaPath::ScriptFolder(13, false);
    ASSERT_FALSE(folder.empty());
    // The two files hold different numbers of sounds, 3 and 2, so the counts checked later prove
    // which file went into which bank. 02 is the chosen voice set and 03 the file that the
    // fighter's sets share.
    served.Add(folder + "02.bin", kit::MakeSoundBank({wave, wave, wave}));
    served.Add(folder + "03.bin", kit::MakeSoundBank({wave, wave}));
    ASSERT_TRUE(served.Start());
    Screen s;
    OptionMenuInfo& info = s.Info();
    // A bank with sounds and the 32 tracks keep rows 3 and 4 open, so it takes five steps down to
    // reach row 5. In the test with empty banks three steps were enough.
    auto effects = otest::SilentBank(4);
    info.seBank = effects.get();
    s.Open();
    s.Enter(otest::kRowSound);
    for (int i = 0; i < 5; ++i) s.Tap(otest::kDown);
    ASSERT_EQ(5, info.cursor) << "the voice choice";
    s.Tap(otest::kLeft);
    ASSERT_EQ(35, info.values[15]) << "left from the first choice wraps to the last";
    s.Tap(otest::kConfirm, 2);
    // The wait is on the number 35 itself and not on a difference from requestedVoice, so a load
    // of some other entry cannot end it early.
    for (int i = 0; i < 100 && info.loadedVoice != 35; ++i) {
        NextFile::WaitIdle();
        s.harness.Frame();
    }
    ASSERT_EQ(35, info.loadedVoice);
    EXPECT_EQ(3, s.screen->VoiceBank1().GetSoundCount()) << "voice set C of fighter 13";
    EXPECT_EQ(2, s.screen->VoiceBank2().GetSoundCount()) << "the fighter's common file";
    EXPECT_EQ(1, info.IsEnabled(16));
    int32_t lo = 0, hi = 0;
    // The upper end is the last index, not the count: the 3 sounds of the first bank give 2. Had
    // value 17 been tied to the second bank, with its 2 sounds, this would read 1.
    info.Range(17, &lo, &hi);
    EXPECT_EQ(2, hi);
    s.Tap(otest::kDown);
    ASSERT_EQ(6, info.cursor);
    // Row 6 edits value 17, so row and value numbers do not match here; the confirm that follows
    // plays sound 1 of the first bank.
    s.Tap(otest::kRight);
    EXPECT_EQ(1, info.values[17]);
    s.Tap(otest::kConfirm);
    EXPECT_TRUE(s.screen->VoiceBank1().IsPlaying(1));
}

TEST(OptionScreen, BackingOutOfTheTopGroupAsksToCloseAndTheIdleGroupFollows) {
    Screen s;
    s.Open();
    EXPECT_EQ(0, s.Group());
    s.Enter(otest::kRowDisplay);
    EXPECT_EQ(3, s.Group());
    s.Tap(otest::kBack, 12);
    EXPECT_EQ(0, s.Group());
    EXPECT_EQ(otest::kRowDisplay, s.Info().cursor) << "the cursor comes back to its row";
    // Command 1 asks whether the player wants to leave. Backing out of an inner group goes to
    // group 0 and must not count as such a wish.
    EXPECT_EQ(0, s.Command(1));
    s.Tap(otest::kBack, 4);
    EXPECT_EQ(1, s.Command(1));
    // The answer 1 is a request and closes nothing by itself. The caller has to send command 2,
    // and the idle group is then in place one frame later.
    s.Command(2);
    s.harness.Frame();
    EXPECT_EQ(kOptionIdleGroup, s.Group());
    EXPECT_FALSE(s.screen->Item(0)->IsActive()) << "no backdrop while closed";
}

// ---------------------------------------------------------------------------
// Key configuration
// ---------------------------------------------------------------------------

struct Column {
    wtest::Harness harness;
    kdcs::pause::CKeyConfig* keys = nullptr;
    explicit Column(int device = 0, int player = 0) {
        EXPECT_TRUE(otest::BuildKitCockpitFonts(nullptr));
        otest::LoadNarrowTable();
        GetGameOptions().SetDefaults();
        // The mode is global and the take-over test changes it, so each column starts again from
        // mode 0. A test that needs another mode sets it after building the column.
        GetGameState().mode = 0;
        keys = kdcs::pause::CKeyConfig::Create(harness.Manager(), &harness.head, 10, player);
        keys->Open(device);
        // Keys are pressed once the column has reached phase 1, its open state; the frame after
        // that lets it settle, so that the first Press meets a column already reading input.
        harness.Until([&] { return keys->GetPhase() == 1; });
        harness.Frame();
    }
    // A reference into the global options and not a copy: the tests use it to read what the column
    // wrote and also to plant a binding by hand.
    KeyMap& Preset(int p) { return GetGameOptions().system.layouts[keys->Player()][p]; }
    // One frame down and one frame up on the chosen device alone, so two calls in a row count as
    // two presses, and the other three devices stay silent.
    void Press(int bit, int device = 0) {
        uint32_t held[4] = {};
        held[device] = Bit(bit);
        harness.Frame(held[0], held[1], held[2], held[3]);
        harness.Frame();
    }
    // Moves down and never up, for at most 16 presses. If the row is not reached it returns
    // without an error, so a test that depends on the row has to check the cursor or the effect.
    void RowTo(int row, int device = 0) {
        for (int i = 0; i < 16 && keys->GetCursor() != row; ++i) Press(otest::kDown, device);
    }
};

TEST(KeyConfig, RebindingCopiesPresetZeroIntoOneSwapsOnConflictAndKeepsItsOwnButton) {
    Column c;
    EXPECT_EQ(1, c.keys->GetCursor()) << "opened on the exit row";
    // Taken by value before any edit, to prove later that rebinding left preset 0 as it was. The
    // edits go into preset 1, which also becomes the selected one.
    const KeyMap builtin = kButtonPresets[0];
    c.RowTo(3);  // A, bound to bit 7
    c.Press(8);  // HeatUp's button
    EXPECT_EQ(1, c.keys->ShownPreset());
    EXPECT_EQ(1, GetGameOptions().system.layoutSelection[0]);
    EXPECT_EQ(0, std::memcmp(&builtin, &c.Preset(0), sizeof builtin)) << "preset 0 keeps its layout";
    EXPECT_EQ(8, c.Preset(1).slot[KeyMap::A]);
    EXPECT_EQ(7, c.Preset(1).slot[KeyMap::HeatUp]) << "the two keys swapped";
    const KeyMap before = c.Preset(1);
    c.Press(8);
    EXPECT_EQ(0, std::memcmp(&before, &c.Preset(1), sizeof before)) << "its own button changes nothing";
    // Bit 5 is the key that leaves on other rows. A goes from button 8 to 5, and D, which held 5,
    // receives the 8, so each button still has one owner. The phase check below shows that the
    // column did not close.
    c.Press(otest::kBack);
    EXPECT_EQ(5, c.Preset(1).slot[KeyMap::A]) << "bit 5 binds on a key row";
    EXPECT_EQ(8, c.Preset(1).slot[KeyMap::D]) << "D had bit 5 and takes A's old button";
    EXPECT_EQ(1, c.keys->GetPhase());
    c.Press(otest::kStart);
    c.Press(15);
    EXPECT_EQ(5, c.Preset(1).slot[KeyMap::A]) << "Start and Back never bind";
    // Restore: only the selected preset.
    c.Preset(0).slot[KeyMap::B] = 12;
    // Row 11 restores the selected preset to its own built-in layout, kButtonPresets[1], and not
    // to the copy of preset 0 it started from. The 12 planted in preset 0 would vanish if both
    // were restored.
    c.RowTo(11);
    c.Press(otest::kConfirm);
    EXPECT_EQ(0, std::memcmp(&kButtonPresets[1], &c.Preset(1), sizeof builtin));
    EXPECT_EQ(12, c.Preset(0).slot[KeyMap::B]) << "the other preset is left alone";
}

TEST(KeyConfig, BitFiveLeavesFromTheExitPresetAndRestoreRowsOnly) {
    // 1 is the exit row, 2 the preset row, 11 the restore row, and 4 stands for the key rows,
    // where the same press is taken as a binding.
    for (int row : {1, 2, 11, 4}) {
        Column c;
        c.RowTo(row);
        c.Press(otest::kBack);
        const bool leaves = row != 4;
        // On row 4 the column never closes, so the wait runs through its 30 frames; that rules out
        // a close that comes late.
        c.harness.Until([&] { return !c.keys->IsOpen(); }, 30);
        EXPECT_EQ(leaves, !c.keys->IsOpen()) << "row " << row;
        if (leaves) {
            EXPECT_EQ(1, c.keys->GetResult());
        }
    }
}

TEST(KeyConfig, StartOnAThirdDeviceTakesOverAnEmptyColumnOutsideTheArcadeModes) {
    for (int mode : {0, 1, 2, 7}) {
        // The constructor sets mode 0, so the mode under test is written afterwards and the column
        // opened again with it. It is player 1's column, left without a device.
        Column c(kdcs::pause::kNoDevice, 1);
        GetGameState().mode = mode;
        c.keys->Open(kdcs::pause::kNoDevice);
        EXPECT_FALSE(c.keys->IsItemEnabled(3)) << "every row grey without a device";
        c.Press(otest::kStart, 0);  // the menu device does not take it
        EXPECT_EQ(kdcs::pause::kNoDevice, c.keys->GetDevice());
        c.Press(otest::kStart, 2);
        const bool joins = mode != 1 && mode != 2;
        EXPECT_EQ(joins ? 2 : kdcs::pause::kNoDevice, c.keys->GetDevice()) << "mode " << mode;
        if (joins) {
            EXPECT_TRUE(c.keys->IsItemEnabled(3));
            // The move is made with device 2. Start has done more than change the number GetDevice
            // gives: the column now reads its cursor keys from that device.
            c.RowTo(4, 2);
            EXPECT_EQ(4, c.keys->GetCursor()) << "the new device moves the cursor";
        }
    }
}

// ---------------------------------------------------------------------------
// Ranking data and viewer
// ---------------------------------------------------------------------------

TEST(RankingData, RatingsRowsAndTheTwoSorts) {
    struct Case {
        int a, b, want;
    };
    // 5 means even, and swapped scores mirror around it: 10 to 5 gives 6 and 5 to 10 gives 4. The
    // length of the record counts as well, since 15 to 0 gives 8, and a million to 0 still ends at
    // 9.
    for (const Case c : {Case{0, 0, 5}, Case{3, 3, 5}, Case{10, 5, 6}, Case{5, 10, 4}, Case{95, 5, 9}, Case{5, 95, 1},
                         Case{15, 0, 8}, Case{1000000, 0, 9}})
        EXPECT_EQ(c.want, CRankingData::MatchupRating(c.a, c.b)) << c.a << " v " << c.b;
    CCharacterLog::Row rows[kLogCharacters] = {};
    CCharacterLog log;
    // The log keeps pointing at this array, so the wins and uses written into rows further down
    // are seen by the next Build without linking again.
    log.Link(rows);
    CRankingData empty;
    empty.Build(&log);
    ASSERT_EQ(12, empty.Count());
    EXPECT_EQ(13, empty.GetRowChara(0)) << "equal uses keep the display order: 13 first";
    EXPECT_EQ(0, empty.GetRowChara(1));
    EXPECT_EQ(12, empty.GetRowChara(11));
    // Word 0 of a row holds the uses, 7 + 7 + 9 = 23 in total. Characters 3 and 5 are level on
    // purpose, so their order has to come from the display order.
    rows[3][0] = 7, rows[5][0] = 7, rows[1][0] = 9;
    rows[3][15 + 5] = 30;  // 3 beat 5 thirty times (the log's wins start at word 15)
    CRankingData data;
    data.Build(&log);
    EXPECT_EQ(23u, data.TotalUses());
    EXPECT_EQ(1, data.GetRowChara(0));
    EXPECT_EQ(3, data.GetRowChara(1)) << "3 before 5 on equal uses";
    EXPECT_EQ(5, data.GetRowChara(2));
    // Match-ups are asked for by place in the sorted list and not by character: places 1 and 2 are
    // characters 3 and 5 here. After another sort the same indices mean other characters.
    EXPECT_EQ(CRankingData::MatchupRating(30, 0), data.GetMatchup(1, 2));
    data.SortByMatchupTotal();
    EXPECT_EQ(3, data.GetRowChara(0)) << "the best match-ups first";
    // The thirty losses to 3 lower one of 5's ratings below even while the others stay at 5, so it
    // has the smallest total and falls to the last of the 12 places.
    EXPECT_EQ(5, data.GetRowChara(11));
}

struct Viewer {
    wtest::Harness harness;
    OptionRankingTask* view = nullptr;
    explicit Viewer(CNextGraphic* graphic = nullptr) : harness(graphic) {
        EXPECT_TRUE(otest::BuildKitCockpitFonts(graphic ? graphic->TexManager() : nullptr));
        otest::LoadNarrowTable();
        view = OptionRankingTask::Create(harness.Manager(), &harness.head, 10, 100);
        harness.Frame();
    }
    void Tap(int bit) {
        harness.Frame(Bit(bit));
        harness.Frame();
    }
    // State 3 is the resting state in which the viewer takes keys. Tests call this after opening
    // or turning a page; a key sent earlier would fall into the window's movement.
    void Settle() {
        harness.Until([&] { return view->GetState() == 3; }, 40);
    }
};

TEST(RankingViewer, PagesWrapEachTurnClosingAndReopeningTheWindow) {
    Viewer v;
    EXPECT_TRUE(v.view->IsClosed()) << "the viewer rests closed";
    v.view->Open();
    v.Settle();
    ASSERT_EQ(3, v.view->GetState());
    EXPECT_EQ(0, v.view->Page());
    // Checked after a single frame: the page number changes with the press, before the window has
    // begun to close, which the next frame shows.
    v.harness.Frame(Bit(otest::kLeft));
    EXPECT_EQ(5, v.view->Page()) << "left on page 0";
    v.harness.Frame();
    EXPECT_EQ(kdcs::scn::kWindowClosing, v.view->Window()->state) << "the turn closes the window";
    // The window may reopen in the frame it finishes closing.
    bool reopened = false;
    for (int i = 0; i < 30 && v.view->GetState() != 3; ++i) {
        v.harness.Frame();
        reopened = reopened || v.view->Window()->state == kdcs::scn::kWindowOpening;
    }
    EXPECT_TRUE(reopened) << "the new page opens the window again";
    EXPECT_EQ(3, v.view->GetState());
    v.harness.Frame(Bit(otest::kRight));
    EXPECT_EQ(0, v.view->Page()) << "right on page 5";
    v.Settle();
    v.Tap(otest::kBack);
    v.harness.Until([&] { return v.view->IsClosed(); }, 30);
    EXPECT_TRUE(v.view->IsClosed());
}

TEST(RankingViewer, ScrollLimitsAndAGlideThatLandsOnALine) {
    Viewer v;
    v.view->Open();
    v.Settle();
    // Pages 0 and 2 hold 20 and 12 lines, and their limits of 12 and 4 leave 8 in view on both.
    // Page 5 fits whole and cannot scroll.
    const int limits[6] = {12, 12, 4, 31, 12, 0};
    for (int page = 0; page < 6; ++page) {
        ASSERT_EQ(page, v.view->Page());
        EXPECT_EQ(limits[page], v.view->ScrollLimit()) << "page " << page;
        int glides = 0;
        // 40 presses are more than the largest limit, 31, so each page is also pushed against its
        // end. State 5 is a glide, and a press at the end must not start one, which is why the
        // glides are counted.
        for (int i = 0; i < 40; ++i) {
            v.harness.Frame(Bit(otest::kDown));
            if (v.view->GetState() == 5) {
                ++glides;
                for (int f = 0; f < 6; ++f) v.harness.Frame();
                ASSERT_EQ(3, v.view->GetState());
                EXPECT_FLOAT_EQ(static_cast<float>(v.view->Scroll() * v.view->LineStep()), v.view->Offset())
                    << "on a whole line, page " << page;
            }
            v.harness.Frame();
        }
        // Scrolling down counts below zero, so the end of the page is the negative limit, and
        // Offset is negative along with it.
        EXPECT_EQ(-limits[page], v.view->Scroll()) << "page " << page;
        EXPECT_EQ(limits[page], glides);
        v.Tap(otest::kRight);
        v.Settle();
    }
}

TEST(RankingViewer, LinesOfTheSixPagesFromTheirTables) {
    GameState& game = GetGameState();
    RankingRow score[kRankingRows] = {}, wins[kRankingRows] = {};
    std::memcpy(score, kDefaultScoreRows, sizeof score);
    std::memcpy(wins, kDefaultStreakRows, sizeof wins);
    // A name that fills its field without a terminator.
    std::memset(score[0].name, 'Q', sizeof score[0].name);
    // Nine digits, one more than the field shows. The capped 99999999 does not occur inside
    // 123456789, so finding it proves the cap.
    score[0].score = 123456789u;
    game.ranking.Link(score, wins);
    CCharacterLog::Row rows[kLogCharacters] = {};
    game.characterLog.Link(rows);
    RankingTables& survival = kdcs::sr::GetSrInfo().rankings;
    std::memset(survival.tables[13][0].name, 'Z', 8);
    // One win reads singular, in the line's own language, padded to the
    // plural's length so that the centred lines keep their columns.
    wins[19].streak = 1;
    survival.tables[13][1].score = 1;
    Viewer v;
    char place[64];
    FormatPlace(1, place, sizeof place);
    const std::string first = v.view->GetLine(0).text;
    EXPECT_EQ(0u, first.find(std::string(place) + ": ")) << first;
    EXPECT_NE(std::string::npos, first.find("99999999")) << "the score is capped: " << first;
    EXPECT_EQ(20, v.view->LineCount());
    v.view->BuildPage(2);
    EXPECT_EQ(12, v.view->LineCount());
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(std::string::npos, std::string(v.view->GetLine(i).text).find(":  0%")) << "an empty log: 0 %";
    v.view->BuildPage(3);
    EXPECT_EQ(84, v.view->LineCount());
    EXPECT_STREQ(GetCharaNameText(13), v.view->GetLine(7).text) << "character 13's block second";
    EXPECT_NE(std::string::npos, std::string(v.view->GetLine(8).text).find("ZZZZZZZZ:")) << "8 bytes, no more";
    EXPECT_NE(std::string::npos, std::string(v.view->GetLine(8).text).find(" WINS")) << v.view->GetLine(8).text;
    // The length is compared first, because for a line shorter than the ending the unsigned
    // subtraction would wrap to a huge position.
    auto endsWith = [](const std::string& line, const std::string& end) {
        return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    EXPECT_TRUE(endsWith(v.view->GetLine(9).text, "    1 WIN ")) << v.view->GetLine(9).text;
    otest::LoadNarrowTable(2);  // the survival entries count in the language's word
    // Lines hold finished text, so a new table shows on a page after it is built again.
    v.view->BuildPage(3);
    EXPECT_NE(std::string::npos, std::string(v.view->GetLine(8).text).find(" SIEGE")) << v.view->GetLine(8).text;
    EXPECT_TRUE(endsWith(v.view->GetLine(9).text, "    1 SIEG ")) << v.view->GetLine(9).text;
    const int32_t language = kdcs::GetKDCSInfo().language;
    kdcs::GetKDCSInfo().language = 2;
    v.view->BuildPage(1);
    EXPECT_TRUE(endsWith(v.view->GetLine(19).text, "    1 SIEG ")) << v.view->GetLine(19).text;
    EXPECT_TRUE(endsWith(v.view->GetLine(0).text, " SIEGE")) << v.view->GetLine(0).text;
    // A German place ends in its stop ("1."): a blank after it, no colon,
    // and the name where the colon's column put it.
    for (int page : {0, 1, 2, 4}) {
        v.view->BuildPage(page);
        const std::string line = v.view->GetLine(0).text;
        EXPECT_EQ(std::string::npos, line.find(".:")) << "page " << page << ": " << line;
        EXPECT_EQ(0u, line.find(page <= 1 ? "   1.  " : "1.  ")) << "page " << page << ": " << line;
    }
    // The German table is still loaded here, yet page 1 goes back to WIN. Its word follows the
    // language setting, while the survival page took its word from the table.
    kdcs::GetKDCSInfo().language = 1;
    v.view->BuildPage(1);
    EXPECT_TRUE(endsWith(v.view->GetLine(19).text, "    1 WIN ")) << v.view->GetLine(19).text;
    EXPECT_TRUE(endsWith(v.view->GetLine(0).text, " WINS")) << v.view->GetLine(0).text;
    kdcs::GetKDCSInfo().language = language;
    otest::LoadNarrowTable();
    v.view->BuildPage(5);
    ASSERT_EQ(13, v.view->LineCount()) << "the columns' heading, then the 12 rows";
    const std::string heading = v.view->GetLine(0).text, row = v.view->GetLine(1).text;
    EXPECT_EQ("                A B C D E F G H I J K L    ", heading) << "blanks over the names and the sums";
    EXPECT_EQ(row.size(), heading.size()) << "each line is centred: the heading as long as a row";
    EXPECT_EQ("A ", row.substr(0, 2)) << "each row starts with its column's letter";
    EXPECT_EQ("- ", row.substr(16, 2)) << "the diagonal under the row's own letter";
    // Column n starts at 16 + 2 * n, after 16 characters of name, so the last row meets itself at
    // 16 + 22 = 38. A wider name field would move every one of these positions.
    EXPECT_EQ("- ", std::string(v.view->GetLine(12).text).substr(16 + 2 * 11, 2));
    // The linked arrays are locals of this test while the game state is global, so the links are
    // cut before they go. The survival tables are global themselves and are reset instead.
    game.ranking.Link(nullptr, nullptr);
    game.characterLog.Link(nullptr);
    survival.ResetTable(-1);
}

TEST(RankingViewer, PlaceTextsTakeOnlyANumberAndTheFadeNeedsALineStep) {
    Viewer v;
    static kit::Bytes table;
    std::vector<std::string> narrow(300);
    // 278 is the text that places are made from. Handed to printf with one number, %s and %n would
    // look for arguments that are not there, so FormatPlace has to treat everything but the number
    // as plain text.
    narrow[278] = "%s%n%d!";
    table = kit::WriteMessageTable(narrow);
    kdcs::GetAsciiMessageData().SetMessageFile(table.data(), table.size());
    kdcs::GetAsciiMessageData().Relocate();
    char place[64];
    FormatPlace(1, place, sizeof place);
    EXPECT_STREQ("%s%n1!", place) << "only the number is a conversion";
    otest::LoadNarrowTable();
    v.view->BuildPage(0);
    const int step = v.view->LineStep();
    // The expected values below divide by the step, so a zero has to stop the test here.
    ASSERT_GT(step, 0);
    EXPECT_EQ(255, v.view->EdgeAlpha(OptionRankingTask::kTop));
    // The division comes first and drops its remainder. If the step were 24, each pixel would cost
    // 10, and 4 pixels above the top would give 215; a full step would still leave 15, so the 0
    // expected there is a cut-off of its own.
    EXPECT_EQ(255 - (255 / step) * 4, v.view->EdgeAlpha(OptionRankingTask::kTop - 4));
    EXPECT_EQ(0, v.view->EdgeAlpha(OptionRankingTask::kTop - step));
}

// ---------------------------------------------------------------------------
// Achievement groups
// ---------------------------------------------------------------------------

class PostedNotices final : public IInfoBox {
public:
    void Post(int first, int second, bool atFront) override {
        EXPECT_EQ(116, first);
        EXPECT_FALSE(atFront);
        seconds.push_back(second);
    }
    std::vector<int> seconds;
};

TEST(AchievementGroups, GrantsUnlockTheGroupsTheyComplete) {
    struct Step {
        int achievement;
        std::vector<int> messages;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Message m belongs to group m - 65: 67 and 68 are groups 2 and 3, and 99 is group 34. Several
    // groups opened by one grant are expected in rising order.
    const Case cases[] = {
        {"51 opens groups 2 and 3 at once", {{51, {67, 68}}}},
        {"22 alone opens group 22; 23 then opens 7, 25 and 34 waits for 26",
         {{22, {87}}, {23, {72, 90}}, {26, {73, 91, 99}}}},
        {"an unlisted number only marks", {{40, {}}}},
        {"53 and beyond change nothing", {{53, {}}, {-1, {}}, {1000, {}}}},
    };
    for (const Case& c : cases) {
        GetUnlockRecord().Reset();
        PostedNotices box;
        // The box in use is global and ours is a local, so the old one is put back at the end of
        // each case.
        IInfoBox* saved = GetInfoBox();
        SetInfoBox(&box);
        const UnlockRecord before = GetUnlockRecord();
        for (const Step& s : c.steps) {
            box.seconds.clear();
            kdcs::SetUnlockCondition(s.achievement);
            EXPECT_EQ(s.messages, box.seconds) << c.what << ", achievement " << s.achievement;
            // Takes the message back to its group and on to the secret: 67 is group 2, and secret
            // 83 + 2 = 85 must be set.
            for (int m : s.messages) EXPECT_EQ(1, GetUnlockRecord().Secret(m - 65 + 83)) << c.what << " " << m;
            // -1 and 1000 lie outside the array, so they are not looked up; for those the
            // comparison with the copy made before shows that nothing was written.
            if (s.achievement >= 0 && s.achievement < UnlockRecord::kAchievements) {
                EXPECT_EQ(1, GetUnlockRecord().achievements[s.achievement]);
            }
        }
        if (c.steps[0].achievement >= 53) {
            EXPECT_EQ(0, std::memcmp(before.achievements, GetUnlockRecord().achievements, sizeof before.achievements));
            EXPECT_EQ(0, std::memcmp(before.secrets, GetUnlockRecord().secrets, sizeof before.secrets));
        }
        // Granting again posts nothing: the secrets are tested first.
        box.seconds.clear();
        for (const Step& s : c.steps) kdcs::SetUnlockCondition(s.achievement);
        EXPECT_TRUE(box.seconds.empty()) << c.what;
        SetInfoBox(saved);
    }
    GetUnlockRecord().Reset();
}

TEST(AchievementGroups, GroupThirteenNeedsAllFour) {
    GetUnlockRecord().Reset();
    // Three of the four are granted and the secret must stay 0; 23 then completes the group.
    // Secret 83 + 13 = 96 is the one watched.
    for (int a : {19, 22, 25}) kdcs::SetUnlockCondition(a);
    EXPECT_EQ(0, GetUnlockRecord().Secret(83 + 13));
    kdcs::SetUnlockCondition(23);
    EXPECT_EQ(1, GetUnlockRecord().Secret(83 + 13));
    GetUnlockRecord().Reset();
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Sequence 23: the option screen alone
// ---------------------------------------------------------------------------

class MainMenuMark final : public CNextSequence {
public:
    void Run() override {}
};
int g_mainMenus = 0;
// Takes the place of the real main menu and counts how often one is created. The new object is
// handed to the sequence system, which DeleteAll clears at the end.
CNextSequence* MakeMainMenuMark(void*) {
    ++g_mainMenus;
    return new MainMenuMark;
}

TEST(OptionSequence, TheScreenAloneOpensBacksOutAndHandsOverToTheMainMenu) {
    kdtest::ServedArchive served("options_seq23");
    served.Add("data/menu/menu_eng/option.bin", kit::WriteMenuLayoutPack(kit::MakeOptionLayout()));
    ASSERT_TRUE(served.Start());
    wtest::Harness harness;
    EXPECT_TRUE(otest::BuildKitCockpitFonts(nullptr));
    otest::LoadNarrowTable();
    CNextSequence::DeleteAll();
    RegisterFrontendModules();
    // Read after the modules are registered, so that it holds the real creator, and the mark is
    // set after that too. Registering the modules later could put the real main menu back over it.
    const SequenceCreator saved = GetSequenceCreator(SequenceId::MainMenu);
    RegisterSequenceCreator(SequenceId::MainMenu, MakeMainMenuMark);
    // A destructor does the clean-up, so it also runs when an ASSERT leaves the test early. It
    // deletes the sequences before the old creator returns, and being declared last it runs before
    // the harness and the archive go.
    struct Restore {
        SequenceCreator saved;
        ~Restore() {
            CNextSequence::DeleteAll();
            RegisterSequenceCreator(SequenceId::MainMenu, saved);
        }
    } restore{saved};
    g_mainMenus = 0;
    CreateSequence(SequenceId::MenuKind1);
    // Feeds device 0's record and runs the sequences directly, since here the menu sequence and
    // not the harness's own task manager has to step the screen.
    auto frame = [&](uint32_t held) {
        CGameInput& pad = wtest::Harness::Record(0);
        pad.ShiftMasks();
        pad.UpdateMasks(held, false);
        CNextSequenceTop::Static().RunAll();
    };
    // Gives -1 while there is no next sequence or it is of another type, so the loop below keeps
    // waiting in those cases as it does in the early states.
    auto menuState = [] {
        CNextSequence* q = CNextSequenceTop::Current()->GetNext();
        return q && dynamic_cast<kdcs::CSMenuSeq*>(q) ? q->GetState() : -1;
    };
    // The layout loads on the file thread; the screen shows once it has.
    int f = 0;
    // The sleep gives the file thread real time; without it the 3000 frames could pass before the
    // layout has been read.
    for (; f < 3000 && menuState() < 2; ++f) {
        frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(2, menuState()) << "the option screen is up";
    for (f = 0; f < 30; ++f) frame(0);
    EXPECT_EQ(0, g_mainMenus) << "a screen that read its layout stays up until backed out";
    // Back is down for one frame in eight, so presses lost to the opening delay are followed by
    // fresh ones. The loop stops at the first main menu, and the final check wants exactly one.
    for (f = 0; f < 200 && g_mainMenus == 0; ++f) frame(f % 8 == 0 ? Bit(otest::kBack) : 0);
    EXPECT_EQ(1, g_mainMenus) << "backing out of the top group ends sequence 23 with the main menu";
}

}  // namespace
