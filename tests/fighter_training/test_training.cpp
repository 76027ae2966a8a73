// The training dummy: guard choice, training guard, life refill, dummy
// action and air recovery, recording and playback, counter hits, the
// read-outs and the key display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/AttackRecord.h"
#include "actor/CharaTask.h"
#include "actor/PlayerTask.h"
#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameStateWords.h"
#include "app/KeyDisplay.h"
#include "records/TrainingInfo.h"
#include "app/BattleState.h"

namespace {

constexpr uint32_t kRight = InputBit(InputBits::Right), kA = InputBit(InputBits::A), kB = InputBit(InputBits::B),
                   kBack = InputBit(InputBits::Back), kAppeal = InputBit(InputBits::Appeal),
                   kGachi = InputBit(InputBits::Gachi), kDown = InputBit(InputBits::Down),
                   kUp = InputBit(InputBits::Up);

// Gives the combo numbers a test sets by hand, so no real combo has to be played. pCombo counts
// p's hits on d, dCombo those of d on p.
struct HitCombo : NullComboCounter {
    int32_t hits = 0, damage = 0;
    int32_t GetHits() const override { return hits; }
    int32_t GetDamage() const override { return damage; }
};

// p (side 0, device 0) is the player, d (side 1, device 1) the dummy.
class TrainingTest : public ::testing::Test {
protected:
    // Mode, training info, options and input records are shared by the whole program, so each test
    // starts by putting them back. The fighters are fixture members and already exist when this
    // runs; here they only get their links, sides and counters.
    void SetUp() override {
        CharaChain::Reset();
        GetBattleState() = BattleState{};
        GameStateMode() = GameMode::Training;
        GetTrainingInfo().Reset();
        GetGameOptions().SetDefaults();
        for (CGameInput& r : GetGameInputs().records) r.Clear();
        p.opponent = &d;
        p.target = &d;
        d.opponent = &p;
        d.target = &p;
        p.side = p.device = 0;
        d.side = d.device = 1;
        p.comboCounter = &pCombo;
        d.comboCounter = &dCombo;
    }
    // Leaves the shared mode at Versus, so a later test in the same program does not start in
    // training by accident.
    void TearDown() override {
        GameStateMode() = GameMode::Versus;
        GetTrainingInfo().Reset();
        GetGameOptions().SetDefaults();
    }
    static CGameInput& Command(PlayerTask& f) { return GetGameInputs().Record(GameInputs::kPlayerGroup, f.device); }
    // The device records start at index 8, one per device. They are separate from the command
    // records: a dummy setting can copy one of these into the dummy's command record.
    static CGameInput& Raw(PlayerTask& f) { return GetGameInputs().records[8 + f.device]; }
    // A frame of the device: held, with pressed from the frame before.
    static void Device(CGameInput& r, uint32_t held) {
        // The shift comes first, so that UpdateMasks compares held with the frame before. Without
        // it a held button could not be told from a newly pressed one.
        r.ShiftMasks();
        r.UpdateMasks(held, true);
    }
    // One game frame. The player goes before the dummy, and the recording tests rely on that: a
    // stop by the player takes effect before the dummy's update could store the frame. The
    // displays come last and show the state both updates left.
    void Frame() {
        p.Update();
        d.Update();
        p.UpdateTrainingDisplay();
        d.UpdateTrainingDisplay();
    }

