/*
 * Carries the game from screen to screen: the mode, both sides' selections, progress and scores,
 * and the next stage. In arcade play RecordCoin resets the state, StartArcade opens a side,
 * SetupSide stores its character and builds its route, SetNextOpponent and PickNextStage read the
 * route at battleIndex, and RecordBattleResult moves that index or ends play. A challenger joining
 * or a battle between two players changes the mode. The cockpit and credit manager are reached
 * through pointers that may be null, and their calls are then skipped.
 */
#include "app/GameState.h"
#include "app/GameStateWords.h"
#include "app/GameServices.h"

#include <cstring>

#include "board/CreditManager.h"
#include "records/ConfigRecord.h"
#include "records/GameOptions.h"
#include "records/ModeInfo.h"
#include "records/SaveImage.h"
#include "engine/NextRandom.h"

namespace {

// Indexed by character; the relation is not mutual. Character 2 has rival 0 while character 0 has
// rival 13, and characters 8, 11 and 14 are their own rivals.
constexpr int32_t kRivals[kCharacterCount] = {13, 4, 0, 0, 1, 7, 2, 5, 8, 3, 13, 11, 1, 0, 14};
constexpr int32_t kNoStage = -1;
// PickStageForCharacter redraws until it meets a filled slot, so each row needs at least one
// stage; with a row of kNoStage alone it would never return.
constexpr int32_t kStageCandidates[kCharacterCount][4] = {
    {1, 7, 5, kNoStage},  {1, 7, 5, 0},
    {0, kNoStage, kNoStage, kNoStage},  {5, kNoStage, kNoStage, 0},
    {10, 7, 4, kNoStage}, {11, kNoStage, kNoStage, kNoStage},
    {3, kNoStage, kNoStage, kNoStage},  {6, kNoStage, kNoStage, kNoStage},
    {1, kNoStage, kNoStage, kNoStage},  {8, kNoStage, kNoStage, kNoStage},
    {9, kNoStage, kNoStage, kNoStage},  {9, kNoStage, kNoStage, kNoStage},
    {2, kNoStage, kNoStage, kNoStage},  {7, 4, kNoStage, kNoStage},
    {9, kNoStage, kNoStage, kNoStage}};
// As every screen spells them (the kit's tools/kit/FighterNames.cpp and the
// 8-bit messages 177 to 191 hold the same).
constexpr const char* kCharaNames[kCharacterCount] = {
    "Yusya",  "Hime",   "Souryo",  "Wizard",      "Assassin", "Gunner", "Dancer", "Captain",
    "Ninja",  "Dwarf",  "Dark Knight", "Necro",   "Odile",    "Hero",   "Dark Lord"};

constexpr uint32_t kIncomeArcadeStart = 0x0D000000u;
constexpr uint32_t kIncomeCoin = 0x0E000000u;
constexpr uint32_t kScoreLimit = 100000000u;

// Every random pick of the game logic advances the draw counter first, so
// online peers stay in step.
uint32_t Draw() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}

bool ValidSide(int side) { return side == 0 || side == 1; }
bool ValidCharacter(int c) { return c >= 0 && c < kCharacterCount; }

void RecordIncome(uint32_t kind) {
    if (IIncome* income = GetIncomeDevice()) income->Record(kind, 0);
}

}  // namespace

int32_t GetRival(int character) { return ValidCharacter(character) ? kRivals[character] : -1; }

const char* GetCharaName(int character) {
    return ValidCharacter(character) ? kCharaNames[character] : "";
}

// Tries four starting slots from a random one on, so a stage other than avoid is found whenever
// the row has one. Character 13 with avoid 7 and c = 0 meets 7 in slot 0, then returns 4 from slot
// 1. A character whose only stage is avoid gets it again. The number of draws varies with the
// slots met, so online peers must call this with the same arguments.
int32_t PickStageForCharacter(int character, int32_t avoid) {
    if (!ValidCharacter(character)) return avoid;
    const int32_t* slots = kStageCandidates[character];
    const uint32_t c = Draw() % 4;
    int32_t result = avoid;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t slot = (c + i) % 4;
        while (slots[slot] == kNoStage) slot = (slot + Draw() % 3 + 1) % 4;
        result = slots[slot];
        if (result != avoid) return result;
    }
    return result;
}

// The character and the built route stay as they are; SetupSide decides whether the route is built
// anew.
void PlayerProgress::Reset() {
    active = 1;
    continueFlag = 0;
    battleIndex = 0;
    finished = 0;
    maxWins = 0;
    gameOver = 0;
}

