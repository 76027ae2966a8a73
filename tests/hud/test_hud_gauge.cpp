// The battle gauges on the null device: colour bands, the trail, the bar's
// climb, the life number's count-down, the win marks in training, shared
// portraits and packs that do not fit, the portrait flash and the fighters'
// side of it (the flash and the danger voice from a hit).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/GameStateWords.h"
#include "tests/fighter/FighterTestUtil.h"
#include "tests/hud/HudTestSupport.h"
#include "tools/kit/BlobWriter.h"

namespace {

using hudtest::Rig;

// Each test starts with a fresh rig, and several tests replace it partway through. HP() looks the
// bar up through the current rig on every call, so a reference kept from before a replacement
// points into a destroyed gauge.
class HudGauge : public ::testing::Test {
protected:
    void SetUp() override {
        rig = std::make_unique<Rig>(false);
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to use a rig
        // that failed to build.
        ASSERT_TRUE(rig->ok);
    }
    HPGauge& HP(int side) { return rig->gauge->GetHP(side); }
    std::unique_ptr<Rig> rig;
};

// Each band includes its lower bound: 0.19999 is still band 1, while 0.2 is band 2, and only
// exactly full life or more reaches band 4. Danger is band 1 alone, so an empty bar is not in
// danger. Negative ratios fall to band 0 and NaN ends in the top band.
TEST(HudBands, ColourBandsAndDanger) {
    struct Case {
        float ratio;
        int band;
        uint32_t color;
        float step;
        bool danger;
    } cases[] = {
        {0.0f, 0, 0xFFFF0000u, 0.08f, false},     {-0.5f, 0, 0xFFFF0000u, 0.08f, false},
        {0.1f, 1, 0xFFFF4000u, 0.04f, true},      {0.19999f, 1, 0xFFFF4000u, 0.04f, true},
        {0.2f, 2, 0xFFFFFF40u, 0.03f, false},     {0.45f, 3, 0xFF80FF80u, 0.02f, false},
        {0.99f, 3, 0xFF80FF80u, 0.02f, false},    {1.0f, 4, 0xFF80FFFFu, 0.01f, false},
        {100.0f, 4, 0xFF80FFFFu, 0.01f, false},   {1.0e6f, 4, 0xFF80FFFFu, 0.01f, false},
        {std::nanf(""), 4, 0xFF80FFFFu, 0.01f, false},
    };
    for (const Case& c : cases) {
        const hud::LifeBand band = hud::FindLifeBand(c.ratio);
        EXPECT_EQ(c.band, band.index) << "ratio " << c.ratio;
        EXPECT_EQ(c.color, band.color) << "ratio " << c.ratio;
        EXPECT_FLOAT_EQ(c.step, band.scrollStep) << "ratio " << c.ratio;
        EXPECT_EQ(c.danger, HPGauge::IsDangerLevel(c.ratio)) << "ratio " << c.ratio;
    }
    PlayerTask f(0, nullptr, nullptr, 0);
    f.lifeMax = 0;
    f.life = 50;
    EXPECT_EQ(0.0f, hud::LifeRatio(&f)) << "no maximum: ratio 0, not a division by zero";
    // A missing fighter reads as a full bar, the opposite of the zero maximum above.
    EXPECT_EQ(1.0f, hud::LifeRatio(nullptr));
}

TEST_F(HudGauge, TrailShrinksOverTwoHundredFramesAfterAFortyPercentDrop) {
    // One frame at full life comes first, so the drop is measured from a bar and trail at 1.0.
    rig->Run();
    rig->fighter[1].life = 600;
    rig->Run();
    HPGauge& hp = HP(1);
    EXPECT_FLOAT_EQ(0.6f, hp.shown) << "the bar drops at once";
    EXPECT_FLOAT_EQ(1.0f - 0.002f, hp.trail);
    const CNextSprite& trail = hp.GetSprite(HPGauge::kTrail);
    EXPECT_EQ(0xFFFF0000u, trail.GetAddColor(0)) << "full red tint on the first frame";
    EXPECT_EQ(0xFFu, trail.GetColor(0) >> 24);
    // The count starts at 1 because the frame that showed the drop already took the first 0.002
    // off the trail.
    int frames = 1;
    uint32_t lastAlpha = 0xFF;
    // The cap of 400 ends the loop if the trail never reaches the bar; the frame count below then
    // fails instead of the test hanging.
    while (hp.trail > hp.shown && frames < 400) {
        rig->Run();
        ++frames;
        const uint32_t alpha = trail.GetColor(0) >> 24;
        EXPECT_LE(alpha, lastAlpha) << "frame " << frames;
        lastAlpha = alpha;
    }
    // One frame of tolerance covers the rounding that builds up over 200 float subtractions.
    EXPECT_NEAR(200, frames, 1) << "0.4 of the bar at 0.002 a frame";
    rig->Run();
    EXPECT_EQ(60u, trail.GetColor(0) >> 24) << "the spent trail keeps the floor alpha";
    EXPECT_EQ(0u, trail.GetAddColor(0));
}

TEST_F(HudGauge, HealingClimbsThreePixelsAFrameAndTheNumberJumps) {
    rig->fighter[0].life = 500;
    // The number falls by 11 a frame, so going from 1000 to 500 takes 46 steps; 60 frames let the
    // number and the bar settle before the heal.
    rig->Run(60);
    ASSERT_EQ(500, rig->gauge->GetDisp(0).number);
    rig->fighter[0].life = 800;
    rig->Run();
    EXPECT_NEAR(0.5f + 3.0f / 440.0f, HP(0).shown, 1e-6f);
    rig->Run();
    EXPECT_EQ(800, rig->gauge->GetDisp(0).number) << "a rise shows as soon as it is seen";
    // With the two frames above this makes 44: the rise of 0.3 is 132 of the bar's 440 pixels,
    // climbed 3 at a time.
    rig->Run(42);
    EXPECT_NEAR(0.8f, HP(0).shown, 1e-5f) << "44 frames of 3 pixels";
    rig->Run();
    // The compare is exact on purpose: after the climb the bar must land on the ratio itself,
    // without the rounding left by the added steps.
    EXPECT_EQ(0.8f, HP(0).shown);
}

// The step depends on the maximum, not on the loss: 11 up to and including 10000, 111 from 10001
// on. The last step is cut short so that the number stops on the life value; a loss of 300 takes
// 27 steps of 11 and then one of 3.
TEST_F(HudGauge, LifeNumberCountsDownByElevenOrByHundredEleven) {
    struct Case {
        int32_t max;
        int32_t step;
    } cases[] = {{10000, 11}, {10001, 111}, {500, 11}};
    for (const Case& c : cases) {
        // Assignment alone would build the new rig while the old one still lives, and the old
        // one's destruction would then run after the new one's set-up.
        rig.reset();  // one rig at a time: each resets the battle record
        rig = std::make_unique<Rig>(false);
        ASSERT_TRUE(rig->ok);
        PlayerTask& f = rig->fighter[0];
        f.lifeMax = f.life = c.max;
        // Life and maximum were changed after the rig was built, so the fighters are handed to the
        // gauge again before the first frame.
        rig->gauge->SetFighters(&rig->fighter[0], &rig->fighter[1]);
        rig->Run();
        f.life = c.max - 300;
        rig->Run();  // the drop is seen
        HPDisp& disp = rig->gauge->GetDisp(0);
        EXPECT_EQ(c.max, disp.number) << "max " << c.max;
        rig->Run();
        EXPECT_EQ(c.max - c.step, disp.number) << "max " << c.max;
        EXPECT_EQ(0xFFFFFF00u, disp.GetSprite(HPDisp::kFirstDigit + 4).GetAddColor(0))
            << "the digits flash yellow as the count starts";
        // The frame checked above already took the first step, so the count starts at 1.
        int frames = 1;
        while (disp.number != f.life && frames < 100) {
            rig->Run();
            ++frames;
        }
        // This is the loss divided by the step, rounded up: 300 gives 28 frames at 11 and 3 frames
        // at 111.
        EXPECT_EQ((300 + c.step - 1) / c.step, frames) << "max " << c.max;
    }
}

// A life of 250000 needs six digits, so the display shows 99999 instead. Each digit must therefore
// use the source cell of a 9, at x 96 and y 64.
TEST_F(HudGauge, LifeNumberShowsFiveDigitsAtMost) {
    PlayerTask& f = rig->fighter[0];
    f.lifeMax = f.life = 250000;
    rig->gauge->SetFighters(&rig->fighter[0], &rig->fighter[1]);
    rig->Run(2);
    HPDisp& disp = rig->gauge->GetDisp(0);
    for (int i = 0; i < 5; ++i) {
        const CNextSprite& digit = disp.GetSprite(HPDisp::kFirstDigit + i);
        NextSpriteRect r;
        digit.GetSrcRectInt(&r);
        EXPECT_TRUE(digit.IsEnabled()) << "digit " << i;
        EXPECT_EQ(24 * (9 % 5), r.x) << "a 9 in digit " << i;
        EXPECT_EQ(32 + 32, r.y) << "a 9 in digit " << i;
    }
}

TEST_F(HudGauge, TrainingKnockOutsNeverWritePastTheMarks) {
    BattleState& b = GetBattleState();
    for (int32_t setting : {BattleState::kRoundsNoLimit, 1}) {
        rig.reset();  // one rig at a time: each resets the battle record
        rig = std::make_unique<Rig>(false);
        ASSERT_TRUE(rig->ok);
        // These fields are set after the rig is built, because building it resets the battle
        // record.
        b.roundsSetting = setting;
        b.resultShown = 1;
        WinMark* marks = rig->gauge->GetWinMark(0);
        ASSERT_NE(nullptr, marks);
        // Six knock-outs go past the two marks that setting 1 lights. The win count must keep
        // rising while the lit marks stay at their limit, which is none without a round limit.
        for (int ko = 1; ko <= 6; ++ko) {
            b.roundWins[0] = ko;
            rig->Run();
            EXPECT_EQ(ko, marks->GetWinsShown()) << "setting " << setting << " knock-out " << ko;
        }
        const int shown = setting == BattleState::kRoundsNoLimit ? 0 : 2;
        for (int i = 0; i < WinMark::kMarks; ++i)
            EXPECT_EQ(i < shown, marks->GetSprite(i).IsEnabled()) << "setting " << setting << " mark " << i;
    }
}

// A timer of 0 decides first and gives kind 3, whatever the life and the finish. With time left,
// finish 1 gives kind 0 at full life and kind 2 below it, while finish 0 at 400 life gives kind 1.
TEST_F(HudGauge, WinMarkKinds) {
    BattleState& b = GetBattleState();
    struct Case {
        int32_t timer, life, finishKind, kind;
    } cases[] = {{0, 1000, 0, 3}, {30, 1000, 1, 0}, {30, 400, 1, 2}, {30, 400, 0, 1}, {0, 400, 1, 3}};
    for (const Case& c : cases) {
        rig.reset();  // one rig at a time: each resets the battle record
        rig = std::make_unique<Rig>(false);
        ASSERT_TRUE(rig->ok);
        b.roundsSetting = 1;
        b.timer = c.timer;
        b.finishKind = c.finishKind;
        // Side 1 is the winner here, so it is the winner's remaining life that picks the kind.
        rig->fighter[1].life = c.life;
        b.resultShown = 1;
        b.roundWins[1] = 1;
        rig->Run();
        EXPECT_EQ(c.kind, rig->gauge->GetWinMark(1)->GetKind(0))
            << "timer " << c.timer << " life " << c.life << " finish " << c.finishKind;
    }
}

// The inner block destroys the first rig before the second is built, since each one resets the
// battle record. Equal characters must get the very same texture pointers, not just equal
// pictures.
TEST(HudPacks, PortraitsSharedWhenTheCharactersAreEqual) {
    {
        Rig same(false, 3, 3);
        ASSERT_TRUE(same.ok);
        EXPECT_NE(nullptr, same.gauge->GetPortraitTexture(Gauge::kPortrait0));
        EXPECT_EQ(same.gauge->GetPortraitTexture(Gauge::kPortrait0), same.gauge->GetPortraitTexture(Gauge::kPortrait1));
        EXPECT_EQ(same.gauge->GetPortraitTexture(Gauge::kPlate0), same.gauge->GetPortraitTexture(Gauge::kPlate1));
    }
    Rig other(false, 3, 4);
    ASSERT_TRUE(other.ok);
    EXPECT_NE(other.gauge->GetPortraitTexture(Gauge::kPortrait0), other.gauge->GetPortraitTexture(Gauge::kPortrait1));
    int portrait = -1, plate = -1;
    EXPECT_TRUE(hud::GetNameplateIndices(4, &portrait, &plate));
    EXPECT_EQ(0, portrait);
    EXPECT_EQ(12, plate);
    EXPECT_FALSE(hud::GetNameplateIndices(15, &portrait, &plate));
    EXPECT_FALSE(hud::GetNameplateIndices(-1, &portrait, &plate));
}

TEST(HudPacks, PacksThatDoNotFitGiveNoTexturesOfTheirOwn) {
    Rig rig(false);
    ASSERT_TRUE(rig.ok);
    std::vector<kit::Bytes> members;
    // The modulo repeats pictures 0 and 1 as members 12 and 13, so surplus members must not stop
    // the gauge textures from loading.
    for (int i = 0; i < 14; ++i) members.push_back(kit::HudGaugePicture(i % 12).ToDds());
    const kit::Bytes big = kit::MakeBlob(members);
    // Resizing appends nine empty members, which leaves the pack one short of the 24 that the name
    // plate table needs.
    members.resize(23);
    const kit::Bytes shortPlates = kit::MakeBlob(members);
    rig.gauge->BuildFrom(big.data(), big.size(), shortPlates.data(), shortPlates.size());
    for (int i = 0; i < hud::kGaugeTextures; ++i) EXPECT_NE(nullptr, rig.gauge->GetTexture(i)) << i;
    for (int slot = 0; slot < Gauge::kPortraitSlots; ++slot)
        EXPECT_EQ(nullptr, rig.gauge->GetPortraitTexture(slot)) << "23 members give no portraits";
    // Building again from bytes that are no pack must also drop the textures of the earlier build,
    // so every slot reads null afterwards.
    const uint8_t junk[12] = {1, 2, 3};
    rig.gauge->BuildFrom(junk, sizeof junk, nullptr, 0);
    for (int i = 0; i < hud::kGaugeTextures; ++i) EXPECT_EQ(nullptr, rig.gauge->GetTexture(i)) << i;
    rig.gauge->SetFighters(&rig.fighter[0], &rig.fighter[1]);
    rig.Run(3);  // draws nothing, crashes nothing
}

TEST_F(HudGauge, PortraitFlashColours) {
    rig->Run();
    const CNextSprite& portrait1 = rig->gauge->GetFrameSprite(15);
    // The fields are side, amount and alternate. A flash lasts 20 frames, so the counter reads 19
    // after one, and the tint's alpha 0xCC is 0.8 of 255.
    rig->gauge->FlashPortrait({1, 50, 1});
    rig->Run();
    EXPECT_EQ(0xCC00FFFFu, portrait1.GetAddColor(0)) << "alternate colour: cyan at 0.8";
    EXPECT_EQ(19, rig->gauge->GetFlashCounter(1));
    rig->gauge->FlashPortrait({1, 50, 0});
    rig->Run();
    EXPECT_EQ(0xCCFF0000u, portrait1.GetAddColor(0));
    // The second flash started its own count and has spent one frame, so 20 more carry it past its
    // end.
    rig->Run(20);
    EXPECT_EQ(0u, portrait1.GetAddColor(0));
    EXPECT_FLOAT_EQ(1188.0f, portrait1.GetX()) << "back at its place";
    rig->gauge->FlashPortrait({7, 50, 0});  // no such side: ignored
}

// The pop shows the higher of the two levels in both directions: falling from 3 to 2 pops the 3
// that was lost, rising from 2 to 3 the 3 that was gained.
TEST_F(HudGauge, MagicLevelPops) {
    struct Case {
        int32_t from, to, popped;
    } cases[] = {{3000, 2000, 3}, {2000, 3000, 3}};
    for (const Case& c : cases) {
        rig.reset();  // one rig at a time: each resets the battle record
        rig = std::make_unique<Rig>(false);
        ASSERT_TRUE(rig->ok);
        rig->fighter[0].magic = c.from;
        // This frame lets the gauge take in the starting level, so that the next one sees a
        // change.
        rig->Run();
        rig->fighter[0].magic = c.to;
        rig->Run();
        int popped = -1;
        // Pops are separate tasks in the list, so they are found by type; -1 remains if none is
        // alive.
        for (CNextTask* t = rig->tasks->GetHead()->GetNext(); t; t = t->GetNext())
            if (auto* pop = dynamic_cast<MPNumDisp*>(t); pop && t->IsAlive()) popped = pop->GetLevel();
        EXPECT_EQ(c.popped, popped) << c.from << " to " << c.to;
    }
    // Only the last case's rig is still there. The search below does not ask for IsAlive, so a
    // finished pop must also have left the list.
    rig->Run(40);
    for (CNextTask* t = rig->tasks->GetHead()->GetNext(); t; t = t->GetNext())
        EXPECT_EQ(nullptr, dynamic_cast<MPNumDisp*>(t)) << "the pops end themselves";
}

// The flag in the battle record is enough by itself: it takes effect on the next frame, in both
// directions, without a call to Show or Hide. Unhiding must bring back only the sprites whose own
// condition holds.
TEST_F(HudGauge, HiddenHudHidesEverything) {
    GetBattleState().hudHidden = 1;
    GetBattleState().timer = 50;
    rig->Run();
    for (int i = 0; i < Gauge::kFrameSprites; ++i) EXPECT_FALSE(rig->gauge->GetFrameSprite(i).IsEnabled()) << i;
    EXPECT_FALSE(HP(0).GetSprite(HPGauge::kBar).IsEnabled());
    EXPECT_FALSE(rig->gauge->GetTimer()->GetSprite(GameTimer::kOnes).IsEnabled());
    GetBattleState().hudHidden = 0;
    rig->Run();
    EXPECT_TRUE(HP(0).GetSprite(HPGauge::kBar).IsEnabled());
    EXPECT_TRUE(rig->gauge->GetFrameSprite(0).IsEnabled());
    EXPECT_FALSE(rig->gauge->GetFrameSprite(2).IsEnabled()) << "caution frame only at low life";
}

TEST(HudGaugeLink, TheDestructorClearsTheBattleRecordsLink) {
    auto rig = std::make_unique<Rig>(false);
    ASSERT_TRUE(rig->ok);
    ASSERT_EQ(rig->gauge, GetBattleState().gauges);
    // Releasing the task list destroys the gauge with it, so rig->gauge must not be used from here
    // on. The pointer is cleared so that the rig does not keep a released list.
    rig->tasks->Release();
    rig->tasks = nullptr;
    EXPECT_EQ(nullptr, GetBattleState().gauges);
}

// --- the fighters' side: a hit flashes the portrait, a drop into the danger
// band plays the danger voice once.

struct VoiceFighter : PlayerTask {
    using PlayerTask::PlayerTask;
    std::vector<int32_t> voices;
    int32_t stops = 0;
    // Adding the situation to a fixed base lets the test tell from a posted id which situation
    // asked for the voice.
    int32_t GetVoiceId(int32_t situation) override { return 100 + situation; }
    void PostVoice(int32_t id, int32_t) override { voices.push_back(id); }
    void StopVoices() override { ++stops; }
};

// Stands in for the real gauge behind the battle record's pointer and keeps each flash it is sent,
// so the fighters' side can be tested without any drawing.
struct RecordingGauge : IGauge {
    RecordingGauge() : IGauge(nullptr, nullptr, 0, nullptr) {}
    void Step() override {}
    void SetFighters(PlayerTask*, PlayerTask*) override {}
    void Show() override {}
    void Hide() override {}
    void FlashPortrait(const PortraitFlash& f) override { flashes.push_back(f); }
    void ResetLife() override {}
    std::vector<PortraitFlash> flashes;
};

// Hits the defender until the life is gone. Every hit must send exactly one flash, and the danger
// voice must sound only on the hit that takes the life from outside the danger band into it.
TEST(HudFighters, HitsFlashTheDefenderAndTheDangerVoicePlaysOnce) {
    CharaChain::Reset();
    ResetCharaEvents();
    GetBattleState() = BattleState{};
    GetGameOptions().rules.damageLevel = 1;
    GameStateMode() = 7;
    RecordingGauge gauge;
    GetBattleState().gauges = &gauge;
    VoiceFighter a(0, nullptr, nullptr, 0), d(1, nullptr, nullptr, 0);
    fightertest::CountingCombo ac, dc;
    a.opponent = &d;
    a.target = &d;
    d.opponent = &a;
    d.target = &a;
    a.position[0] = -10.0f;
    d.position[0] = 10.0f;
    a.facing = 1;
    for (PlayerTask* f : {static_cast<PlayerTask*>(&a), static_cast<PlayerTask*>(&d)}) {
        f->device = -1;
        f->SetParamF(CharaParam::Defence, 1.0f);
        f->SetParamI(CharaParam::GutsGrade, 0);
        f->magicMax = 3000;
    }
    a.side = 0;
    d.side = 1;
    a.comboCounter = &ac;
    d.comboCounter = &dc;
    d.lifeMax = d.life = 1000;
    d.actionFlag.Set(0x10);

    int dangerVoices = 0, hits = 0;
    while (d.life > 0 && hits < 200) {
        // Read before the hit is applied, because the crossing can only be told by comparing the
        // life on both sides of it.
        const bool wasOutside = !IGauge::IsDangerLevel(static_cast<float>(d.life) / 1000.0f);
        // Emptied for each hit, so that the last entry below belongs to this hit and not to an
        // earlier one.
        d.voices.clear();
        const AttackRecord r = fightertest::MakeAttack(1, 60.0f, 0);
        d.OnReceiveHit(&r, nullptr, &a);
        d.ApplyReceivedHit();
        ++hits;
        const bool inside = IGauge::IsDangerLevel(static_cast<float>(d.life) / 1000.0f);
        const bool danger = !d.voices.empty() && d.voices.back() == 100 + PlayerTask::kDangerVoiceSituation;
        if (danger) ++dangerVoices;
        // The knock-out hit is left out of this check, but a danger voice on it would still raise
        // the total compared at the end.
        if (d.life > 0) {
            EXPECT_EQ(wasOutside && inside, danger) << "hit " << hits << " life " << d.life;
        }
        // Fatal on purpose: with no flash recorded, back() below would read from an empty vector.
        ASSERT_EQ(static_cast<size_t>(hits), gauge.flashes.size());
        EXPECT_EQ(1, gauge.flashes.back().side);
        EXPECT_EQ(1, gauge.flashes.back().alternate) << "the defender's action flag 0x10";
        EXPECT_GT(gauge.flashes.back().amount, 0);
    }
    EXPECT_EQ(1, dangerVoices);
    EXPECT_EQ(0, d.life) << "the hits went on to a knock-out";
    // The record still points at the gauge on this stack frame, so it is reset before the gauge
    // goes out of scope.
    GetBattleState() = BattleState{};
}

}  // namespace
