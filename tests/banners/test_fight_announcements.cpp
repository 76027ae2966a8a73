// The banners as the sample common set makes them: which part shows which
// step, how long each lives, and the sounds and bursts by frame from the
// banners' cue log (part 0 alone sounds and throws the centre bursts).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/EffectEvent.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "records/GameMode.h"
#include "app/TaskPriority.h"
#include "app/GameUtil.h"
#include "battle/FightAnnouncements.h"
#include "battle/RoundManager.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/EffectTaskGroup.h"
#include "engine/NextScene.h"
#include "engine/NextTask.h"
#include "tools/kit/BannerArt.h"
#include "tools/kit/EffectSetBuilder.h"

namespace {

// Spawns the fight's banners from the sample common set, runs them frame by frame and compares
// what their parts show with expected steps, lengths and textures. Sounds, bursts and blurs are
// seen through a listener that appends each cue to one log, which is then filtered by kind. The
// banners live in the owner's effect list, and an empty list means that a banner has ended. The
// log and the battle state carry over within a test, so cases run in a loop clear the log and let
// each banner finish before the next.
struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

// Built once, on the first call, and then shared by the tests; it is const, so one test cannot
// change it for the next.
const std::shared_ptr<const EffectSetDesc>& CommonSet() {
    static const std::shared_ptr<const EffectSetDesc> set = kit::EffectSetBuilder::SampleCommonSet();
    return set;
}

// The part of a BannerCue that the tests compare exactly. Position, parameter and banner number
// are left out, and the fields' order is the order of the braces in the expected lists.
struct Cue {
    int32_t frame, part, kind, number;
    bool operator==(const Cue&) const = default;
};
// Lets a failed comparison print its cues in readable form.
std::ostream& operator<<(std::ostream& o, const Cue& c) {
    return o << "{frame " << c.frame << ", part " << c.part << ", kind " << c.kind << ", " << c.number << "}";
}

class Banners : public ::testing::Test {
protected:
    // The banner classes are registered before anything is spawned. The listener captures this
    // fixture, so it has to be taken away again in TearDown().
    void SetUp() override {
        InstallEffectServices();
        ClearCharaEvents();
        RegisterFightAnnouncements();
        InitBattleState();
        factory = EffectFactory::CreateByIndex(15, manager, &scenes);
        ASSERT_NE(nullptr, factory);
        factory->Resource().Bind(CommonSet());
        SetBannerCueListener([this](const BannerCue& c) { cues.push_back(c); });
    }
    // The listener goes first, because it writes into this fixture's log. The banners' manager is
    // released before the owner whose list they are in.
    void TearDown() override {
        SetBannerCueListener(nullptr);
        manager->Release();
        owner.reset();
        factory->Release();
        if (players) {
            // The slots are emptied before players_ is released, so that no released fighter can
            // be reached through them.
            players->fighters[0].fighter = players->fighters[1].fighter = nullptr;
            players_->Release();
        }
        InitBattleState();
        UninstallEffectServices();
        ClearCharaEvents();
    }

