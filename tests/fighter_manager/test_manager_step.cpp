// Fighter order, the per-frame phases, and the arbitration after hit
// detection.
#include <algorithm>

#include "tests/fighter_manager/ManagerTestUtil.h"

namespace mgrtest {
namespace {

// The flags of both fighters and the counter before the call, with the index of the fighter
// expected at the head of the list.
struct OrderCase {
    const char* what;
    uint32_t flags1, flags2;
    int32_t counter;
    int expectedFirst;  // 0: player 1
};

TEST_F(ManagerTest, FighterOrderFollowsTheFlagsThenAlternates) {
    // The rules are tried from the top: both out of control, then held, then in hit reaction, then
    // the counter. A fighter held or in reaction goes second, and a tie on either flag puts player
    // 1 first. In the rows decided by flags, the counter alone would give the opposite order, so
    // they can't pass by chance.
    const OrderCase cases[] = {
        {"both control-stopped", FighterBit::OutOfControl, FighterBit::OutOfControl, 0, 0},
        {"control-stop of one decides nothing", FighterBit::OutOfControl, 0, 0, 1},
        {"player 1 held", FighterBit::Held, 0, 1, 1},
        {"player 2 held", 0, FighterBit::Held, 0, 0},
        {"both held", FighterBit::Held, FighterBit::Held, 0, 0},
        {"held outranks reaction", FighterBit::Held, FighterBit::InHitReaction, 1, 1},
        {"player 2 in reaction", 0, FighterBit::InHitReaction, 0, 0},
        {"player 1 in reaction", FighterBit::InHitReaction, 0, 1, 1},
        {"both in reaction", FighterBit::InHitReaction, FighterBit::InHitReaction, 0, 0},
        {"neither, even counter", 0, 0, 2, 1},
        {"neither, odd counter", 0, 0, 3, 0},
    };
    for (const OrderCase& c : cases) {
        // Assign replaces the whole flag word, so nothing is left from the previous row.
        f[0]->actionFlag.Assign(c.flags1);
        f[1]->actionFlag.Assign(c.flags2);
        manager->orderCounter = c.counter;
        PlayerTask* list[PlayerManagerTask::kOrderSize] = {};
        ASSERT_EQ(2, manager->BuildFighterOrder(list)) << c.what;
        EXPECT_EQ(f[c.expectedFirst].get(), list[0]) << c.what;
        EXPECT_EQ(f[1 - c.expectedFirst].get(), list[1]) << c.what;
        // The counter moves on even when flags decided the order, so such frames still shift the
        // later alternation.
        EXPECT_EQ(c.counter + 1, manager->orderCounter) << c.what;
    }
}

TEST_F(ManagerTest, OrderAlternatesFromPlayer2AfterRoundReset) {
    // An odd start, which would put player 1 first; only the reset to 0 makes player 2 lead.
    manager->orderCounter = 5;
    manager->OnCharaEvent(Event(CharaEventType::RoundReset, 0));
    EXPECT_EQ(0, manager->orderCounter);
    // An even counter puts player 2 first: counts 0, 1, 2, 3 give the indexes 1, 0, 1, 0.
    const int expected[] = {1, 0, 1, 0};
    for (int frame = 0; frame < 4; ++frame) {
        PlayerTask* list[PlayerManagerTask::kOrderSize] = {};
        manager->BuildFighterOrder(list);
        EXPECT_EQ(f[expected[frame]].get(), list[0]) << "frame " << frame;
    }
}

TEST_F(ManagerTest, EachPhaseRunsOverTheWholeOrderBeforeTheNext) {
    // The cast turns a derived member pointer into one of the base type; calling it is valid
    // because both objects are ProbeFighters.
    for (auto& p : f) p->actionHandler = static_cast<CharaHandler>(&ProbeFighter::Handler);
    manager->orderCounter = 0;  // player 2 first
    manager->Step();
    // The order is built once and kept for all phases. Input for both comes before any command,
    // and commands before any handler, so a handler can rely on both players' input being read.
    const std::vector<std::string> expected = {"2P input",   "1P input",   "2P command",
                                               "1P command", "2P handler", "1P handler"};
    EXPECT_EQ(expected, log);
}

TEST_F(ManagerTest, FighterInHitStopReadsInputAndRunsItsHandlerButDoesNotAdvance) {
    // Both fighters get the same speed and motion length, which leaves the hit-stop set below as
    // their only difference.
    for (auto& p : f) {
        p->actionHandler = static_cast<CharaHandler>(&ProbeFighter::Handler);
        p->velocity[0] = 1.0f;
        p->speed = 1.0f;
        p->duration = 60;
        p->lastFrame = 60;
    }
    f[0]->hitStop = 3;
    const float x0 = f[0]->position[0], x1 = f[1]->position[0];
    manager->Step();
    // Looks for single lines, because the order of the two fighters is not the point here.
    for (const char* want : {"1P input", "1P handler"})
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), want)) << want;
    EXPECT_EQ(x0, f[0]->position[0]) << "a fighter in hit-stop does not move";
    EXPECT_EQ(0, f[0]->ticks) << "nor advance its motion";
    EXPECT_NE(x1, f[1]->position[0]) << "the other one moves";
    EXPECT_EQ(1, f[1]->ticks) << "and advances its motion";
    EXPECT_EQ(0, f[0]->workPositionSet);
}