void PlayerProgress::AddBattle() {
    // A win in the last battle leaves the index there and sets finished, so the index stays inside
    // the route arrays.
    if (battleIndex >= kRouteBattles - 1) {
        battleIndex = kRouteBattles - 1;
        finished = 1;
    } else {
        ++battleIndex;
    }
}

// Six different random opponents come first, then the rival, then characters 10 and 14. At most
// six of the 15 characters are marked beforehand, which leaves at least nine for the six draws, so
// the redraw loop can end. For character 0 the marked ones are 0, 13, 8, 10, 11 and 14.
void PlayerProgress::BuildArcadeRoute(int chara) {
    if (!ValidCharacter(chara)) return;
    bool used[kCharacterCount] = {};
    used[chara] = true;
    used[kRivals[chara]] = true;
    for (int c : {8, 10, 11, 14}) used[c] = true;
    for (int i = 0; i < 6; ++i) {
        uint32_t n;
        do n = Draw() % kCharacterCount;
        while (used[n]);
        used[n] = true;
        opponents[i] = static_cast<int32_t>(n);
    }
    opponents[6] = kRivals[chara];
    opponents[7] = 10;
    opponents[8] = 14;
    // Each battle avoids the stage of the one before, and the first avoids stage 9. Characters 10
    // and 14 have stage 9 alone, so the last two battles share it all the same.
    int32_t avoid = 9;
    for (int i = 0; i < kRouteBattles; ++i) {
        stages[i] = PickStageForCharacter(opponents[i], avoid);
        avoid = stages[i];
    }
}

GameState::GameState() {
    progress[0].Clear();
    progress[1].Clear();
    LinkRankingBlock();
    Reset();
}

void GameState::ClearSideBlock(int s) {
    side[s] = RankingRow{};
}

void GameState::CockpitTaskMode(int s, int m) {
    if (!cockpit) return;
    if (ICockpitTask* task = cockpit->GetTask(s)) task->SetMode(m);
}

void GameState::CockpitTaskEnd(int s, int m) {
    if (!cockpit) return;
    if (ICockpitTask* task = cockpit->GetTask(s)) {
        task->SetMode(m);
        task->SetEndFlag();
    }
}

void GameState::ShowWaitMessage() {
    if (cockpit) cockpit->SetWaitMessage(1);
}

// The cockpit and credit manager pointers are kept: they are set at boot and outlast a single
// game.
void GameState::Reset() {
    std::memset(selection, 0, sizeof selection);
    nextStage = 0;
    mode = 0;
    playing = 0;
    battleWord = 0;
    intermissionAborted = finalBattle = ending = 0;
    for (int s = 0; s < 2; ++s) {
        ClearSideBlock(s);
        progress[s].Clear();
    }
    if (cockpit) cockpit->ResetTasks();
    movieFlag = 0;
    resultWord = 0;
    quitRequest = 0;
    std::memset(handOverWords, 0, sizeof handOverWords);
    ResetSessionFlags();
}

void GameState::ResetSessionFlags() {
    std::memset(sessionWords, 0, sizeof sessionWords);
    sessionWords[1] = 1;
    sessionWords[3] = 1;
}

void GameState::LinkRankingBlock() {
    RankingBlock& block = GetRankingData();
    ranking.Link(block.scoreTable, block.streakTable);
    characterLog.Link(block.log);
}

bool GameState::LoadSaveAndLink() {
    Reset();
    const bool loaded = LoadSaveData() != 0;
    GetConfig().ApplyToOptions();
    LinkRankingBlock();
    // The defaults come after the linking because ranking and characterLog work on the tables they
    // are linked to.
    if (!loaded) {
        ranking.SetDefaults();
        characterLog.Clear();
    }
    return loaded;
}

void GameState::ResetRankingAndLog() {
    LinkRankingBlock();
    ranking.SetDefaults();
    characterLog.Clear();
}

void GameState::StartArcade(int s) {
    if (!ValidSide(s)) return;
    mode = s == 0 ? GameMode::ArcadeSide0 : GameMode::ArcadeSide1;
    ResetSide(s);
    RecordIncome(kIncomeArcadeStart);
}

void GameState::RecordCoin() {
    RecordIncome(kIncomeCoin);
    // The flag is set after the reset, which would clear it again.
    Reset();
    playing = 1;
    if (cockpit) {
        cockpit->SetVisible(1, 1);
        cockpit->SetWaitMessage(0);
    }
}