    // The event the round manager sends.
    IEffect* Spawn(int32_t n, int32_t delay = 0, float round = 0.0f) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.priority = int32_t(TaskPriority(21));
        e.priSub = 1;
        e.ownerList = &owner->effects;
        e.delay = delay;
        // The round's number travels as a float, the type of the event's parameters; the round
        // banner turns it into a picture and a call.
        e.exParam[0] = round;
        return factory->CreateFromEvent(e);
    }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }
    // Runs until the banner is gone; the frames it took (-1 past the limit).
    int32_t RunOut(int32_t limit = 600) {
        // Counting from 1 makes the result the number of frames run: a banner gone after the first
        // frame gives 1.
        for (int32_t f = 1; f <= limit; ++f) {
            Frame();
            if (owner->effects.Count() == 0) return f;
        }
        return -1;
    }
    // A banner made of one effect and no group answers as its own part 0. Past the last part the
    // result is null, which ends the loops that walk a banner without knowing its count.
    static EffectTask* Part(IEffect* banner, int32_t i) {
        auto* g = dynamic_cast<EffectTaskGroup*>(banner);
        IEffect* p = g ? g->GetPart(i) : (i == 0 ? banner : nullptr);
        return p ? dynamic_cast<EffectTask*>(p->AsTask()) : nullptr;
    }
    // Keeps the order in which the cues came, so the expected lists check order as well as
    // content. The banner's number is dropped, so cues of an earlier banner have to be cleared
    // first.
    std::vector<Cue> Log(int32_t kind) const {
        std::vector<Cue> out;
        for (const BannerCue& c : cues)
            if (c.kind == kind) out.push_back({c.frame, c.part, c.kind, c.number});
        return out;
    }
    // The fighters get a task manager of their own, which Frame() does not run: they are there to
    // be looked up. Side 0's character is the one banner 55 names, side 1's the one banner 56
    // names.
    void WithFighters(int32_t chara0, int32_t chara1) {
        players_ = CNextTaskManager::Create(nullptr, "players");
        players = PlayerManagerTask::Create(players_, nullptr, 250);
        ASSERT_NE(nullptr, players);
        const int32_t chara[2] = {chara0, chara1};
        for (int s = 0; s < 2; ++s) players->fighters[s].fighter = new PlayerTask(chara[s], players_, nullptr, 0);
        GetBattleState().playerManager = players;
    }

    CNextSceneManager scenes;
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "banners");
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    EffectFactory* factory = nullptr;
    CNextTaskManager* players_ = nullptr;
    PlayerManagerTask* players = nullptr;
    std::vector<BannerCue> cues;
};

constexpr int32_t kSound = BannerCue::Sound, kBurst = BannerCue::Particle, kBlur = BannerCue::Blur;

TEST_F(Banners, EveryBannerHasTheClassOfItsKeyAndItsParts) {
    for (const kit::BannerShape& s : kit::BannerShapes()) {
        IEffect* b = Spawn(s.entry, 0, 1.0f);
        ASSERT_NE(nullptr, b) << s.entry;
        for (int32_t i = 0; i < s.parts; ++i) {
            auto* part = dynamic_cast<MenuBaseEffectTask*>(Part(b, i));
            ASSERT_NE(nullptr, part) << "banner " << s.entry << " part " << i;
            EXPECT_EQ(i, part->PartIndex());
            EXPECT_EQ(i == 0, part->HasFixedCamera()) << "banner " << s.entry << " part " << i;
        }
        // Together with the loop above this fixes the exact count: every part up to the last
        // exists, and the next one does not.
        EXPECT_EQ(nullptr, Part(b, s.parts)) << s.entry;
        b->Stop();
        Frame();
        Frame();
    }
}

TEST_F(Banners, FightShowsOneLetterAPartThenCallsAndBursts) {
    IEffect* b = Spawn(22);
    Frame();
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(i, Part(b, i)->GetStepIndex()) << "part " << i;
        EXPECT_EQ(80, Part(b, i)->GetLength()) << "the step's length";
    }
    // The call comes at frame 0 and the burst at frame 1, so a second frame is needed before both
    // are in the log.
    Frame();
    EXPECT_EQ(std::vector<Cue>({{0, 0, kSound, 107}}), Log(kSound));
    EXPECT_EQ(std::vector<Cue>({{1, 0, kBurst, 137}}), Log(kBurst));
    std::vector<int32_t> blurs;
    for (const BannerCue& c : cues)
        if (c.kind == kBlur) blurs.push_back(c.param);
    EXPECT_EQ(std::vector<int32_t>({30, 10}), blurs) << "two blurs, of 30 and 10 frames";
    for (const BannerCue& c : cues)
        if (c.kind == kBurst) {
            // The centre (640, 384) is half of a space 1280 wide and 768 high.
            EXPECT_EQ(640.0f, c.x) << "the burst at the render space's centre";
            EXPECT_EQ(384.0f, c.y);
        }
    // Two of the 80 frames have already run, so about 78 are left.
    EXPECT_GT(RunOut(), 70);
}

