// Poses, heat-up, colour layers, voices and the level step of the fighter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/GameStateWords.h"
#include "actor/ActionTable.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "app/Fade.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "records/LevelInfo.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "app/BattleState.h"
#include "engine/NextRandom.h"
#include "engine/NextSound.h"
#include "engine/NextSoundBank.h"
#include "tests/fighter/FighterTestUtil.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"

namespace {

using fightertest::FighterTest;

// Sound n of the test banks lasts kLengths[n] frames at 60 Hz.
constexpr uint32_t kLengths[] = {10, 4, 6};

// Builds one wave per entry of kLengths, so the index in that array is the sound number the tests
// ask for. At 44100 samples a second a 60 Hz frame is 735 samples: sound 0 gets 7350, sound 1 gets
// 2940 and sound 2 gets 4410. Changing a length moves the frame counts that the voice tests rely
// on.
kit::Bytes TestBank() {
    std::vector<kit::Bytes> waves;
    for (uint32_t frames : kLengths)
        waves.push_back(kit::MakeWave16(kit::WaveLayout{}, std::vector<int16_t>(frames * 44100 / 60, 1000)));
    return kit::MakeSoundBank(waves);
}

// Three voice banks and an effect bank, on a sound device or on none.
struct Banks {
    // The pack is built in the initialiser list because the body hands it to Make four times. A
    // null sound gives banks that still keep time, which lets most voice tests run without a
    // device.
    explicit Banks(CNextSound* sound) : pack(TestBank()) {
        for (auto& b : resource.voiceBanks) Make(b, sound);
        Make(resource.seBank, sound);
    }
    // Create takes a writable pointer, so each bank is given its own copy and the shared pack
    // stays unchanged for the next one. The copy lives until Make returns. A failing Create is
    // reported but does not stop the test.
    void Make(std::unique_ptr<CNextSoundBank>& b, CNextSound* sound) {
        b = std::make_unique<CNextSoundBank>();
        std::vector<uint8_t> copy(pack.begin(), pack.end());
        EXPECT_EQ(0, b->Create(sound, 1, copy.data(), copy.size(), 32));
    }
    // Steps all four banks by one 60 Hz frame. Sounds end by the number of these calls, so a test
    // that measures a length has to call it exactly once per frame.
    void Frame() {
        for (auto& b : resource.voiceBanks) b->Update();
        resource.seBank->Update();
    }
    // The channel indexes the voice banks without a range check, so callers pass 0 to 2.
    bool Plays(int channel, int id) const { return resource.voiceBanks[channel]->IsPlaying(id); }
    kit::Bytes pack;
    PlayerResource resource;
};

// Stands in for the screen dimming. FadeIn is the one call it counts, since ending heat-up
// reverses the dimming through it; the fade reports itself finished at all times.
struct CountingFade : IFade {
    int in = 0;
    void SetTimeDefault() override {}
    void SetTimeMs(float) override {}
    void SetFrameRate(uint32_t) override {}
    void SetTime(float) override {}
    void FadeIn() override { ++in; }
    void FadeOut() override {}
    void Reset() override {}
    bool IsEnd() const override { return true; }
    void SetColor(uint32_t) override {}
    uint32_t GetColor() const override { return 0; }
    void SetAlphaScale(float) override {}
    uint32_t GetAlpha() const override { return 0; }
    void Hurry() override {}
};

class PoseTest : public FighterTest {
protected:
    // The pose handlers are bound after the table is sorted. A test that calls Fresh and then
    // reads the model assigns it again, and one that assigns a new BattleState also replaces the
    // fade pointer set here.
    void SetUp() override {
        FighterTest::SetUp();
        if (!IsCommonActionTableSorted()) SortCommonActionTable();
        PlayerTask::BindPoseActions();
        a.model = &model;
        GetBattleState().dimmingFade = &fade;
    }
    // The resources belong to Banks objects local to the test bodies, which are already destroyed
    // at this point. The pointers are therefore cleared before the base class takes the fighters
    // down.
    void TearDown() override {
        a.model = nullptr;
        a.resource = d.resource = nullptr;
        FighterTest::TearDown();
    }
    std::string Action(const PlayerTask& f) const { return std::string(f.actionKey.Text()); }
    PlayerModel model;
    CountingFade fade;
};

// --- poses ----------------------------------------------------------------------------

TEST_F(PoseTest, PosesAreBoundAndReservedRoundEndPosesCannotBeThrown) {
    using P = PlayerTask;
    struct Row {
        const char* name;
        PlayerHandler update, enter;
    };
    // win2 and windn share an enter handler but not an update handler, so both columns have to be
    // compared to tell the poses apart.
    for (const Row& r : {Row{"Appear1", &P::Appear_Update, nullptr}, Row{"AppearDa", &P::Appear_Update, nullptr},
                         Row{"win2", &P::win_Update, &P::win_Enter}, Row{"windn", &P::windn_Update, &P::win_Enter},
                         Row{"tuplose", &P::tuplose_Update, &P::tuplose_Enter},
                         Row{"LstBsWit", &P::PoseLoop_Update, nullptr}, Row{"Appl3", &P::Appl3_Update, nullptr},
                         Row{"Respect1", &P::Respect1_Update, nullptr}}) {
        const ActionTableEntry* e = FindCommonActionEntry(r.name);
        ASSERT_NE(nullptr, e) << r.name;
        EXPECT_TRUE(e->update == r.update) << r.name;
        EXPECT_TRUE(e->enter == r.enter) << r.name;
        EXPECT_TRUE(e->exit == nullptr) << r.name;
    }

    // Here winWord is the expected winActionStarted entry of the fighter's own side: 1 for the two
    // win poses, 0 for the losing pose, which goes through the same reservation without marking a
    // win.
    struct Case {
        const char* reserved;
        int32_t side;
        int32_t winWord;
    };
    for (const Case c : {Case{"win1", 0, 1}, Case{"windn", 1, 1}, Case{"tuplose", 1, 0}}) {
        Fresh();
        // The second row sets word 1 through windn, and the third expects word 1 to be 0 after
        // tuplose on the same side. Without this reset the mark of the earlier row would fail the
        // later one.
        GetBattleState() = BattleState{};
        a.side = c.side;
        a.reservedAction = c.reserved;
        ASSERT_EQ(1, a.TakeReservedAction()) << c.reserved;
        EXPECT_EQ(c.reserved, Action(a));
        EXPECT_TRUE(a.actionFlag.Test(FighterBit::CannotBeThrown)) << c.reserved;
        EXPECT_EQ(c.winWord, GetBattleState().winActionStarted[c.side]) << c.reserved;
    }
}

TEST_F(PoseTest, RoundEndPosesMarkTheirSideAndLoopWhenTheScriptEnds) {
    // Each row runs its update twice, first with the script still going and then with it ended.
    // The tail is the looping action expected after the second call; marksAtOnce tells whether
    // winPoseDone is already set after the first.
    struct Case {
        const char* action;
        void (PlayerTask::*update)();
        int32_t side;
        const char* tail;  // null: no tail
        bool marksAtOnce;
    };
    const Case cases[] = {
        {"win1", &PlayerTask::win_Update, 0, "win1lp", false},
        {"win2", &PlayerTask::win_Update, 1, "win2lp", false},
        {"win3", &PlayerTask::win_Update, 0, "win3lp", false},
        {"MyWin", &PlayerTask::win_Update, 1, "win3lp", false},  // a fighter's own win action
        {"tuplose", &PlayerTask::tuplose_Update, 1, "tuplosel", false},
        {"windn", &PlayerTask::windn_Update, 0, nullptr, true},
        {"windn", &PlayerTask::windn_Update, 3, nullptr, true},  // any side but 0 marks word 1
    };
    for (const Case& c : cases) {
        Fresh();
        GetBattleState() = BattleState{};
        a.side = c.side;
        a.actionKey = c.action;
        a.velocity[0] = 3.0f;
        a.scriptState.passEnded = 0;
        (a.*c.update)();
        // There are two words but a side may hold another value. Side 3 maps to word 1, so word 0
        // has to stay clear in that row.
        const int word = c.side == 0 ? 0 : 1;
        EXPECT_EQ(0xFFFFFFFFu, a.ignoreCommand.Get()) << c.action;
        EXPECT_EQ(0u, a.enableCommand.Get()) << c.action;
        EXPECT_EQ(c.marksAtOnce ? 1 : 0, GetBattleState().winPoseDone[word]) << c.action;
        EXPECT_EQ(c.action, Action(a)) << c.action << " still runs";
        a.scriptState.passEnded = 1;
        (a.*c.update)();
        EXPECT_EQ(1, GetBattleState().winPoseDone[word]) << c.action;
        EXPECT_EQ(0, GetBattleState().winPoseDone[1 - word]) << c.action;
        // Without a tail the pose keeps its own action: windn is still windn after its script has
        // ended, while MyWin, which has no loop of its own, goes to win3lp.
        EXPECT_EQ(c.tail ? c.tail : c.action, Action(a)) << c.action;
        if (std::string(c.action) == "tuplose") {
            EXPECT_EQ(0.0f, a.velocity[0]);
        }
    }
}

// Records the hook calls in order, so a test can check both which hook ran and that it ran once.
class HookFighter : public PlayerTask {
public:
    using PlayerTask::PlayerTask;
    void OnWinHook() override { log.push_back("win"); }
    void OnRoundLostHook() override { log.push_back("lost"); }
    std::vector<std::string> log;
};

TEST_F(PoseTest, FirstFramesCloseTheOpponentsComboAndCallTheHook) {
    HookFighter h(0, nullptr, nullptr, 0);
    h.opponent = &d;
    struct Case {
        void (PlayerTask::*update)();
        const char* hook;
    };
    for (const Case c : {Case{&PlayerTask::win_Update, "win"}, Case{&PlayerTask::windn_Update, "win"},
                         Case{&PlayerTask::tuplose_Update, "lost"}}) {
        h.log.clear();
        // The combo counter is replaced for each row, so closed starts from zero and a count of 1
        // belongs to this handler alone.
        dCombo = fightertest::CountingCombo{};
        h.firstFrameCountdown = 1;
        (h.*c.update)();
        EXPECT_EQ(1, dCombo.closed) << c.hook;
        EXPECT_EQ(std::vector<std::string>{c.hook}, h.log);
        // With the countdown at 0 the same handler must neither close the combo again nor call the
        // hook, so both counts stay at 1 after the second update.
        h.firstFrameCountdown = 0;
        (h.*c.update)();
        EXPECT_EQ(1, dCombo.closed) << c.hook << ": only in the first frames";
        EXPECT_EQ(1u, h.log.size());
    }
}

// Entering a win pose has to end heat-up by the fading path, not the immediate one. The 30 flash
// frames and the single FadeIn tell the two apart, because an immediate end produces neither.
TEST_F(PoseTest, WinPoseEndsHeatUpThroughTheFadeOut) {
    a.magic = 1000;
    a.StartHeatup();
    ASSERT_TRUE(a.actionFlag.Test(FighterBit::HeatUp));
    a.tintPriority = 3;
    a.win_Enter();
    EXPECT_FALSE(a.actionFlag.Test(FighterBit::HeatUp));
    EXPECT_EQ(30, a.flashFrames) << "the fade-out flash";
    EXPECT_EQ(1.0f, a.flashColor[1]);
    EXPECT_EQ(1, fade.in) << "the dimming is reversed";
    EXPECT_EQ(0x7fffffff, a.tintPriority) << "the tint is switched off";
    EXPECT_EQ(0, model.heatUp);
    EXPECT_TRUE(a.actionFlag.Test(FighterBit::CannotBeThrown | FighterBit::NoJuggle));
    EXPECT_EQ(1, GetBattleState().winActionStarted[0]);
}

TEST_F(PoseTest, AppealsStandAgainWhenTheirScriptEnds) {
    using P = PlayerTask;
    // All six handlers run under the action name Appl1, which shows that their result does not
    // depend on the current action. The crouch flags must go in the first update, while the change
    // to Stand0 waits for the end of the script.
    for (auto update : {&P::Appl1_Update, &P::Appl2_Update, &P::Appl3_Update, &P::Respect1_Update,
                        &P::Respect2_Update, &P::Respect3_Update}) {
        Fresh();
        a.actionKey = "Appl1";
        a.actionFlag.Set(FighterBit::Crouching | FighterBit::Crouching200);
        a.scriptState.passEnded = 0;
        (a.*update)();
        EXPECT_FALSE(a.actionFlag.Test(FighterBit::Crouching | FighterBit::Crouching200));
        EXPECT_EQ("Appl1", Action(a));
        a.scriptState.passEnded = 1;
        (a.*update)();
        EXPECT_EQ("Stand0", Action(a));
    }
}

// Held buttons on the default layout: A 7, B 6, C 4, D 5.
class KeyedFighter : public PlayerTask {
public:
    using PlayerTask::PlayerTask;
    const KeyMap& InputKeyMap() const override { return kButtonPresets[0]; }
};

// The result is 1 for A or C, 2 for B or D and 0 for none of them. Holding A and B together gives
// 1, because the first group is tested before the second; bit 9 is none of the four buttons and
// gives 0.
TEST_F(PoseTest, HeldButtonGroupTestsAAndCFirst) {
    KeyedFighter k(0, nullptr, nullptr, 0);
    k.device = 0;
    k.side = 0;
    k.facing = 1;
    struct Case {
        uint32_t held;
        int32_t group;
    };
    for (const Case c : {Case{0, 0}, Case{1u << 7, 1}, Case{1u << 4, 1}, Case{1u << 6, 2}, Case{1u << 5, 2},
                         Case{(1u << 6) | (1u << 7), 1}, Case{1u << 9, 0}}) {
        CGameInput& r = GetGameInputs().Record(GameInputs::kPlayerGroup, 0);
        // The record is emptied first so that buttons held in the previous row do not carry over.
        // The new mask is then made relative to the fighter's side before it goes into the
        // history.
        r.Clear();
        r.ShiftMasks();
        r.UpdateMasks(c.held, true);
        r.MakeSideRelative(k);
        r.PushHistory(k);
        EXPECT_EQ(c.group, k.GetHeldButtonGroup()) << std::hex << c.held;
    }
    // The input record is shared by the whole program and the last row leaves bit 9 held, so it is
    // cleared for the tests that follow.
    GetGameInputs().Record(GameInputs::kPlayerGroup, 0).Clear();
}

// --- heat-up ----------------------------------------------------------------------------

TEST_F(PoseTest, HeatUpStartsOnceWithItsTimerLayerAndLockout) {
    // The column can is the answer of CanHeatUp and spend that of CanSpendMPStock. Both need 1000
    // magic, so 999 fails. They differ after that: ignore bit 0x4000 or a running heat-up blocks
    // the start but not the spending, and a running super blocks the spending unless heat-up is on
    // as well.
    struct Case {
        int32_t magic;
        uint32_t flags, ignored;
        bool can, spend;
    };
    for (const Case c : {Case{999, 0, 0, false, false}, Case{1000, 0, 0, true, true},
                         Case{1000, 0, 0x4000, false, true}, Case{1000, FighterBit::HeatUp, 0, false, true},
                         Case{1000, FighterBit::SuperRunning, 0, true, false},
                         Case{1000, FighterBit::SuperRunning | FighterBit::HeatUp, 0, false, true}}) {
        a.magic = c.magic;
        a.actionFlag.Assign(c.flags);
        a.ignoreCommand.Assign(c.ignored);
        EXPECT_EQ(c.can, a.CanHeatUp()) << c.magic << " " << c.flags;
        EXPECT_EQ(c.spend, a.CanSpendMPStock()) << c.magic << " " << c.flags;
    }
    Fresh();
    a.model = &model;
    a.heatUpLength = 100;
    a.StartHeatup();
    EXPECT_TRUE(a.actionFlag.Test(FighterBit::HeatUp));
    EXPECT_EQ(100, a.heatUpTime);
    EXPECT_EQ(5, a.throwLockout);
    EXPECT_EQ(20, a.flashFrames);
    EXPECT_EQ(1, model.heatUp);
    EXPECT_EQ(1, model.paletteOn);
    EXPECT_EQ(5, model.paletteRowA);
    EXPECT_EQ(0, model.paletteRowB) << "layer 0";
    EXPECT_EQ(1, model.paletteSpeed);

    // Both values are moved away from what a start would write. If the second call were not
    // ignored, the timer would return to 100 and the lockout to 5.
    a.heatUpTime = 40;
    a.throwLockout = 0;
    a.StartHeatup();
    EXPECT_EQ(40, a.heatUpTime) << "a second start changes nothing";
    EXPECT_EQ(0, a.throwLockout);
}

TEST_F(PoseTest, HeatUpTimerEndsItUnlessAComboSuperOrHoldKeepsIt) {
    // Each row runs one LateUpdate, and left is the timer after it. A timer of 1 reaches 0 and
    // ends heat-up unless something holds it: a combo of up to 50 hits, a running super or flag
    // 0x2. A held heat-up stays on with its timer at 0.
    struct Case {
        const char* name;
        int32_t timer, hits;
        uint32_t flags;
        bool stopped;
        bool ends;
        int32_t left;
    };
    const Case cases[] = {
        {"runs out", 1, 0, 0, false, true, 0},
        {"still running", 2, 0, 0, false, false, 1},
        {"own combo holds it", 1, 3, 0, false, false, 0},
        {"50 hits still hold it", 1, 50, 0, false, false, 0},
        {"51 hits do not", 1, 51, 0, false, true, 0},
        {"super holds it", 1, 0, FighterBit::SuperRunning, false, false, 0},
        {"hold bit holds it", 1, 0, 0x2, false, false, 0},
        {"stopped frames do not count", 1, 0, 0, true, false, 1},
    };
    for (const Case& c : cases) {
        Fresh();
        a.StartHeatup();
        a.heatUpTime = c.timer;
        aCombo.hits = c.hits;
        a.actionFlag.Set(c.flags);
        a.hitStop = c.stopped ? 2 : 0;
        a.LateUpdate();
        EXPECT_EQ(!c.ends, a.actionFlag.Test(FighterBit::HeatUp)) << c.name;
        EXPECT_EQ(c.left, a.heatUpTime) << c.name;
        if (c.ends || c.stopped) continue;
        // Held past its time: the next neutral entry or combo end checks again.
        aCombo.hits = 0;
        a.actionFlag.Clear(c.flags);
        // With the holding reason removed, the check looks at the timer alone. The held rows have
        // 0 left and end here; the row that started at 2 has 1 left and goes on.
        a.CheckHeatupEnd();
        EXPECT_EQ(c.left > 0, a.actionFlag.Test(FighterBit::HeatUp)) << c.name;
    }
}

TEST_F(PoseTest, EndHeatUpImmediateOrFadingOut) {
    // The columns own and opp are flags set on the fighter and his opponent just before the end.
    // They decide what is undone: Reeling keeps the tint, while an own super or the opponent's
    // heat-up keeps the dimming because it is still needed.
    struct Case {
        const char* name;
        bool inHeatUp;
        int32_t immediate;
        uint32_t own, opp;
        int fadeIns;
        bool tintOff;
        int32_t flash;
    };
    const Case cases[] = {
        {"not in heat-up", false, 0, 0, 0, 0, false, 0},
        {"immediate resets even outside heat-up", false, 1, 0, 0, 0, true, 0},
        {"fade-out", true, 0, 0, 0, 1, true, 30},
        {"reeling keeps its tint", true, 0, FighterBit::Reeling, 0, 1, false, 30},
        {"own super keeps the dimming", true, 0, FighterBit::SuperRunning, 0, 0, true, 30},
        {"opponent's heat-up keeps the dimming", true, 0, 0, FighterBit::HeatUp, 0, true, 30},
    };
    for (const Case& c : cases) {
        Fresh();
        a.model = &model;
        // The fade belongs to the fixture and outlives Fresh, so its count is reset for each row.
        // The flash is cleared below for a similar reason: starting heat-up sets 20 frames, which
        // would hide whether the end wrote its 30.
        fade.in = 0;
        if (c.inHeatUp) a.StartHeatup();
        a.flashFrames = 0;
        a.actionFlag.Set(c.own);
        d.actionFlag.Set(c.opp);
        a.tintPriority = 3;
        a.EndHeatup(c.immediate);
        EXPECT_FALSE(a.actionFlag.Test(FighterBit::HeatUp)) << c.name;
        EXPECT_EQ(c.fadeIns, fade.in) << c.name;
        EXPECT_EQ(c.tintOff ? 0x7fffffff : 3, a.tintPriority) << c.name;
        EXPECT_EQ(c.flash, a.flashFrames) << c.name;
        // The row that is neither in heat-up nor immediate is left out, since EndHeatup does
        // nothing there and the palette is not its concern.
        if (c.inHeatUp || c.immediate) {
            EXPECT_EQ(0, model.paletteOn) << c.name;
        }
    }
}

// --- colour layers -----------------------------------------------------------------------

TEST_F(PoseTest, ColourLayersShowTheHighestPriorityAndTheLowerNumberOnTies) {
    // A layer of -2 without clear stands for ClearHitColorLayers, and a priority of -1 asks for
    // the layer's default.
    struct Op {
        int32_t layer;  // negative with clear: every layer
        bool clear;
        int32_t priority;
    };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        int32_t on, row;
    };
    // The last two rows show the limits. Layer 9 has priority 50 and would beat layer 2 if it were
    // accepted. In the hit-layer row layers 1 and 2 both outrank layer 0, so row 0 can show only
    // if both were cleared.
    const Case cases[] = {
        {"equal priority: lower layer", {{5, false, 4}, {3, false, 4}}, 1, 3},
        {"clearing it shows the other", {{5, false, 4}, {3, false, 4}, {3, true, 0}}, 1, 5},
        {"higher priority wins", {{1, false, 2}, {7, false, 8}}, 1, 7},
        {"default priority of layer 1 (9) beats layer 3's (7)", {{3, false, -1}, {1, false, -1}}, 1, 1},
        {"clear all", {{1, false, 2}, {6, false, 2}, {-1, true, 0}}, 0, -1},
        {"out of range layers are ignored", {{2, false, 3}, {9, false, 50}, {12, true, 0}}, 1, 2},
        {"hit layers cleared together", {{1, false, 3}, {2, false, 4}, {0, false, 1}, {-2, false, 0}}, 1, 0},
    };
    for (const Case& c : cases) {
        Fresh();
        a.model = &model;
        // Starts from no layers at all, so the outcome depends on the listed operations alone.
        a.ClearColorLayer(-1);
        for (const Op& o : c.ops) {
            if (o.layer == -2) a.ClearHitColorLayers();
            else if (o.clear) a.ClearColorLayer(o.layer);
            else a.SetColorLayer(o.layer, 4.0f, 2.0f, 3.0f, o.priority);
        }
        EXPECT_EQ(c.on, model.paletteOn) << c.name;
        if (c.on) {
            EXPECT_EQ(c.row, model.paletteRowB) << c.name;
            EXPECT_EQ(4, model.paletteRowA) << c.name;
            EXPECT_EQ(2, model.paletteShift) << c.name;
            EXPECT_EQ(3, model.paletteSpeed) << c.name;
        } else {
            EXPECT_EQ(0.0f, model.paletteTime) << c.name;
        }
    }
    Fresh();
    a.ClearColorLayer(-1);
    // An empty layer holds -2, which keeps it distinct from the -1 that callers pass for the
    // default priority. Layer 4 then stores 7, not the -1 it was given.
    for (const PlayerTask::ColorLayer& l : a.colorLayers) EXPECT_EQ(-2, l.priority);
    a.SetColorLayer(4, 1, 1, 1, -1);
    EXPECT_EQ(7, a.colorLayers[4].priority) << "the layer's default priority";
}