// Two counters that can hold player 1 still, the flags that may lift one of them, and whether it
// moves in that frame.
struct HeldCase {
    const char* what;
    int32_t stun, hitStop;
    uint32_t flags;
    bool moves;
};

TEST_F(ManagerTest, HeldFighterMovesWhileOnlyItsStunHoldsIt) {
    // Being held or in a throw lifts only the hold of the stun counter. In the last row a hit-stop
    // of 2 still stops the fighter in spite of the Held flag.
    const HeldCase cases[] = {
        {"stun only, held by a throw", 5, 0, FighterBit::Held, true},
        {"stun only, in a throw", 5, 0, FighterBit::InThrow, true},
        {"stun only, not held", 5, 0, 0, false},
        {"held but in hit-stop", 5, 2, FighterBit::Held, false},
    };
    for (const HeldCase& c : cases) {
        // Position, velocity and counters are set afresh for each row, so whatever Step changed in
        // the last one has no effect.
        f[0]->position[0] = -10.0f;
        f[0]->velocity[0] = 1.0f;
        f[0]->stunCount = c.stun;
        f[0]->hitStop = c.hitStop;
        f[0]->actionFlag.Assign(c.flags);
        manager->Step();
        EXPECT_EQ(c.moves, f[0]->position[0] != -10.0f) << c.what << ": x " << f[0]->position[0];
    }
}

TEST_F(ManagerTest, AirborneFlagFollowsHeightOfRunningFighters) {
    // Each fighter starts with the wrong flag for its height: player 1 is raised without it and
    // player 2 stands with it. Step must therefore both set and clear it.
    f[0]->position[1] = 0.2f;
    f[1]->actionFlag.Set(FighterBit::Airborne);  // on the ground
    manager->Step();
    EXPECT_TRUE(f[0]->actionFlag.Test(FighterBit::Airborne));
    EXPECT_FALSE(f[1]->actionFlag.Test(FighterBit::Airborne));
    // Sets the wrong flag again, this time with hit-stop, to show that the height is not looked at
    // while the fighter is stopped.
    f[1]->actionFlag.Set(FighterBit::Airborne);
    f[1]->hitStop = 2;
    manager->Step();
    EXPECT_TRUE(f[1]->actionFlag.Test(FighterBit::Airborne)) << "a stopped fighter keeps its flag";
}

