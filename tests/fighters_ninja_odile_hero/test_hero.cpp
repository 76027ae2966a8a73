// Hero in the duel harness: the heat-up versions of his specials, the
// sparks and the sound of heat-up, the sword glow made anew every round and
// switched by his script, heat-up started by his script, the achievement of
// the 30th hit, the counter that finishes his trails, and the appear choice's
// draws.
#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "actor/FighterServices.h"
#include "actor/PlayerResource.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "engine/NextRandom.h"
#include "engine/NextSoundBank.h"
#include "fighters/Hero.h"
#include "tests/fighters/ClassDuel.h"
#include "tests/fighters_ninja_odile_hero/Stubs.h"

namespace {

// Stands in for the fighter's trail manager and counts the FinishAll() calls. The test creates it
// as a local, so the real manager has to be put back before it goes out of scope.
struct CountingTrails : ITrackEffectManager {
    int finished = 0;
    void FinishAll() override { ++finished; }
};

class HeroDuel : public classduel::ClassDuel {
protected:
    // Begins a new duel and takes h from side 0 again, so h belongs to the current duel even when
    // a test starts several. A failed ASSERT leaves this helper, not the test that called it.
    void StartHero(int32_t opponent = 0) {
        Start(Hero::kCharaIndex, opponent, false, true);
        h = dynamic_cast<Hero*>(&F(0));
        ASSERT_NE(nullptr, h);
        Run(2);
    }
    // The recorder still lists glows that have ended, so the filter keeps those that run, have not
    // been asked to end and hang on this Hero's own effect list. A glow stops counting as soon as
    // its end is requested.
    std::vector<recfx::Record*> LiveGlows() {
        std::vector<recfx::Record*> out;
        for (recfx::Record* r : recfx::Recorder::Instance().Created(Hero::kSwordHeat))
            if (r->running && !r->endRequested && r->list == &h->effects) out.push_back(r);
        return out;
    }
    Hero* h = nullptr;
};

// Runs nine inputs twice on one battle, first normally and then in heat-up. In heat-up both
// buttons of a motion lead to one action: 236 gives HRsp1A with A and HRsp1C with C, but HRsp1H
// with either.
TEST_F(HeroDuel, HeatUpVersionsOfTheSpecials) {
    StartHero();
    struct Case {
        const char* motion;
        const char* button;
        const char* normal;
        const char* heatUp;
    };
    const Case cases[] = {
        {"236", "A", "HRsp1A", "HRsp1H"}, {"236", "C", "HRsp1C", "HRsp1H"}, {"623", "A", "HRsp2A", "HRsp2H"},
        {"623", "C", "HRsp2C", "HRsp2H"}, {"236", "B", "HRsp4B", "HRsp4H"}, {"236", "X", "HRsp4D", "HRsp4H"},
        {"214", "B", "HRsp3B", "HRsp3H"}, {"214", "X", "HRsp3D", "HRsp3H"},
        // A 623 without A or C leaves the quarter circle to match.
        {"6236", "B", "HRsp4B", "HRsp4H"},
    };
    for (bool heatUp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.motion) + c.button + (heatUp ? " in heat-up" : ""));
            h->ChangeAction("Stand0");
            h->magic = 0;  // no heat-up special
            if (heatUp) {
                h->StartHeatup();
                // Outlasts the case, which takes at most 2 + 11 + 60 = 73 frames, so heat-up
                // cannot run out before the special starts.
                h->heatUpTime = 1000;
            }
            Run(2);
            Forget();
            Motion(0, c.motion, c.button);
            // Two frames for each direction and three to spare: 9 for 236, 11 for 6236.
            Run(static_cast<int>(2 * std::string(c.motion).size()) + 3);
            EXPECT_TRUE(Visited(0, heatUp ? c.heatUp : c.normal)) << Trace(0);
            Run(60);
            h->EndHeatup(1);
        }
    }
}