// --- voices ----------------------------------------------------------------------------

TEST_F(PoseTest, VoiceChannelsChangeUnlessFixedAndKeepDecidesTheCut) {
    Banks banks(nullptr);
    a.resource = &banks.resource;
    RandomSeed(77);
    for (int i = 0; i < 30; ++i) {
        const int32_t before = a.voiceChannel;
        a.PickVoiceChannel();
        EXPECT_NE(before, a.voiceChannel);
        EXPECT_GE(a.voiceChannel, 0);
        EXPECT_LT(a.voiceChannel, 3);
    }
    // This is a switch and not a channel number: with 1 set and the channel at 2, the voices stay
    // on channel 2.
    a.fixedVoiceChannel = 1;
    a.voiceChannel = 2;
    a.PlayVoice(0, false);
    a.PlayVoice(1, true);
    EXPECT_EQ(2, a.voiceChannel);
    EXPECT_TRUE(banks.Plays(2, 0)) << "keep leaves the first voice";
    EXPECT_TRUE(banks.Plays(2, 1));
    EXPECT_EQ(120, a.voiceTimer);
    a.PlayVoice(2, false);
    EXPECT_FALSE(banks.Plays(2, 0)) << "no keep: the others stop";
    EXPECT_FALSE(banks.Plays(2, 1));
    EXPECT_TRUE(banks.Plays(2, 2));

    // With the channel fixed no new one is picked, so PlayVoice itself has to bring 7 back into
    // range before it indexes the three banks; it ends at 2.
    a.voiceChannel = 7;  // out of range from a script
    a.PlayVoice(1, true);
    EXPECT_EQ(2, a.voiceChannel);
    EXPECT_TRUE(banks.Plays(2, 1));
    a.PlayVoice(-1, false);
    EXPECT_FALSE(a.IsVoicePlaying());
    EXPECT_EQ(0, a.voiceTimer);
}