    PlayerTask p{0, nullptr, nullptr, 0};
    PlayerTask d{1, nullptr, nullptr, 0};
    HitCombo pCombo, dCombo;
};

// Runs one dummy update per row. Setting 0 guards only with an open window and no combo running,
// while setting 2 guards with window 0 and a combo of 3. Settings 4 and 5 pick a stance instead of
// the automatic guard.
TEST_F(TrainingTest, GuardChoiceFollowsTheSetting) {
    struct Case {
        int32_t setting, action, window, comboHits;
        bool pending;
        int32_t autoGuard, stand, crouch;
    };
    const Case cases[] = {
        {0, 0, 30, 0, true, 1, 0, 0},   // within the window after a hit
        {0, 0, 0, 0, true, 0, 0, 0},    // window over
        {0, 0, 30, 2, true, 0, 0, 0},   // a combo runs against the dummy
        {1, 0, 30, 0, true, 0, 0, 0},   // no guard
        {2, 0, 0, 3, true, 1, 0, 0},    // always
        {4, 0, 0, 0, true, 0, 1, 0},    // stand
        {5, 1, 0, 0, true, 0, 0, 1},    // crouch
        {9, 0, 30, 0, true, 0, 0, 0},   // unknown value
        {2, 0, 30, 0, false, 0, 0, 0},  // no hit pending
        {2, 3, 30, 0, true, 0, 0, 0},   // computer-played dummy
        {4, 5, 30, 0, true, 0, 0, 0},   // device-played dummy
    };
    for (const Case& c : cases) {
        GetTrainingInfo().SetGuardRule(c.setting);
        GetTrainingInfo().SetDummyAction(c.action);
        d.guardWindow = c.window;
        pCombo.hits = c.comboHits;
        // The choice is made only while a hit waits to be applied; the row with setting 2 and no
        // pending hit gets no guard.
        d.receivedHit.valid = c.pending ? 1 : 0;
        d.Update();
        const std::string at = "setting " + std::to_string(c.setting) + " action " + std::to_string(c.action);
        EXPECT_EQ(c.autoGuard, d.guardAuto) << at;
        EXPECT_EQ(c.stand, d.guardStand) << at;
        EXPECT_EQ(c.crouch, d.guardCrouch) << at;
        // TrainingGuardHolds answers for the automatic guard alone: the stand and crouch rows
        // expect false here although a guard is chosen.
        EXPECT_EQ(c.autoGuard != 0, d.TrainingGuardHolds()) << at;
        // Only d is updated in this loop, so a sum other than 0 would mean that the dummy's choice
        // had spilled over to the player.
        EXPECT_EQ(0, p.guardAuto + p.guardStand + p.guardCrouch) << "the player never guards by the rule";
    }
}

TEST_F(TrainingTest, GuardAfterHitLastsThirtyFrames) {
    // The damage code opens the window with 30 after every hit.
    d.guardWindow = 30;
    d.receivedHit.valid = 0;
    // The window runs down without a pending hit too. 29 updates take it from 30 to 1, so the 30th
    // still finds it open and the 31st finds 0.
    for (int i = 0; i < 29; ++i) d.Update();
    d.receivedHit.valid = 1;
    d.Update();
    EXPECT_EQ(1, d.guardAuto) << "frame 30 after the hit";
    // The hit is still pending, so the missing guard can only come from the window.
    d.Update();
    EXPECT_EQ(0, d.guardAuto) << "frame 31";
}

// Adds up the 0 or 1 of 64 choices. Only the two extremes are ruled out, so the test proves that
// both outcomes occur and does not fix a rate.
TEST_F(TrainingTest, RandomGuardDrawsFromTheCountedGenerator) {
    GetTrainingInfo().SetGuardRule(3);
    d.receivedHit.valid = 1;
    int guarded = 0;
    for (int i = 0; i < 64; ++i) {
        d.Update();
        guarded += d.guardAuto;
    }
    EXPECT_GT(guarded, 0);
    EXPECT_LT(guarded, 64);
}

// Calls ApplyTrainingGuard directly with the choice already set, so neither the setting nor the
// window matters here. The direction depends on the stance, on being airborne and on how the
// attack may be guarded.
TEST_F(TrainingTest, TrainingGuardSetsOneDefenceDirection) {
    using HF = uint32_t;
    struct Case {
        const char* name;
        int32_t stand, crouch;
        bool airborne;
        HF flags;
        int32_t stun;
        bool ignore800;
        bool result;
        uint32_t bit;
    };
    const HF low = HitFlag::GuardSitting, high = HitFlag::GuardStanding, mid = low | high;
    const Case cases[] = {
        {"crouch, low attack", 0, 1, false, low, 0, false, true, 0x100},
        {"crouch, mid attack", 0, 1, false, mid, 0, false, true, 0x200},
        {"stand in the air", 1, 0, true, mid, 0, false, true, 0x1000},
        {"stand, low attack", 1, 0, false, low, 0, false, true, 0x400},
        {"stand, high attack", 1, 0, false, high, 0, false, true, 0x800},
        {"stand, standing throw", 1, 0, false, HitFlag::StandingThrow, 0, false, true, 0x800},
        {"stand, crouching throw", 1, 0, false, HitFlag::CrouchingThrow, 0, false, true, 0x400},
        {"stand, air throw on the ground", 1, 0, false, HitFlag::AirThrow, 0, false, false, 0},
        {"crouch in the air", 0, 1, true, low, 0, false, false, 0},
        {"no choice", 0, 0, false, low, 0, false, false, 0},
        {"in a hit reaction", 1, 0, false, high, 5, false, false, 0},
        {"commands ignored", 0, 1, false, low, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        d.guardStand = c.stand;
        d.guardCrouch = c.crouch;
        d.stunCount = c.stun;
        // Every row starts with all three stance flags set, so that a flag the call clears can be
        // seen to go.
        d.actionFlag.Assign(FighterBit::GuardStance | FighterBit::GuardHit | FighterBit::DefenceStance |
                            (c.airborne ? FighterBit::Airborne : 0u));
        d.ignoreCommand.Assign(c.ignore800 ? 0x800 : 0);
        // 0x8 is a bit the call must leave alone and 0x1000000 the buffered mark. Rows that
        // succeed also start with the old directions 0x300: for the crouching guard of a low
        // attack 0x1000308 has to become 0x108.
        d.branchFlag.Assign(0x8 | 0x1000000 | (c.result ? 0x300 : 0));
        AttackRecord a{};
        a.flags = c.flags;
        EXPECT_EQ(c.result, d.ApplyTrainingGuard(a)) << c.name;
        // Holds for refused rows as well: both guard flags go whether or not a direction is set.
        EXPECT_FALSE(d.actionFlag.Test(FighterBit::GuardStance | FighterBit::GuardHit)) << c.name;
        if (c.result) {
            EXPECT_EQ(0x8u | c.bit, d.branchFlag.Get()) << c.name << ": one direction, the buffered mark gone";
        } else if (c.stun || c.ignore800) {
            // A hit reaction or ignored commands refuse the guard before the branch flags are
            // touched, so the buffered mark stays. The other refused rows are checked only for the
            // result and the guard flags.
            EXPECT_EQ(0x8u | 0x1000000u, d.branchFlag.Get()) << c.name;
            EXPECT_FALSE(d.actionFlag.Test(FighterBit::DefenceStance)) << c.name << ": the stance closes";
        }
    }
}

// The delay is counted in updates: 90 of them use it up without a refill, and the 91st adds 1000 /
// 200 = 5, from 400 to 405.
TEST_F(TrainingTest, LifeRefillsNinetyFramesAfterTheLastHit) {
    d.lifeMax = 1000;
    d.life = 400;
    d.recoverDelay = 90;
    for (int i = 0; i < 90; ++i) d.Update();
    EXPECT_EQ(400, d.life) << "nothing within 90 frames";
    d.Update();
    EXPECT_EQ(405, d.life) << "1/200 of the maximum per frame";

    struct Case {
        const char* name;
        int32_t setting, lifeMax, life, comboHits, stun, expected;
    };
    // The step is 1/200 of the maximum: 998 + 5 would be 1003 and is cut to 1000, while 150 / 200
    // rounds down to 0 and is raised to 1, giving 101.
    const Case cases[] = {
        {"clamped at the maximum", 1, 1000, 998, 0, 0, 1000},
        {"at least 1", 1, 150, 100, 0, 0, 101},
        {"combo running", 1, 1000, 400, 1, 0, 400},
        {"stopped", 1, 1000, 400, 0, 3, 400},
        {"setting off", 0, 1000, 400, 0, 0, 400},
    };
    for (const Case& c : cases) {
        GetTrainingInfo().SetLifeRecovery(c.setting);
        p.lifeMax = c.lifeMax;
        p.life = c.life;
        // With no delay left the first update may refill at once, so one update per row is enough.
        p.recoverDelay = 0;
        p.stunCount = c.stun;
        // The refilled fighter is p here, so the combo that holds the refill back is the one of d.
        dCombo.hits = c.comboHits;
        p.Update();
        EXPECT_EQ(c.expected, p.life) << c.name;
    }
}

// Unlike life, the meter is filled in a single update, from 0 to its maximum, without a delay.
TEST_F(TrainingTest, MeterRefillsWithPracticeSettingThree) {
    GetTrainingInfo().SetPracticeSetting3(1);
    p.magic = 0;
    p.magicMax = 3000;
    p.Update();
    EXPECT_EQ(3000, p.magic);
}

// Setting 0 empties the dummy's commands, 1 and 2 hold a direction, 3 leaves the record as it is
// and marks the dummy as computer-played, 4 and 6 copy a device record.
TEST_F(TrainingTest, DummyActionDrivesItsCommandRecord) {
    struct Case {
        int32_t setting;
        uint32_t expected;
        int32_t cpu;
    };
    const Case cases[] = {{0, 0, 0}, {1, kDown, 0}, {2, kUp, 0}, {3, kA, 1}, {6, kB | kRight, 0}, {4, kGachi, 0}};
    for (const Case& c : cases) {
        GetTrainingInfo().SetDummyAction(c.setting);
        // A is held in both command records beforehand, so an overwritten record differs from an
        // untouched one. Only setting 3 keeps it.
        Device(Command(d), kA);
        Device(Command(p), kA);
        // The two device records hold different buttons, which shows the source of a copy: setting
        // 6 has to give B and Right from index 10, setting 4 Gachi from index 8.
        GetGameInputs().records[8 + 2].raw.held = kB | kRight;
        GetGameInputs().records[8 + 0].raw.held = kGachi;
        d.Update();
        const CGameInput& r = Command(d);
        EXPECT_EQ(c.expected, r.raw.held) << "setting " << c.setting;
        // For the held directions the update writes the pressed and repeat masks too, not only the
        // held one.
        if (c.setting == 1 || c.setting == 2) {
            EXPECT_EQ(c.expected, r.raw.pressed) << "setting " << c.setting;
            EXPECT_EQ(c.expected, r.raw.repeat) << "setting " << c.setting;
        }
        EXPECT_EQ(c.cpu, d.cpuControlled) << "setting " << c.setting;
    }
    EXPECT_EQ(kA, Command(p).raw.held) << "the player's record is its own";
}

// The mark follows the change from closed to open, not the open stance itself: it is set on frame
// 1, gone on frame 2 while the stance stays open, and set again on frame 4 after the closed frame
// 3.
TEST_F(TrainingTest, DummyAttacksWhenTheOpponentOpensItsStance) {
    GetTrainingInfo().SetDummyAttackButton(1);
    const int32_t expected[] = {0, 1, 0, 0, 1};
    const bool stance[] = {false, true, true, false, true};
    for (int i = 0; i < 5; ++i) {
        p.actionFlag.Assign(stance[i] ? FighterBit::DefenceStance : 0u);
        d.Update();
        EXPECT_EQ(expected[i], d.trainingDummyMark) << "frame " << i;
    }
    GetTrainingInfo().SetDummyAttackButton(4);
    // A closed frame comes first, so the next one is a real opening and only the setting can keep
    // the mark at 0.
    p.actionFlag.Assign(0);
    d.Update();
    p.actionFlag.Assign(FighterBit::DefenceStance);
    d.Update();
    EXPECT_EQ(0, d.trainingDummyMark) << "no attack button chosen";
}

// The press depends on height and fall speed together: from 0.3 a fall of 1.0 passes the ground in
// the next step, from 40.0 it does not. Settings 1 and 2 are the range that may press; 0 and 5 do
// nothing.
TEST_F(TrainingTest, AirRecoveryPressesGachiJustBeforeLanding) {
    struct Case {
        const char* name;
        int32_t setting;
        bool window;
        float height, vy;
        bool pressed;
    };
    const Case cases[] = {
        {"about to land", 1, true, 0.3f, -1.0f, true},
        {"high up", 1, true, 40.0f, -1.0f, false},
        {"window closed", 1, false, 0.3f, -1.0f, false},
        {"setting 0", 0, true, 0.3f, -1.0f, false},
        {"setting above 2", 5, true, 0.3f, -1.0f, false},
    };
    for (const Case& c : cases) {
        GetTrainingInfo().SetAirRecovery(c.setting);
        // Action 0 empties the dummy's commands, so a pressed Gachi can only come from the air
        // recovery.
        GetTrainingInfo().SetDummyAction(0);
        // The press marks itself as done; without this reset a row would be held back by the press
        // of an earlier one.
        d.recoveryDone = 0;
        d.branchFlag.Assign(c.window ? 0x8 : 0);
        d.position[1] = c.height;
        d.velocity[1] = c.vy;
        d.Update();
        EXPECT_EQ(c.pressed, (Command(d).raw.pressed & kGachi) != 0) << c.name;
    }
    // Once per window: the next frame does not press again until it reopens.
    GetTrainingInfo().SetAirRecovery(1);
    d.recoveryDone = 0;
    d.branchFlag.Assign(0x8);
    d.position[1] = 0.3f;
    d.Update();
    EXPECT_TRUE(Command(d).raw.pressed & kGachi);
    d.Update();
    EXPECT_FALSE(Command(d).raw.pressed & kGachi) << "done once";
    // One update with the window bit clear is needed in between. It is what takes back the done
    // mark; setting the bit again without it would look like the same window.
    d.branchFlag.Assign(0);
    d.Update();
    d.branchFlag.Assign(0x8);
    d.Update();
    EXPECT_TRUE(Command(d).raw.pressed & kGachi) << "again after the window reopened";
}

// Recording and playback through the players' device records.
class RecordTest : public TrainingTest {
protected:
    // The base set-up must run first, as it resets the training info and the key maps that are
    // changed here.
    void SetUp() override {
        TrainingTest::SetUp();
        GetTrainingInfo().SetRecordPlaybackFlag(1);
        custom = *GetGameOptions().SelectedKeyMap(0);
        // Swapping two slots makes the player's map differ from the defaults, so PresetIsCustom
        // can tell whether the map has been put back.
        std::swap(custom.slot[KeyMap::C], custom.slot[KeyMap::D]);
        *GetGameOptions().SelectedKeyMap(0) = custom;
    }
    // One frame with the player's device holding held.
    void PlayerFrame(uint32_t held) {
        Device(Command(p), held);
        Device(Raw(p), held);
        Frame();
    }
    // A frame without input goes first, so that Back and Appeal count as newly pressed even after
    // a frame that held Back. The frame of the gesture is not part of the recording. A failed
    // ASSERT leaves only this helper, not the calling test.
    void StartRecording() {
        PlayerFrame(0);
        PlayerFrame(kBack | kAppeal);
        ASSERT_TRUE(GetTrainingInfo().IsRecording());
        ASSERT_EQ(1, p.recordStartMark);
    }
    bool PresetIsCustom() const {
        const KeyMap& m = *GetGameOptions().SelectedKeyMap(0);
        return std::equal(m.slot, m.slot + KeyMap::kSlots, custom.slot);
    }
    KeyMap custom{};
};

TEST_F(RecordTest, RecordsAndPlaysBackFrameExact) {
    StartRecording();
    EXPECT_FALSE(PresetIsCustom()) << "the preset is stored while recording";
    const std::vector<uint32_t> inputs = {kRight, kRight | kA, kA, 0, kDown | kB, kDown};
    // Keeps the dummy's masks of each recorded frame as the reference for the playback below.
    std::vector<InputMaskSet> seen;
    for (uint32_t held : inputs) {
        PlayerFrame(held);
        seen.push_back(Command(d).raw);
        EXPECT_EQ(held, Command(d).raw.held) << "the player plays the dummy";
        EXPECT_EQ(0u, Command(p).raw.held) << "the player's own fighter stands";
    }
    PlayerFrame(kBack);
    ASSERT_TRUE(GetTrainingInfo().IsRecordIdle());
    EXPECT_TRUE(PresetIsCustom()) << "stopping restores the preset";
    // The player's update runs first: the stopping frame is not recorded.
    ASSERT_EQ(static_cast<int32_t>(inputs.size()), GetTrainingInfo().RecordedFrames());

    // Back is released first; otherwise the gesture on the next frame would find it already held.
    PlayerFrame(0);
    PlayerFrame(kBack | kGachi);
    ASSERT_TRUE(GetTrainingInfo().IsPlayingBack());
    EXPECT_EQ(1, p.recordStartMark);
    // Two rounds without a pause check the wrap: after the sixth recorded frame the next one has
    // to be the first again.
    for (int loop = 0; loop < 2; ++loop) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            // The player holds nothing, so whatever the dummy receives comes from the recording.
            PlayerFrame(0);
            EXPECT_EQ(seen[i].held, Command(d).raw.held) << "loop " << loop << " frame " << i;
            EXPECT_EQ(seen[i].pressed, Command(d).raw.pressed) << "loop " << loop << " frame " << i;
        }
    }
    PlayerFrame(kBack);
    EXPECT_TRUE(GetTrainingInfo().IsRecordIdle());
    EXPECT_TRUE(PresetIsCustom());
}

