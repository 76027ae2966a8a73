// The wizard's effects running their action scripts from the staged sets
// (the "wizard" folder and the common one, read from their files with the
// "script.bin" the build compiles from data/actions/effect): the mine's
// messages, the star dust's release wait, the big bang's closing show and
// the ground hold's reach and its "HitOver", in the sample duel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/WizardEffects.h"
#include "effects/EffectLists.h"
#include "effects/EffectSetFile.h"
#include "effects/EffectTaskGroup.h"
#include "fighters/Wizard.h"
#include "tests/projectiles/StagedSet.h"
#include "tools/duel/DuelHarness.h"

namespace {

std::shared_ptr<EffectSetDesc> StagedSet(const std::string& folder) {
    return projtest::StagedSet(KD_TEST_STAGING, folder);
}

// Compares addresses only and never reads through t, so it can be asked about a task that has
// already been deleted.
bool Alive(const CharaTask* t) {
    bool found = false;
    ForEachCharaTask([&](CharaTask& c) { found = found || &c == t; });
    return found;
}

// The order matters: IsRunning is reached only for a task still in the list. The cast needs t to
// be an EffectTaskBase.
bool Ended(CharaTask* t) { return !Alive(t) || !static_cast<EffectTaskBase*>(t)->IsRunning(); }

// The harness and the wizard's set are made once for the suite, while the duel is started anew and
// a factory created for each test. Effects are made through that factory and watched by stepping
// the harness, so frame counts in the tests are counts of Step calls.
class WizardScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterCharaEffectModules();
        duel::DuelConfig config;
        config.stagingDir = KD_TEST_STAGING;
        config.character[0] = Wizard::kCharaIndex;
        config.character[1] = 0;
        harness = std::make_unique<duel::DuelHarness>(config);
        wizardSet = StagedSet("wizard");
    }
    static void TearDownTestSuite() {
        harness.reset();
        wizardSet.reset();
    }

    void SetUp() override {
        ASSERT_NE(nullptr, wizardSet);
        std::string error;
        ASSERT_TRUE(harness->Start(&error)) << error;
        harness->SetInput(&input);
        // Fetched after Start in each test, since the harness is shared and the duel is started
        // again.
        wizard = harness->Fighter(0);
        other = harness->Fighter(1);
        factory = EffectFactory::CreateByIndex(Wizard::kCharaIndex, wizard->GetManager(), wizard->GetScene());
        ASSERT_NE(nullptr, factory);
        factory->Resource().Bind(wizardSet);
        // +1 when the opponent stands at the larger x, otherwise -1. Adding dir * d moves d units
        // toward the opponent from the wizard's side; subtracting it from the opponent's x gives a
        // point d units short of them.
        dir = other->position[0] > wizard->position[0] ? 1.0f : -1.0f;
        harness->Step();
    }
    void TearDown() override {
        // The effects go before the factory whose models they draw.
        EffectListForEach(wizard->effects, [](IEffect& e) {
            // Only this character's effects are stopped, and the one numbered kLevelEffect is left
            // running.
            if (e.GetCharaIndex() == Wizard::kCharaIndex && e.GetEffectIndex() != Wizard::kLevelEffect) e.Stop();
        });
        // Gives the stopped effects frames in which to finish before the factory is released.
        for (int i = 0; i < 3; ++i) harness->Step();
        if (factory) factory->Release();
    }

    EffectEvent Event(int32_t n, float x, float y) const {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.position[0] = x;
        e.position[1] = y;
        e.facing = dir > 0.0f ? 1 : 0;
        e.side = wizard->side;
        e.owner = e.ownerTask = wizard;
        // The owner's own list, the one TearDown walks to stop what a test leaves behind.
        e.ownerList = &wizard->effects;
        e.priSub = 100;
        return e;
    }
    IEffect* Make(int32_t n, float x, float y) {
        return factory->CreateFromEvent(Event(n, x, y), wizard->GetManager(), wizard->GetScene());
    }
    // Steps until pred holds (at most frames); the frames stepped, or -1.
    template <class Pred>
    int StepUntil(Pred pred, int frames) {
        // The predicate is tested after each step, so one that already holds gives 1, never 0, and
        // a count of n means n steps were taken.
        for (int i = 1; i <= frames; ++i) {
            harness->Step();
            if (pred()) return i;
        }
        return -1;
    }

    static inline std::unique_ptr<duel::DuelHarness> harness;
    static inline std::shared_ptr<EffectSetDesc> wizardSet;
    duel::InputScript input;
    PlayerTask* wizard = nullptr;
    PlayerTask* other = nullptr;
    EffectFactory* factory = nullptr;
    float dir = 1.0f;
};