TEST_F(Banners, RoundCallsByNumber) {
    // The picture is held to 0 through 9, so 10 shows 9 and -4 shows 0. Rounds 1 to 9 call sound
    // 121 + round, as 3 calls 124, while 0 and the values out of range call 130. The 1e30 does not
    // fit an int32_t, so it has to be limited before it is converted.
    struct Case {
        float round;
        int32_t shown, sound;
    } cases[] = {{1, 1, 122}, {3, 3, 124}, {9, 9, 130}, {0, 0, 130}, {10, 9, 130}, {-4, 0, 130}, {1e30f, 9, 130}};
    for (const Case& c : cases) {
        cues.clear();
        IEffect* b = Spawn(39, 10, c.round);
        // The delay is 10 frames, and two more let the parts take their steps.
        for (int f = 0; f < 12; ++f) Frame();
        // The number is shown by two parts, 6 and 7, which have to agree; parts 9 to 15 each keep
        // a fixed step whatever the round.
        for (int32_t i : {6, 7}) EXPECT_EQ(c.shown, Part(b, i)->GetStepIndex()) << "round " << c.round << " part " << i;
        for (int32_t i = 9; i <= 15; ++i) EXPECT_EQ(i - 9, Part(b, i)->GetStepIndex()) << "part " << i;
        EXPECT_EQ(0, Part(b, 0)->GetStepIndex());
        // This makes 42 frames in all, past the call at 25 whether that is counted from the spawn
        // or from the end of the delay.
        for (int f = 0; f < 30; ++f) Frame();
        EXPECT_EQ(std::vector<Cue>({{25, 0, kSound, c.sound}}), Log(kSound)) << "round " << c.round;
        EXPECT_EQ(std::vector<Cue>({{5, 0, kBurst, 136}}), Log(kBurst)) << "round " << c.round;
        // Empties the owner's list, so that the next round's banner is alone in it and in the log.
        RunOut();
    }
}

TEST_F(Banners, FinalRoundPerfectAndKnockOuts) {
    // The length is read once the delay has passed. Entry 28 expects 97 with a delay of 7, where
    // 23 and 27 expect 90 with none, yet its call and burst are still logged at frame 0.
    struct Case {
        int32_t entry, delay;
        std::vector<Cue> sounds, bursts;
        int32_t length;
    } cases[] = {
        {54, 10, {{25, 0, kSound, 106}}, {{15, 0, kBurst, 161}}, 100},
        {40, 0, {{0, 0, kSound, 113}}, {{5, 0, kBurst, 167}}, 110},
        {23, 0, {{0, 0, kSound, 108}}, {{0, 0, kBurst, 141}}, 90},
        {28, 7, {{0, 0, kSound, 132}}, {{0, 0, kBurst, 141}}, 97},
        {27, 0, {{0, 0, kSound, 109}}, {{0, 0, kBurst, 141}}, 90},
    };
    for (const Case& c : cases) {
        cues.clear();
        IEffect* b = Spawn(c.entry, c.delay);
        for (int f = 0; f < c.delay + 2; ++f) Frame();
        EXPECT_EQ(c.length, Part(b, 0)->GetLength()) << c.entry;
        if (c.entry == 54) {
            // Only the parts that spell the words are checked, each run starting again at step 0:
            // part 5 shows step 0 and part 11 does too.
            for (int32_t i = 5; i <= 9; ++i) EXPECT_EQ(i - 5, Part(b, i)->GetStepIndex()) << "final round part " << i;
            for (int32_t i = 11; i <= 17; ++i) EXPECT_EQ(i - 11, Part(b, i)->GetStepIndex()) << "final round part " << i;
        } else if (c.entry == 40) {
            // The fourteen parts are the seven letters twice over, so part 9 shows step 2 just as
            // part 2 does.
            for (int32_t i = 0; i < 14; ++i) EXPECT_EQ(i % 7, Part(b, i)->GetStepIndex()) << "PERFECT part " << i;
        } else {
            for (int32_t i = 0; Part(b, i); ++i) EXPECT_EQ(i, Part(b, i)->GetStepIndex()) << c.entry << " part " << i;
        }
        // Even without a delay 32 frames have now run, which is past the latest cue expected in
        // the table.
        for (int f = 0; f < 30; ++f) Frame();
        EXPECT_EQ(c.sounds, Log(kSound)) << c.entry;
        EXPECT_EQ(c.bursts, Log(kBurst)) << c.entry;
        RunOut();
    }
}

