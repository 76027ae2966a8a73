// The fighter factory over the roster, the constants table, the arcade
// score of hits and defences, and the common-first action lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "actor/ActionTable.h"
#include "actor/AttackRecord.h"
#include "actor/CharaEvent.h"
#include "actor/FighterServices.h"
#include "actor/PlayerModel.h"
#include "app/BattleState.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "engine/NextMath.h"
#include "fighters/Assassin.h"
#include "fighters/FighterClass.h"
#include "fighters/FighterModules.h"
#include "fighters/NecroDog.h"
#include "fighters/Yusya.h"

namespace {

// One expected line of the constants table, in the order of the columns below: roster index, the
// five constants read through getters, and the jump count while in heat-up.
struct Row {
    int32_t chara, rank, heat, kind;
    float factor, reserved;
    int32_t jumpsInHeatUp;
};
// Covers indexes 0 to 14. Index 5 alone departs from the common 9, 8, 6 with 4, 12, 12; indexes 4,
// 6 and 12 get a second jump in heat-up, and indexes 10 and 14 share rank 14.
constexpr Row kExpected[] = {
    {0, 3, 26, 9, 8, 6, 1},   {1, 6, 2, 9, 8, 6, 1},    {2, 4, 10, 9, 8, 6, 1},   {3, 1, 22, 9, 8, 6, 1},
    {4, 8, 6, 9, 8, 6, 2},    {5, 9, 22, 4, 12, 12, 1}, {6, 10, 1, 9, 8, 6, 2},   {7, 11, 4, 9, 8, 6, 1},
    {8, 2, 17, 9, 8, 6, 1},   {9, 13, 2, 9, 8, 6, 1},   {10, 14, 4, 9, 8, 6, 1},  {11, 12, 11, 9, 8, 6, 1},
    {12, 7, 1, 9, 8, 6, 2},   {13, 5, 1, 9, 8, 6, 1},   {14, 14, 4, 9, 8, 6, 1},
};

class Roster : public ::testing::Test {
protected:
    void SetUp() override {
        CharaChain::Reset();
        RegisterFighterModules();
        // The common table belongs to the whole process and may already be in order from an
        // earlier test, so it is sorted only when needed.
        if (!IsCommonActionTableSorted()) SortCommonActionTable();
        SortFighterActionTables();
    }
};

TEST_F(Roster, EveryIndexCreatesItsClassOrStandIn) {
    for (const Row& r : kExpected) {
        std::unique_ptr<PlayerTask> f(CreateFighter(r.chara, nullptr, nullptr, 100));
        ASSERT_NE(nullptr, f) << r.chara;
        EXPECT_EQ(r.chara, f->kindNo);
        EXPECT_EQ(r.rank, f->GetCharaRank()) << r.chara;
        EXPECT_EQ(r.heat, f->GetHeatUpEffectParam()) << r.chara;
        EXPECT_EQ(r.kind, f->GetCharaKindValue()) << r.chara;
        EXPECT_EQ(r.factor, f->GetCharaFactor()) << r.chara;
        EXPECT_EQ(r.reserved, f->GetReservedValue()) << r.chara;
        EXPECT_EQ(1, f->GetMaxJumpCount()) << r.chara;
        // Set after the plain jump count was checked, because every fighter has one jump outside
        // heat-up and only the flag brings out the difference.
        f->actionFlag.Set(FighterBit::HeatUp);
        EXPECT_EQ(r.jumpsInHeatUp, f->GetMaxJumpCount()) << r.chara << " in heat-up";
        // Every index has a class of its own, none is a stand-in.
        EXPECT_EQ(nullptr, dynamic_cast<RosterFighter*>(f.get())) << r.chara;
        // Only Necro has a companion, his dog.
        std::unique_ptr<PlayerTask> companion(CreateCompanion(r.chara, nullptr, nullptr, 101));
        std::unique_ptr<PlayerModel> companionModel(CreateCompanionModel(r.chara));
        // A dynamic_cast of a null pointer gives null, so this line also holds for the fighters
        // without a companion. The next line then rules out a companion of some other type.
        EXPECT_EQ(r.chara == 11, dynamic_cast<NecroDog*>(companion.get()) != nullptr) << r.chara;
        EXPECT_EQ(r.chara == 11, companion != nullptr) << r.chara;
        EXPECT_EQ(r.chara == 11, companionModel != nullptr) << r.chara;
        std::unique_ptr<PlayerModel> model(CreateFighterModel(r.chara));
        EXPECT_NE(nullptr, model) << r.chara;
    }
    // The indexes just outside both ends of the roster must give null and not a default fighter.
    for (int32_t c : {-1, 15}) {
        EXPECT_EQ(nullptr, CreateFighter(c, nullptr, nullptr, 100)) << c;
        EXPECT_EQ(nullptr, CreateFighterModel(c)) << c;
    }
    std::unique_ptr<PlayerTask> y(CreateFighter(0, nullptr, nullptr, 100));
    EXPECT_NE(nullptr, dynamic_cast<Yusya*>(y.get()));
    EXPECT_EQ(Yusya::kActionCount, y->GetCharaActionCount());
    std::unique_ptr<PlayerTask> a(CreateFighter(4, nullptr, nullptr, 100));
    EXPECT_NE(nullptr, dynamic_cast<Assassin*>(a.get()));
    EXPECT_EQ(Assassin::kActionCount, a->GetCharaActionCount());
}

// The own tables are sorted, every row is found by its key, and a key of the
// common table is answered from there even when a class row shares it.
TEST_F(Roster, LookupFindsOwnRowsAndTheCommonRowFirst) {
    for (auto [table, count] : {std::pair{Yusya::ActionTable(), Yusya::kActionCount},
                                std::pair{Assassin::ActionTable(), Assassin::kActionCount}}) {
        // Strictly rising names also rule out duplicate keys. The lookup must return the address
        // of the very row, so a copy or a neighbour would fail.
        for (int i = 1; i < count; ++i) EXPECT_TRUE(table[i - 1].name < table[i].name) << i;
        for (int i = 0; i < count; ++i) EXPECT_EQ(&table[i], LookupActionEntry(table, size_t(count), table[i].name));
    }
    std::unique_ptr<PlayerTask> y(CreateFighter(0, nullptr, nullptr, 100));
    EXPECT_EQ(LookupActionEntry(Yusya::ActionTable(), Yusya::kActionCount, "YUgiga1"), y->FindActionRow("YUgiga1"));
    EXPECT_NE(nullptr, y->GetActionEnterHandler("YUgiga1"));
    // This key gives no enter handler, in contrast to the one above. Callers therefore have to
    // expect null.
    EXPECT_EQ(nullptr, y->GetActionEnterHandler("YUsp1"));
    EXPECT_EQ(nullptr, y->FindActionRow("ASsp11A")) << "another class's row";

    // A two-row table made for the clash: "Stand0" also exists in the common table, "ZZown" does
    // not.
    ActionTableEntry both[2] = {{"Stand0", &PlayerTask::PoseLoop_Update}, {"ZZown"}};
    SortActionTable(both, 2);
    // Minimal fighter that serves the local array as its class table. It keeps only the pointer,
    // so the array must outlive it, and the count of 2 has to match the array.
    struct WithStand0 : FighterClass {
        ActionTableEntry* rows;
        WithStand0(ActionTableEntry* r) : FighterClass(11, nullptr, nullptr, 0), rows(r) {}
        const ActionTableEntry* GetCharaActionTable() override { return rows; }
        int32_t GetCharaActionCount() override { return 2; }
    } f(both);
    // Compares addresses: the row must come from the common table although the class table holds
    // the same key.
    EXPECT_EQ(FindCommonActionEntry("Stand0"), f.FindActionRow("Stand0"));
    const ActionTableEntry* own = f.FindActionRow("ZZown");
    ASSERT_NE(nullptr, own);
    // Sorting may have swapped the two rows, so either position is accepted and the name is
    // checked separately.
    EXPECT_TRUE(own == &both[0] || own == &both[1]);
    EXPECT_EQ(ActionKey("ZZown"), own->name);
}

TEST(TruncToInt32, SaturatesTowardZero) {
    const struct {
        float in;
        int32_t out;
    } cases[] = {{2.9f, 2},          {-2.9f, -2},       {0.0f, 0},           {NAN, 0},
                 {3.0e9f, INT32_MAX}, {-3.0e9f, INT32_MIN}, {INFINITY, INT32_MAX}, {2147483520.0f, 2147483520}};
    for (const auto& c : cases) EXPECT_EQ(c.out, NextMath::TruncToInt32(c.in)) << c.in;
}

// --- score ----------------------------------------------------------------------------

struct Combo : NullComboCounter {
    // One counter per kind of hit. Each hit raises exactly one of them, so the total is simply
    // their sum.
    int32_t plain = 0, f400 = 0, f2000 = 0;
    int32_t GetHits() const override { return plain + f400 + f2000; }
    int32_t GetPlainHits() const override { return plain; }
    int32_t GetThroughGuardHits() const override { return f400; }
    int32_t GetSpecialHits() const override { return f2000; }
    // The order of the tests matters: a hit with both 0x2000 and 0x400 counts as special only. The
    // damage is ignored.
    void AddHit(uint32_t flags, int32_t) override {
        if (flags & 0x2000) ++f2000;
        else if (flags & 0x400) ++f400;
        else ++plain;
    }
};

// Sets up an arcade run with a as the scoring attacker on side 0 and d as the defender, both
// linked as opponent and target and both with a combo counter that the tests control.
class Score : public Roster {
protected:
    void SetUp() override {
        Roster::SetUp();
        GetBattleState() = BattleState{};
        // Has to follow the reset of the battle state, which would wipe it. The damage level below
        // likewise follows the option defaults.
        GetBattleState().scoringOn = 1;
        GetGameOptions().SetDefaults();
        GetGameOptions().rules.damageLevel = 1;
        GetGameState().mode = GameMode::ArcadeSide0;
        GetGameState().side[0].score = GetGameState().side[1].score = 0;
        a.reset(CreateFighter(0, nullptr, nullptr, 100));
        d.reset(CreateFighter(4, nullptr, nullptr, 100));
        a->side = 0;
        d->side = 1;
        a->opponent = d.get();
        a->target = d.get();
        d->opponent = a.get();
        d->target = a.get();
        // The fighters point at counters owned by the fixture. Tests empty them by assigning a new
        // Combo, which keeps the address and so the link.
        a->comboCounter = &combo;
        d->comboCounter = &dCombo;
        a->position[0] = -10.0f;
        d->position[0] = 10.0f;
        a->facing = 1;
        d->facing = 0;
        for (PlayerTask* f : {a.get(), d.get()}) {
            f->device = -1;
            f->SetParamF(CharaParam::Defence, 1.0f);
        }
    }
    void TearDown() override { GetBattleState() = BattleState{}; }
    uint32_t Points(int side = 0) const { return GetGameState().side[side].score; }
    // Returns the points of this one hit as a difference, so the running total need not be cleared
    // between cases. The hit is counted after scoring, so the score sees only the hits before it.
    uint32_t TakeHit(int32_t damage, uint32_t flags) {
        const uint32_t before = Points();
        a->AddHitScore(damage, combo, flags);
        combo.AddHit(flags, damage);
        return Points() - before;
    }