TEST_F(ManagerTest, PalettePhaseWrapsAboveOne) {
    // One step adds 0.01, giving 1.005, and wrapping takes off 1 to leave 0.005. A plain reset to
    // 0 would lose that remainder and fail the check.
    manager->modelManager.palettePhase = 0.995f;
    manager->Step();
    EXPECT_NEAR(0.005f, manager->modelManager.palettePhase, 1e-5f);
}

TEST_F(ManagerTest, StepDoesNothingWithoutEntries) {
    std::unique_ptr<PlayerManagerTask> empty(PlayerManagerTask::Create(nullptr, nullptr, 250));
    // The fighter is present but no entry was made, so it is the missing entry that must stop
    // Step. The unchanged counter shows that no order was built either.
    empty->fighters[0].fighter = f[0].get();
    empty->Step();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(0, empty->orderCounter);
}

// --- throw clash ---------------------------------------------------------

void LandThrow(PlayerTask& attacker, PlayerTask& defender) {
    // A hit is recorded twice, as landed by the attacker and as received by the defender. The
    // extra bit 0x1 lets the tests see that only the throw bit is removed.
    attacker.landedHit.valid = 1;
    attacker.landedHit.hit.flags = HitFlag::StandingThrow | 0x1;
    defender.receivedHit.valid = 1;
    defender.receivedHit.hit.flags = HitFlag::StandingThrow | 0x1;
}

TEST_F(ManagerTest, ThrowsLandedByBothBecomeOrdinaryHits) {
    LandThrow(*f[0], *f[1]);
    LandThrow(*f[1], *f[0]);
    manager->ResolveThrowClash();
    // The throw bit must go from all four records; if one copy kept it, attacker and defender
    // would disagree about the hit.
    for (auto& p : f) {
        EXPECT_EQ(0x1u, p->landedHit.hit.flags);
        EXPECT_EQ(0x1u, p->receivedHit.hit.flags);
    }
}

TEST_F(ManagerTest, ThrowOfAFighterNotHitStaysAThrow) {
    LandThrow(*f[0], *f[1]);
    // Player 1 received nothing, so there is no clash and both copies keep the throw bit.
    manager->ResolveThrowClash();
    EXPECT_EQ(HitFlag::StandingThrow | 0x1u, f[0]->landedHit.hit.flags);
    EXPECT_EQ(HitFlag::StandingThrow | 0x1u, f[1]->receivedHit.hit.flags);
}

TEST_F(ManagerTest, ThrownAttackerAlsoHitLosesOnlyItsOwnThrow) {
    LandThrow(*f[0], *f[1]);
    // Any received hit is enough to break the attacker's throw; it need not be a throw itself. The
    // bit goes from player 1's landed copy and from player 2's received copy.
    f[0]->receivedHit.valid = 1;  // player 2 hit player 1 with an ordinary attack
    f[0]->receivedHit.hit.flags = 0x1;
    manager->ResolveThrowClash();
    EXPECT_EQ(0x1u, f[0]->landedHit.hit.flags);
    EXPECT_EQ(0x1u, f[1]->receivedHit.hit.flags);
}

// --- simultaneous hits -----------------------------------------------------

struct TradeCase {
    const char* what;
    uint32_t flags1;
    int32_t level1;
    uint32_t flags2;
    int32_t level2;
    bool bothMarked;
    bool keeps1, keeps2;  // that fighter's hit still connects
};