TEST_F(Banners, YouWinYouLoseAndDraw) {
    struct Case {
        int32_t entry, parts, split, sound, burst;
    } cases[] = {{24, 6, 3, 110, 162}, {41, 7, 3, 111, 165}, {30, 4, 2, 112, 166}};
    for (const Case& c : cases) {
        cues.clear();
        IEffect* b = Spawn(c.entry);
        Frame();
        for (int32_t i = 0; i < c.parts; ++i) {
            EffectTask* p = Part(b, i);
            EXPECT_EQ(i, p->GetStepIndex());
            EXPECT_EQ(30, p->GetFadeIn());
            EXPECT_EQ(60, p->GetLength());
            EXPECT_EQ(30, p->GetFadeOut());
        }
        // With the frame above this makes 11, enough to pass the centre burst at frame 7; the same
        // 11 are added to the banner's life below.
        for (int f = 0; f < 10; ++f) Frame();
        EXPECT_EQ(std::vector<Cue>({{0, 0, kSound, c.sound}}), Log(kSound)) << c.entry;
        // Every part throws its own burst at frame 1, in part order, and part 0 alone adds the
        // centre burst at frame 7. The lists are compared in order, so the centre burst has to
        // come last.
        std::vector<Cue> bursts;
        for (int32_t i = 0; i < c.parts; ++i) bursts.push_back({1, i, kBurst, 132});
        bursts.push_back({7, 0, kBurst, c.burst});
        EXPECT_EQ(bursts, Log(kBurst)) << c.entry;
        for (const BannerCue& cue : cues)
            if (cue.number == 132) {
                EXPECT_EQ(5, cue.param) << "the letters' bursts start 5 frames late";
            }
        // 30 + 60 + 30 frames, give or take the start and the deletion.
        const int32_t life = 11 + RunOut();
        EXPECT_GE(life, 120) << c.entry;
        EXPECT_LE(life, 124) << c.entry;
    }
}

TEST_F(Banners, WinnerLettersFollowTheNameTables) {
    // Each counted name's letters follow the word's three steps in roster
    // order, characters 8, 11 and 14 not counted; 14 goes by 10's name.
    const EffectEntry& e = CommonSet()->entries[55];
    // Steps 0 to 2 are the word's, so the first name starts at 3. "Yusya" takes five steps, 3 to
    // 7, and character 1 starts at 8.
    int32_t step = 3;
    for (int32_t c = 0; c < 15; ++c) {
        EXPECT_EQ(kit::BannerNameFirstStep(c == 14 ? 10 : c), WinFontEffectTask::LetterFrame(c, 0)) << c;
        // The kit's art is in capitals, so the game's name is raised before the comparison. The
        // cast to unsigned char is needed because toupper is undefined for a negative char.
        EXPECT_EQ(kit::BannerCharaName(c), [&] {
            std::string s = GetCharaName(c);
            for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            return s;
        }()) << "the kit spells character " << c << " as the game does";
        if (c == 8 || c == 11 || c == 14) continue;
        EXPECT_EQ(step, WinFontEffectTask::LetterFrame(c, 0)) << c;
        step += int32_t(std::string(GetCharaName(c)).size());
    }
    // After the last name, step is one past the last letter, so a missing or a surplus picture in
    // the set fails here.
    EXPECT_EQ(size_t(step), e.sprites[3].steps.size()) << "the letter parts hold every counted name";
    EXPECT_EQ(WinFontEffectTask::LetterFrame(10, 1), WinFontEffectTask::LetterFrame(14, 1));
    // A letter past the name and a character outside the roster both give -1, and such a
    // character's name has length 0.
    EXPECT_EQ(-1, WinFontEffectTask::LetterFrame(0, 5)) << "past \"Yusya\"";
    EXPECT_EQ(-1, WinFontEffectTask::LetterFrame(15, 0));
    EXPECT_EQ(-1, WinFontEffectTask::LetterFrame(-1, 0));
    EXPECT_EQ(0, WinFontEffectTask::NameLength(-1));
    // Waits open the name from its middle.
    struct Wait {
        // The wait is 5 + |2i - (n - 1)|. Of five letters the middle one waits 5 and the first 5 +
        // 4 = 9; of six the two middle ones wait 6 and the outer ones 10.
        int32_t i, n, wait;
    } waits[] = {{0, 5, 9}, {1, 5, 7}, {2, 5, 5}, {3, 5, 7}, {4, 5, 9}, {0, 6, 10}, {2, 6, 6}, {3, 6, 6}, {5, 6, 10}};
    for (const Wait& w : waits) EXPECT_EQ(w.wait, WinFontEffectTask::LetterWait(w.i, w.n)) << w.i << " of " << w.n;
}

