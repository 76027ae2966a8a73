// Necro and his dog in the duel harness: the dog keeps to its master's side
// by itself, takes its master's script messages (bit 0x8000) and nothing
// else, and never takes over the side's computer controller.
#include <cmath>

#include "fighters/Necro.h"
#include "fighters/NecroDog.h"
#include "fighters/cpu/CpuThink.h"
#include "tests/fighters/ClassDuel.h"

namespace {

using classduel::Message;
using classduel::Name;

class NecroDuel : public classduel::ClassDuel {
protected:
    void StartNecro(bool cpu = false) {
        Start(Necro::kCharaIndex, 0, cpu);
        ASSERT_NE(nullptr, dynamic_cast<Necro*>(&F(0)));
        dog = dynamic_cast<NecroDog*>(Companion(0));
        ASSERT_NE(nullptr, dog);
    }
    void Send(int32_t number, float a = 0.0f, float b = 0.0f) { F(0).OnScriptMessage(Message(number, a, b).Params()); }
    float Gap() const { return std::fabs(dog->MasterDx()); }
    // The dog's actions over frames.
    std::string Follow(int frames, float* widest = nullptr) {
        std::string trace;
        ActionKey last = dog->actionKey;
        for (int i = 0; i < frames; ++i) {
            Run(1);
            if (dog->actionKey != last) trace += Name(last = dog->actionKey) + " ";
            if (widest && Gap() > *widest) *widest = Gap();
        }
        return trace;
    }
    void ExpectLinked();
    NecroDog* dog = nullptr;
};

// The dog is made, linked and bound as the companion of side 0.
void NecroDuel::ExpectLinked() {
    EXPECT_EQ(&F(0), dog->ownerFighter);
    EXPECT_EQ(dog, F(0).companion);
    EXPECT_EQ(&F(1), dog->opponent);
    EXPECT_EQ(&F(0), F(1).opponent) << "no fighter takes the dog as its opponent";
    EXPECT_EQ(NecroDog::kBuiltIndex, dog->kindNo);
    EXPECT_EQ(1, dog->modelIndex);
    EXPECT_EQ(F(0).GetCharaRank(), dog->GetCharaRank());
    EXPECT_EQ(12, dog->GetCharaRank());
    EXPECT_EQ(9, dog->GetCharaKindValue());
    EXPECT_EQ(8.0f, dog->GetCharaFactor());
    EXPECT_EQ(6.0f, dog->GetReservedValue());
    EXPECT_EQ(0, dog->GetHeatUpEffectParam());
    EXPECT_TRUE(dog->actionFlag.Test(0x100000) && dog->actionFlag.Test(0x10));
    // The one-row table's key is the common row's.
    EXPECT_EQ(FindCommonActionEntry("Stand0"), dog->FindActionRow("Stand0"));
}

// From its start beside Necro the dog is put off by an offset and left to
// itself: it walks back (turning first when he is more than 8 behind it),
// stops within 2 units and then keeps within 5 for the rest of 300 frames.
TEST_F(NecroDuel, WithoutMessagesTheDogFollows) {
    struct Case {
        float offset;      // dog x - Necro x
        int32_t facing;    // the dog's facing word
        const char* first;  // its first action after standing
    };
    // Necro faces 1 on the left side: his back is to the left.
    const Case cases[] = {
        {6.0f, 1, "BWalk"},   {-6.0f, 1, "FWalk"}, {-12.0f, 1, "FWalk"}, {12.0f, 1, "TurnR"},
        {6.0f, 0, "FWalk"},   {-6.0f, 0, "BWalk"}, {-12.0f, 0, "TurnR"}, {4.0f, 1, ""},
    };
    StartNecro();
    ExpectLinked();
    Run(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " facing " << c.facing);
        const float x = F(0).position[0];
        dog->position[0] = x + c.offset;
        dog->facing = c.facing;
        dog->ChangeAction("Stand0");
        const std::string trace = Follow(60);
        if (!*c.first) {
            EXPECT_EQ("", trace) << "a dog within 5 units stays";
            continue;
        }
        EXPECT_EQ(0u, trace.rfind(c.first, 0)) << trace;
        float widest = 0.0f;
        const std::string rest = Follow(240, &widest);
        EXPECT_LT(Gap(), NecroDog::kStopWithin + 0.5f) << rest;
        EXPECT_LT(widest, NecroDog::kWalkFrom) << rest;
        EXPECT_EQ(F(0).facing, dog->facing) << "it ends facing as its master does";
        EXPECT_EQ(ActionKey("Stand0"), dog->actionKey);
    }
}