    std::unique_ptr<PlayerTask> a, d;
    Combo combo, dCombo;
};

TEST_F(Score, HitScoreByDamageAndCombo) {
    const struct {
        int32_t damage;
        uint32_t points;
    } opening[] = {{0, 100}, {50, 100}, {51, 200}, {10000, 4500}, {10001, 9000}};
    // The damage steps are inclusive at the top: 50 still pays 100 and 51 pays 200, while 10000
    // pays 4500 and 10001 pays 9000. Emptying the combo makes each of them a first hit.
    for (const auto& c : opening) {
        combo = Combo{};
        EXPECT_EQ(c.points, TakeHit(c.damage, 0)) << c.damage;
    }
    combo = Combo{};
    // Points fall as the combo grows: hits 1 and 2 pay 20000, hit 3 pays 5000, hits 4 to 10 pay
    // 3000, and from hit 11 it is 500.
    const uint32_t special[] = {20000, 20000, 5000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 500, 500};
    for (size_t i = 0; i < std::size(special); ++i) EXPECT_EQ(special[i], TakeHit(1, 0x2000)) << "hit " << i + 1;
    // Damage 100 has base 8: the 0x400 kind then the plain kind by count.
    combo = Combo{};
    const uint32_t through[] = {2600, 2600, 1700, 1700, 800, 800};
    for (size_t i = 0; i < std::size(through); ++i) EXPECT_EQ(through[i], TakeHit(100, 0x400)) << "hit " << i + 1;
    combo = Combo{};
    // For the same damage, plain hits pay less than the 0x400 kind at each position: 700 against
    // 2600 on the first, 400 against 800 on the fifth.
    const uint32_t plain[] = {700, 700, 600, 500, 400, 400};
    for (size_t i = 0; i < std::size(plain); ++i) EXPECT_EQ(plain[i], TakeHit(100, 0)) << "hit " << i + 1;
}

TEST_F(Score, OnlyTheHumanSideOfAnArcadeRunScores) {
    const struct {
        int32_t mode, side, scoring;
        // True only when the fighter's side matches the side of the arcade mode and scoring is
        // switched on. Failing either condition must give nothing at all.
        bool scores;
    } cases[] = {
        {GameMode::ArcadeSide0, 0, 1, true},  {GameMode::ArcadeSide1, 1, 1, true},
        {GameMode::ArcadeSide0, 1, 1, false}, {GameMode::ArcadeSide1, 0, 1, false},
        {GameMode::Versus, 0, 1, false},      {GameMode::Story, 0, 1, false},
        {GameMode::Training, 0, 1, false},    {GameMode::ArcadeSide0, 0, 0, false},
    };
    for (const auto& c : cases) {
        GetGameState().mode = c.mode;
        GetBattleState().scoringOn = c.scoring;
        // The fighter a moves to the side under test and d takes the other, so both sides are
        // covered by the same pair.
        a->side = c.side;
        d->side = 1 - c.side;
        GetGameState().side[c.side].score = 0;
        combo = Combo{};
        GetGameState().side[1 - c.side].score = 0;
        // A first hit of damage 0 pays 100 and a defence 3000, hence the 3100 expected. The combo
        // is not advanced, since this call bypasses TakeHit.
        a->AddHitScore(0, combo, 0);
        a->AddDefenseScore();
        EXPECT_EQ(c.scores ? 100u + 3000u : 0u, GetGameState().side[c.side].score) << c.mode << " side " << c.side;
        EXPECT_EQ(0u, GetGameState().side[1 - c.side].score) << c.mode;
    }
}

// Through the damage code: the hit that knocks out still scores, the hits
// after it do not.
TEST_F(Score, TheKnockOutHitScoresLaterHitsDoNot) {
    // Life of 30 against a power of 40, so that a single hit knocks out. The assertion further
    // down confirms it before any score is compared.
    d->life = d->lifeMax = 30;
    AttackRecord hit{};
    LoadAttackDefaults(1, &hit);
    hit.flags = 0x6;
    hit.power = 40.0f;
    // Receiving and applying are two steps: the hit is handed over first, and ApplyReceivedHit
    // then carries it out. Both are needed for each hit.
    d->OnReceiveHit(&hit, nullptr, a.get());
    d->ApplyReceivedHit();
    ASSERT_TRUE(d->actionFlag.Test(FighterBit::KnockedOut));
    const uint32_t knockOut = Points();
    // 100 is what even a first hit of damage 0 pays. The exact sum is left open because it depends
    // on the damage worked out on the way.
    EXPECT_GE(knockOut, 100u);
    d->OnReceiveHit(&hit, nullptr, a.get());
    d->ApplyReceivedHit();
    EXPECT_EQ(knockOut, Points());
}

}  // namespace