TEST_F(ManagerTest, SimultaneousHitsKeepTheStrongerOne) {
    // Strength runs from an unknown level through levels 1 and 2, which are equal, then 3, then 4
    // together with 0x400, up to throws. Equal strength keeps both hits, and 0x2000 on either side
    // skips the comparison. In the throw row 0x400 alone would only tie with level 4, so the throw
    // bit has to decide.
    const TradeCase cases[] = {
        {"level 4 against level 2", 0, 4, 0, 2, true, true, false},
        {"level 2 against level 4", 0, 2, 0, 4, true, false, true},
        {"two level 3", 0, 3, 0, 3, true, true, true},
        {"levels 1 and 2 are equal", 0, 1, 0, 2, true, true, true},
        {"0x2000 keeps both", HitFlag::Special, 1, 0, 4, true, true, true},
        {"0x400 beats level 3", HitFlag::ThroughGuard400, 1, 0, 3, true, true, false},
        {"0x400 equals level 4", HitFlag::ThroughGuard400, 1, 0, 4, true, true, true},
        {"throw beats 0x400", 0, 4, HitFlag::AirThrow | HitFlag::ThroughGuard400, 1, true, false, true},
        {"unknown level is weakest", 0, 9, 0, 1, true, false, true},
        {"only one hit by a fighter", 0, 4, 0, 2, false, true, true},
    };
    for (const TradeCase& c : cases) {
        const uint32_t flags[2] = {c.flags1, c.flags2};
        const int32_t levels[2] = {c.level1, c.level2};
        for (int p = 0; p < 2; ++p) {
            f[p]->landedHit.valid = 1;
            f[p]->landedHit.hit.flags = flags[p];
            f[p]->landedHit.hit.level = levels[p];
            f[p]->hitLanded = 1;
            f[p]->receivedHit.valid = 1;
            f[p]->wasHit = 1;
            f[p]->hitByFighter = 1;
        }
        // Both marks are needed for a trade; without this one nothing is compared, and level 4
        // doesn't cancel level 2.
        if (!c.bothMarked) f[1]->hitByFighter = 0;
        manager->ResolveSimultaneousHits();
        const bool keeps[2] = {c.keeps1, c.keeps2};
        for (int p = 0; p < 2; ++p) {
            PlayerTask& a = *f[p];
            PlayerTask& d = *f[1 - p];
            // A hit connects only if all four fields agree, two on the attacker and two on the
            // defender, so clearing one of them is enough to cancel it.
            const bool connects = a.landedHit.valid && a.hitLanded && d.receivedHit.valid && d.wasHit;
            // A surviving hit must also keep its exact values, not merely stay nonzero.
            const bool untouched = a.landedHit.valid == 1 && a.hitLanded == 1 && d.receivedHit.valid == 1 && d.wasHit == 1;
            EXPECT_EQ(keeps[p], connects) << c.what << ": player " << p + 1;
            if (keeps[p]) {
                EXPECT_TRUE(untouched) << c.what << ": player " << p + 1;
            }
            // The mark is cleared in every case, even when only one fighter had it, so it can't
            // cause a trade in a later frame.
            EXPECT_EQ(0, a.hitByFighter) << c.what;
        }
    }
}

TEST_F(ManagerTest, PairOperationsSkipAMissingFighter) {
    // Only the manager's slot is emptied; the fighter object still exists, so the hit below can be
    // written to it.
    manager->fighters[1].fighter = nullptr;
    LandThrow(*f[0], *f[1]);
    f[0]->receivedHit.valid = 1;
    f[0]->hitByFighter = 1;
    manager->ResolveThrowClash();
    manager->ResolveSimultaneousHits();
    for (uint32_t type : {CharaEventType::Appear, CharaEventType::RoundResult, CharaEventType::BossRevival})
        manager->OnCharaEvent(Event(type, 1));
    // Player 1 landed a throw and was hit, which would cost it the throw if an opponent were
    // present. The bit remains because pair rules need both fighters.
    EXPECT_EQ(HitFlag::StandingThrow | 0x1u, f[0]->landedHit.hit.flags);
    EXPECT_TRUE(log.empty());
    PlayerTask* list[PlayerManagerTask::kOrderSize] = {};
    // Building the order is no pair operation: the remaining fighter is still listed, and the
    // count tells how many entries are filled.
    EXPECT_EQ(1, manager->BuildFighterOrder(list));
    EXPECT_EQ(f[0].get(), list[0]);
}

}  // namespace
}  // namespace mgrtest