TEST_F(Banners, WinnerBannerSpellsTheWinnersName) {
    WithFighters(1, 10);  // "Hime" and "Dark Knight"
    for (int32_t entry : {55, 56}) {
        cues.clear();
        const std::string name = GetCharaName(entry == 55 ? 1 : 10);
        const int32_t n = int32_t(name.size());
        IEffect* b = Spawn(entry);
        Frame();
        float previousRight = -1e9f;
        for (int32_t i = 3; i < 29; ++i) {
            auto* p = dynamic_cast<WinFontEffectTask*>(Part(b, i));
            ASSERT_NE(nullptr, p);
            // Parts 3 to 15 and 16 to 28 are two runs of 13 places for the same name, so parts 3
            // and 16 both carry letter 0.
            const int32_t letter = (i - 3) % 13;
            // Places beyond the name's end exist but stay hidden: with four letters only parts 3
            // to 6 and 16 to 19 show.
            EXPECT_EQ(letter < n, p->Shown()) << "part " << i;
            if (!p->Shown()) continue;
            EXPECT_EQ(WinFontEffectTask::LetterFrame(entry == 55 ? 1 : 10, letter), p->LetterStep());
            // In the first run the letters open from the middle; in the second they all wait
            // equally long. For four letters, part 3 waits 5 + 3 = 8 and lasts 52 frames, while
            // part 16 waits 23 and lasts 37, so both end at 60.
            const int32_t wait = i < 16 ? WinFontEffectTask::LetterWait(letter, n) : n + 19;
            EXPECT_EQ(60 - wait, p->GetLength()) << "part " << i << " ends with the word";
            if (i < 16) {
                // Edge to edge in a row: each letter's left edge is the last one's right.
                int32_t a, c;
                p->GetUserPair(&a, &c);
                float x;
                std::memcpy(&x, &a, sizeof x);
                // The offset x is the letter's centre, so its edges lie half a width to either
                // side. The half is rounded down to whole pixels, as the row's spacing expects.
                const float half = std::floor(p->GetInstance()->GetStep(p->LetterStep())->width / 2.0f);
                if (letter > 0) {
                    EXPECT_NEAR(previousRight, x - half, 0.01f) << "letter " << letter;
                }
                previousRight = x + half;
                // Only a name with an odd count has a middle letter: letter 2 of five, but none of
                // four.
                if (n % 2 == 1 && letter == n / 2) {
                    EXPECT_NEAR(645.0f, x, 0.01f) << "the middle letter on the centre";
                }
            }
        }
        // This makes 71 frames, past the second sound at frame 60.
        for (int f = 0; f < 70; ++f) Frame();
        EXPECT_EQ(std::vector<Cue>({{0, 0, kSound, GetCharaCallSE(entry == 55 ? 1 : 10)}, {60, 0, kSound, 114}}),
                  Log(kSound));
        // Only the word's three parts burst at frame 1. The letter parts throw nothing, however
        // long the name is.
        std::vector<Cue> bursts = {{1, 0, kBurst, 132}, {1, 1, kBurst, 132}, {1, 2, kBurst, 132}, {7, 0, kBurst, 162}};
        EXPECT_EQ(bursts, Log(kBurst));
        RunOut();
    }
}