TEST_F(PoseTest, VoiceChanceFollowsTheGameGeneratorAndAMissStopsVoices) {
    Banks banks(nullptr);
    a.resource = &banks.resource;
    // Fixing the channel keeps PlayVoice from picking one at random. An extra draw there would
    // shift the generator against the expected list.
    a.fixedVoiceChannel = 1;
    constexpr int kRequests = 200;
    RandomSeed(1234);
    std::vector<bool> expected;
    // The expected answers are drawn in advance from the same seed: a request with chance 5 plays
    // when the draw is divisible by 5. Reseeding afterwards makes PostVoice meet the same numbers,
    // provided it takes exactly one draw per request.
    for (int i = 0; i < kRequests; ++i) expected.push_back(RandomUInt32() % 5 == 0);
    RandomSeed(1234);
    int played = 0;
    for (int i = 0; i < kRequests; ++i) {
        a.PlayVoice(2, false);  // another voice runs
        const uint32_t draws = GetRandomDrawCounter();
        a.PostVoice(1, 5);
        EXPECT_EQ(draws + 1, GetRandomDrawCounter());
        EXPECT_EQ(bool(expected[i]), a.IsVoicePlaying(1)) << i;
        EXPECT_FALSE(a.IsVoicePlaying(2)) << i << ": a hit cuts it, a miss stops all voices";
        played += expected[i];
        a.StopVoices();
        banks.Frame();  // gives the finished play handles back
    }
    // About one request in five should play, 40 of 200. The bounds of 20 and 60 are wide, and they
    // guard against a list that is nearly all hits or all misses.
    EXPECT_GT(played, kRequests / 10);
    EXPECT_LT(played, kRequests * 3 / 10);

    // A miss while the same voice plays leaves it.
    a.PlayVoice(1, false);
    RandomSeed(1);
    for (int i = 0; i < 20; ++i) {
        a.PostVoice(1, 1000000);
        EXPECT_TRUE(a.IsVoicePlaying(1));
    }
}