// Only d is updated, kMaxFrames times. Ending the recording at the limit and restoring the
// player's key map therefore both have to happen in the dummy's update.
TEST_F(RecordTest, RecordingStopsByItselfAtTheLimit) {
    StartRecording();
    for (int i = 0; i < TrainingInfo::kMaxFrames; ++i) {
        Device(Raw(p), i % 2 ? kA : 0);
        d.Update();
    }
    EXPECT_TRUE(GetTrainingInfo().IsRecordIdle());
    EXPECT_EQ(TrainingInfo::kMaxFrames, GetTrainingInfo().RecordedFrames());
    EXPECT_TRUE(PresetIsCustom()) << "the player's preset is restored";
}

TEST_F(RecordTest, KnockOutStopsPlayback) {
    StartRecording();
    PlayerFrame(kA);
    PlayerFrame(kBack);
    PlayerFrame(0);
    PlayerFrame(kBack | kGachi);
    ASSERT_TRUE(GetTrainingInfo().IsPlayingBack());
    // A knock-out of either fighter has to end the playback. Each round needs a running playback
    // at its start, so the flag is cleared and the gesture given again before the next one.
    for (PlayerTask* ko : {&d, &p}) {
        ko->actionFlag.Set(FighterBit::KnockedOut);
        PlayerFrame(0);
        EXPECT_TRUE(GetTrainingInfo().IsRecordIdle()) << "side " << ko->side;
        EXPECT_TRUE(PresetIsCustom()) << "side " << ko->side;
        ko->actionFlag.Clear(FighterBit::KnockedOut);
        PlayerFrame(kBack | kGachi);
        PlayerFrame(0);
        ASSERT_TRUE(GetTrainingInfo().IsPlayingBack());
    }
}

