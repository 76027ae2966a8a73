// The Wizard against Yusya in the duel harness with recorded effects: the
// meteor shower's pieces by its life frames (the owner's hit-stop not
// counted, a period of 0 safe, the owner's link cut when it ends), the level
// from points with one show per step and kept within 0..2, and the group
// cool-down counted outside stun.
#include <cmath>

#include "actor/CharaServices.h"
#include "app/BattleState.h"
#include "app/InfoText.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "app/GameServices.h"
#include "app/GameUtil.h"
#include "engine/NextRandom.h"
#include "engine/NextSoundBank.h"
#include "fighters/cpu/CpuThink.h"
#include "fighters/Meteor.h"
#include "fighters/Wizard.h"
#include "tests/fighters/ClassDuel.h"
#include "tests/support/AchievementRecorder.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"

namespace {

using classduel::Message;

using kdtest::Achievements;

// A combo counter that reports whatever number of hits the test writes into it, so a long combo
// need not be played.
struct Combo : NullComboCounter {
    int32_t hits = 0;
    int32_t GetHits() const override { return hits; }
};

// A side's info line that keeps what it is given.
struct InfoLine : IInfoFont {
    std::vector<std::string> texts;
    // The text is copied into a string, so the check at the end does not depend on the message
    // table, which is cleared before it.
    int Push(const char* text, int32_t, int32_t) override {
        texts.push_back(text);
        return 1;
    }
    void SetBasePosition(int32_t, int32_t) override {}
    void GetBasePosition(int32_t* x, int32_t* y) const override { *x = *y = 0; }
    void SetThirdWord(int32_t) override {}
    int32_t GetThirdWord() const override { return 0; }
    void Scroll() override {}
    void ClearAll() override {}
    void ClearFirstFlag() override {}
};

// The fixture starts the duel with the Wizard on side 0. Tests drive him through script messages,
// points, direct field writes and button motions, and read the outcome from his fields and from
// the recorded effects. PieceFrames turns a running meteor into a list of frame numbers that can
// be compared with a schedule.
class WizardDuel : public classduel::ClassDuel {
protected:
    void StartWizard() {
        Start(Wizard::kCharaIndex, 0, false, true);
        w = dynamic_cast<Wizard*>(&F(0));
        ASSERT_NE(nullptr, w);
        Run(2);
    }
    void Send(int32_t number, float a = 0.0f, float b = 0.0f, float c = 0.0f) {
        w->OnScriptMessage(Message(number, a, b, c).Params());
    }
    // The frames (from now, 1 the next) on which the meteor drops a piece,
    // until it ends; hitStop frames of the owner's hit-stop from frame at.
    std::vector<int32_t> PieceFrames(int frames, int at = -1, int32_t hitStop = 0) {
        recfx::Recorder& rec = recfx::Recorder::Instance();
        std::vector<int32_t> out;
        // The meteor clears the owner's link when it ends, so the loop stops by itself and the
        // frame count is only an upper limit.
        for (int i = 0; i < frames && w->meteor; ++i) {
            // i counts from 0, so the stop is set just before frame at + 1 is run. The default of
            // -1 matches no frame and leaves the hit-stop alone.
            if (i == at) w->hitStop = hitStop;
            const size_t before = rec.Created(Meteor::kPiece).size();
            const uint32_t draws = GetRandomDrawCounter();
            Run(1);
            if (rec.Created(Meteor::kPiece).size() > before) {
                out.push_back(i + 1);
                // Checked only on frames with a piece. The number of draws matters because each
                // one moves the generator on for whatever draws next.
                EXPECT_EQ(2u, GetRandomDrawCounter() - draws) << "two draws a piece";
            }
        }
        return out;
    }
    Wizard* w = nullptr;
};

TEST_F(WizardDuel, MeteorDropsByItsLifeFramesAndEnds) {
    StartWizard();
    Send(0, 30.0f, 10.0f, 2.0f);
    ASSERT_NE(nullptr, w->meteor);
    EXPECT_EQ(10, w->meteor->Period());
    // The arguments are the first life frame, the period and the number of further pieces, so the
    // life frames are 30, 40 and 50. The stop comes after 12 frames and holds the count for 6,
    // which moves the pieces to frames 36, 46 and 56.
    EXPECT_EQ((std::vector<int32_t>{36, 46, 56}), PieceFrames(200, 12, 6)) << "six frames of hit-stop not counted";
    EXPECT_EQ(nullptr, w->meteor) << "the meteor unlinked itself";
    const recfx::Record* piece = recfx::Recorder::Instance().LastCreated(Meteor::kPiece);
    ASSERT_NE(nullptr, piece);
    EXPECT_FLOAT_EQ(100.0f, piece->event.position[1]);
    EXPECT_LT(piece->event.delay, 10);
    const float dx = piece->event.position[0] - F(1).position[0];
    // Pieces fall at least 85 and less than 100 units to one side of the opponent; the sign is
    // left open.
    EXPECT_GE(std::fabs(dx), 85.0f);
    EXPECT_LT(std::fabs(dx), 100.0f);

    // The hit-stop he hands his effects reaches the meteor too.
    Send(0, 30.0f, 10.0f, 2.0f);
    ASSERT_NE(nullptr, w->meteor);
    w->FlushHitStopToEffects(7);
    // The stop becomes the meteor's own wait. Three frames use up three of the seven, and its life
    // count stays at 0 because waiting frames are not part of its life.
    EXPECT_EQ(7, w->meteor->Wait());
    Run(3);
    EXPECT_EQ(4, w->meteor->Wait());
    EXPECT_EQ(0, w->meteor->LifeFrames());
    w->EndMeteor();

    // A period of 0 drops every frame.
    Send(0, 1.0f, 0.0f, 1.0f);
    ASSERT_NE(nullptr, w->meteor);
    // The period is raised to 1. With a first frame of 1 and one further piece, the drops come on
    // frames 1 and 2.
    EXPECT_EQ(1, w->meteor->Period());
    EXPECT_EQ((std::vector<int32_t>{1, 2}), PieceFrames(20));

    // A new round ends a running meteor; nothing writes into the Wizard afterwards.
    Send(0, 30.0f, 10.0f, 2.0f);
    ASSERT_NE(nullptr, w->meteor);
    w->InitForRound();
    EXPECT_EQ(nullptr, w->meteor);
    const size_t pieces = recfx::Recorder::Instance().Created(Meteor::kPiece).size();
    // Sixty frames cover life frames 30, 40 and 50, on which the ended meteor would have dropped
    // its pieces.
    Run(60);
    EXPECT_EQ(pieces, recfx::Recorder::Instance().Created(Meteor::kPiece).size());
}

TEST_F(WizardDuel, LevelFromPointsWithAShowPerStep) {
    StartWizard();
    recfx::Recorder& rec = recfx::Recorder::Instance();
    ASSERT_EQ(0, w->level);
    // The log may already hold bursts from the start of the duel, so only entries from this index
    // on are counted.
    const size_t bursts = rec.BurstLog().size();
    // The common bank's sound 134 marks each step up.
    std::vector<kit::Bytes> waves(150, kit::MakeWave16(kit::WaveLayout{}, std::vector<int16_t>(4410, 1000)));
    // The bank holds 150 waves, so number 134 exists in it, and so does its neighbour 133, which
    // must stay silent.
    kit::Bytes pack = kit::MakeSoundBank(waves);
    CNextSoundBank bank;
    ASSERT_EQ(0, bank.Create(nullptr, 0, pack.data(), pack.size(), 32));
    CNextSoundBank* keptBank = GetCommonSoundBank();
    // The bank is a local object, so the global pointer refers to it only during the one call and
    // is put back straight after. The playing state is then asked of the bank itself.
    SetCommonSoundBank(&bank);
    // A step costs three points, so six make two steps in one call and leave none over. Each step
    // must give its own show, hence two bursts and two flashes.
    w->AddLevelPoints(6);
    SetCommonSoundBank(keptBank);
    EXPECT_TRUE(bank.IsPlaying(Wizard::kLevelUpSound));
    EXPECT_EQ(134, Wizard::kLevelUpSound);
    EXPECT_FALSE(bank.IsPlaying(Wizard::kLevelUpSound - 1));
    EXPECT_EQ(2, w->level);
    EXPECT_EQ(0, w->levelPoints);
    int shows = 0;
    for (size_t i = bursts; i < rec.BurstLog().size(); ++i) shows += rec.BurstLog()[i].first == Wizard::kLevelUpBurst;
    EXPECT_EQ(2, shows);
    EXPECT_EQ(2u, rec.Created(Wizard::kLevelUpFlash).size());
    w->AddLevelPoints(3);
    EXPECT_EQ(0, w->levelPoints) << "no points at level 2";
    // The level effect shows the display value of the level.
    recfx::Record* display = rec.LastCreated(Wizard::kLevelEffect);
    ASSERT_NE(nullptr, display);
    EXPECT_EQ(90, display->event.attachC);
    ASSERT_FALSE(display->messageArgs.empty());
    // The display value is the level plus one: 3 at level 2, and 2 after the level-down further
    // on.
    EXPECT_EQ(std::vector<int32_t>{3}, display->messageArgs.back());

    // Subtracting -5 would raise the level to 7 without the upper bound.
    Send(3, -5.0f);
    EXPECT_EQ(2, w->level) << "a negative level-down keeps the level at most 2";
    // His shots carry a point of kind 0 (their class table's).
    w->SwitchAction("WIsp01A");
    Run(2);
    EXPECT_EQ(0, w->attack.atkParamR[0]);
    EXPECT_EQ(1, w->attack.atkParamR[1]);
    Send(3, 1.0f);
    EXPECT_EQ(1, w->level);
    EXPECT_EQ(std::vector<int32_t>{2}, display->messageArgs.back());
    // From level 1 this stops at 0. It is the second real step down, and the negative message
    // before did not count as one, so two flashes are expected in all.
    Send(3, 9.0f);
    EXPECT_EQ(0, w->level);
    EXPECT_EQ(2u, rec.Created(Wizard::kLevelDownFlash).size());
}

TEST_F(WizardDuel, ShotsAllowedByTheLevel) {
    StartWizard();
    struct Case {
        int32_t level;
        const char* button;
        bool allowed;
    };
    // A group A shot flies in every case.
    const Case cases[] = {{0, "A", false}, {0, "C", true}, {1, "C", false}, {1, "A", false}, {2, "C", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " button " << c.button);
        recfx::Recorder::Instance().Clear();
        // Written directly, so no level show adds effects to the recorder that was just cleared.
        w->level = c.level;
        EffectEvent e{};
        e.Reset();
        e.effectNo = 2;
        e.ownerList = &w->effects;
        w->CreateEffect(e);
        Forget();
        Motion(0, "236", c.button);
        Run(20);
        const std::string action = std::string("WIsp01") + c.button;
        EXPECT_EQ(c.allowed, Visited(0, action)) << Trace(0);
        Run(50);
    }
}

TEST_F(WizardDuel, SpellWhileTheMeteorRunsEvenAtTheLimit) {
    StartWizard();
    w->actionFlag.Set(FighterBit::HeatUp);
    // The count already equals the limit. Even so the motion must give a spell, and which one
    // depends on whether the meteor is still running.
    w->spellCount = w->spellLimit = 2;
    // The first piece is due at life frame 300, far beyond the frames run below, so the meteor is
    // still there when the first motion is made.
    Send(0, 300.0f, 10.0f, 2.0f);
    w->actionFlag.Set(FighterBit::HeatUp);
    ASSERT_NE(nullptr, w->meteor);
    Forget();
    Motion(0, "214", "A");
    Run(20);
    EXPECT_TRUE(Visited(0, "WIsp091")) << Trace(0);
    Run(60);
    // With the meteor gone and the count still at its limit, the same motion must lead to the
    // other action.
    w->EndMeteor();
    w->actionFlag.Set(FighterBit::HeatUp);
    Forget();
    Motion(0, "214", "A");
    Run(20);
    EXPECT_TRUE(Visited(0, "WIsp092")) << Trace(0);
    Run(60);
    w->actionFlag.Clear(FighterBit::HeatUp);

    // The first spell of a heat-up keeps its voice's variant for the repeats.
    w->spellCount = 0;
    w->SwitchAction("WIsp091");
    Run(1);
    const int32_t variant = w->savedVariant;
    EXPECT_EQ(variant, w->voiceChannel);
    Run(60);
    w->spellCount = 1;
    // Moves to a different one of the three channels, for example from 2 to 0. The old variant can
    // then come back only from the saved value.
    w->voiceChannel = (variant + 1) % 3;
    w->SwitchAction("WIsp091");
    Run(1);
    EXPECT_EQ(variant, w->voiceChannel) << "a repeat speaks with the first spell's variant";
    EXPECT_EQ(0, w->fixedVoiceChannel) << "the variant lock only during the call";
}

TEST_F(WizardDuel, CooldownAfterTheLastShotCountsOutsideStun) {
    StartWizard();
    w->AddLevelPoints(6);
    ASSERT_EQ(2, w->level);
    EffectEvent e{};
    e.Reset();
    e.effectNo = 1;
    e.priGroup = 0;
    e.ownerList = &w->effects;
    w->CreateEffect(e);
    Run(2);
    // The cool-down does not begin while the shot still flies; it is set once the last one of the
    // group is gone.
    EXPECT_EQ(0, w->cooldown[Wizard::kGroupA]);
    GetEffectServices().RequestEnd(recfx::Recorder::Instance().LastCreated(1));
    // The end is only requested above, so a few frames are allowed until he notices that the shot
    // has left. Stopping at the first nonzero value catches the cool-down before it has counted
    // down.
    for (int i = 0; i < 5 && w->cooldown[Wizard::kGroupA] == 0; ++i) Run(1);
    ASSERT_EQ(Wizard::kCooldown, w->cooldown[Wizard::kGroupA]);
    w->stunCount = 20;
    // Ten frames are fewer than the stun of 20, so none of them can fall outside it.
    Run(10);
    EXPECT_EQ(Wizard::kCooldown, w->cooldown[Wizard::kGroupA]) << "not counted in stun";
    w->stunCount = 0;
    Run(30);
    EXPECT_EQ(Wizard::kCooldown - 30, w->cooldown[Wizard::kGroupA]);
    EXPECT_EQ(0, w->cooldown[Wizard::kGroupB]);
}

TEST_F(WizardDuel, LevelShowsTintAndTellTheSideAndTheComputer) {
    StartWizard();
    // The table must reach the higher of the two text numbers; the other entries are filler.
    std::vector<std::string> texts(Wizard::kLevelDownText + 1, "x");
    texts[Wizard::kLevelUpText] = "LEVEL UP";
    texts[Wizard::kLevelDownText] = "LEVEL DOWN";
    const kit::Bytes table = kit::WriteMessageTable(texts);
    kdcs::GetAsciiMessageData().SetMessageFile(table.data(), table.size());
    ASSERT_EQ(texts.size(), kdcs::GetAsciiMessageData().Build(nullptr));
    InfoLine line;
    IInfoFont* kept = GetBattleState().infoText[w->side];
    // The line is local to the test, so the side's own one is put back before it goes out of
    // scope. Only EXPECTs lie between, so the restore is reached even when a check fails.
    GetBattleState().infoText[w->side] = &line;
    w->AddLevelPoints(3);
    EXPECT_EQ(20, w->flashFrames);
    EXPECT_FLOAT_EQ(1.0f, w->flashColor[0]);
    w->LevelDown(1);
    EXPECT_EQ(30, w->flashFrames);
    EXPECT_FLOAT_EQ(0.0f, w->flashColor[0]);
    EXPECT_FLOAT_EQ(1.0f, w->flashColor[1]);
    w->LevelDown(1);  // at level 0 already: no show
    GetBattleState().infoText[w->side] = kept;
    kdcs::GetAsciiMessageData().Clear();
    // Exactly two texts for three calls: the last level-down found level 0 and pushed nothing.
    EXPECT_EQ((std::vector<std::string>{"LEVEL UP", "LEVEL DOWN"}), line.texts);

    auto* think = dynamic_cast<cpu::CpuThink*>(w->resource->think);
    ASSERT_NE(nullptr, think);
    w->AddLevelPoints(6);
    // The hints are read after a Step, which brings them up to date with the level and the orbs;
    // the points alone are not relied on for that.
    w->Step();
    EXPECT_EQ(0, think->hintA);
    EXPECT_EQ(1, think->hintB) << "level 2";
    EXPECT_EQ(1, think->hintC) << "no orb close";
    recfx::Recorder::Instance().Answer(42, 0, 1.0f);
    EffectEvent e{};
    e.Reset();
    e.effectNo = 42;
    e.priGroup = 1;
    e.position[0] = 10.0f;
    e.ownerList = &w->effects;
    w->CreateEffect(e);
    w->Step();
    EXPECT_EQ(0, think->hintC) << "an orb close";
}

// The hit is confirmed before the defender counts it: 39 earlier hits make the 40th.
TEST_F(WizardDuel, ConfirmedHitsGivePointsAndTheLongComboAchievement) {
    StartWizard();
    Achievements achievements;
    kdcs::IAchievement* keptAchievements = kdcs::GetKDCSInfo().achievements;
    kdcs::GetKDCSInfo().achievements = &achievements;
    Combo combo;
    IComboCounter* keptCombo = w->comboCounter;
    w->comboCounter = &combo;
    struct Case {
        int32_t hits, kind, points, blocked;
        int32_t levelAfter;
        bool achievement;
    };
    // The rows build on one another. The first gives 2 points and no level, the second adds 1 and
    // reaches level 1 with the 40th hit. A hit of kind 1 and a blocked one add nothing, so the
    // last row starts again from 0 points and its 3 lead to level 2.
    const Case cases[] = {{38, 0, 2, 0, 0, false}, {39, 0, 1, 0, 1, true}, {5, 1, 3, 0, 1, false}, {5, 0, 3, 1, 1, false},
                          {5, 0, 3, 0, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hits << " hits, kind " << c.kind << ", " << c.points << " points");
        achievements.unlocked.clear();
        combo.hits = c.hits;
        w->landedHit.hit.atkParamR[0] = c.kind;
        w->landedHit.hit.atkParamR[1] = c.points;
        w->OnHitConfirmed(1, c.blocked);
        EXPECT_EQ(c.levelAfter, w->level);
        EXPECT_EQ(c.achievement, !achievements.unlocked.empty() && achievements.unlocked.back() == 8);
    }
    w->comboCounter = keptCombo;
    kdcs::GetKDCSInfo().achievements = keptAchievements;
}

// The meteor's draws are counted and come from the battle generator while
// its switch is set; the other generator is left alone.
TEST(MeteorDraws, TheSwitchChoosesTheGenerator) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        RandomSeed(5);
        BattleRandomSeed(6);
        const uint32_t game = RandomUInt32(), battle = BattleRandomUInt32();
        // The two first numbers must differ, or the checks below could not tell which generator
        // had answered.
        ASSERT_NE(game, battle);
        // Both are set back to their starts, because reading the expected numbers has advanced
        // them.
        RandomSeed(5);
        BattleRandomSeed(6);
        SetBattleRandomSwitch(on);
        const uint32_t before = GetRandomDrawCounter();
        EXPECT_EQ(on ? battle : game, CountedSwitchedRandom());
        EXPECT_EQ(before + 1, GetRandomDrawCounter());
        // The generator not chosen must still deliver its first number, which shows that it was
        // not advanced by the switched draw.
        EXPECT_EQ(on ? game : battle, on ? RandomUInt32() : BattleRandomUInt32()) << "the other one untouched";
    }
    // The switch is global, so it is turned off again for the tests that follow.
    SetBattleRandomSwitch(false);
}

}  // namespace
