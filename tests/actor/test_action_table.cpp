// Motion tables and action dispatch: the common table, the common-first
// search, and the order of Exit, Enter and Update handlers.
#include <set>
#include <string>

#include "ActorTestUtil.h"
#include "actor/ActionTable.h"
#include "actor/PlayerTask.h"

using namespace actortest;

namespace {

// Logs each handler call as text in calls, so a test can compare the exact order of dispatch. The
// two overrides put table and count behind the fighter's own part of the row search. count starts
// at 0, so a fighter that skips FillOwnTable has no rows of its own.
class TestFighter : public PlayerTask {
public:
    TestFighter() : PlayerTask(0, nullptr, nullptr, 0) {}

    std::vector<std::string> calls;
    // Appends the key selected at the moment of the call, which shows whether ChangeAction stores
    // the new key before or after it runs Exit.
    void RowAExit() { calls.push_back("RowA_Exit:" + std::string(actionKey.Text())); }
    void RowBEnter() { calls.push_back("RowB_Enter"); }
    void RowBUpdate() { calls.push_back("RowB_Update"); }
    void OwnStand() { calls.push_back("own Stand0"); }
    void LoopExit() {
        calls.push_back("Loop_Exit");
        ChangeAction("RowL");  // leaving RowL enters RowL again, and again...
    }
    // Virtual so that a member pointer taken as TestFighter::VirtualUpdate still reaches an
    // override in a derived class.
    virtual void VirtualUpdate() { calls.push_back("base update"); }

    const ActionTableEntry* GetCharaActionTable() override { return table; }
    int32_t GetCharaActionCount() override { return count; }