TEST_F(HeroDuel, SparksAndSoundInHeatUp) {
    StartHero();
    h->StartHeatup();
    ASSERT_TRUE(h->actionFlag.Test(FighterBit::HeatUp));
    h->heatUpTime = 5000;
    EXPECT_EQ(0, h->soundCounter);
    CNextSoundBank* bank = h->resource ? h->resource->seBank.get() : nullptr;
    ASSERT_NE(nullptr, bank);
    recfx::Recorder& rec = recfx::Recorder::Instance();
    std::vector<int> sparkFrames, soundFrames;
    for (int f = 0; f < 150; ++f) {
        // Silenced before the frame, so that IsPlaying(0) after it means the sound was started in
        // this very frame and is not the tail of an earlier start.
        bank->Stop(0);
        const size_t before = rec.CommonLog().size();
        const uint32_t draws = GetRandomDrawCounter();
        Run(1);
        if (bank->IsPlaying(0)) soundFrames.push_back(f);
        size_t sparks = 0;
        for (size_t i = before; i < rec.CommonLog().size(); ++i) {
            const EffectEvent& e = rec.CommonLog()[i];
            if (e.effectNo != Hero::kSparkEffect || e.exParam[0] != Hero::kSparkBurst) continue;
            EXPECT_EQ(static_cast<int32_t>(TaskPriority(Hero::kSparkLevel)), e.priority);
            ++sparks;
        }
        if (sparks) {
            EXPECT_EQ(2u, sparks) << "one from each bone";
            // A burst puts out two sparks but draws one random number, since both bones share the
            // interval. A second draw would shift the numbers for whatever draws next.
            EXPECT_EQ(draws + 1, GetRandomDrawCounter()) << "one counted draw for the interval";
            sparkFrames.push_back(f);
        }
    }
    // Guards the read of sparkFrames[0] and keeps the gap loop from passing for want of anything
    // to compare.
    ASSERT_GE(sparkFrames.size(), 5u);
    EXPECT_EQ(0, sparkFrames[0]) << "the timer starts at 0";
    for (size_t i = 1; i < sparkFrames.size(); ++i) {
        // An interval of 12 to 17 frames, then the frame it runs below 0.
        const int gap = sparkFrames[i] - sparkFrames[i - 1];
        EXPECT_GE(gap, Hero::kSparkMin + 1);
        EXPECT_LE(gap, Hero::kSparkMax);
    }
    EXPECT_EQ((std::vector<int>{0, 30, 60, 90, 120}), soundFrames) << "sound 0 every 30 frames";
    {
        SCOPED_TRACE("no sound with 30 frames or fewer left");
        // A counter of 0 is the state in which the sound started on frame 0 above, so the silence
        // here comes from the remaining time alone.
        h->soundCounter = 0;
        h->heatUpTime = 30;
        bank->Stop(0);
        Run(1);
        EXPECT_FALSE(bank->IsPlaying(0));
    }
    h->EndHeatup(1);
    const size_t after = rec.CommonLog().size();
    Run(40);
    for (size_t i = after; i < rec.CommonLog().size(); ++i)
        EXPECT_NE(Hero::kSparkBurst, rec.CommonLog()[i].exParam[0]) << "no sparks out of heat-up";
}