// One battle, section by section: what the master's messages make of the
// dog, what they do not, and Necro's own specials.
TEST_F(NecroDuel, MessagesCommandTheDog) {
    StartNecro();
    Run(2);
    {
        SCOPED_TRACE("messages without the bit, or of no command, do nothing");
        const float x = dog->position[0];
        Send(2, 30.0f, 0.0f);
        Send(Necro::kCompanionMessage | 12, 30.0f, 0.0f);
        EXPECT_FLOAT_EQ(x, dog->position[0]);
        EXPECT_EQ(ActionKey("Stand0"), dog->actionKey);
        // A Necro without a dog drops them.
        F(0).companion = nullptr;
        Send(Necro::kCompanionMessage | 2, 30.0f, 0.0f);
        F(0).companion = dog;
        EXPECT_EQ(ActionKey("Stand0"), dog->actionKey);
    }
    {
        SCOPED_TRACE("the state of the dog is part of the duel's hash");
        const uint64_t before = harness->Hash();
        dog->position[0] += 1.0f;
        EXPECT_NE(before, harness->Hash());
        dog->position[0] -= 1.0f;
    }
    struct Case {
        int32_t n;
        const char* attack;
    };
    for (const Case& c : {Case{2, "AtHS"}, Case{0, "AtS"}, Case{7, "AtS"}, Case{1, "AtB"}, Case{3, "AtHB"}}) {
        for (int32_t masterFacing : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "attack n " << c.n << " master facing " << masterFacing);
            dog->ChangeAction("Stand0");
            Run(1);
            F(0).facing = masterFacing;
            // World units, not by the facing.
            Send(Necro::kCompanionMessage | c.n, 30.0f, 0.0f);
            EXPECT_FLOAT_EQ(F(0).position[0] + 30.0f, dog->position[0]);
            EXPECT_FLOAT_EQ(F(0).position[1], dog->position[1]);
            EXPECT_EQ(masterFacing, dog->facing);
            EXPECT_EQ(ActionKey(c.attack), dog->actionKey);
        }
    }
    F(0).facing = 1;
    dog->position[0] = F(0).position[0];
    dog->facing = 1;
    dog->ChangeAction("Stand0");
    Run(1);
    {
        SCOPED_TRACE("jumps");
        for (int32_t n : {8, 9, 10}) {
            dog->ignoreCommand.Set(0x10);
            Send(Necro::kCompanionMessage | n);
            EXPECT_EQ(ActionKey("Stand0"), dog->actionKey) << "under the jump mask " << n;
        }
        // Without the mask: a forward jump at once, low, to the forward side.
        dog->ignoreCommand.Assign(0);
        dog->branchFlag.Set(0x8000);
        dog->risingMark = 3;
        Send(Necro::kCompanionMessage | 9);
        EXPECT_EQ(ActionKey("NJBegin"), dog->actionKey);
        EXPECT_TRUE(dog->branchFlag.Test(0x1));
        EXPECT_FALSE(dog->branchFlag.Test(0x8000));
        EXPECT_EQ(0, dog->risingMark);
        Follow(80);
        dog->ChangeAction("Stand0");
        dog->branchFlag.Set(0x3);
        Send(Necro::kCompanionMessage | 8);
        EXPECT_EQ(ActionKey("NJBegin"), dog->actionKey);
        EXPECT_FALSE(dog->branchFlag.Test(0x3)) << "straight up";
        Follow(80);
    }
    {
        SCOPED_TRACE("sit toggle");
        dog->ChangeAction("Stand0");
        Run(1);
        Send(Necro::kCompanionMessage | 11);
        EXPECT_EQ(ActionKey("Sit0"), dog->actionKey);
        EXPECT_EQ(1, dog->sitting);
        Run(30);
        dog->position[0] = F(0).position[0] + 12.0f;
        const std::string sat = Follow(60);
        EXPECT_EQ(std::string::npos, sat.find("Walk")) << sat;
        EXPECT_EQ(std::string::npos, sat.find("Turn")) << sat;
        Send(Necro::kCompanionMessage | 11);
        EXPECT_EQ(ActionKey("Sit2"), dog->actionKey);
        EXPECT_EQ(0, dog->sitting);
        const std::string after = Follow(200);
        EXPECT_NE(std::string::npos, after.find("Walk")) << "standing again, it follows: " << after;
    }
    {
        // 214 with B or D starts Necro's specials whatever the permission mask.
        for (const char* button : {"B", "X"}) {
            SCOPED_TRACE(button);
            F(0).ChangeAction("Stand0");
            Run(5);
            Motion(0, "214", button);
            Run(7);
            F(0).ChangeAction("AtS");
            EXPECT_EQ(1, F(0).CheckGroundSpecialCommands(*F(0).PlayerInput(), 0));
            EXPECT_EQ(ActionKey(*button == 'B' ? "NEsp01A" : "NEsp01C"), F(0).actionKey);
            Run(60);
        }
    }
    {
        SCOPED_TRACE("the generated special commands the dog on its frame 4");
        F(0).ChangeAction("Stand0");
        dog->position[0] = F(0).position[0];
        dog->ChangeAction("Stand0");
        Run(2);
        F(0).ChangeAction("NEsp01A");
        int frames = 0;
        while (dog->actionKey != ActionKey("AtHS") && frames < 10) {
            Run(1);
            ++frames;
        }
        EXPECT_EQ(ActionKey("AtHS"), dog->actionKey);
        EXPECT_LE(frames, 6);
        EXPECT_FLOAT_EQ(F(0).position[0] + 12.0f, dog->position[0]);
    }
}

// Both sides computer-steered: the side's controller is bound to Necro and
// stays so over round resets; the dog neither reads nor ticks it.
TEST_F(NecroDuel, TheControllerStaysBoundToNecro) {
    StartNecro(true);
    auto* think = dynamic_cast<cpu::CpuThink*>(F(0).resource->think);
    ASSERT_NE(nullptr, think);
    EXPECT_EQ(&F(0), think->fighter);
    EXPECT_EQ(F(0).resource, dog->resource);
    EXPECT_FALSE(dog->OwnsThink());
    for (int round = 0; round < 2; ++round) {
        harness->StartRound();
        Run(30);
        EXPECT_EQ(&F(0), think->fighter) << "round " << round;
        EXPECT_TRUE(F(0).cpuControlled);
    }
    EXPECT_TRUE(dog->actionFlag.Test(0x100000) && dog->actionFlag.Test(0x10));
}

}  // namespace