TEST_F(PoseTest, PlayingVoiceIsNotRestartedByChanceOne) {
    Banks banks(nullptr);
    a.resource = &banks.resource;
    a.fixedVoiceChannel = 1;
    a.PlayVoice(0, false);  // 10 frames
    // Voice 0 lasts 10 frames. After 6 the request with chance 1 arrives, 3 more make 9 with the
    // voice still running, and the tenth ends it. A restart at frame 6 would have kept it going
    // until frame 16.
    for (int i = 0; i < 6; ++i) banks.Frame();
    a.PostVoice(0, 1);
    for (int i = 0; i < 3; ++i) banks.Frame();
    EXPECT_TRUE(a.IsVoicePlaying(0));
    banks.Frame();
    EXPECT_FALSE(a.IsVoicePlaying(0)) << "it ends on its first start's time";
    // The second argument is the chance: 0 starts the sound again even while it plays, and -1
    // stops it. The third selects the voices when 1 and the effect bank when 0.
    a.PlaySESelf(0, 0, 1, 0);
    a.PlaySESelf(0, 0, 1, 0);  // chance 0 restarts
    EXPECT_TRUE(a.IsVoicePlaying(0));
    a.PlaySESelf(0, -1, 1, 0);
    EXPECT_FALSE(a.IsVoicePlaying(0));
}