TEST_F(WizardScripts, TheSetsCarryTheirScripts) {
    ASSERT_EQ(4u, wizardSet->scriptStore.size()) << "star dust, mine, big bang, meteor";
    // Six entries are checked against four stored scripts, so entries share them: 9 and 10 are
    // both made as mines below.
    for (int32_t n : {0, 7, 9, 10, 15, 27}) {
        SCOPED_TRACE(n);
        ASSERT_LT(size_t(n), wizardSet->entries.size());
        EXPECT_NE(nullptr, wizardSet->entries[size_t(n)].models.at(0).script);
    }
    EXPECT_EQ(nullptr, wizardSet->entries[8].models.at(0).script) << "the trap father runs none";
    std::shared_ptr<EffectSetDesc> common = StagedSet("common");
    ASSERT_NE(nullptr, common);
    for (int32_t n = 93; n <= 119; ++n) {
        SCOPED_TRACE(n);
        // Groups of seven whose last entry is no trap: 93 to 98 are traps, 99 is not, and likewise
        // 106 and 113. The range ends at 119, inside the last group, which leaves 24 traps.
        const bool trap = (n - 93) % 7 != 6;
        // Checks both ways: a trap must have exactly one model with a script, and the other
        // entries must not.
        EXPECT_EQ(trap, common->entries[size_t(n)].models.size() == 1 &&
                            common->entries[size_t(n)].models[0].script != nullptr);
    }
}

TEST_F(WizardScripts, AnArmedMineFlashesBlinksAndGoesOff) {
    auto* mine = dynamic_cast<WiMineFieldEffect*>(Make(9, other->position[0], 0.0f));
    // The control: a second mine 40 units from the opponent, on the wizard's side, stepped through
    // the same frames.
    auto* idle = dynamic_cast<WiMineFieldEffect*>(Make(10, other->position[0] - dir * 40.0f, 0.0f));
    ASSERT_NE(nullptr, mine);
    ASSERT_NE(nullptr, idle);
    const int armed = StepUntil([&] { return mine->GetHitCount() > 0; }, 10);
    ASSERT_GT(armed, 0) << "the opponent at its feet arms it";
    // The script sees the landed mark on the next pass: one flash, one blink.
    harness->Step();
    EXPECT_EQ(2, mine->AllHelpers());
    EXPECT_EQ(2, mine->RecordedHelpers());
    EXPECT_EQ(ActionKey("Stand0"), mine->actionKey);
    // The count starts after the extra step above. A mine that vanished also ends the wait, and
    // short-circuiting keeps its actionKey from being read; the assertion that follows tells the
    // two outcomes apart.
    const int over = StepUntil([&] { return !Alive(mine) || mine->actionKey == ActionKey("HitOver"); }, 120);
    ASSERT_TRUE(Alive(mine));
    EXPECT_EQ(100, over) << "the script goes off after its 100-frame blink";
    harness->Step();
    ASSERT_TRUE(Alive(mine));
    EXPECT_EQ(0, mine->AllHelpers()) << "reaching HitOver kills the helpers";
    const int gone = StepUntil([&] { return Ended(mine); }, 30);
    EXPECT_GE(gone, 10) << "HitOver's own show plays first";
    EXPECT_LE(gone, 12);
    EXPECT_EQ(0, idle->GetHitCount()) << "a mine out of reach stays unarmed";
    EXPECT_EQ(0, idle->AllHelpers()) << "and sends nothing";
    EXPECT_EQ(ActionKey("Stand0"), idle->actionKey);
}

TEST_F(WizardScripts, StarDustWaitsForItsReleaseThenFlies) {
    // The factory hands back a group whose part 0 is the dust. A null effect, another type or an
    // empty group all come out as null, which the assertions below catch.
    auto dustOf = [](IEffect* e) -> WiStarDust3DEffect* {
        auto* g = dynamic_cast<EffectTaskGroup*>(e);
        return g && g->GetPartCount() > 0 ? dynamic_cast<WiStarDust3DEffect*>(g->GetPart(0)) : nullptr;
    };
    WiStarDust3DEffect* waiting = dustOf(Make(0, wizard->position[0] + dir * 3.0f, 60.0f));
    WiStarDust3DEffect* released = dustOf(Make(1, wizard->position[0] + dir * 3.0f, 60.0f));
    ASSERT_NE(nullptr, waiting);
    ASSERT_NE(nullptr, released);
    const float x0 = waiting->position[0];
    harness->Step();
    harness->Step();
    EXPECT_EQ(ActionKey("Stand0"), released->actionKey);
    EffectMessage release;
    release.type = 0;
    // Only this dust gets the message; the other one is left to run its wait out.
    released->SendMessage(release);
    harness->Step();
    EXPECT_EQ(ActionKey("Stand1"), released->actionKey) << "the first wait after the release holds";

    // Without a release the wait holds at its 21st evaluation.
    const int flies = StepUntil([&] { return !Alive(waiting) || waiting->actionKey == ActionKey("Stand1"); }, 40);
    ASSERT_TRUE(Alive(waiting));
    // Three steps were taken before StepUntil began counting, two before the release and one after
    // it, so the 21st evaluation falls on its 18th step.
    EXPECT_EQ(21 - 3, flies) << "20 frames of waiting, the three above included";
    EXPECT_FLOAT_EQ(x0, waiting->position[0]) << "it waits in place";
    for (int i = 0; i < 5; ++i) harness->Step();
    ASSERT_TRUE(Alive(waiting));
    // Multiplying by dir makes movement toward the opponent positive whichever side the wizard
    // stands on.
    EXPECT_GT((waiting->position[0] - x0) * dir, 3.0f) << "then flies at the opponent";
}