// Starts a side from nothing, score included; ContinueSide is the variant that keeps the score and
// the place on the route.
void GameState::ResetSide(int s) {
    if (!ValidSide(s)) return;
    progress[s].Reset();
    if (creditManager) creditManager->OnSideReset(s);
    ClearSideBlock(s);
    CockpitTaskMode(s, 3);
}

// The last two digits of the score count continues and stop at 99: 12300 becomes 12301, while
// 12399 stays.
void GameState::AddContinue(int s) {
    if (side[s].score % 100 != 99) ++side[s].score;
}

void GameState::ContinueSide(int s) {
    if (!ValidSide(s)) return;
    progress[s].continueFlag = 0;
    AddContinue(s);
    side[s].streak = 0;
    CockpitTaskMode(s, 3);
}

// The side already playing also gets a count in its score digits. The challenged mode makes
// PickNextStage use the challenger's character and sends the result to the two-player part of
// RecordBattleResult.
void GameState::JoinChallenger(int s) {
    if (!ValidSide(s)) return;
    if (progress[s].continueFlag)
        ContinueSide(s);
    else
        ResetSide(s);
    AddContinue(1 - s);
    if (mode == GameMode::ArcadeSide0) mode = GameMode::ArcadeSide0Challenged;
    else if (mode == GameMode::ArcadeSide1) mode = GameMode::ArcadeSide1Challenged;
}

void GameState::AddScore(int s, uint32_t points) {
    if (!ValidSide(s)) return;
    // The sum is 64 bits wide so that large points cannot wrap. At the limit the score sticks just
    // below it but keeps its last two digits: 99999903 + 500 = 100000403 becomes 99999900 + 3 =
    // 99999903.
    const uint64_t sum = uint64_t{side[s].score} + points;
    side[s].score = sum >= kScoreLimit ? static_cast<uint32_t>(kScoreLimit - 100 + sum % 100)
                                       : static_cast<uint32_t>(sum);
}

// Call it after ResetSide, which clears the row that receives the character here. The old route
// survives only if keptRoute is set and the character is the same.
void GameState::SetupSide(int s, int device, int character, int colour) {
    if (!ValidSide(s) || !ValidCharacter(character)) return;
    PlayerProgress& p = progress[s];
    p.changed = (p.keptRoute && p.character == character) ? 0 : 1;
    p.character = character;
    selection[s] = SideSelection{s, device, character, colour, selection[s].extra};
    side[s].character = character;
    characterLog.AddUse(character);
    if (!p.keptRoute || p.changed) p.BuildArcadeRoute(character);
}

void GameState::SetNextOpponent() {
    int h;
    switch (mode) {
    case GameMode::ArcadeSide0: h = 0; break;
    case GameMode::ArcadeSide1: h = 1; break;
    case GameMode::Survival:
    case GameMode::Story: h = kdcs::GetKDCSInfo().playerSide; break;
    case GameMode::TimeAttack: kdcs::ta::GetTAInfo().NextOpponent(selection); return;
    default: return;
    }
    if (!ValidSide(h)) return;
    const int o = 1 - h;
    const PlayerProgress& p = progress[h];
    if (p.battleIndex < 0 || p.battleIndex >= kRouteBattles) return;
    const int32_t c = p.opponents[p.battleIndex];
    // When both sides use the same character and the player has colour 0, the opponent takes
    // colour 1 so the two differ.
    const int32_t colour = (c == selection[h].character && selection[h].colour == 0) ? 1 : 0;
    selection[o] = SideSelection{o, selection[o].device, c, colour, selection[o].extra};
}

// The current nextStage is passed as the one to avoid, so a stage is not repeated if the character
// has another. Route stages were drawn when the route was built and need no draw here. In Survival
// and TimeAttack the stage follows the opponent's selection, so SetNextOpponent has to run first.
void GameState::PickNextStage() {
    auto forSide = [&](int s) { nextStage = PickStageForCharacter(selection[s].character, nextStage); };
    auto routeStage = [&](int s) {
        const PlayerProgress& p = progress[s];
        if (p.battleIndex >= 0 && p.battleIndex < kRouteBattles) nextStage = p.stages[p.battleIndex];
    };
    switch (mode) {
    case GameMode::None:
    case GameMode::ArcadeTwoPlayers: forSide(static_cast<int>(Draw() % 2)); break;
    case GameMode::ArcadeSide0: routeStage(0); break;
    case GameMode::ArcadeSide1: routeStage(1); break;
    case GameMode::ArcadeSide0Challenged: forSide(1); break;
    case GameMode::ArcadeSide1Challenged: forSide(0); break;
    case GameMode::Survival:
    case GameMode::Training:
    case GameMode::TimeAttack: {
        const int player = kdcs::GetKDCSInfo().playerSide;
        forSide(player == 0 ? 1 : 0);
        break;
    }
    default: break;
    }
}