    ActionTableEntry table[8];
    int32_t count = 0;
};

class DerivedFighter : public TestFighter {
public:
    void VirtualUpdate() override { calls.push_back("derived update"); }
};

// static_cast may turn a derived member pointer into a base one, but the call is defined just for
// objects that really contain a TestFighter. Rows built with H must therefore be dispatched on
// TestFighter or a class derived from it.
PlayerHandler H(void (TestFighter::*f)()) { return static_cast<PlayerHandler>(f); }

// Row fields run key, update, enter, exit. The indices used here hold until the sort reorders the
// rows, and count has to be set first because the sort takes its length from it.
void FillOwnTable(TestFighter& f) {
    f.table[0] = {ActionKey("RowA"), nullptr, nullptr, H(&TestFighter::RowAExit)};
    f.table[1] = {ActionKey("RowB"), H(&TestFighter::RowBUpdate), H(&TestFighter::RowBEnter), nullptr};
    // The common table has a Stand0 too. With the same handler in all three slots, any use of this
    // row would leave a trace in calls.
    f.table[2] = {ActionKey("Stand0"), H(&TestFighter::OwnStand), H(&TestFighter::OwnStand), H(&TestFighter::OwnStand)};
    f.table[3] = {ActionKey("RowL"), nullptr, nullptr, H(&TestFighter::LoopExit)};
    f.table[4] = {ActionKey("RowV"), H(&TestFighter::VirtualUpdate), nullptr, nullptr};
    f.count = 5;
    SortActionTable(f.table, size_t(f.count));
}

class ActionTable : public ActorTest {};

TEST_F(ActionTable, CommonTableHoldsItsRowsSortedAndSearchable) {
    SortCommonActionTable();
    const ActionTableEntry* t = GetCommonActionTable();
    std::set<std::string> names;
    for (size_t i = 0; i < kCommonActionCount; ++i) {
        const char* name = GetCommonActionName(i);
        ASSERT_NE(nullptr, name);
        EXPECT_LE(std::string(name).size(), 8u) << name;
        names.insert(name);
        const ActionTableEntry* row = FindCommonActionEntry(name);
        ASSERT_NE(nullptr, row) << name;
        EXPECT_EQ(ActionKey(name), row->name);
        EXPECT_EQ(nullptr, row->update) << name << ": no handler until the fighter code binds one";
        if (i > 0) {
            // Strictly less, so neighbours with equal keys fail as well as rows out of order.
            EXPECT_LT(kro::CompareKeys(t[i - 1].name, t[i].name), 0) << i;
        }
    }
    EXPECT_EQ(kCommonActionCount, names.size()) << "distinct names";
    EXPECT_EQ(nullptr, FindCommonActionEntry("NoSuch"));
    EXPECT_EQ(nullptr, LookupActionEntry(nullptr, 0, "Stand0"));
    EXPECT_EQ(nullptr, LookupActionEntry(t, 0, "Stand0")) << "an empty table is searched safely";
    // The key order is not alphabetical.
    EXPECT_LT(kro::CompareKeys("dg1", "Sit0"), 0);
    const ActionTableEntry* dg1 = FindCommonActionEntry("dg1");
    const ActionTableEntry* sit0 = FindCommonActionEntry("Sit0");
    // Both pointers lie in one array, so the lower address is the earlier row. In ASCII order 'S'
    // (0x53) would come before 'd' (0x64).
    EXPECT_LT(dg1, sit0);
}

TEST_F(ActionTable, CommonRowWinsOverTheFightersOwn) {
    TestFighter f;
    FillOwnTable(f);
    EXPECT_EQ(FindCommonActionEntry("Stand0"), f.FindActionRow("Stand0"));
    f.ChangeAction("Stand0");
    f.CallActionHandler();
    EXPECT_TRUE(f.calls.empty()) << "the common row (no handler yet) is used, not the own one";
    EXPECT_EQ(nullptr, f.actionHandler);
    f.ChangeAction("Unknown");
    EXPECT_EQ(nullptr, f.actionHandler);
}

TEST_F(ActionTable, ExitOfTheOldActionThenEnterOfTheNew) {
    TestFighter f;
    FillOwnTable(f);
    f.ChangeAction("RowA");
    f.calls.clear();
    f.ChangeAction("RowB");
    EXPECT_EQ((std::vector<std::string>{"RowA_Exit:RowB", "RowB_Enter"}), f.calls)
        << "the new action is selected when the old one's Exit runs";
    f.CallActionHandler();
    EXPECT_EQ("RowB_Update", f.calls.back());
    f.calls.clear();
    f.ChangeAction("RowB");
    EXPECT_EQ(std::vector<std::string>{"RowB_Enter"}, f.calls) << "a change to the same action enters again";
}

TEST_F(ActionTable, BoundCommonRowsDispatchThroughTheFightersClass) {
    TestFighter f;
    ASSERT_TRUE(BindCommonAction("BWalk", nullptr, nullptr, H(&TestFighter::RowAExit)));
    ASSERT_TRUE(BindCommonAction("FWalk", H(&TestFighter::VirtualUpdate), H(&TestFighter::RowBEnter), nullptr));
    DerivedFighter d;
    d.ChangeAction("BWalk");
    d.ChangeAction("FWalk");
    d.CallActionHandler();
    // BWalk has no Enter, so selecting it logs nothing. The change to FWalk runs BWalk's Exit,
    // then FWalk's Enter, and the update pointer taken from TestFighter lands in DerivedFighter's
    // override.
    EXPECT_EQ((std::vector<std::string>{"RowA_Exit:FWalk", "RowB_Enter", "derived update"}), d.calls);
    d.calls.clear();
    d.ChangeAction("AtJHS");
    EXPECT_TRUE(d.calls.empty()) << "FWalk has no Exit, AtJHS no Enter";
    EXPECT_FALSE(BindCommonAction("NoSuch", nullptr, nullptr, nullptr));
    // The common table outlives the test. A leftover FWalk update would break the null check on
    // common rows, and could be called on an object that is no TestFighter.
    BindCommonAction("BWalk", nullptr, nullptr, nullptr);
    BindCommonAction("FWalk", nullptr, nullptr, nullptr);
}

TEST_F(ActionTable, FrameCountersOfAnAction) {
    TestFighter f;
    f.ChangeAction("AtS");
    EXPECT_EQ(1, f.firstFrameCountdown);
    f.CallActionHandler();
    // The first call after a change leaves the count at 0 and the second makes it 1.
    EXPECT_EQ(0u, f.actionFrameCount);
    f.CallActionHandler();
    EXPECT_EQ(1u, f.actionFrameCount);
    f.actionFrameCount = 4294967294u;
    f.CallActionHandler();
    EXPECT_EQ(0u, f.actionFrameCount) << "wraps before the all-ones value";
}

TEST_F(ActionTable, ExitHandlerThatChangesTheActionIsBounded) {
    TestFighter f;
    FillOwnTable(f);
    f.ChangeAction("RowL");
    f.calls.clear();
    f.ChangeAction("RowL");  // every Exit of RowL changes to RowL again
    // Exit logs once per change, so the size of calls is the number of changes that ran before the
    // limit stopped the chain.
    EXPECT_EQ(size_t(CharaTask::kMaxActionChangeDepth), f.calls.size());
    EXPECT_EQ(ActionKey("RowL"), f.actionKey);
    EXPECT_EQ(0, f.scriptState.changeDepth);
}

TEST_F(ActionTable, EffectTablesGiveEitherHandler) {
    RecordingActor a;
    CharaActionRow rows[2] = {{ActionKey("B"), nullptr, nullptr}, {ActionKey("A"), nullptr, nullptr}};
    // Handlers are filled in by index before the sort, while rows[1] is still the A row.
    rows[1].first = static_cast<CharaHandler>(&CharaTask::RunScript);
    rows[1].second = static_cast<CharaHandler>(&CharaTask::StepVertical);
    SortByActionKey(rows, 2, [](const CharaActionRow& r) { return r.name; });
    EXPECT_EQ(static_cast<CharaHandler>(&CharaTask::RunScript), a.FindActionInTable(rows, 2, "A", 0));
    EXPECT_EQ(static_cast<CharaHandler>(&CharaTask::StepVertical), a.FindActionInTable(rows, 2, "A", 1));
    EXPECT_EQ(nullptr, a.FindActionInTable(rows, 2, "C", 0));
    EXPECT_EQ(nullptr, a.FindActionInTable(nullptr, 2, "A", 0));
}

}  // namespace