TEST_F(WizardScripts, TheBigBangPlaysItsHitOverOnce) {
    // Two of the same entry run side by side: one is asked to end, the other is left to its
    // script.
    auto* ended = dynamic_cast<WiBigBangEffect*>(Make(15, wizard->position[0], 0.0f));
    auto* asked = dynamic_cast<WiBigBangEffect*>(Make(15, wizard->position[0], 0.0f));
    ASSERT_NE(nullptr, ended);
    ASSERT_NE(nullptr, asked);
    for (int i = 0; i < 5; ++i) harness->Step();
    asked->RequestEnd();
    asked->RequestEnd();
    EXPECT_EQ(1, asked->switches) << "asked twice, switched once";
    EXPECT_EQ(ActionKey("HitOver"), asked->actionKey);
    EXPECT_FALSE(asked->IsFadingOut()) << "it does not fade";
    const int askedGone = StepUntil([&] { return Ended(asked); }, 40);
    EXPECT_GE(askedGone, 15) << "its closing show runs to its end";
    EXPECT_LE(askedGone, 17);

    // Left alone, the script closes it after its 50 frames.
    const int over = StepUntil([&] { return !Alive(ended) || ended->actionKey == ActionKey("HitOver"); }, 80);
    // Both effects advance on every step, so the 5 steps above and those spent waiting for the
    // other one count here too. If that one took 16, this must switch after 51 - 5 - 16 = 30 more.
    EXPECT_EQ(51 - 5 - askedGone, over) << "its wait counts from the first pass";
    ASSERT_TRUE(Alive(ended));
    harness->Step();
    EXPECT_EQ(0, ended->switches) << "the script switched it, and the end request it makes there does not";
    const int gone = StepUntil([&] { return Ended(ended); }, 40);
    // The bounds are one lower than for the effect asked to end, because one step of the closing
    // show was already taken above.
    EXPECT_GE(gone, 14);
    EXPECT_LE(gone, 16);
}

TEST_F(WizardScripts, TheGroundHoldTakesItsReachFromTheScriptAndPlaysOut) {
    // Entry 44 is spawned through the common factory, not the fixture's own. What comes back is a
    // proxy, and the trap itself is reached through its link.
    EffectEvent e = Event(44, other->position[0] - dir * 30.0f, 0.0f);
    auto* proxy = dynamic_cast<WiGroundHoldColorProxyEffect*>(
        CommonEffectFactory::Spawn(e, wizard->GetManager(), wizard->GetScene()));
    ASSERT_NE(nullptr, proxy);
    auto* trap = dynamic_cast<WiGroundHoldEffect*>(proxy->GetLinkedEffect());
    ASSERT_NE(nullptr, trap);
    // The reach values are read only after a step, since the script has to run to set them.
    harness->Step();
    EXPECT_FLOAT_EQ(10.0f, trap->frontReach);
    EXPECT_FLOAT_EQ(4.0f, trap->backReach);
    auto* w = dynamic_cast<Wizard*>(wizard);
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->OrbReady(0)) << "waiting";
    for (int i = 0; i < 5; ++i) harness->Step();
    EXPECT_FALSE(trap->HasSprung()) << "30 units away";
    // Moved from 30 units short of the opponent to 2, well inside the front reach of 10, so the
    // trap springs within a few steps.
    trap->position[0] = other->position[0] - dir * 2.0f;
    const int sprung = StepUntil([&] { return trap->HasSprung(); }, 5);
    ASSERT_GT(sprung, 0);
    EXPECT_FALSE(w->OrbReady(0)) << "sprung";
    const int over = StepUntil([&] { return !Alive(trap) || trap->actionKey == ActionKey("HitOver"); }, 60);
    ASSERT_TRUE(Alive(trap));
    // A small range, as the hold is counted from the step on which the test saw the trap sprung.
    EXPECT_GE(over, 30) << "it holds for 30 frames";
    EXPECT_LE(over, 32);
    // Reaching "HitOver" asks the trap to end: it fades out while the
    // action's show plays.
    const int fading = StepUntil([&] { return !Alive(trap) || trap->IsFadingOut(); }, 40);
    EXPECT_EQ(1, fading);
    // StepUntil gives -1 when time runs out, so a positive count means the trap ended within 120
    // steps.
    EXPECT_GT(StepUntil([&] { return Ended(trap); }, 120), 0);
}

}  // namespace