TEST_F(PoseTest, SoundWaitGivesTheSameAnswerWithAndWithoutADevice) {
    // Declared before the banks that use it, so it is destroyed after them.
    CNextSound sound;
    ASSERT_EQ(0, sound.InitOffline(44100, 16, 2));
    Banks withDevice(&sound), without(nullptr);
    a.resource = &withDevice.resource;
    d.resource = &without.resource;
    a.fixedVoiceChannel = d.fixedVoiceChannel = 1;
    a.PlayVoice(2, false);
    d.PlayVoice(2, false);
    for (uint32_t frame = 0; frame <= kLengths[2] + 1; ++frame) {
        // IsSEPlaying answers true once the sound is no longer playing, the reverse of its name.
        // Sound 2 lasts 6 frames, so frames 0 to 5 give false and frames 6 and 7 give true. The
        // second argument asks for the fighter's own sounds when 1 and the opponent's when 0.
        const bool ended = frame >= kLengths[2];
        EXPECT_EQ(ended, a.IsSEPlaying(2, 1)) << "frame " << frame;
        EXPECT_EQ(ended, d.IsSEPlaying(2, 1)) << "frame " << frame;
        EXPECT_EQ(ended, a.IsSEPlaying(2, 0)) << "the opponent's, frame " << frame;
        EXPECT_EQ(ended, d.IsSEPlaying(-1, 1)) << "any voice, frame " << frame;
        EXPECT_TRUE(a.IsSEPlaying(1, 1)) << "another voice is not playing";
        withDevice.Frame();
        without.Frame();
    }
}

