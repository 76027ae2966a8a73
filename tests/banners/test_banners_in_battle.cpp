// The banners in a played battle on the staged sample data: the round
// manager spawns the round, fight, knock-out and winner banners, whose cues
// come at their frames, and the battle hashes the same at two window sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "app/GameUtil.h"
#include "battle/FightAnnouncements.h"
#include "chara_effects/CharaEffectFactories.h"
#include "effects/EffectLists.h"
#include "effects/SyutyuSen.h"
#include "effects/particle/ScreenEffects.h"
#include "effects/particle/ScreenPictures.h"
#include "tools/battle/BattleHarness.h"

namespace {

struct Played {
    std::vector<uint64_t> hashes;
    std::vector<BannerCue> cues;
};

// Player 1 walks in and attacks until the knock-out; the run ends 80 frames
// into the winner banner.
Played Play(int32_t windowWidth, int32_t windowHeight, uint32_t limit) {
    duel::BattleConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.demo = false;
    config.mode = 5;
    config.character[0] = 0;
    config.character[1] = 1;
    config.rounds = 0;  // one knock-out wins
    config.windowWidth = windowWidth;
    config.windowHeight = windowHeight;
    duel::InputScript script;
    uint32_t walk = 0, attack = 0;
    duel::ParseButtons("R", &walk);
    duel::ParseButtons("RA", &attack);
    script.Hold(0, 0, walk);
    for (uint32_t f = 300; f < limit; f += 24) {
        script.Hold(f, 0, attack);
        script.Hold(f + 6, 0, walk);
    }
    Played run;
    SetBannerCueListener([&run](const BannerCue& c) { run.cues.push_back(c); });
    {
        duel::BattleHarness h(config);
        std::string error;
        EXPECT_TRUE(h.Start(&error)) << error;
        h.SetInput(&script);
        int32_t after = -1;
        for (uint32_t f = 0; f < limit && h.HandedOver() < 0; ++f) {
            run.hashes.push_back(h.Step());
            // After the knock-out the winner stands still: pressing
            // would skip the winner banner.
            const auto kos = std::count_if(run.cues.begin(), run.cues.end(), [](const BannerCue& c) {
                return c.effect == 23 && c.kind == BannerCue::Sound;
            });
            if (kos >= 1) h.SetInput(nullptr);
            const bool won = std::any_of(run.cues.begin(), run.cues.end(),
                                         [](const BannerCue& c) { return c.effect == 55 || c.effect == 56; });
            if (won && after < 0) after = 80;
            if (after >= 0 && after-- == 0) break;
        }
    }
    SetBannerCueListener(nullptr);
    return run;
}

std::vector<int32_t> Numbers(const std::vector<BannerCue>& cues, int32_t effect, BannerCue::Kind kind) {
    std::vector<int32_t> out;
    for (const BannerCue& c : cues)
        if (c.effect == effect && c.kind == kind) out.push_back(c.number);
    return out;
}

const BannerCue* First(const std::vector<BannerCue>& cues, int32_t effect, BannerCue::Kind kind, int32_t number) {
    for (const BannerCue& c : cues)
        if (c.effect == effect && c.kind == kind && c.number == number) return &c;
    return nullptr;
}

TEST(BannersInBattle, TheRoundManagerShowsEveryBannerOfAMatchWithItsCalls) {
    const ScreenFxShader::Stats before = ScreenFxShader::DrawStats();
    const Played a = Play(1280, 720, 9000);
    // The knock-out by a plain attack blurs the screen about the contact and
    // ripples it there.
    EXPECT_EQ(before.radialsMade + 1, ScreenFxShader::DrawStats().radialsMade) << "the knock-out's blur";
    EXPECT_EQ(before.ripplesMade + 1, ScreenFxShader::DrawStats().ripplesMade) << "the knock-out's ripple";
    const auto& cues = a.cues;
    // Round 1's call and burst, the fight's call, burst and blurs.
    const BannerCue* roundCall = First(cues, 39, BannerCue::Sound, 122);
    ASSERT_NE(nullptr, roundCall) << "round 1's call; " << cues.size() << " cues in " << a.hashes.size() << " frames";
    EXPECT_EQ(25, roundCall->frame);
    ASSERT_NE(nullptr, First(cues, 39, BannerCue::Particle, 136));
    const BannerCue* fight = First(cues, 22, BannerCue::Sound, 107);
    ASSERT_NE(nullptr, fight);
    EXPECT_EQ(0, fight->frame);
    const BannerCue* burst = First(cues, 22, BannerCue::Particle, 137);
    ASSERT_NE(nullptr, burst);
    EXPECT_EQ(1, burst->frame);
    EXPECT_EQ(640.0f, burst->x);
    EXPECT_EQ(384.0f, burst->y);
    EXPECT_EQ(std::vector<int32_t>({108}), Numbers(cues, 23, BannerCue::Sound)) << "the knock-out's call";
    EXPECT_EQ(std::vector<int32_t>({141}), Numbers(cues, 23, BannerCue::Particle)) << "the knock-out's burst";
    // Player 1 wins: the call of character 0 at the banner's start, the
    // letters' bursts from the word's three parts, the centre burst.
    std::string seen;
    for (const BannerCue& c : cues)
        seen += " " + std::to_string(c.effect) + "/" + std::to_string(c.part) + "/" + std::to_string(c.number) + "@" +
                std::to_string(c.frame);
    ASSERT_NE(nullptr, First(cues, 55, BannerCue::Sound, GetCharaCallSE(0))) << "the winner's call;" << seen;
    int32_t wordBursts = 0;
    for (const BannerCue& c : cues) {
        if (c.kind == BannerCue::Sound || c.number == 137 || c.number == 136 || c.number == 141 || c.number == 162) {
            EXPECT_EQ(0, c.part) << "banner " << c.effect << ": part 0 alone sounds and bursts at the centre";
        }
        if (c.effect == 55 && c.number == 132) ++wordBursts;
    }
    EXPECT_EQ(3, wordBursts);
    // The same frames at another window size, through the knock-out.
    const uint32_t frames = uint32_t(a.hashes.size());
    const Played b = Play(800, 600, frames);
    ASSERT_EQ(a.hashes.size(), b.hashes.size());
    for (size_t i = 0; i < a.hashes.size(); ++i) ASSERT_EQ(a.hashes[i], b.hashes[i]) << "frame " << i;
    ASSERT_EQ(a.cues.size(), b.cues.size());
    for (size_t i = 0; i < a.cues.size(); ++i) {
        EXPECT_EQ(a.cues[i].number, b.cues[i].number) << i;
        EXPECT_EQ(a.cues[i].x, b.cues[i].x) << i;
        EXPECT_EQ(a.cues[i].y, b.cues[i].y) << i;
    }
}

struct SuperRun {
    std::vector<uint64_t> hashes;  // the battle's, with the speed lines' count
    bool super = false, cutIn = false, lines = false;
};

// Yusya with a full gauge enters 23623 + A at the frame given.
SuperRun PlaySuper(int32_t windowWidth, int32_t windowHeight) {
    SuperRun run;
    RegisterCharaEffectModules();  // the characters' key chains, as the game binds them
    duel::BattleConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.demo = false;
    config.mode = 5;
    config.character[0] = 0;
    config.character[1] = 1;
    config.windowWidth = windowWidth;
    config.windowHeight = windowHeight;
    duel::BattleHarness h(config);
    std::string error;
    EXPECT_TRUE(h.Start(&error)) << error;
    duel::InputScript script;
    uint32_t none = 0, down = 0, downRight = 0, right = 0, downRightA = 0;
    duel::ParseButtons("-", &none);
    duel::ParseButtons("D", &down);
    duel::ParseButtons("DR", &downRight);
    duel::ParseButtons("R", &right);
    duel::ParseButtons("DRA", &downRightA);
    constexpr uint32_t kAt = 320;
    const uint32_t steps[] = {down, downRight, right, down, downRightA, none};
    for (uint32_t i = 0; i < 6; ++i) script.Hold(kAt + 3 * i, 0, steps[i]);
    h.SetInput(&script);
    PlayerTask* yusya = nullptr;
    for (uint32_t f = 0; f < kAt + 90 && h.HandedOver() < 0; ++f) {
        if (f == kAt - 10) {
            PlayerManagerTask* pm = GetBattleState().playerManager;
            if (!pm || !pm->fighters[0].fighter) {
                ADD_FAILURE() << "no fighter on side 0";
                return run;
            }
            yusya = pm->fighters[0].fighter;
            yusya->magicMax = std::max(yusya->magicMax, 3000);
            yusya->magic = yusya->magicMax;
        }
        uint64_t hash = h.Step();
        if (!yusya) {
            run.hashes.push_back(hash);
            continue;
        }
        run.super = run.super || yusya->actionKey == ActionKey("YUhsp11");
        EffectListForEach(yusya->effects, [&](IEffect& e) {
            run.cutIn = run.cutIn || dynamic_cast<CutInEffect*>(e.AsTask()) != nullptr;
            if (auto* s = dynamic_cast<SyutyuSen*>(e.AsTask())) {
                run.lines = run.lines || s->LineCount() > 0;
                hash = hash * 1099511628211ull + uint64_t(s->LineCount());
            }
        });
        run.hashes.push_back(hash);
    }
    return run;
}

// His super shows his cut-in sliding in and speed lines about him, from his
// own script's requests; the battle with its banners, the fighters' effects
// and the lines hashes the same frame by frame on a second run and at
// another window size.
TEST(BannersInBattle, ASuperShowsItsCutInAndSpeedLines) {
    const SuperRun a = PlaySuper(1280, 720);
    EXPECT_TRUE(a.super) << "the command and the gauge start the super";
    EXPECT_TRUE(a.cutIn) << "its cut-in";
    EXPECT_TRUE(a.lines) << "its speed lines";
    for (const SuperRun& b : {PlaySuper(1280, 720), PlaySuper(800, 600)}) {
        ASSERT_EQ(a.hashes.size(), b.hashes.size());
        for (size_t i = 0; i < a.hashes.size(); ++i) ASSERT_EQ(a.hashes[i], b.hashes[i]) << "frame " << i;
    }
}

}  // namespace
