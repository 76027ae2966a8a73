// Action requests, the kept requests and the chain of input checks.
#include "CommandTestUtil.h"

using namespace cmdtest;

namespace {

using RequestTest = CommandTest;

// Follows a fighter's action requests from the call that makes them until they are served, dropped
// or cleared. The direct cases build a fresh fighter, change a few state fields and call
// RequestAction or CheckPendingAction once; others run whole frames on the fixture's fighter, so a
// kept request has to outlast the state that blocks it. Requests wait either in the kept slots or
// in the separate keys for the next, guard-hit and landing action, and an empty key means nothing
// waits there. The chain cases replace the ten input checks with logging overrides, which
// separates their order and stopping rule from what the real checks decide.
bool NoneKept(const PlayerTask& f) {
    for (const ActionKey& k : f.keptRequests)
        if (!k.Empty()) return false;
    return true;
}

TEST_F(RequestTest, RequestActionIsDroppedKeptOrTakenByTheFightersState) {
    struct Case {
        const char* name;
        void (*prepare)(CmdFighter&);
        const char* action;  // "" when the action did not change
        int keptSlot;        // -1: nothing kept
        float speed;
    };
    const Case cases[] = {
        {"hit-stop drops", [](CmdFighter& f) { f.hitStop = 1; }, "", -1, 1.0f},
        {"freeze drops", [](CmdFighter& f) { f.freeze = 2; }, "", -1, 1.0f},
        {"free attack cancel keeps", [](CmdFighter& f) { f.SetAttackFlagWord3(0x1, 0); }, "", KeptRequest::CancelWindow, 1.0f},
        {"free special cancel keeps", [](CmdFighter& f) { f.SetAttackFlagWord4(0x1, 0); }, "", KeptRequest::CancelWindow, 1.0f},
        {"stun keeps", [](CmdFighter& f) { f.stunCount = 3; }, "", KeptRequest::Stopped, 1.0f},
        {"attack-start window changes at once",
         [](CmdFighter& f) {
             // The free cancel and the stun would each keep the request, as the rows above show,
             // but the open window overrules both. The slow bit still counts, so the change
             // happens at slowSpeed, 0.5.
             f.attackStartWindow = 2;
             f.SetAttackFlagWord3(0x1, 0);
             f.stunCount = 3;
             f.actionFlag.Set(0x2);
         },
         "AtHS", -1, 0.5f},
        {"slow flag", [](CmdFighter& f) { f.actionFlag.Set(0x2); }, "AtHS", -1, 0.5f},
        {"plain", [](CmdFighter&) {}, "AtHS", -1, 1.0f},
    };
    for (const Case& c : cases) {
        CmdFighter f{2, nullptr, nullptr, 0};
        // The two speeds differ so that the result shows which one was used: 0.5 is expected only
        // where the action changes with bit 0x2 set.
        f.slowSpeed = 0.5f;
        f.actionSpeed = 1.0f;
        c.prepare(f);
        f.RequestAction("AtHS");
        EXPECT_EQ(c.action, f.Action()) << c.name;
        EXPECT_EQ(c.speed, f.actionSpeed) << c.name;
        // A request uses the window up: the attack-start row goes in with 2 and has to come out
        // with 0.
        EXPECT_EQ(0, f.attackStartWindow) << c.name;
        // Looks at each slot, not just the expected one, so a key stored in the wrong slot or in
        // two slots fails.
        for (int s = 0; s < KeptRequest::kCount; ++s)
            EXPECT_EQ(s == c.keptSlot ? "AtHS" : "", f.keptRequests[s].Text()) << c.name << " slot " << s;
    }
}

// Stores a key by its place in the order of service, 0 being served first. The ranks run across
// both kinds of storage, so this switch and the keys and results tables of the next test must keep
// the same numbering. A rank above 5 goes to the landing key.
void SetRank(PlayerTask& f, int rank, ActionKey key) {
    switch (rank) {
    case 0: f.SetKeptRequest(KeptRequest::DamageReaction, key); break;
    case 1: f.SetKeptRequest(KeptRequest::ThrowOrGuard, key); break;
    case 2: f.nextActionKey = key; break;
    case 3: f.SetKeptRequest(KeptRequest::Stopped, key); break;
    case 4: f.SetKeptRequest(KeptRequest::CancelWindow, key); break;
    case 5: f.guardHitAction = key; break;
    default: f.landingAction = key; break;
    }
}

bool SevenEmpty(const PlayerTask& f) {
    return NoneKept(f) && f.nextActionKey.Empty() && f.guardHitAction.Empty() && f.landingAction.Empty();
}

TEST_F(RequestTest, TheHighestKeptRequestIsServedAndTheRestDropped) {
    const char* keys[7] = {"dmg", "thrint", "next", "stopped", "cancel", "gdstand2", "Land"};
    // The next action and the landing answer 1, the other ranks 2.
    const int32_t results[7] = {2, 2, 1, 2, 2, 2, 1};
    for (int first = 0; first < 7; ++first) {
        CmdFighter f{2, nullptr, nullptr, 0};
        // Fills the rank under test and all those below it. With first = 3 the keys stopped,
        // cancel, gdstand2 and Land wait together; one call must start stopped, return 2 and leave
        // none of the others for a later frame.
        for (int r = first; r < 7; ++r) SetRank(f, r, keys[r]);
        // Any value but -1 would do here: it makes the reset that comes with serving a request
        // visible.
        f.attackId = 5;
        EXPECT_EQ(results[first], f.CheckPendingAction(Record(a))) << keys[first];
        EXPECT_EQ(keys[first], f.Action());
        EXPECT_TRUE(SevenEmpty(f)) << keys[first];
        EXPECT_EQ(-1, f.attackId) << keys[first];
    }
}

TEST_F(RequestTest, KeptRequestsWaitWhileTheirActionMustNotBeCut) {
    struct Case {
        const char* name;
        int rank;
        void (*prepare)(CmdFighter&);
    };
    const Case cases[] = {
        {"stopped request while stunned", 3, [](CmdFighter& f) { f.stunCount = 1; }},
        {"stopped request in hit-stop", 3, [](CmdFighter& f) { f.hitStop = 1; }},
        {"stopped request in freeze", 3, [](CmdFighter& f) { f.freeze = 1; }},
        {"cancel request while the attack is active", 4, [](CmdFighter& f) { f.actionFlag.Set(0x20); }},
        {"landing while airborne", 6, [](CmdFighter& f) { f.actionFlag.Set(0x4); }},
    };
    for (const Case& c : cases) {
        CmdFighter f{2, nullptr, nullptr, 0};
        // Just one rank is filled, so a result of 0 means that this request was held back, and a
        // key still found afterwards can only be this one.
        SetRank(f, c.rank, "Wait");
        c.prepare(f);
        EXPECT_EQ(0, f.CheckPendingAction(Record(a))) << c.name;
        EXPECT_EQ("", f.Action()) << c.name;
        EXPECT_FALSE(SevenEmpty(f)) << c.name << ": the request stays";
    }
}

TEST_F(RequestTest, StunnedRequestIsServedOnTheFirstFreeFrameAtTheSlowSpeed) {
    // Masks every command, so an action seen after a frame comes from the kept request and not
    // from input. The mask does not hold back kept requests.
    a.ignoreCommand.Assign(~0u);
    a.stunCount = 2;
    a.slowSpeed = 0.25f;
    a.RequestAction("AtHS");
    Frame(a, 0);
    EXPECT_EQ("", a.Action());
    a.stunCount = 0;
    // Bit 0x2 is set only after the request was made. The expected 0.25 therefore shows that the
    // speed is chosen when the request is served, not when it is kept.
    a.actionFlag.Set(0x2);
    Frame(a, 0);
    EXPECT_EQ("AtHS", a.Action());
    EXPECT_EQ(0.25f, a.actionSpeed);
    EXPECT_TRUE(a.keptRequests[KeptRequest::Stopped].Empty());
}

TEST_F(RequestTest, CancelRequestWaitsForTheActiveAttackThenTurnsAndChanges) {
    a.ignoreCommand.Assign(~0u);
    a.SetAttackFlagWord3(0x1, 0);
    a.actionFlag.Set(0x20);
    a.facing = 0;  // turned away from the target
    a.RequestAction("AtHS");
    Frame(a, 0);
    EXPECT_EQ("", a.Action());
    // The turn belongs to serving the request: neither making it nor waiting with it may change
    // the facing.
    EXPECT_EQ(0, a.facing);
    a.actionFlag.Clear(0x20);
    Frame(a, 0);
    EXPECT_EQ("AtHS", a.Action());
    EXPECT_EQ(1, a.facing) << "turned to the target first";
    EXPECT_TRUE(a.keptRequests[KeptRequest::CancelWindow].Empty());
}

TEST_F(RequestTest, LandingOnNJLandOrLandstfLetsTheChainGoOn) {
    struct Case {
        const char* landing;
        std::vector<std::string> started;
    };
    // Down is held on the landing frame. After NJLand and Landstf the later checks still see it
    // and start Sit0 in the same frame, while JLand ends the chain, so nothing follows it.
    const Case cases[] = {
        {"NJLand", {"NJLand", "Sit0"}},
        {"Landstf", {"Landstf", "Sit0"}},
        {"JLand", {"JLand"}},
    };
    for (const Case& c : cases) {
        // The rows share one fighter, so the list of started actions has to be emptied before
        // each.
        a.started.clear();
        a.landingAction = c.landing;
        Frame(a, In::Down);
        EXPECT_EQ(c.started, a.started) << c.landing;
        EXPECT_TRUE(a.landingAction.Empty()) << c.landing;
    }
}

// Every check answers its configured result and logs its place.
class ChainFighter : public CmdFighter {
public:
    using CmdFighter::CmdFighter;
    // The index is the check's expected place in the chain, so a check that moves needs a new
    // number in its override below. Results start at 0, which passes the input on to the next
    // check.
    int32_t Log(int i) {
        calls.push_back(i);
        return results[i];
    }
    int32_t CheckPendingAction(CGameInput&) override { return Log(0); }
    int32_t CheckBranchInput(CGameInput&) override { return Log(1); }
    int32_t CheckHeatUp(CGameInput&) override { return Log(2); }
    int32_t CheckDefense(CGameInput&) override { return Log(3); }
    int32_t CheckAttackInput(CGameInput&) override { return Log(4); }
    int32_t CheckJump(CGameInput&) override { return Log(5); }
    int32_t CheckStand(CGameInput&) override { return Log(6); }
    int32_t CheckBackMove(CGameInput&) override { return Log(7); }
    int32_t CheckForwardMove(CGameInput&) override { return Log(8); }
    int32_t CheckGuardOrSit(CGameInput&) override { return Log(9); }
    // The comma operator counts the call and then yields 0. Rows that expect a turn expect a guard
    // attempt as well, so a 0 from here must not stop the guard.
    int32_t TryTurn() override { return ++turns, 0; }
    int32_t TryGuard(CGameInput&) override { return ++guards, 0; }