TEST_F(RecordTest, NoPlaybackWithoutARecordingAndCodesOfTheStopGestures) {
    PlayerFrame(0);
    PlayerFrame(kBack | kGachi);
    EXPECT_TRUE(GetTrainingInfo().IsRecordIdle()) << "nothing to play back";
    // The gesture without recorded frames must not leave a request behind that would start a
    // playback later.
    EXPECT_EQ(0, p.playRequest);

    StartRecording();
    PlayerFrame(kBack);  // stops the recording
    ASSERT_TRUE(GetTrainingInfo().IsRecordIdle());
    StartRecording();
    Device(Raw(p), kBack);
    // Two device frames with no update between them: Back is already held when Appeal arrives, so
    // only Appeal is newly pressed. Only d is updated afterwards, so p cannot act on the gesture
    // first.
    Device(Raw(p), kBack | kAppeal);
    d.Update();
    EXPECT_EQ(33281u, Command(d).raw.held) << "the record gesture is recorded as its code";
}

// Setting 0 turns a plain hit into a counter hit by way of the attacker's counterAttack record; a
// hit that is already one, or that belongs to a running combo, is left alone. The call may come
// from either side, but the reaction values land on d.
TEST_F(TrainingTest, CounterHitsForcedByTheSetting) {
    struct Case {
        const char* name;
        int32_t setting, counterHit, paramO3, comboHits;
        bool attackerSide, replaced;
    };
    const Case cases[] = {
        {"from the defender", 0, 0, 0, 0, false, true},
        {"from the attacker", 0, 0, 0, 0, true, true},
        {"setting off", 1, 0, 0, 0, false, false},
        {"already a counter hit", 0, 1, 0, 0, false, false},
        {"word 3 set", 0, 0, 1, 0, false, false},
        {"attacker's combo running", 0, 0, 0, 2, false, false},
    };
    for (const Case& c : cases) {
        GetTrainingInfo().SetCounterHits(c.setting);
        pCombo.hits = c.comboHits;
        // The record is built anew for each row, because a replaced hit sets counterHit in it.
        p.counterAttack = AttackRecord{};
        p.counterAttack.power = 77.0f;
        p.counterAttack.reactionFactor = 2.5f;
        p.counterAttack.reactionVector[1] = 4.0f;
        p.counterAttack.stunFrames[0] = 9;
        // Cleared so that 2.5 can only come from this row's call.
        d.reactionFactor = 0.0f;
        HitRecord h{};
        h.valid = 1;
        h.other = &p;
        h.hit.power = 10.0f;
        h.hit.counterHit = c.counterHit;
        h.hit.atkParamO[3] = c.paramO3;
        PlayerTask& caller = c.attackerSide ? p : d;
        EXPECT_EQ(c.replaced, caller.ForceTrainingCounterHit(h, c.attackerSide)) << c.name;
        if (c.replaced) {
            EXPECT_EQ(1, h.hit.counterHit) << c.name;
            EXPECT_EQ(1, p.counterAttack.counterHit) << c.name;
            EXPECT_EQ(2.5f, d.reactionFactor) << c.name;
            EXPECT_EQ(4.0f, d.reactionVector[1]) << c.name;
        } else {
            // The counter record has a power of 77, so 10 shows that it was not copied over the
            // hit.
            EXPECT_EQ(10.0f, h.hit.power) << c.name << ": the hit stays";
        }
    }
}

