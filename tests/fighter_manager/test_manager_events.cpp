// Entries and the round events.
#include "tests/fighter_manager/ManagerTestUtil.h"

namespace mgrtest {
namespace {

// One call of SetPlayerEntry and what slot 1 should hold afterwards. The last two fields count
// only when the entry is accepted.
struct EntryCase {
    const char* what;
    int32_t device, character, colour;
    bool accepted;
    int32_t device2, colour2;  // as recorded
};

TEST(PlayerEntry, ValuesAreCheckedAndMended) {
    // Two kinds of bad value are kept apart. A colour such as 7 or 12 is replaced by 5 and a
    // device such as 4 or -3 by -1, and the entry stands; a negative colour or a character outside
    // 0 to 14 refuses the whole entry.
    const EntryCase cases[] = {
        {"plain", 2, 3, 4, true, 2, 4},
        {"colour 7 draws as 5", 0, 0, 7, true, 0, 5},
        {"colour 12 draws as 5", 0, 0, 12, true, 0, 5},
        {"computer device", -1, 0, 0, true, -1, 0},
        {"device 4 has no record", 4, 0, 0, true, -1, 0},
        {"negative device", -3, 0, 0, true, -1, 0},
        {"negative colour", 0, 0, -1, false, 0, 0},
        {"negative character", 0, -1, 0, false, 0, 0},
        {"character past the roster", 0, 15, 0, false, 0, 0},
    };
    for (const EntryCase& c : cases) {
        CharaChain::Reset();
        // A new manager for each case, since a slot keeps its first entry and would ignore the
        // later rows.
        std::unique_ptr<PlayerManagerTask> m(PlayerManagerTask::Create(nullptr, nullptr, 250));
        // The extra value is returned even when the entry is refused, so the result can't tell a
        // caller whether it was taken; playerCount and entrySet can.
        EXPECT_EQ(42, m->SetPlayerEntry(1, c.device, c.character, c.colour, 42)) << c.what;
        EXPECT_EQ(c.accepted ? 1 : 0, m->playerCount) << c.what;
        EXPECT_EQ(c.accepted ? 1 : 0, m->entrySet[1]) << c.what;
        if (!c.accepted) continue;
        EXPECT_EQ(1, m->entries[1].side) << c.what;
        EXPECT_EQ(c.device2, m->entries[1].device) << c.what;
        EXPECT_EQ(c.character, m->entries[1].character) << c.what;
        EXPECT_EQ(c.colour2, m->entries[1].colour) << c.what;
        EXPECT_EQ(42, m->entries[1].extra) << c.what;
    }
}

TEST(PlayerEntry, SecondEntryForASlotIsIgnored) {
    CharaChain::Reset();
    std::unique_ptr<PlayerManagerTask> m(PlayerManagerTask::Create(nullptr, nullptr, 250));
    m->SetPlayerEntry(0, 0, 3, 1, 0);
    // Returns its own 9 although slot 0 is already filled; the checks below find character 3 and
    // colour 1 of the first call.
    EXPECT_EQ(9, m->SetPlayerEntry(0, 1, 4, 2, 9));
    m->SetPlayerEntry(2, 1, 4, 2, 9);  // no such slot
    EXPECT_EQ(1, m->playerCount);
    EXPECT_EQ(3, m->entries[0].character);
    EXPECT_EQ(1, m->entries[0].colour);
    // One entry alone is never a match with the empty slot. Below, both slots hold character 3 and
    // the differing colours 1 and 2 don't matter.
    EXPECT_FALSE(m->SameCharacter());
    m->SetPlayerEntry(1, 1, 3, 2, 0);
    EXPECT_TRUE(m->SameCharacter());
}

struct PresetCase {
    int32_t code;
    bool stageOff, screenOff;
};

TEST_F(ManagerTest, CameraPresetsSetTheClamps) {
    // Preset 0 turns both clamps on, 2 and 9 release only the screen clamp, 1 and 5 release both.
    const PresetCase cases[] = {{0, false, false}, {2, false, true}, {9, false, true}, {1, true, true}, {5, true, true}};
    for (const PresetCase& c : cases) {
        // Both switches start opposite to the expected answer, so the event has to write each of
        // them to pass.
        SetStageClampOff(!c.stageOff);
        SetScreenClampOff(!c.screenOff);
        manager->OnCharaEvent(Event(CharaEventType::CameraPreset, c.code));
        EXPECT_EQ(c.stageOff, IsStageClampOff()) << "preset " << c.code;
        EXPECT_EQ(c.screenOff, IsScreenClampOff()) << "preset " << c.code;
    }
}

TEST_F(ManagerTest, RoundResetResetsTheManagerAndBothFighters) {
    // Every value starts away from its reset state; otherwise the checks would pass even if the
    // event did nothing.
    manager->orderCounter = 3;
    manager->drawOrderLocked = 1;
    SetStageClampOff(true);
    SetScreenClampOff(true);
    manager->OnCharaEvent(Event(CharaEventType::RoundReset, 0));
    EXPECT_EQ(0, manager->orderCounter);
    EXPECT_EQ(0, manager->drawOrderLocked);
    EXPECT_FALSE(IsStageClampOff());
    EXPECT_FALSE(IsScreenClampOff());
    EXPECT_EQ((std::vector<std::string>{"1P init", "2P init"}), log);
}

// A wish is the action a player names for the opponent, so wish1 applies to player 2. The expected
// list leaves out the two stop lines, which the test adds itself.
struct AppearCase {
    const char* what;
    bool boss1;
    const char* own1;
    const char* wish1;
    const char* own2;
    const char* wish2;
    std::vector<std::string> expected;
};

TEST_F(ManagerTest, AppearActionsTakeAtMostOneWish) {
    // In the second row both players wish: player 2's "ForP1" replaces App1, and player 1's
    // "ForP2" is then dropped. When player 1 is a boss its wish is tried first, so the same names
    // give App1 and ForP2. The other player's wish is used only if the first one is empty.
    const AppearCase cases[] = {
        {"no wishes", false, "App1", "", "App2", "", {"1P action App1", "2P action App2"}},
        {"player 2's wish first", false, "App1", "ForP2", "App2", "ForP1", {"1P action ForP1", "2P action App2"}},
        {"player 1's wish when 2 has none", false, "App1", "ForP2", "App2", "", {"1P action App1", "2P action ForP2"}},
        {"boss: player 1's wish first", true, "App1", "ForP2", "App2", "ForP1", {"1P action App1", "2P action ForP2"}},
        {"boss without a wish", true, "App1", "", "App2", "ForP1", {"1P action ForP1", "2P action App2"}},
        {"an empty name changes nothing", false, "", "", "App2", "", {"2P action App2"}},
    };
    for (const AppearCase& c : cases) {
        log.clear();
        f[0]->boss = c.boss1;
        f[0]->appear = ActionKey(c.own1);
        f[0]->wish = ActionKey(c.wish1);
        f[1]->appear = ActionKey(c.own2);
        f[1]->wish = ActionKey(c.wish2);
        manager->OnCharaEvent(Event(CharaEventType::Appear, 0));
        // Both fighters are stopped before either gets an action, so the stops lead the log in
        // every case.
        std::vector<std::string> expected = {"1P stop", "2P stop"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(expected, log) << c.what;
        EXPECT_TRUE(IsStageClampOff() && IsScreenClampOff()) << c.what;
    }
}

// What one result code leaves behind: the action reserved for each player, whose lost hook ran,
// the clamps and the ready flags.
struct ResultCase {
    int32_t code;
    const char* reserved1;
    const char* reserved2;
    bool lost1, lost2;
    bool stageOff, screenOff;
    int32_t ready1, ready2;  // the result-ready flags (win pose words)
};

TEST_F(ManagerTest, RoundResultsGiveWinAndLoseActions) {
    // Codes 5 and 6 mirror each other: the winner reserves win1, the loser tuplose, and only the
    // loser's hook runs. Code 7 gives tuplose to both yet calls no hook. Codes 3, 4 and 8 reserve
    // nothing and raise ready flags instead, and 8 alone leaves the screen clamp on.
    const ResultCase cases[] = {
        {1, "win0", "", false, false, false, true, 0, 0},
        {2, "", "win0", false, false, false, true, 0, 0},
        {5, "win1", "tuplose", false, true, false, true, 0, 0},
        {6, "tuplose", "win1", true, false, false, true, 0, 0},
        {7, "tuplose", "tuplose", false, false, false, true, 0, 0},
        {3, "", "", false, false, false, true, 0, 1},
        {4, "", "", false, false, false, true, 1, 0},
        {8, "", "", false, false, false, false, 1, 1},
    };
    for (const ResultCase& c : cases) {
        log.clear();
        GetBattleState() = BattleState{};
        for (auto& p : f) p->reservedAction = ActionKey{};
        // The stage clamp starts off because each listed code must turn it on again; the screen
        // clamp starts opposite to the expected value.
        SetStageClampOff(true);
        SetScreenClampOff(!c.screenOff);
        manager->OnCharaEvent(Event(CharaEventType::RoundResult, c.code));
        EXPECT_EQ(c.reserved1, KeyText(f[0]->reservedAction)) << "code " << c.code;
        EXPECT_EQ(c.reserved2, KeyText(f[1]->reservedAction)) << "code " << c.code;
        // Searches for the one line instead of comparing the whole log, so other calls made by the
        // event don't matter here.
        EXPECT_EQ(c.lost1, std::find(log.begin(), log.end(), "1P lost") != log.end()) << "code " << c.code;
        EXPECT_EQ(c.lost2, std::find(log.begin(), log.end(), "2P lost") != log.end()) << "code " << c.code;
        EXPECT_EQ(c.stageOff, IsStageClampOff()) << "code " << c.code;
        EXPECT_EQ(c.screenOff, IsScreenClampOff()) << "code " << c.code;
        EXPECT_EQ(c.ready1, GetBattleState().winPoseDone[0]) << "code " << c.code;
        EXPECT_EQ(c.ready2, GetBattleState().winPoseDone[1]) << "code " << c.code;
    }
}

TEST_F(ManagerTest, UnknownRoundResultChangesNothing) {
    // Codes 1 to 8 turn the stage clamp back on, so finding it still off shows that code 0 was
    // ignored.
    SetStageClampOff(true);
    manager->OnCharaEvent(Event(CharaEventType::RoundResult, 0));
    EXPECT_TRUE(IsStageClampOff());
    EXPECT_TRUE(f[0]->reservedAction.Empty());
}

TEST_F(ManagerTest, ArcadeWinnerAtTheLastBattleTakesTheFinalVictoryPose) {
    GameState& game = GetGameState();
    game.mode = GameMode::ArcadeSide0;
    game.playing = 1;
    // Only side 0's route stands at the last battle. IsFinalVictory looks at the progress of the
    // fighter's own side, which is why it answers false for player 2.
    game.progress[0].battleIndex = 8;
    BattleState& battle = GetBattleState();
    battle.singlePlayer = 1;
    battle.revivalDone = 1;
    battle.matchResult = BattleState::kMatchSide0;
    EXPECT_FALSE(manager->IsFinalVictory(f[1].get())) << "player 2's route is not at its end";
    manager->OnCharaEvent(Event(CharaEventType::RoundResult, 1));
    // Code 1 normally reserves win0; the final victory replaces it with windn and also ends play,
    // marks the special finish and clears revivalDone.
    EXPECT_EQ("windn", KeyText(f[0]->reservedAction));
    EXPECT_EQ(0, game.playing);
    EXPECT_EQ(1, battle.specialFinish);
    EXPECT_EQ(0, battle.revivalDone);
}

// The inputs of IsFinalVictory for player 1; arcade is written to singlePlayer.
struct FinalCase {
    const char* what;
    int32_t mode, matchResult, arcade, battleIndex, finished, taStage;
    bool expected;
};

TEST_F(ManagerTest, FinalVictoryRules) {
    // Arcade needs a decided match, battle index 8 and an unfinished route. Time attack goes by
    // its own stage index instead: stage 12 passes with battle index 0, while stage 11 fails even
    // with battle index 8.
    const FinalCase cases[] = {
        {"arcade at the last battle", GameMode::ArcadeSide0, 1, 1, 8, 0, 0, true},
        {"match still open", GameMode::ArcadeSide0, 0, 1, 8, 0, 0, false},
        {"route finished", GameMode::ArcadeSide0, 1, 1, 8, 1, 0, false},
        {"earlier battle", GameMode::ArcadeSide0, 1, 1, 7, 0, 0, false},
        {"not an arcade battle", GameMode::Versus, 1, 0, 8, 0, 0, false},
        {"survival never", GameMode::Survival, 1, 1, 8, 0, 0, false},
        {"time attack last stage", GameMode::TimeAttack, 1, 1, 0, 0, 12, true},
        {"time attack earlier stage", GameMode::TimeAttack, 1, 1, 8, 0, 11, false},
    };
    for (const FinalCase& c : cases) {
        GetGameState().mode = c.mode;
        GetGameState().progress[0].battleIndex = c.battleIndex;
        GetGameState().progress[0].finished = c.finished;
        GetBattleState().matchResult = c.matchResult;
        GetBattleState().singlePlayer = c.arcade;
        kdcs::ta::GetTAInfo().stageIndex = c.taStage;
        EXPECT_EQ(c.expected, manager->IsFinalVictory(f[0].get())) << c.what;
    }
    // TearDown doesn't touch the time attack record, so it is reset here to keep the last row's
    // stage from later tests.
    kdcs::ta::GetTAInfo().Reset();
}

TEST_F(ManagerTest, DrawOrderEventsRespectTheLock) {
    struct Step {
        int32_t code, arg, mode;
    };
    // The steps form one sequence and each starts from the mode the last one left. Code 3 locks,
    // so the following codes 0 and 1 leave mode 0; code 4 unlocks without changing the mode, and
    // the final code 0 sets 2 again.
    const Step steps[] = {{0, 0, 2}, {1, 1, 1}, {1, 0, 0}, {2, 0, 1}, {2, 5, 0},
                          {3, 0, 0}, {0, 0, 0}, {1, 1, 0}, {4, 0, 0}, {0, 0, 2}};
    for (const Step& s : steps) {
        manager->OnCharaEvent(Event(CharaEventType::DrawOrder, s.code, s.arg));
        EXPECT_EQ(s.mode, manager->modelManager.drawMode) << "code " << s.code << " arg " << s.arg;
    }
}

// The reviving player counts from 0, so 1 means player 2.
struct RevivalCase {
    int32_t mode, humanSide;
    int reviving;
};

TEST_F(ManagerTest, BossRevivalPicksTheComputerSide) {
    // Arcade modes name the human side themselves, while story mode is listed twice because there
    // playerSide alone decides.
    const RevivalCase cases[] = {{GameMode::ArcadeSide0, 0, 1},
                                 {GameMode::ArcadeSide1, 1, 0},
                                 {GameMode::Story, 0, 1},
                                 {GameMode::Story, 1, 0}};
    for (const RevivalCase& c : cases) {
        log.clear();
        GetGameState().mode = c.mode;
        kdcs::GetKDCSInfo().playerSide = c.humanSide;
        manager->OnCharaEvent(Event(CharaEventType::BossRevival, 0));
        // With reviving at 1 this gives "1P" for the human and "2P" for the boss. The human's
        // action is expected first, and the whole log is compared, so the order counts.
        const std::string other = std::to_string(2 - c.reviving) + "P action LstBsWit";
        const std::string boss = std::to_string(c.reviving + 1) + "P action DNRevive";
        EXPECT_EQ((std::vector<std::string>{other, boss}), log) << "mode " << c.mode;
    }
}

}  // namespace
}  // namespace mgrtest