TEST_F(HeroDuel, SwordGlowEveryRoundAndHisScriptMessages) {
    StartHero();
    std::vector<recfx::Record*> glows = LiveGlows();
    ASSERT_EQ(1u, glows.size());
    const EffectEvent& e = glows[0]->event;
    EXPECT_EQ(1, e.attachA);
    EXPECT_EQ(Hero::kSwordBone, e.attachC);
    EXPECT_EQ(1, e.attachD);
    EXPECT_EQ(h, e.ownerTask);
    EXPECT_EQ(h->side, e.side);
    // Kept to compare after the round starts. The record stays readable once its glow has ended,
    // so the test can see both that another was made and that this one was asked to end.
    recfx::Record* first = glows[0];
    harness->StartRound();
    Run(1);
    glows = LiveGlows();
    ASSERT_EQ(1u, glows.size()) << "one glow, made anew";
    EXPECT_NE(first, glows[0]);
    EXPECT_TRUE(first->endRequested) << "the old one ended";
    {
        SCOPED_TRACE("message 0 shows or hides it; his special's section sends it");
        recfx::Record* glow = glows[0];
        // The value is cut at 1: 0.4 becomes 0, while 1 and 2 become 1. The glow gets it as the
        // bits of a float in an integer argument, hence the bit_cast.
        for (float v : {1.0f, 0.4f, 2.0f}) {
            glow->messageArgs.clear();
            h->OnScriptMessage(classduel::Message(0, v).Params());
            ASSERT_EQ(1u, glow->messageArgs.size());
            ASSERT_EQ(2u, glow->messageArgs[0].size());
            EXPECT_EQ(v >= 1.0f ? 1.0f : 0.0f, std::bit_cast<float>(glow->messageArgs[0][0])) << v;
        }
        glow->messageArgs.clear();
        // Nothing is sent by hand here: the action's own script has to send exactly one message
        // within 4 frames.
        h->ChangeAction("HRsp1A");
        Run(4);
        ASSERT_EQ(1u, glow->messageArgs.size());
        EXPECT_EQ(1.0f, std::bit_cast<float>(glow->messageArgs[0][0]));
        Run(40);
    }
    {
        SCOPED_TRACE("message 1 starts heat-up; the achievement outside training");
        struct Case {
            int32_t mode;
            bool inHeatUp;
            bool unlocks;
        };
        for (const Case& c : {Case{GameMode::Versus, false, true}, Case{GameMode::Training, false, false},
                              Case{GameMode::None, false, false}, Case{GameMode::Versus, true, false}}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " in heat-up " << c.inHeatUp);
            stubs::ScopedAchievements a;
            GameStateMode() = c.mode;
            h->EndHeatup(1);
            // The recorder is already in place at this direct start, and the Versus case that uses
            // it still expects an empty list. So the achievement hangs on the message arriving
            // outside heat-up, not on StartHeatup() itself.
            if (c.inHeatUp) h->StartHeatup();
            h->OnScriptMessage(classduel::Message(1).Params());
            EXPECT_TRUE(h->actionFlag.Test(FighterBit::HeatUp));
            EXPECT_EQ(c.unlocks ? std::vector<int>{Hero::kHeatUpAchievement} : std::vector<int>{}, a.record.unlocked);
        }
        GameStateMode() = GameMode::Versus;
        h->EndHeatup(1);
    }
}

TEST_F(HeroDuel, AchievementCounterAndAppearDraws) {
    StartHero();
    {
        SCOPED_TRACE("achievement 7 with the 30th hit");
        stubs::Combo combo;
        // Saved because combo lives in this block: without the restore below, the fighter would
        // keep a pointer to a dead object.
        IComboCounter* kept = h->comboCounter;
        h->comboCounter = &combo;
        stubs::ScopedAchievements a;
        // Six calls, two for each count with the last argument 1 and then 0, have to leave the
        // achievement in the list once.
        for (int32_t hits : {28, 30, 29}) {
            combo.hits = hits;
            h->OnHitConfirmed(1, 1);
            h->OnHitConfirmed(1, 0);
        }
        h->comboCounter = kept;
        EXPECT_EQ(std::vector<int>{Hero::kComboAchievement}, a.record.unlocked);
    }
    {
        SCOPED_TRACE("a counter finishes every trail");
        CountingTrails trails;
        ITrackEffectManager* kept = h->trackEffects;
        h->trackEffects = &trails;
        h->OnCounteredHook();
        h->trackEffects = kept;
        EXPECT_EQ(1, trails.finished);
    }
    EXPECT_EQ(37, h->GetVoiceId(11));
    struct Case {
        int32_t opponent;
        uint32_t draws;
        const char* own;
        const char* forOpponent;
    };
    // The opponent decides the result. Against 0 and 10 the action is fixed, yet one random number
    // is still drawn; against 9 two are drawn and the action is Appear1 or Appear2, which a null
    // own stands for.
    for (const Case& c : {Case{0, 1, "Appear3", "Appear4"}, Case{10, 1, "Appear4", ""}, Case{9, 2, nullptr, ""}}) {
        SCOPED_TRACE(c.opponent);
        StartHero(c.opponent);
        // Read after StartHero(), which runs frames that may draw numbers of their own.
        const uint32_t before = GetRandomDrawCounter();
        ActionKey own, wish;
        h->GetAppearActionNames(own, wish);
        EXPECT_EQ(before + c.draws, GetRandomDrawCounter());
        if (c.own) {
            EXPECT_EQ(ActionKey(c.own), own);
        } else {
            EXPECT_TRUE(own == ActionKey("Appear1") || own == ActionKey("Appear2"));
        }
        EXPECT_EQ(ActionKey(c.forOpponent), wish);
    }
}

}  // namespace