    int32_t results[PlayerTask::kInputChecks] = {};
    std::vector<int> calls;
    int turns = 0, guards = 0;
};

TEST_F(RequestTest, TheChainRunsTheFightersChecksInOrderUntilOneDecides) {
    struct Case {
        const char* name;
        int answering;  // -1: none
        int32_t result;
        int calls;
        bool turnAndGuard;
        void (*prepare)(ChainFighter&);
    };
    // A result of 1 or 2 stops the chain at once, but they differ in what follows: after 1, as
    // after 0, the turn and the guard are still tried, after 2 they are not. Hit-stop and freeze
    // give 2 before the first check runs.
    const Case cases[] = {
        {"nothing decided", -1, 0, 10, true, [](ChainFighter&) {}},
        {"branch holds the input", 1, 1, 2, true, [](ChainFighter&) {}},
        {"defence stop", 3, 1, 4, true, [](ChainFighter&) {}},
        {"jump started", 5, 2, 6, false, [](ChainFighter&) {}},
        {"pending served", 0, 2, 1, false, [](ChainFighter&) {}},
        {"last check", 9, 1, 10, true, [](ChainFighter&) {}},
        {"hit-stop", -1, 2, 0, false, [](ChainFighter& f) { f.hitStop = 1; }},
        {"freeze", -1, 2, 0, false, [](ChainFighter& f) { f.freeze = 1; }},
    };
    for (const Case& c : cases) {
        ChainFighter f{2, nullptr, nullptr, 0};
        if (c.answering >= 0) f.results[c.answering] = c.result;
        c.prepare(f);
        EXPECT_EQ(c.result, f.RunInputChecks(Record(a))) << c.name;
        std::vector<int> order;
        // The checks called must be 0, 1, 2 and so on without gaps: a jump answering at 5 means
        // exactly 0 to 5.
        for (int i = 0; i < c.calls; ++i) order.push_back(i);
        EXPECT_EQ(order, f.calls) << c.name;

        f.calls.clear();
        f.throwLockout = 3;
        f.UpdateCommandInput();
        EXPECT_EQ(c.turnAndGuard ? 1 : 0, f.turns) << c.name;
        EXPECT_EQ(c.turnAndGuard ? 1 : 0, f.guards) << c.name;
        // The lockout drops from 3 to 2 in each row, even in hit-stop and freeze, where no check
        // is called.
        EXPECT_EQ(2, f.throwLockout) << c.name;
    }
}

TEST_F(RequestTest, NoCommandInputAtAllWhileControlIsOff) {
    ChainFighter f{2, nullptr, nullptr, 0};
    f.actionFlag.Set(0x80000000u);
    f.throwLockout = 3;
    f.UpdateCommandInput();
    EXPECT_TRUE(f.calls.empty());
    // Both counters can only grow from 0, so a sum of 0 proves that neither was touched.
    EXPECT_EQ(0, f.turns + f.guards);
    EXPECT_EQ(3, f.throwLockout) << "not even the lockout counts down";
}

TEST_F(RequestTest, ClearPendingRequestsDropsTheCancelRequestAndTheAnyTimeWords) {
    a.SetAttackFlagWord0(0x1, 0);
    a.SetAttackFlagWord3(0x2, 0);
    a.RequestAction("AtHS");
    // Without this the check for an empty slot below could pass just because no request had been
    // kept.
    ASSERT_EQ("AtHS", a.keptRequests[KeptRequest::CancelWindow].Text());
    a.ClearPendingRequests();
    EXPECT_TRUE(a.keptRequests[KeptRequest::CancelWindow].Empty());
    EXPECT_EQ(0u, a.actionWords[0][3].Get());
    EXPECT_EQ(0u, a.actionWords[0][4].Get());
    EXPECT_EQ(0x1u, a.actionWords[0][0].Get()) << "the after-contact word stays";
}

}  // namespace