TEST_F(PoseTest, OwnSoundEffectsPlayAndStopOnTheEffectBank) {
    Banks banks(nullptr);
    a.resource = &banks.resource;
    a.fixedVoiceChannel = 1;
    CNextSoundBank& se = *banks.resource.seBank;
    a.PlaySESelf(1, 0, 0, 0);
    EXPECT_TRUE(se.IsPlaying(1));
    EXPECT_FALSE(a.IsVoicePlaying()) << "not a voice";
    a.PlaySESelf(1, -1, 0, 0);
    EXPECT_FALSE(se.IsPlaying(1));
    a.PlayVoice(0, false);
    a.PlaySESelf(-1, -1, 0, 0);
    EXPECT_FALSE(a.IsVoicePlaying()) << "a negative sound stops the voices";
    a.PlaySESelf(7, 0, 0, 0);  // beyond the bank: nothing
    EXPECT_FALSE(se.IsPlaying(-1));
}

// --- level step ------------------------------------------------------------------------------

struct StepLevel : kdcs::lv::ILevelInfo {
    // The level is a fixed 12 and rises is the number of level-ups still to hand out. TryLevelUp
    // uses one up per call and then returns 0, so a caller that repeats it until it fails comes to
    // an end.
    int32_t rises = 1, level = 12;
    float lifeFactor = 1.2f, tension = 3000.0f;
    int32_t HasLevels() const override { return 1; }
    int32_t GetLevel() const override { return level; }
    void SetLevel(int32_t n) override { level = n; }
    void AddLevel(int32_t n) override { level += n; }
    void SetExp(uint32_t) override {}
    void AddExp(uint32_t) override {}
    uint32_t GetExp() const override { return 0; }
    int32_t AddHitExp(int32_t, const IComboCounter*, const AttackRecord&) override { return 0; }
    int32_t AddDefenceExp(int32_t) override { return 0; }
    int32_t TryLevelUp() override { return rises > 0 ? (--rises, 1) : 0; }
    void Reset() override {}
    void ClearExp() override {}
    int32_t GetComboExp() const override { return 0; }
    void ClearComboExp() override {}
    float GetLifeFactor() const override { return lifeFactor; }
    float GetTensionMax() const override { return tension; }
    float GetZero() const override { return 0.0f; }
    float GetTensionGainFactor() const override { return 1.0f; }
    float GetPowerFactor() const override { return 1.0f; }
    float GetPushFactor() const override { return 0.0f; }
    float GetSpeedFactor() const override { return 1.0f; }
    float GetHitFactor() const override { return 1.0f; }
    float GetHighLevelBonus() const override { return 0.0f; }
    float GetKnockBackFactor() const override { return 1.0f; }
    uint32_t GetExpToNext() const override { return 0; }
    float GetHeatUpTimeFactor() const override { return 1.5f; }
    float GetLevelRate() const override { return 1.0f; }
};