void GameState::RecordBattleResult(int w, int l) {
    if (!ValidSide(w) || !ValidSide(l)) return;
    // The counters below save as they change: one write for all of them.
    const SaveBatch batch;
    const int player = kdcs::GetKDCSInfo().playerSide;
    switch (mode) {
    case GameMode::ArcadeSide0:
    case GameMode::ArcadeSide1: {
        const int human = mode == GameMode::ArcadeSide0 ? 0 : 1;
        // A loss leaves battleIndex alone, so a continue meets the same opponent again.
        if (l == human) {
            CockpitTaskEnd(l, 4);
            return;
        }
        progress[w].AddBattle();
        if (progress[w].finished) {
            progress[l].gameOver = 1;
            ShowWaitMessage();
            playing = 0;
        }
        return;
    }
    case GameMode::VersusComputer:
    case GameMode::Versus:
        characterLog.AddBattle(side[w].character, side[l].character);
        characterLog.AddWin(side[w].character, side[l].character);
        return;
    case GameMode::Survival:
    case GameMode::Training: return;
    case GameMode::Story:
    case GameMode::TimeAttack:
        // Only the player's own win moves the index; a loss keeps the same battle.
        if (w == player) progress[w].AddBattle();
        return;
    default: break;
    }
    characterLog.AddBattle(side[w].character, side[l].character);
    characterLog.AddWin(side[w].character, side[l].character);
    // Raised before the comparison below: with a limit of 3, the third win in a row ends play.
    ++side[w].streak;
    // The winner goes on alone, so the next opponent comes from that side's route, at an index
    // this battle did not move.
    mode = w == 0 ? GameMode::ArcadeSide0 : GameMode::ArcadeSide1;
    // In operation mode 3 a single battle between two players ends the game for both, whatever the
    // streak.
    if (GetGameOptions().system.operationMode == 3) {
        CockpitTaskMode(0, 6);
        CockpitTaskMode(1, 6);
        progress[0].gameOver = 1;
        progress[1].gameOver = 1;
        ShowWaitMessage();
        playing = 0;
    } else if (side[w].streak >= static_cast<uint32_t>(GetGameOptions().rules.GetMaxVsWins())) {
        progress[w].maxWins = 1;
        progress[l].gameOver = 1;
        CockpitTaskMode(l, 5);
        ShowWaitMessage();
        playing = 0;
    } else {
        CockpitTaskMode(l, 4);
    }
}

// A lone arcade side only has its cockpit ended and is not marked gameOver, which would make
// IsJoinRequested refuse it; in other modes both sides are marked.
void GameState::FinishBattle() {
    playing = 0;
    if (mode == GameMode::ArcadeSide0) {
        CockpitTaskEnd(0, 4);
    } else if (mode == GameMode::ArcadeSide1) {
        CockpitTaskEnd(1, 4);
    } else {
        progress[0].gameOver = 1;
        progress[1].gameOver = 1;
        ShowWaitMessage();
    }
}

// Built on the first call, so it is ready even for a caller that runs during static
// initialisation.
GameState& GetGameState() {
    static GameState state;
    return state;
}

int32_t& GameStateMode() { return GetGameState().mode; }
SideSelection* GameStateSelections() { return GetGameState().selection; }
int32_t& GameStateSpecialMoves() { return GetGameState().specialMoveCount; }
int32_t& GameStateMovieFlag() { return GetGameState().movieFlag; }
void GameStateAddScore(int side, uint32_t points) { GetGameState().AddScore(side, points); }

namespace {

// The records and the board reach the game state through hooks they own; the
// hooks are in place before main whenever the game state is part of the
// program, and each reaches the state only when called.
void ForgetCreditManager(ICreditManager* manager) {
    GameState& state = GetGameState();
    // Compared first, so that the end of an older manager does not drop a newer one already
    // stored.
    if (state.creditManager == manager) state.creditManager = nullptr;
}
void RelinkGameStateRanking() { GetGameState().LinkRankingBlock(); }
void SetGameStateRankingDefaults() { GetGameState().ranking.SetDefaults(); }

// Nothing reads the value; the constant exists so that its initialiser installs the hooks.
[[maybe_unused]] const bool g_gameStateHooks = [] {
    SetCreditManagerGoneHook(ForgetCreditManager);
    SetRankingViewHooks({RelinkGameStateRanking, SetGameStateRankingDefaults});
    return true;
}();

}  // namespace