TEST_F(Banners, WinnerBannerWithoutAWinnerShowsTheWordOnly) {
    // WithFighters() is not called, so the banner finds no winner to name.
    IEffect* b = Spawn(55);
    Frame();
    // The 29 parts are the word's 3 and two runs of 13 for the name; all exist even when the name
    // is missing.
    for (int32_t i = 0; i < 29; ++i) {
        auto* p = dynamic_cast<WinFontEffectTask*>(Part(b, i));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(i < 3, p->Shown()) << i;
    }
    RunOut();
}

TEST_F(Banners, NameLongerThanThirteenLettersIsCut) {
    // The longest sample name has 7 letters; the rule caps any name at 13.
    for (int32_t c = 0; c < 15; ++c) EXPECT_LE(WinFontEffectTask::NameLength(c), 13);
    // Letters count from 0, so 12 is the last place a name can fill and 13 is already outside.
    EXPECT_EQ(-1, WinFontEffectTask::LetterFrame(1, 13));
}

TEST_F(Banners, AnInvalidPartStopsAsAPlainEffectDoes) {
    kit::EffectSetBuilder set;
    for (int32_t i = 0; i <= 22; ++i) set.AddEntry(0);
    // Entry 22 keyed as the fight banner, with one part and no steps.
    set.AddSprite(22, "22");
    // The fixture's factory is bound to the common set, so this set gets a factory of its own. It
    // shares the manager and the owner's list, so Frame() and RunOut() serve here too.
    EffectFactory* f = EffectFactory::CreateByIndex(15, manager, nullptr);
    f->Resource().Bind(set.Build());
    EffectEvent e;
    e.Reset();
    e.effectNo = 22;
    e.ownerList = &owner->effects;
    ASSERT_NE(nullptr, f->CreateFromEvent(e));
    EXPECT_LE(RunOut(5), 3) << "no steps: a length of 0, gone at once";
    f->Release();
}

TEST_F(Banners, VersusMessageTexturesStayInsideTheirTables) {
    // Each player has twelve textures, six to enter and six to leave: the entry is 12 * player +
    // part and the exit 6 more. Part 5 of player 1 gives 17 and 23. A part outside 0 to 5 or a
    // player outside 0 and 1 gives -1.
    struct Case {
        int32_t part, player, entry, exit;
    } cases[] = {{0, 0, 0, 6}, {0, 1, 12, 18}, {5, 1, 17, 23}, {5, 0, 5, 11}, {6, 0, -1, -1}, {0, 2, -1, -1}, {-1, 0, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry, VSMessageEffectTask::EntryTexture(c.part, c.player)) << c.part << ", " << c.player;
        EXPECT_EQ(c.exit, VSMessageEffectTask::ExitTexture(c.part, c.player)) << c.part << ", " << c.player;
    }
}

// The sample versus message for player 1 with indices 3 and 12: the name
// parts take frames 3 and 11 of the frame table, the others their first;
// every part shows its entry texture while it fades in, holds without end,
// and, told to end, fades out with its exit texture.
TEST_F(Banners, TheSampleVersusMessageShowsItsNamesAndItsPlayersTextures) {
    EffectEvent e;
    e.Reset();
    e.effectNo = 53;
    e.priority = int32_t(TaskPriority(21));
    e.ownerList = &owner->effects;
    e.side = 1;
    e.exParam[0] = 3.0f;
    e.exParam[1] = 12.0f;
    IEffect* message = factory->CreateFromEvent(e);
    ASSERT_NE(nullptr, message);
    for (int f = 0; f < 3; ++f) Frame();
    const int32_t steps[6] = {0, 0, 0, 0, 3, 11};
    for (int32_t p = 0; p < 6; ++p) {
        auto* part = dynamic_cast<VSMessageEffectTask*>(Part(message, p));
        ASSERT_NE(nullptr, part) << p;
        EXPECT_EQ(steps[p], part->GetStepIndex()) << "part " << p;
        EXPECT_EQ(VSMessageEffectTask::EntryTexture(p, 1), part->ShownTexture()) << "part " << p;
    }
    EXPECT_EQ(nullptr, Part(message, 6));
    // Far longer than the entrance, so a message that ended by itself would be gone by now.
    for (int f = 0; f < 400; ++f) Frame();
    // The six parts count as one item, since the list holds the message as a whole.
    EXPECT_EQ(1, owner->effects.Count()) << "the message holds until stopped";
    // This asks the message to leave by its fade-out, unlike Stop(), with which other tests cut a
    // banner short. The two frames after it let the parts change to their exit textures.
    message->RequestEnd();
    Frame();
    Frame();
    for (int32_t p = 0; p < 6; ++p) {
        auto* part = dynamic_cast<VSMessageEffectTask*>(Part(message, p));
        ASSERT_NE(nullptr, part) << p;
        EXPECT_EQ(VSMessageEffectTask::ExitTexture(p, 1), part->ShownTexture()) << "part " << p;
    }
    const int32_t left = RunOut();
    EXPECT_GT(left, 20) << "a fade-out of 30 frames";
    EXPECT_LE(left, 31);
}

