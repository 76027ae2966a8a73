// Gunner against Yusya in the duel harness, its queued effect requests read:
// ammunition spent and loaded within 0 to 6 with its display, the empty-gun
// click and the heat-up end it leads to, shots scaled by the distance, the
// spray's fan, the long jump, the chain of shots, the attack flag word and
// the computer opponent's hint.
#include <cmath>
#include <limits>

#include "actor/CharaServices.h"
#include "engine/NextCloth.h"
#include "engine/NextModel.h"
#include "engine/NextSoundBank.h"
#include "app/GameStateWords.h"
#include "fighters/Gunner.h"
#include "fighters/cpu/CpuThink.h"
#include "tests/fighters/ClassDuel.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"

namespace {

using classduel::Message;

class GunnerDuel : public classduel::ClassDuel {
protected:
    // The opponent is chosen by its character index. g stays null until the harness has built the
    // fighter, so each test that uses g calls this first.
    void StartGunner(int32_t opponent = 0) {
        Start(Gunner::kCharaIndex, opponent);
        g = dynamic_cast<Gunner*>(&F(0));
        ASSERT_NE(nullptr, g);
        Run(2);
    }
    void Send(int32_t number, float a = 0.0f, float b = 0.0f, float c = 0.0f, float d = 0.0f) {
        // The message goes straight to the handler, so its effect is seen at once, without a
        // script or a frame in between.
        g->OnScriptMessage(Message(number, a, b, c, d).Params());
    }
    // The requests queued since the last call, then forgotten.
    std::vector<FighterEffectRequest> Queued() {
        std::vector<FighterEffectRequest> out(g->effectRequests, g->effectRequests + g->effectRequestCount);
        // Only the count is reset, as it alone says which entries are valid. Many callers drop the
        // result and use the call just to empty the queue before the message under test.
        g->effectRequestCount = 0;
        return out;
    }
    Gunner* g = nullptr;
};

// 150 short sounds in place of the common bank, on no device.
struct CommonBank {
    // The members are initialised before this body runs, so kept already holds the former bank
    // when the new one is installed.
    CommonBank() {
        std::vector<kit::Bytes> waves(150, kit::MakeWave16(kit::WaveLayout{}, std::vector<int16_t>(4410, 1000)));
        pack = kit::MakeSoundBank(waves);
        EXPECT_EQ(0, bank.Create(nullptr, 0, pack.data(), pack.size(), 32));
        SetCommonSoundBank(&bank);
    }
    // A destructor's body runs before the members are destroyed, so the former bank is back in
    // place first. Then bank goes, and after it pack, which was declared earlier.
    ~CommonBank() { SetCommonSoundBank(kept); }
    CNextSoundBank* kept = GetCommonSoundBank();
    kit::Bytes pack;
    CNextSoundBank bank;
};

TEST_F(GunnerDuel, AmmunitionStaysWithinItsTable) {
    StartGunner();
    EXPECT_EQ(Gunner::kMaxAmmo, g->ammo) << "loaded at the round start";
    // Message 0 spends the count, 1 loads it and 3 fills up whatever the count is. Only spending
    // queues a display: in these rows 14 plus the rounds left, so 5 left show 19, except that a
    // full 6 shows 23.
    struct Case {
        int32_t before, message, count, after;
        int32_t display;  // queued own effect, -1: none
    };
    // The result is held within 0 to 6: 5 + 9 = 14 becomes 6, 5 - 9 = -4 becomes 0, and spending
    // -5 from 3 gives 8, which becomes 6. The count 2147483647 turns into 2147483648 as a float,
    // more than an int32_t can hold, so the conversion has to be bounded too.
    const Case cases[] = {
        {1, 0, 2, 0, 14},  {6, 0, 1, 5, 19},   {3, 0, -5, 6, 23}, {2, 0, 0, 2, 16},
        {2, 0, 2147483647, 0, 14}, {0, 1, 4, 4, -1}, {5, 1, 9, 6, -1}, {5, 1, -9, 0, -1}, {2, 3, 0, 6, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ammo " << c.before << " message " << c.message << " count " << c.count);
        g->ammo = c.before;
        g->emptyFlag = 0;
        Queued();
        Send(c.message, static_cast<float>(c.count));
        EXPECT_EQ(c.after, g->ammo);
        const std::vector<FighterEffectRequest> q = Queued();
        if (c.display < 0) {
            EXPECT_TRUE(q.empty());
        } else {
            ASSERT_EQ(1u, q.size());
            EXPECT_EQ(c.display, q[0].effectNo);
            EXPECT_EQ(0, q[0].common);
        }
    }
    // Spending with none left drops the buffered request first.
    g->ammo = 0;
    g->SetKeptRequest(KeptRequest::CancelWindow, "AtS");
    Send(0, 1.0f);
    EXPECT_TRUE(g->keptRequests[KeptRequest::CancelWindow].Empty());
    // With rounds left the same message keeps the buffered request.
    g->ammo = 2;
    g->SetKeptRequest(KeptRequest::CancelWindow, "AtS");
    Send(0, 1.0f);
    EXPECT_EQ(ActionKey("AtS"), g->keptRequests[KeptRequest::CancelWindow]);
    g->keptRequests[KeptRequest::CancelWindow] = ActionKey{};
}

TEST_F(GunnerDuel, ShotsScaleByDistanceClickWhenEmptyAndEndHeatUp) {
    // The samples fall from 1.05 close by to 0.85 far off. A distance of 5 still gets the highest
    // factor and 6 the next one, and from 24.9 on the factor no longer drops, however far the
    // opponent is.
    struct Factor {
        float distance, factor;
    };
    for (const Factor& f : {Factor{0.0f, 1.05f}, Factor{5.0f, 1.05f}, Factor{6.0f, 1.0f}, Factor{12.0f, 0.9f},
                            Factor{24.9f, 0.85f}, Factor{40.0f, 0.85f}, Factor{1e6f, 0.85f}})
        EXPECT_FLOAT_EQ(f.factor, Gunner::DistanceFactor(f.distance)) << f.distance;

    StartGunner();
    CommonBank common;  // after the start, which binds the game's own
    for (float gap : {5.0f, 12.0f, 40.0f}) {
        SCOPED_TRACE(gap);
        F(1).position[0] = F(0).position[0] + gap;
        // The distance is read from the fighter and not assumed equal to the gap, so the expected
        // factor rests on the same value the shot uses.
        const float distance = g->GetDistanceToOpponent();
        g->placementA.event.exParam[0] = 2.0f;
        g->ammo = 3;
        Queued();
        Send(2, 10.0f);
        const std::vector<FighterEffectRequest> q = Queued();
        ASSERT_EQ(1u, q.size());
        EXPECT_EQ(10, q[0].effectNo);
        EXPECT_FLOAT_EQ(2.0f * Gunner::DistanceFactor(distance), q[0].placement.event.exParam[0]);
        // The shot scales the shared parameter only for its own request. If it stayed scaled, a
        // second shot at factor 0.9 would start from 1.8 and carry 1.62 instead of 1.8.
        EXPECT_EQ(2.0f, g->placementA.event.exParam[0]) << "the parameter is put back";
        EXPECT_EQ(3, g->ammo) << "a shot spends nothing";
        EXPECT_EQ(0, g->emptyFlag);
    }
    // Empty: a click of the common bank and nothing fired.
    g->ammo = 0;
    Send(2, 10.0f);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(1, g->emptyFlag);
    EXPECT_TRUE(common.bank.IsPlaying(Gunner::kClickSound));
    // In heat-up the next spending bursts, shows effect 20 and ends heat-up.
    g->StartHeatup();
    ASSERT_TRUE(g->actionFlag.Test(FighterBit::HeatUp));
    EXPECT_EQ(Gunner::kMaxAmmo, g->ammo) << "heat-up loads";
    // Heat-up has just loaded the gun, so the empty state is set up again by hand. Spending bursts
    // when no round is left and an empty shot has already set the flag.
    g->ammo = 0;
    g->emptyFlag = 1;
    Queued();
    Send(0, 1.0f);
    const std::vector<FighterEffectRequest> q = Queued();
    // Two requests in a fixed order: the burst from the common effects, then the Gunner's own
    // effect.
    ASSERT_EQ(2u, q.size());
    EXPECT_EQ(1, q[0].common);
    EXPECT_EQ(Gunner::kBurstEffect, q[0].effectNo);
    EXPECT_EQ(Gunner::kBurst, q[0].placement.event.exParam[0]);
    EXPECT_EQ(0, q[1].common);
    EXPECT_EQ(Gunner::kEmptyEndEffect, q[1].effectNo);
    EXPECT_FALSE(g->actionFlag.Test(FighterBit::HeatUp));
    EXPECT_EQ(1, g->emptyFlag) << "the flag stays";
    // Heat-up over, spending does the same without ending anything.
    Send(0, 1.0f);
    EXPECT_EQ(2u, Queued().size());
}

TEST_F(GunnerDuel, SprayJumpChainAndFlagWord) {
    StartGunner();
    {
        SCOPED_TRACE("spray 300 degrees, step 90");
        g->facing = 1;
        // Message 5 sets the first angle, the step and the start point, message 6 the step of that
        // point, and each message 7 fires once and then advances. The angles go 300, 390 - 360 =
        // 30, 120, and the points (4, 10), (5, 8), (6, 6).
        Send(5, 300.0f, 90.0f, 4.0f, 10.0f);
        Send(6, 1.0f, -2.0f);
        Queued();
        for (int i = 0; i < 3; ++i) Send(7, 21.0f);
        const std::vector<FighterEffectRequest> q = Queued();
        ASSERT_EQ(3u, q.size());
        const float degrees[3] = {300.0f, 30.0f, 120.0f};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(21, q[size_t(i)].effectNo);
            // The factor turns degrees into radians, the unit in which the rotation is stored.
            EXPECT_NEAR(degrees[i] * 0.017453292f, q[size_t(i)].placement.event.rotation[2], 1e-5f) << i;
            EXPECT_FLOAT_EQ(4.0f + float(i), q[size_t(i)].placement.event.position[0]);
            EXPECT_FLOAT_EQ(10.0f - 2.0f * float(i), q[size_t(i)].placement.event.position[1]);
        }
        // Facing left the x values turn round.
        g->facing = 0;
        Send(5, 0.0f, -90.0f, 4.0f, 0.0f);
        Send(7, 21.0f);
        EXPECT_FLOAT_EQ(-4.0f, Queued()[0].placement.event.position[0]);
        // The shot itself left at 0 degrees. The stored angle is already the next one, 0 - 90 +
        // 360 = 270.
        EXPECT_NEAR(270.0f * 0.017453292f, g->spray.angle, 1e-5f) << "below 0 comes back into the turn";
        g->facing = 1;
    }
    {
        SCOPED_TRACE("long jump over 10 frames");
        g->longJump = 1;
        g->ChangeAction("GUhsp31");
        // A limit this high keeps the jump from ending before message 4 has given its real length.
        EXPECT_EQ(65535, g->jumpLimit);
        Send(4, 10.0f);
        // The long jump covers 25 units, so over 10 frames it moves 2.5 per frame.
        EXPECT_FLOAT_EQ(2.5f, g->velocity[0]);
        EXPECT_EQ(10, g->jumpLimit);
        // Its script sends the same message on its frame 2.
        Run(3);
        EXPECT_EQ(ActionKey("GUhsp31"), g->actionKey);
        EXPECT_EQ(10, g->jumpLimit);
        int frames = 0;
        while (g->actionKey == ActionKey("GUhsp31") && frames < 40) {
            Run(1);
            ++frames;
        }
        EXPECT_EQ(ActionKey("GUhsp32"), g->actionKey);
        EXPECT_EQ(11, g->jumpFrames) << "the first Update that finds more than 10 counted frames switches";
        // Frames below one count as one: the speed stays finite.
        for (float p : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
            // Without longJump the jump covers 5 units. The frame count is raised to 1, which
            // gives 5 / 1 = 5, negative because she faces left.
            g->longJump = 0;
            g->facing = 0;
            Send(4, p);
            EXPECT_TRUE(std::isfinite(g->velocity[0])) << p;
            EXPECT_FLOAT_EQ(-5.0f, g->velocity[0]) << p;
            EXPECT_EQ(1, g->jumpLimit) << p;
        }
        g->facing = 1;
        g->ChangeAction("Stand0");
        Run(2);
    }
    {
        SCOPED_TRACE("the chain of shots");
        // The steps build on one another: the first shot sets the chain to 1, the next raises it
        // to 2, and leaving for another action clears it.
        g->ChangeAction("GUsp2A");
        EXPECT_EQ(1, g->chain);
        g->ChangeAction("GUsp3C");
        EXPECT_EQ(2, g->chain);
        g->ChangeAction("GUsp4A");
        EXPECT_EQ(2, g->chain) << "a follow-up keeps the chain";
        g->ChangeAction("Stand0");
        EXPECT_EQ(0, g->chain);
    }
    {
        SCOPED_TRACE("message 8");
        struct Case {
            const char* action;
            int32_t chain;
            float value;
            uint32_t word;
        };
        // With value 0 the word follows from the action and the chain, otherwise the value itself
        // is stored. As a float 5.9e9 is 5900000256, whose low 32 bits are 1605032960, and -1
        // likewise becomes all ones. 1e30 is beyond 64 bits and also gives all ones, while NaN
        // gives 0.
        const Case cases[] = {
            {"GUsp2A", 1, 0.0f, 0x1C},          {"GUsp3C", 2, 0.0f, 0x1A},
            {"GUsp4A", 1, 0.0f, 0x18},          {"GUsp2A", 3, 0.0f, 0x0},
            {"GUsp2A", 3, 3.0e9f, 3000000000u}, {"GUsp2A", 3, -1.0f, 0xFFFFFFFFu},
            {"GUsp2A", 3, 1.0e30f, 0xFFFFFFFFu}, {"GUsp2A", 3, std::numeric_limits<float>::quiet_NaN(), 0u},
            {"GUsp2A", 3, 5.9e9f, static_cast<uint32_t>(5900000256ull)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.action << " chain " << c.chain << " value " << c.value);
            g->ChangeAction(c.action);
            // Set after the change of action, because entering a shot alters the chain by itself.
            g->chain = c.chain;
            Send(8, c.value);
            EXPECT_EQ(c.word, g->actionWords[0][1].Get());
        }
        g->ChangeAction("Stand0");
    }
}

// 623 with A or C opens the follow-up shot only within a chain.
TEST_F(GunnerDuel, FollowUpsNeedAChainAndTheHintFollowsTheAmmunition) {
    StartGunner();
    // Plays a command, then asks the command check directly with the given chain. Returns the name
    // of the action it started, or an empty string if it refused.
    auto during = [&](const char* dirs, const char* button, int32_t chain) {
        g->ChangeAction("Stand0");
        Run(20);
        Motion(0, dirs, button);
        // Two frames for each direction and one more, so that the button press is the newest input
        // when the check reads the record.
        Run(2 * static_cast<int>(std::string(dirs).size()) + 1);
        // The frames just run may already have started the move, so she is put back to standing.
        // The chain is set after that, since standing clears it.
        g->ChangeAction("Stand0");
        g->chain = chain;
        const int32_t r = g->CheckGroundSpecialCommands(*g->PlayerInput(), -1);
        const std::string got = r ? classduel::Name(g->actionKey) : "";
        Run(6);
        return got;
    };
    EXPECT_EQ("GUsp4C", during("623", "C", 1));
    // Only the follow-up is ruled out here, as the same input may still start some other move.
    EXPECT_NE("GUsp4C", during("623", "C", 0));
    EXPECT_EQ("GUsp5C", during("236", "X", 1));
    EXPECT_EQ("", during("236", "X", 0));
    EXPECT_EQ("GUsp2A", during("214", "A", 0));
    EXPECT_EQ("GUsp1B", during("623", "B", 0));
    g->magic = 5000;
    g->StartHeatup();
    // Each call below runs dozens of frames, and heat-up has to outlast them all, because it turns
    // 214 with A from "GUsp2A" into "GUsp8".
    g->heatUpTime = 100000;
    EXPECT_EQ("GUsp8", during("214", "A", 0));
    EXPECT_EQ("GUsp7", during("236", "C", 0));
    g->EndHeatup(1);

    auto* think = dynamic_cast<cpu::CpuThink*>(g->resource->think);
    ASSERT_NE(nullptr, think);
    g->ammo = 0;
    // The hint is refreshed while a frame runs, so a change of ammunition shows only after one: 0
    // with an empty gun, 1 with a round in it.
    Run(1);
    EXPECT_EQ(0, think->hintA);
    g->ammo = 1;
    Run(1);
    EXPECT_EQ(1, think->hintA);
}

TEST_F(GunnerDuel, AgainstCaptainBothAppearInThePairAndTheClothIsBuilt) {
    StartGunner(7);
    {
        SCOPED_TRACE("a story knock-out by a heat-up shot marks the battle's result");
        const int32_t mode = GameStateMode();
        GameStateMode() = GameMode::Story;
        // The mark needs the action "GUsp7", heat-up and bit 0x4000 of the hit's flags, the only
        // bit in which 0x4406 and 0x406 differ. The first row has all three, and each of the
        // others lacks exactly one.
        struct Case {
            const char* action;
            bool heatUp;
            uint32_t flags;
            bool marked;
        };
        for (const Case& c : {Case{"GUsp7", true, 0x4406, true}, Case{"GUsp7", false, 0x4406, false},
                              Case{"GUsp7", true, 0x406, false}, Case{"GUsp2A", true, 0x4406, false}}) {
            // Cleared for each row, or the mark from the first one would still be there in the
            // rows that expect none.
            g->featFlags = 0;
            g->ChangeAction(c.action);
            g->actionFlag.Put(FighterBit::HeatUp, c.heatUp);
            HitRecord hit{};
            hit.hit.flags = c.flags;
            g->OnKnockOutLanded(hit);
            EXPECT_EQ(c.marked, (g->featFlags & 0x20000) != 0) << c.action << " " << c.heatUp << " " << c.flags;
        }
        GameStateMode() = mode;
        g->actionFlag.Clear(FighterBit::HeatUp);
        g->ChangeAction("Stand0");
    }
    ActionKey own, wish;
    g->GetAppearActionNames(own, wish);
    EXPECT_EQ(ActionKey("Appear3"), own);
    // Both names are filled in against this opponent, so the two entrances are played as a pair.
    EXPECT_EQ(ActionKey("Appear3"), wish);
    // One chain of three points and the tip, on the generated skeleton.
    CNextAffModelManager* m = g->GetModelManager();
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, m->Cloth());
    EXPECT_EQ(4, m->Cloth()->GetNodeCount());
}

}  // namespace
