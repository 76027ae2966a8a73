// CPU actions and the virtual pad.
#include "CpuTestUtil.h"
#include <cmath>
#include <vector>

#include "actor/PlayerResource.h"
#include "input/GameInputHistory.h"

namespace {

using cputest::CpuTest;

TEST_F(CpuTest, WaitLengthensItsDurationAtLowLevels) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
    struct Case {
        int32_t level, duration;
    } cases[] = {{50, 3}, {33, 3}, {32, 3}, {20, 6}, {0, 10}};  // 3 x 50/15 = 10
    for (const Case& c : cases) {
        t.level = c.level;
        t.StartNode(0);
        ASSERT_EQ(3, t.duration);
        t.RunAction();
        EXPECT_EQ(c.duration, t.duration) << "level " << c.level;
        t.EndAction(true);
    }
}

// Both dash actions set the same cool-down, which fits 65 - level / 5: level 50 gives 65 - 10 =
// 55.
TEST_F(CpuTest, DashCoolDownsByLevel) {
    cpu::CpuThink& t = Bind("list 0\nnode action=5\nnode action=6 param=-1\n");
    struct Case {
        int32_t level, coolDown;
    } cases[] = {{0, 65}, {50, 55}, {100, 45}};
    for (int node : {0, 1})
        for (const Case& c : cases) {
            t.level = c.level;
            // Cleared so that the value read below comes from this run and not from the case
            // before.
            t.coolDown = 0;
            t.StartNode(node);
            t.RunAction();
            EXPECT_EQ(c.coolDown, t.coolDown) << "action " << (node ? 6 : 5) << " level " << c.level;
            t.EndAction(true);
        }
}

TEST(CpuArithmetic, TimeToDistance) {
    EXPECT_EQ(0, cpu::CpuThink::TimeToDistance(0.0f, 1.0f, 0.5f));
    EXPECT_EQ(0, cpu::CpuThink::TimeToDistance(-2.0f, 1.0f, 0.5f));
    // Without acceleration the result is the fixed value 50000, not a division by zero.
    EXPECT_EQ(50000, cpu::CpuThink::TimeToDistance(10.0f, 1.0f, 0.0f));
    EXPECT_EQ(20, cpu::CpuThink::TimeToDistance(100.0f, 0.0f, 0.5f));  // sqrt(100) / 0.5
    EXPECT_EQ(0, cpu::CpuThink::TimeToDistance(1.0f, -10.0f, 0.001f)) << "v <= 0";
    EXPECT_EQ(0, cpu::SaturateToInt(std::nan("")));
    // The quotient is far beyond the range of int32_t, where a plain cast would be undefined
    // behaviour; NaN, in the line above, becomes 0.
    EXPECT_EQ(INT32_MAX, cpu::CpuThink::TimeToDistance(1e30f, 0.0f, 1e-30f)) << "saturates";
}

// The seed whose first draw has the wanted bit pattern.
uint32_t SeedWhoseDraw(uint32_t mask, uint32_t want) {
    // There is no upper limit, so the wanted bits must be a pattern that the generator's first
    // draw can produce.
    for (uint32_t seed = 1;; ++seed) {
        RandomSeed(seed);
        // The matching draw has been used up at this point. The caller has to seed again with the
        // result to get it as the next draw.
        if ((RandomUInt32() & mask) == want) return seed;
    }
}

TEST_F(CpuTest, RandomAttackPressesDownWhenBitThreeIsSet) {
    cpu::CpuThink& t = Bind("list 0\nnode action=11\n");
    for (const bool down : {true, false}) {
        // The mask covers bits 0, 1 and 3. Both wanted patterns have 01 in the low two bits, 0x9
        // being 1001 and 0x1 being 0001, so the two cases differ only in bit 3.
        RandomSeed(SeedWhoseDraw(0xB, down ? 0x9 : 0x1));
        t.StartNode(0);
        // The first run presses nothing yet: it rewrites the action to 14 with the chosen
        // parameter, and the second run carries that out on the pad.
        EXPECT_EQ(5, t.RunAction()) << "decide again in the same frame";
        EXPECT_EQ(14, t.action);
        EXPECT_EQ(down ? 0x200 : 0x2000, t.param);
        t.RunAction();
        const uint32_t downBit = InputBit(InputBits::Down), b = InputBit(a->InputKeyMap().slot[KeyMap::B]);
        EXPECT_EQ(down ? downBit : b, RecordA().relative.held);
        EXPECT_EQ(down ? 0 : 1, RecordA().holdCounter[KeyMap::B]);
        t.EndAction(true);
        RecordA().Clear();
    }
}