TEST_F(PoseTest, LevelUpRaisesLifeAndTensionAndKeepsTheBestLevel) {
    // The first columns set up the fighter and the last five are what ApplyLevelUp must leave
    // behind, with best being the recorded level of character 2.
    struct Case {
        const char* name;
        int32_t rises, life, magic, mode, cpu, kind;
        float lifeFactor, tension;
        int32_t lifeMax, lifeAfter, magicMaxAfter, magicAfter, best;
    };
    // Life moves by the change of the maximum. From 1000, factor 1.2 gives 1200 and 400 life
    // becomes 600; factor 0.1 gives 100, and 0 life would become -900, so it is set to 100. Magic
    // above the new maximum or below zero becomes that maximum. Modes 8 and 10 record the level,
    // mode 7 does not.
    const Case cases[] = {
        {"no new level", 0, 400, 200, 8, 0, 2, 1.2f, 3000, 1000, 400, 500, 200, 5},
        {"life grows by the new maximum", 1, 400, 200, 8, 0, 2, 1.2f, 3000, 1200, 600, 3000, 200, 12},
        {"life shrinks with the maximum", 1, 1000, 200, 7, 0, 2, 0.5f, 3000, 500, 500, 3000, 200, 5},
        {"a negative life becomes the maximum", 1, 0, 200, 7, 0, 2, 0.1f, 3000, 100, 100, 3000, 200, 5},
        {"magic above the tension maximum", 1, 400, 5000, 10, 0, 2, 1.0f, 2000, 1000, 400, 2000, 2000, 12},
        {"negative magic", 1, 400, -5, 7, 0, 2, 1.0f, 3000, 1000, 400, 3000, 3000, 5},
        {"negative tension", 1, 400, 100, 7, 0, 2, 1.0f, -10, 1000, 400, 0, 0, 5},
        {"computer keeps no best level", 1, 400, 0, 8, 1, 2, 1.0f, 3000, 1000, 400, 3000, 0, 5},
        {"character beyond the record", 1, 400, 0, 8, 0, 40, 1.0f, 3000, 1000, 400, 3000, 0, 5},
    };
    for (const Case& c : cases) {
        Fresh();
        GameStateMode() = c.mode;
        // Entry 2 is put back to 5 for each row, because a row that records a level leaves 12
        // there. The row with character 40 reads the same entry to show that it was not touched.
        GetUnlockRecord().bestLevel[2] = 5;
        auto* level = new StepLevel;
        level->rises = c.rises;
        level->lifeFactor = c.lifeFactor;
        level->tension = c.tension;
        a.levelLess = level;  // owned by the fighter
        a.kindNo = c.kind;
        a.cpuControlled = c.cpu;
        a.SetParamI(CharaParam::BaseLife, 1000);
        a.lifeMax = 1000;
        a.life = c.life;
        a.magicMax = 500;
        a.magic = c.magic;
        a.ApplyLevelUp();
        EXPECT_EQ(c.lifeMax, a.lifeMax) << c.name;
        EXPECT_EQ(c.lifeAfter, a.life) << c.name;
        EXPECT_EQ(c.magicMaxAfter, a.magicMax) << c.name;
        EXPECT_EQ(c.magicAfter, a.magic) << c.name;
        EXPECT_EQ(c.best, GetUnlockRecord().bestLevel[2]) << c.name;
    }
    // The unlock record and the mode are global, so they are put back for later tests.
    GetUnlockRecord().Reset();
    GameStateMode() = 7;
}

}  // namespace