// Ended while it still enters (an entrance shorter than its 90 frames), the
// message does not finish entering first: it leaves over its 30 frames.
TEST_F(Banners, AVersusMessageEndedWhileEnteringLeavesAtOnce) {
    EffectEvent e;
    e.Reset();
    e.effectNo = 53;
    e.priority = int32_t(TaskPriority(21));
    e.ownerList = &owner->effects;
    IEffect* message = factory->CreateFromEvent(e);
    ASSERT_NE(nullptr, message);
    // Twenty of the 90 entering frames have run, so 70 are still to come when the end is
    // requested.
    for (int f = 0; f < 20; ++f) Frame();
    message->RequestEnd();
    Frame();
    Frame();
    for (int32_t p = 0; p < 6; ++p) {
        auto* part = dynamic_cast<VSMessageEffectTask*>(Part(message, p));
        ASSERT_NE(nullptr, part) << p;
        EXPECT_EQ(VSMessageEffectTask::ExitTexture(p, 0), part->ShownTexture()) << "part " << p;
    }
    const int32_t left = RunOut();
    EXPECT_GT(left, 20) << "a fade-out of 30 frames";
    // Had the entrance been finished first, about 70 + 30 = 100 frames would be left.
    EXPECT_LE(left, 31) << "not the 70 entering frames left first";
}

// The round's end ends the result banners still showing in the round
// manager's list: each leaves over its fade-out, well before its own end.
TEST_F(Banners, TheRoundsEndEndsTheResultBanners) {
    RoundManager round(nullptr, nullptr, 0);
    // Puts the same banner into whichever list is given, so that its natural life and its ended
    // life can be compared.
    const auto spawnInto = [this](CharaEffectList& list) {
        EffectEvent e;
        e.Reset();
        e.effectNo = Banner::YouWin;
        e.priority = int32_t(TaskPriority(21));
        e.ownerList = &list;
        return factory->CreateFromEvent(e) != nullptr;
    };
    ASSERT_TRUE(spawnInto(owner->effects));
    // The undisturbed life is measured first, in the owner's list, as the yardstick for the second
    // banner.
    const int32_t natural = RunOut();
    ASSERT_GT(natural, 60);
    ASSERT_TRUE(spawnInto(round.effects));
    for (int f = 0; f < 10; ++f) Frame();
    round.EndBanners();
    int32_t ended = -1;
    // RunOut() watches the owner's list, so the round manager's list needs a loop of its own.
    for (int32_t f = 1; f <= 600 && ended < 0; ++f) {
        Frame();
        if (round.effects.Count() == 0) ended = f;
    }
    ASSERT_GT(ended, 0);
    // The 10 frames before the call count towards the life, and 20 more are the margin: with a
    // natural life of 120, the banner has to be gone in fewer than 90 frames after the call.
    EXPECT_LT(10 + ended + 20, natural) << "ended " << ended << " frames after the call; its own life " << natural;
}

}  // namespace