// The disabled group must block both ways of writing, the held bits and the history row, so the
// pad word asks for both at once. Code 0x20 is the neutral entry that Clear leaves behind.
TEST_F(CpuTest, NothingIsWrittenWhileThePlayerGroupIsDisabled) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
    GetGameInputs().groupDisabled[GameInputs::kPlayerGroup] = 1;
    RecordA().Clear();
    t.PressPad(cpu::Pad::kRowForwardDash | cpu::Pad::A | cpu::Pad::Forward);
    EXPECT_EQ(0u, RecordA().relative.held);
    EXPECT_EQ(0u, RecordA().raw.held);
    EXPECT_EQ(0x20, RecordA().HistoryAt(0).code);
    GetGameInputs().groupDisabled[GameInputs::kPlayerGroup] = 0;
    t.PressPad(cpu::Pad::A | cpu::Pad::Forward);
    EXPECT_NE(0u, RecordA().relative.held);
}

// Runs for both fighters because their opponents stand on opposite sides: the same row must be
// turned for one of them to read as forward for both.
TEST_F(CpuTest, InjectedDashRowsAreTheMatchersDoubleTaps) {
    for (PlayerTask* f : {a.get(), b.get()}) {
        think = std::make_unique<cpu::CpuThink>(f->kindNo);
        const kit::Bytes bytes = cputest::Think("list 0\nnode action=0\n");
        think->BindImage(bytes.data(), bytes.size());
        think->Attach(f);
        CGameInput& r = GetGameInputs().CpuRecord(f->side);
        r.Clear();
        think->PressPad(cpu::Pad::kRowForwardDash);
        EXPECT_TRUE(IsDoubleTapForward(r, *f)) << "side " << f->side;
        EXPECT_FALSE(IsDoubleTapBack(r, *f)) << "side " << f->side;
        r.Clear();
        think->PressPad(cpu::Pad::kRowBackDash);
        EXPECT_TRUE(IsDoubleTapBack(r, *f)) << "side " << f->side;
        EXPECT_FALSE(IsDoubleTapForward(r, *f)) << "side " << f->side;
        r.Clear();
        think->PressPad(30);  // a row the matcher does not have
        EXPECT_EQ(0x20, r.HistoryAt(0).code);
        // A count of 255 with a neutral code is the state after Clear, so an unknown row leaves
        // the history as it was.
        EXPECT_EQ(255, r.HistoryAt(0).count);
    }
}

// Rows 1 to 7 are the motions of the built-in commands: each injected row
// matches its own command and not the mirrored one, on either side.
TEST_F(CpuTest, InjectedMotionRowsMatchTheirCommands) {
    struct Row {
        uint32_t row;
        const CommandElement* command;
        const CommandElement* mirrored;
    };
    const Row rows[] = {
        {1, Commands::k236, Commands::k214},     {2, Commands::k214, Commands::k236},
        {3, Commands::k623, Commands::k214},     {4, Commands::k23623, Commands::k21421},
        {5, Commands::k21421, Commands::k23623}, {6, Commands::k41236, Commands::k63214},
        {7, Commands::k63214, Commands::k41236},
    };
    for (PlayerTask* f : {a.get(), b.get()}) {
        think = std::make_unique<cpu::CpuThink>(f->kindNo);
        const kit::Bytes bytes = cputest::Think("list 0\nnode action=0\n");
        think->BindImage(bytes.data(), bytes.size());
        think->Attach(f);
        CGameInput& r = GetGameInputs().CpuRecord(f->side);
        for (const Row& row : rows) {
            // Without this the motion of the row before would still be in the history, and row 2
            // could then match 236, its mirrored command, from what row 1 left.
            r.Clear();
            // The row number sits in the low bits of the pad word, next to the button flags, so
            // one call gives both the motion and the press.
            think->PressPad(row.row | cpu::Pad::A);
            EXPECT_TRUE(MatchCommand(r, *f, row.command)) << "row " << row.row << " side " << f->side;
            EXPECT_FALSE(MatchCommand(r, *f, row.mirrored)) << "row " << row.row << " side " << f->side;
        }
    }
}

TEST(CpuPad, PatternElementsStopAtTheEndMarkAndAHistorysLength) {
    CGameInput r;
    r.Clear();
    // Sixty elements are enough to fill the whole history, as the last loop checks; injection has
    // to stop at the history's end and not at the row's.
    std::vector<CommandElement> row(60, CommandElement{CommandKind::Forward, 2, 0});
    row[1] = {20, 4, 0};      // no such symbol: neutral
    row[2] = {0x12FF, 0, 0};  // flags above an end mark still end the row
    cpu::CpuThink::InjectElements(r, row.data(), row.size(), false);
    EXPECT_EQ(0x10, r.HistoryAt(0).code);
    EXPECT_EQ(0x20, r.HistoryAt(1).code);
    EXPECT_EQ(4, r.HistoryAt(1).count);
    EXPECT_EQ(255, r.HistoryAt(2).count) << "untouched";
    r.Clear();
    row[1] = row[2] = row[0];
    row[3] = {CommandKind::Back, 7, 0};
    cpu::CpuThink::InjectElements(r, row.data(), row.size(), true);
    EXPECT_EQ(0x00, r.HistoryAt(0).code) << "forward turned for an opponent on the left";
    EXPECT_EQ(0x10, r.HistoryAt(3).code);
    for (int i = 0; i < CGameInput::kHistorySize; ++i) EXPECT_NE(255, r.HistoryAt(i).count) << i;
}