namespace {

// Keeps the direct Unlock calls in order as pairs of achievement and player; the other ways to
// unlock are ignored.
struct LoggingAchievements : kdcs::IAchievement {
    std::vector<std::pair<int, int>> unlocked;
    void UnlockByEvent(int, int) override {}
    void UnlockByClearKind(int, int) override {}
    void UnlockByWins(int, int) override {}
    void UnlockByTime(uint32_t, int) override {}
    void UnlockByCount(int, int) override {}
    void UnlockByPercent(float, int) override {}
    void Unlock(int achievement, int player) override { unlocked.push_back({achievement, player}); }
    void Update() override {}
};

TEST_F(PoseTest, BossKnockOutAchievementsInArcade) {
    using Got = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        int32_t mode, selectedSide, difficulty, life, mark;
        uint32_t flags;
        Got got;
    };
    // Achievement 16 needs full life, difficulty 2 or more and the opponent's special move mark,
    // so 999 of 1000 life or difficulty 1 loses it. Achievement 15 needs only that heat-up is off.
    // Both require mode 1 or 2 and the selected side. The lists compare in order, so 16 must be
    // unlocked before 15.
    const Case cases[] = {
        {"flawless on hard against a special", 1, 0, 2, 1000, 1, 0, {{16, 3}, {15, 3}}},
        {"life lost", 2, 0, 2, 999, 1, 0, {{15, 3}}},
        {"easy", 1, 0, 1, 1000, 1, 0, {{15, 3}}},
        {"no special move", 1, 0, 4, 1000, 0, 0, {{15, 3}}},
        {"in heat-up", 1, 0, 2, 1000, 1, FighterBit::HeatUp, {{16, 3}}},
        {"not arcade", 7, 0, 2, 1000, 1, 0, {}},
        {"other side", 1, 1, 2, 1000, 1, 0, {}},
    };
    LoggingAchievements log;
    kdcs::GetKDCSInfo().achievements = &log;
    for (const Case& c : cases) {
        Fresh();
        log.unlocked.clear();
        GameStateMode() = c.mode;
        kdcs::GetKDCSInfo().playerSide = c.selectedSide;
        GetGameOptions().rules.difficulty = c.difficulty;
        // The player number passed to Unlock is the fighter's device, hence the 3 in the expected
        // pairs.
        a.device = 3;
        a.lifeMax = 1000;
        a.life = c.life;
        d.specialMoveMark = c.mark;
        a.actionFlag.Set(c.flags);
        a.CheckBossKnockOutAchievements();
        EXPECT_EQ(c.got, log.unlocked) << c.name;
    }
    // The log is local to this test, so the global pointer to it is cleared before it goes out of
    // scope.
    kdcs::GetKDCSInfo().achievements = nullptr;
    kdcs::GetKDCSInfo().playerSide = 0;
    GetGameOptions().rules.difficulty = 0;
    GameStateMode() = 7;
}

}  // namespace