// Each line pairs a current number with a second one: the last damage with its raw damage, then
// the damage and the hits of the combo with their best so far.
TEST_F(TrainingTest, ReadOutsShowDamageAndCombos) {
    p.lastDamage = 120;
    p.lastRawDamage = 12345;
    pCombo.hits = 3;
    pCombo.damage = 450;
    p.SetupTrainingText();
    d.SetupTrainingText();
    p.UpdateTrainingDisplay();
    ASSERT_NE(nullptr, p.trainingText.font);
    const CockpitFont& font = *p.trainingText.font;
    ASSERT_EQ(3, font.QueuedCount());
    // Compares only the end of a line, so the numbers and their padding are checked but the label
    // before them is left open.
    auto endsWith = [&](int line, const std::string& tail) {
        const std::string text = font.GetLine(line)->text;
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(endsWith(0, "  120/ 9999")) << font.GetLine(0)->text << ": raw damage capped without levels";
    EXPECT_TRUE(endsWith(1, "  450/  450")) << font.GetLine(1)->text;
    EXPECT_TRUE(endsWith(2, "    3/    3")) << font.GetLine(2)->text;
    EXPECT_EQ(40, p.hitsHighlight) << "a new best starts its highlight";

    // A smaller combo lowers the current number to 2 and leaves the best at 3. The highlight is
    // not restarted and loses one per display update, from 40 to 39.
    pCombo.hits = 2;
    pCombo.damage = 200;
    p.UpdateTrainingDisplay();
    EXPECT_TRUE(endsWith(2, "    2/    3")) << font.GetLine(2)->text << ": the best stays";
    EXPECT_EQ(39, p.hitsHighlight);

    GetTrainingInfo().SetPracticeSetting2(1);
    p.UpdateTrainingDisplay();
    // Switching the read-outs off empties the queue but keeps the font, which is why it can still
    // be read here.
    EXPECT_EQ(0, p.trainingText.font->QueuedCount()) << "read-outs off";
    d.UpdateTrainingDisplay();
    EXPECT_EQ(nullptr, d.trainingText.font) << "the dummy has no text";
}

// A direction is pushed when it changes, and a change of buttons pushes the held buttons without
// the direction. Right, then A, then B, all kept held, therefore give Right, A, and A with B.
TEST_F(TrainingTest, KeyDisplayShowsThePlayersInput) {
    GetTrainingInfo().SetPracticeSetting1(1);
    p.SetupTrainingText();
    for (uint32_t held : {kRight, kRight | kA, kRight | kA | kB}) {
        Device(Command(p), held);
        p.UpdateTrainingDisplay();
    }
    ASSERT_NE(nullptr, p.trainingText.keys);
    const kdcs::scn::CSTrKeyDispScene& keys = *p.trainingText.keys;
    const std::vector<int32_t> expected = {static_cast<int32_t>(kRight), static_cast<int32_t>(kA),
                                           static_cast<int32_t>(kA | kB)};
    EXPECT_EQ(expected, std::vector<int32_t>(keys.GetItems(), keys.GetItems() + keys.GetItemCount()));
    EXPECT_EQ(GetHudTop() + 96, keys.RowY()) << "setting 1 places the row at the top";
    EXPECT_TRUE(keys.IsEnabled());

    GetTrainingInfo().SetPracticeSetting1(2);
    // The held buttons change from A and B to B alone, which would add a fourth entry if the
    // display were on.
    Device(Command(p), kB);
    p.UpdateTrainingDisplay();
    EXPECT_EQ(3, GetTrainingInfo().GetInputDisplayCount()) << "display off: nothing pushed";
    EXPECT_FALSE(keys.IsEnabled()) << "and the row is hidden";
}

// Setting 2 with a pending hit guards in training, and an update there takes one off the guard
// window. Both staying as they were shows that the mode is checked first.
TEST_F(TrainingTest, NothingOutsideTraining) {
    GameStateMode() = GameMode::Versus;
    d.guardWindow = 30;
    d.recoverDelay = 5;
    d.lifeMax = 1000;
    d.life = 10;
    GetTrainingInfo().SetGuardRule(2);
    d.receivedHit.valid = 1;
    d.Update();
    d.UpdateTrainingDisplay();
    EXPECT_EQ(0, d.guardAuto);
    EXPECT_EQ(30, d.guardWindow);
    EXPECT_EQ(10, d.life);
    EXPECT_EQ(nullptr, d.trainingText.font);
    EXPECT_FALSE(d.TrainingGuardHolds());
}

}  // namespace

