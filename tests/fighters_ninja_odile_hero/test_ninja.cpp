// Ninja in the duel harness: the invisibility's hide, forced reappearance
// and show frames; the slide hidden on counts 20 to 25 and at its target on
// the ground at 25; the cling's drift, drop and time limit, its dash that
// cannot dash again and the cling that waits for a stand; the rush held by
// B; the charged lever attack.
#include <string>

#include "engine/NextModel.h"
#include "fighters/Ninja.h"
#include "tests/fighters/ClassDuel.h"

namespace {

class NinjaDuel : public classduel::ClassDuel {
protected:
    void StartNinja() {
        Start(Ninja::kCharaIndex, 0);
        n = dynamic_cast<Ninja*>(&F(0));
        ASSERT_NE(nullptr, n);
        Run(2);
    }
    // Reads the display word of his first mesh. A missing model or mesh counts as hidden too, so
    // the tests also expect him shown on frames next to the hidden ones.
    bool Shown() {
        CNextAffModelManager* m = n->GetModelManager();
        CNextAffMesh* mesh = m ? m->Mesh(0) : nullptr;
        return mesh && mesh->display != 0;
    }
    // An action as a special move starts it: the rest of that frame's
    // command checks do not run.
    void Enter(const char* key) {
        n->ChangeAction(key);
        ASSERT_EQ(ActionKey(key), n->actionKey);
        n->ignoreCommand.Assign(0xFFFFFFFFu);
        n->enableCommand.Assign(0);
    }
    // Up in the air, clinging, well away from the opponent.
    void Cling() {
        n->position[0] = F(1).position[0] - 40.0f;
        n->position[1] = 30.0f;
        n->velocity[0] = n->velocity[1] = 0.0f;
        n->actionFlag.Set(FighterBit::Airborne);
        Enter("NIsp901");
    }
    // Frames high in the air whatever the action (a jump's fall included).
    void RunHigh(int frames) {
        for (int i = 0; i < frames; ++i) {
            // Set before the frame, so he enters it at height 30 without any fall speed and does
            // not reach the ground. This hides his own vertical movement, so the checks of his
            // height use Run() instead.
            n->position[1] = 30.0f;
            n->velocity[1] = 0.0f;
            Run(1);
        }
    }
    Ninja* n = nullptr;
};

TEST_F(NinjaDuel, InvisibleFromFifteenBackAtOneNinetyFiveShownAtTwoTen) {
    StartNinja();
    for (bool air : {false, true}) {
        SCOPED_TRACE(air ? "in the air" : "on the ground");
        n->ChangeAction("Stand0");
        Run(1);
        n->ChangeAction("NIsp801");
        ASSERT_EQ(1, n->invisible);
        ASSERT_EQ(0, n->invisibleTimer);
        // The timer is 0 when the action starts and goes up by one a frame: 14 frames leave him
        // visible, the 15th hides him.
        Run(Ninja::kHideDelay - 1);
        EXPECT_TRUE(Shown()) << "visible before frame 15";
        Run(1);
        EXPECT_FALSE(Shown()) << "hidden from frame 15";
        {
            SCOPED_TRACE("no second invisibility while invisible");
            Run(40);
            ASSERT_EQ(ActionKey("Stand0"), n->actionKey);
            Motion(0, "214", "A");
            Run(12);
            // The trace may still hold the first NIsp801, as it has not been cleared, so the timer
            // decides. Without a restart it stands at 15 + 40 + 12 = 67; a new start during these
            // 12 frames would have put it back to 0 and left it at 12 or less.
            EXPECT_FALSE(Visited(0, "NIsp801") && n->invisibleTimer < 60) << Trace(0);
            EXPECT_NE(ActionKey("NIsp801"), n->actionKey);
        }
        // The check reads the timer of the frame before: the timer reaches
        // 195, the next frame's check brings him back.
        while (n->invisibleTimer < Ninja::kForcedReappear) {
            // A jump a few frames before the time runs out.
            if (air && n->invisibleTimer == Ninja::kForcedReappear - 10) {
                Press(0, 0, "U");
                Press(0, 3, "-");
            }
            Run(1);
            EXPECT_FALSE(Shown());
        }
        if (air) {
            EXPECT_TRUE(n->actionFlag.Test(FighterBit::Airborne)) << Trace(0);
        }
        if (!air) {
            EXPECT_EQ(ActionKey("Stand0"), n->actionKey);
        }
        Run(1);
        EXPECT_EQ(ActionKey(air ? "NIsp803" : "NIsp802"), n->actionKey) << "forced back at 195 without input";
        // The same one-frame lag as at 195: the loop ends with the timer at 210 and him still
        // hidden, and the frame after that ends the invisibility.
        while (n->invisibleTimer < Ninja::kShowAgain) {
            Run(1);
            EXPECT_FALSE(Shown()) << n->invisibleTimer;
        }
        EXPECT_EQ(1, n->invisible);
        Run(1);
        EXPECT_EQ(0, n->invisible);
        EXPECT_TRUE(Shown()) << "shown again once the timer has reached 210";
        Run(40);
    }
}

TEST_F(NinjaDuel, SlideHiddenOnTwentyToTwentyFiveAndAtTheTargetOnTheGround) {
    StartNinja();
    for (bool air : {false, true}) {
        SCOPED_TRACE(air ? "NIsp2 from the air" : "NIsp1");
        n->ChangeAction("Stand0");
        n->position[0] = F(1).position[0] - 60.0f;
        Run(1);
        if (air) {
            // Lifted without a jump; the slide has to bring him from this height down to 0 by
            // count 25.
            n->position[1] = 12.0f;
            n->actionFlag.Set(FighterBit::Airborne);
        }
        n->ChangeAction(air ? "NIsp2" : "NIsp1");
        ASSERT_EQ(0, n->slideCounter);
        float before = 0.0f;
        for (int c = 1; c <= 30; ++c) {
            before = n->position[0];
            Run(1);
            ASSERT_EQ(c, n->slideCounter);
            const bool window = c >= Ninja::kSlideFrom && c <= Ninja::kSlideTo;
            EXPECT_EQ(!window, Shown()) << "count " << c;
            // Both bits, 0x100000 and 0x10, have to be set inside the window. Outside it the check
            // passes as soon as one of them is missing.
            EXPECT_EQ(window, (n->actionFlag.Get() & 0x100010u) == 0x100010u) << "count " << c;
            if (c == Ninja::kSlideFrom) {
                EXPECT_FLOAT_EQ(before + Ninja::kSlideDistance, n->slideTargetX) << "toward the opponent";
                EXPECT_FLOAT_EQ(before, n->position[0]) << "t is 0 at 20";
            }
            // The move starts from the last frame's place, not from where the slide began, so a
            // frame covers the share t of what is left. At count 22, t is (22 - 20) / 5 = 0.4,
            // squared 0.16. At 20 it is 0 and he stays where he is; at 25 it is 1 and he reaches
            // the target whatever the earlier frames covered.
            if (c == 22) {
                // t = (2 / 5) squared: a quotient in integers would still be 0.
                const float t = 0.4f * 0.4f;
                EXPECT_NEAR(before + (n->slideTargetX - before) * t, n->position[0], 1e-3f);
            }
            if (c == Ninja::kSlideTo) {
                EXPECT_FLOAT_EQ(n->slideTargetX, n->position[0]);
                EXPECT_FLOAT_EQ(0.0f, n->position[1]);
            }
        }
        Run(20);
    }
}

TEST_F(NinjaDuel, ClingDriftsDropsAndEndsAfterOneEighty) {
    StartNinja();
    {
        SCOPED_TRACE("no lever: he stays put; a lever turn keeps the old way for a frame");
        Cling();
        EXPECT_EQ(1, n->clinging);
        EXPECT_EQ(1, n->clingUsed);
        // Enter() goes straight into the cling, so the test itself clears the count that limits
        // it.
        n->airCounter = 0;
        RunHigh(3);
        EXPECT_FLOAT_EQ(0.0f, n->velocity[0]);
        Press(0, 0, "R");
        RunHigh(2);
        const float speed = n->velocity[0];
        EXPECT_GT(speed, 0.0f) << "toward the opponent on the right";
        Press(0, 0, "L");
        RunHigh(1);
        EXPECT_FLOAT_EQ(speed, n->velocity[0]) << "the turn's first frame";
        RunHigh(1);
        EXPECT_FLOAT_EQ(-speed, n->velocity[0]);
        Press(0, 0, "-");
        RunHigh(1);
    }
    {
        SCOPED_TRACE("his height holds while he clings; down drops him and he falls");
        n->position[1] = 30.0f;
        // Run() and not RunHigh(), because the cling itself has to hold the height.
        Run(20);
        EXPECT_EQ(ActionKey("NIsp901"), n->actionKey);
        EXPECT_FLOAT_EQ(30.0f, n->position[1]);
        Press(0, 0, "D");
        Press(0, 2, "-");
        Run(3);
        EXPECT_TRUE(Visited(0, "NIsp902")) << Trace(0);
        Run(20);
        EXPECT_LT(n->position[1], 29.0f);
        EXPECT_EQ(0, n->clinging);
        RunHigh(10);
    }
    {
        SCOPED_TRACE("after 180 frames he drops by himself");
        Cling();
        n->airCounter = 0;
        Forget();
        int frames = 0;
        while (n->actionKey == ActionKey("NIsp901") && frames < 400) {
            n->position[1] = 30.0f;
            Run(1);
            ++frames;
        }
        EXPECT_EQ(ActionKey("NIsp902"), n->actionKey);
        // A limit of 180 lets 180 frames pass and drops him on the next, so the loop counts 181.
        // Its cap of 400 turns a cling that never ends into a failed check.
        EXPECT_EQ(Ninja::kAirLimit + 1, frames);
    }
}

TEST_F(NinjaDuel, DashFromTheClingAndTheClingWaitsForAStand) {
    StartNinja();
    Cling();
    RunHigh(1);
    Forget();
    // Right twice: down on frames 0 and 4, released on 2 and 6. RunHigh(7) plays frames 0 to 6,
    // the whole double tap.
    Press(0, 0, "R");
    Press(0, 2, "-");
    Press(0, 4, "R");
    Press(0, 6, "-");
    RunHigh(7);
    ASSERT_EQ(ActionKey("NIsp13"), n->actionKey) << Trace(0);
    EXPECT_EQ(1, n->dashUsed);
    {
        SCOPED_TRACE("no second dash until it ends");
        Press(0, 0, "L");
        Press(0, 2, "-");
        Press(0, 4, "L");
        Press(0, 6, "-");
        RunHigh(7);
        EXPECT_FALSE(Visited(0, "NIsp14")) << Trace(0);
    }
    {
        SCOPED_TRACE("an air attack after the dash ends in the jump, not the cling");
        Press(0, 0, "C");
        Press(0, 2, "-");
        RunHigh(3);
        ASSERT_EQ(ActionKey("NIsp11"), n->actionKey) << Trace(0);
        for (int i = 0; i < 40 && n->actionKey == ActionKey("NIsp11"); ++i) RunHigh(1);
        EXPECT_EQ(ActionKey("JumpNV2"), n->actionKey) << Trace(0);
        EXPECT_EQ(0, n->clinging) << "the dash's end let go";
    }
    {
        SCOPED_TRACE("the cling is used up until he stands");
        n->position[1] = 30.0f;
        n->velocity[1] = 0.0f;
        Forget();
        Press(0, 0, "U");
        Press(0, 3, "-");
        RunHigh(4);
        EXPECT_FALSE(Visited(0, "NIsp901")) << Trace(0);
        // Changing to the stand clears clingUsed. Put back in the air by hand, he gets the same
        // press of up as before, and this time it starts the cling.
        n->ChangeAction("Stand0");
        EXPECT_EQ(0, n->clingUsed);
        n->position[1] = 30.0f;
        n->actionFlag.Set(FighterBit::Airborne);
        n->ChangeAction("JumpNV2");
        Press(0, 0, "U");
        Press(0, 3, "-");
        RunHigh(4);
        EXPECT_TRUE(Visited(0, "NIsp901")) << Trace(0);
    }
}

TEST_F(NinjaDuel, RushHeldByBAndTheChargedAttack) {
    StartNinja();
    {
        SCOPED_TRACE("B held keeps the rush to 181 frames");
        Enter("NIsp501");
        // Cleared by hand because Enter() skips the request that would do it. B then stays down
        // through NIsp501 and into NIsp502, which a release would end.
        n->rushCounter = 0;
        Press(0, 0, "B");
        for (int i = 0; i < 30 && n->actionKey != ActionKey("NIsp502"); ++i) Run(1);
        ASSERT_EQ(ActionKey("NIsp502"), n->actionKey) << "the start goes on to the rush";
        int frames = 0;
        while (n->actionKey == ActionKey("NIsp502") && frames < 400) {
            Run(1);
            ++frames;
        }
        EXPECT_EQ(ActionKey("NIsp503"), n->actionKey);
        // Checks his own counter; the local frames merely caps the loop. With a limit of 180 the
        // rush ends when the counter reaches 181.
        EXPECT_EQ(Ninja::kRushLimit + 1, n->rushCounter);
        Press(0, 0, "-");
        Run(30);
    }
    {
        SCOPED_TRACE("letting go of B ends it at once; C picks NIsp6");
        Enter("NIsp502");
        Run(1);
        EXPECT_EQ(ActionKey("NIsp503"), n->actionKey);
        // Comes down 20 frames from now, within the 30 that follow, so B is already held when the
        // rush is entered.
        Press(0, 20, "B");
        Run(30);
        Enter("NIsp502");
        n->rushCounter = 0;  // the request clears it
        Run(2);
        EXPECT_EQ(ActionKey("NIsp502"), n->actionKey) << Trace(0);
        Forget();
        // B stays down along with C, so the change to NIsp6 is not mixed up with the end that
        // letting go brings.
        Press(0, 0, "BC");
        Run(2);
        EXPECT_EQ(ActionKey("NIsp6"), n->actionKey) << Trace(0);
        Press(0, 0, "-");
        Run(40);
    }
    {
        SCOPED_TRACE("the charged attack lets go with C");
        // Pressed one frame ahead, so that C is already held when the charge begins.
        Press(0, 0, "C");
        Run(1);
        Enter("NIfhs3");
        Run(5);
        EXPECT_EQ(ActionKey("NIfhs3"), n->actionKey);
        Press(0, 0, "-");
        Run(2);
        EXPECT_EQ(ActionKey("NIfhs4"), n->actionKey);
        EXPECT_EQ(0, n->flashFrames) << "no tint when let go early";
        Run(40);
        SCOPED_TRACE("held to the end: the tint, then the release");
        Press(0, 0, "C");
        Run(1);
        Enter("NIfhs3");
        // C is not let go here: the charge runs out by itself and goes on to the same NIfhs4. The
        // tint tells the two ends apart, as flashFrames is 0 after the early release and above 0
        // after the full charge.
        for (int i = 0; i < 60 && n->actionKey == ActionKey("NIfhs3"); ++i) Run(1);
        EXPECT_EQ(ActionKey("NIfhs4"), n->actionKey);
        EXPECT_GT(n->flashFrames, 0);
        Press(0, 0, "-");
    }
}

TEST_F(NinjaDuel, GroundCommands) {
    StartNinja();
    struct Case {
        const char* motion;
        const char* button;
        const char* action;
    };
    const Case cases[] = {
        {"214", "C", "NIsp1"}, {"214", "B", "NIsp501"}, {"214", "A", "NIsp801"},
        {"41236", "A", "NIsp3"}, {"41236", "C", "NIsp4"}, {"6", "C", "NIfhs1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.motion) + c.button);
        n->ChangeAction("Stand0");
        // The flag would otherwise carry over: NIsp801 keeps it set until its timer has reached
        // 210, while that case lasts 2 + 9 + 80 = 91 frames.
        n->invisible = 0;
        Run(2);
        Forget();
        Motion(0, c.motion, c.button);
        Run(static_cast<int>(2 * std::string(c.motion).size()) + 3);
        EXPECT_TRUE(Visited(0, c.action)) << Trace(0);
        Run(80);
    }
}

}  // namespace