// The relative bits hold forward as Right on either side, while the raw bits hold the real
// direction and swap when the opponent is on the left.
TEST_F(CpuTest, PadDirectionsTurnWithTheOpponentsSide) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
    // The value from bit 20 upwards is the count that SetPreviousHold stores, here 5 for the
    // pressed button.
    t.PressPad(cpu::Pad::Forward | cpu::Pad::SetPreviousHold | (5u << 20) | cpu::Pad::A | cpu::Pad::AllTicks);
    EXPECT_EQ(InputBit(InputBits::Right) | InputBit(7), RecordA().relative.held);
    EXPECT_EQ(RecordA().relative.held, RecordA().raw.held) << "opponent on the right";
    EXPECT_EQ(5, RecordA().previousHoldCounter[KeyMap::A]);
    EXPECT_EQ(0xFFFFFFFFu, RecordA().pressTicks[KeyMap::A]);
    // Only the position changes, to 20 against the opponent's 10, and facing stays 1: the
    // direction is decided by where the two stand.
    a->position[0] = 20.0f;  // now the opponent is on the left
    t.PressPad(cpu::Pad::Forward);
    EXPECT_EQ(InputBit(InputBits::Right), RecordA().relative.held);
    EXPECT_EQ(InputBit(InputBits::Left), RecordA().raw.held);
}

TEST_F(CpuTest, AComputerFighterWithoutADeviceThinksOnItsOwnRecord) {
    cpu::CpuThink& t = Bind("list 0\nnode action=17 param=0x800\n");
    PlayerResource res;
    a->resource = &res;
    res.think = &t;
    GetGameInputs().records[0].Clear();
    // ReadInput runs the controller found through the fighter's resource and then uses the CPU
    // record, leaving the device records untouched.
    a->ReadInput();
    EXPECT_EQ(&RecordA(), a->PlayerInput());
    EXPECT_EQ(InputBit(InputBits::Right), RecordA().relative.held);
    for (const CGameInput& r : GetGameInputs().records) EXPECT_EQ(0u, r.relative.held) << "no device record";
    // The fixture owns this controller, and a resource deletes the one it holds when released, so
    // the link is cut first. The fighter also outlives the local resource and must not keep its
    // address.
    res.think = nullptr;
    a->resource = nullptr;
}

TEST_F(CpuTest, HintsAreKeptOnlyForTheMatchingCharacter) {
    cpu::CpuThink yusya(0), wizard(3);
    yusya.OnCharaHint(0, 2.7f);
    yusya.OnCharaHint(2, 5.0f);
    // The fraction is cut off, 2.7 to 2, and hint 2 is not one this character keeps, so it does
    // not overwrite the value.
    EXPECT_EQ(2, yusya.hintA);
    wizard.OnCharaHint(0, 9.0f);
    EXPECT_EQ(0, wizard.hintA);
    wizard.OnCharaHint(3, 2.0f);
    EXPECT_EQ(0, wizard.hintA);
    // Hint 3 is not stored as the number given: 2.0 arrives as 1.
    EXPECT_EQ(1, wizard.hintB);
    wizard.OnCharaHint(4, 1e20f);
    EXPECT_EQ(INT32_MAX, wizard.hintC) << "saturated";
}

// The flag is set after a single Update, and the next one leaves the wait in list 0 for the first
// node of list 1. Clearing it ends action 16 on the following Update.
TEST_F(CpuTest, AKnockedDownFighterTurnsToGettingUpFromListOne) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0 aflags=0x10000\nlist 1\nnode action=16\n");
    t.Update();
    ASSERT_EQ(0, t.action);
    a->actionFlag.Set(0x8);
    t.Update();
    EXPECT_EQ(16, t.action);
    EXPECT_EQ(t.ListStart(1), t.nextList);
    a->actionFlag.Clear(0x8);
    t.Update();
    EXPECT_NE(16, t.action) << "up again: the get-up ends";
}

TEST_F(CpuTest, TheResourceDestroysAndDeletesItsController) {
    PlayerResource res;
    // Created on the heap without a smart pointer because the resource takes ownership. After
    // Release, t points to a deleted object, so only res.think is checked.
    auto* t = cpu::CpuThink::Create(4);
    ASSERT_NE(nullptr, t);
    const kit::Bytes bytes = cputest::Think("list 0\nnode action=0\n");
    t->BindImage(bytes.data(), bytes.size());
    res.think = t;
    res.Release();  // the leak check sees the buffer, chains and controller go
    EXPECT_EQ(nullptr, res.think);
}

}  // namespace