namespace {

// Takes a hit through the whole path instead of setting the guard flags by hand: it is received,
// the update makes the guard choice, and then it is applied.
TEST_F(TrainingTest, HitsOnTheDummyFollowItsSettings) {
    struct Case {
        int32_t guardSetting, neverKnockedOut;
        uint32_t attackFlags;
        int32_t life;
        bool knockedOut, defended;
    };
    const Case cases[] = {
        {0, 1, 0x6, 1, false, false},   // lethal, but the dummy keeps 1 life
        {0, 0, 0x6, 0, true, false},    // lethal and knocked out
        {4, 0, 0x6, 10, false, true},   // the stand choice defends a mid attack
        {5, 0, 0x2, 10, false, true},   // the crouch choice defends a low attack
    };
    for (const Case& c : cases) {
        GetTrainingInfo().SetDummyPlayer(1);
        GetTrainingInfo().SetDummyAction(0);
        GetTrainingInfo().SetGuardRule(c.guardSetting);
        // The life recovery setting also decides whether a lethal hit leaves the dummy 1 life, as
        // the first two rows show.
        GetTrainingInfo().SetLifeRecovery(c.neverKnockedOut);
        d.life = 10;
        d.lifeMax = 500;
        // The hit of the row before may leave a knock-out, a direction or a reaction behind, and a
        // reaction or ignored commands would refuse the guard.
        d.actionFlag.Assign(0);
        d.branchFlag.Assign(0);
        d.ignoreCommand.Assign(0);
        d.stunCount = 0;
        AttackRecord r{};
        LoadAttackDefaults(2, &r);
        r.level = 2;
        // Far above the 10 life of the dummy, so an undefended hit is lethal and a defended one
        // shows by leaving the life at 10.
        r.power = 100.0f;
        r.flags = c.attackFlags;
        d.OnReceiveHit(&r, nullptr, &p);
        d.Update();  // the frame's guard choice, before the hit is applied
        d.ApplyReceivedHit();
        const std::string at = "guard setting " + std::to_string(c.guardSetting) + " never knocked out " +
                               std::to_string(c.neverKnockedOut);
        EXPECT_EQ(c.life, d.life) << at;
        EXPECT_EQ(c.knockedOut, d.actionFlag.Test(FighterBit::KnockedOut) != 0) << at;
        EXPECT_EQ(c.defended, d.branchFlag.Test(0x100 | 0x200 | 0x400 | 0x800 | 0x1000) != 0) << at;
    }
}

}  // namespace
