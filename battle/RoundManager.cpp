/*
 * Runs a round as a state machine: Step calls the handler of the current state, which moves on
 * through ChangeState. States 0 to 3 announce the round, and 4 asks Judge each frame until
 * DecideRound settles winner, loser and match. Then 5 and 7 play a knock-out, 8 to 10 a time over,
 * 11 and 12 a double knock-out. States 13 to 17 and 6 show banners and score, and 18 ends the
 * match, turns to the revival in 19 and 20, or returns through 21 and 22 to state 0. Other tasks
 * are reached through BattleState flags, posted events and the effects list.
 */
#include "battle/RoundManager.h"

#include <new>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "actor/HitDetect.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "input/GameInput.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "battle/RoundScore.h"
#include "effects/particle/ParticleTask.h"

namespace {

constexpr int32_t kPlayerRecords = 4;
// The action flag an action script sets to declare its fighter defeated.
constexpr uint32_t kDeclaredDefeat = 0x8000;

bool IsSingleRoundMode(int32_t mode) {
    return mode == GameMode::Survival || mode == GameMode::Story || mode == GameMode::TimeAttack;
}

// A truncated life ratio in 1/10000; a maximum of 0 or less gives 0.
int32_t LifeRatio(const PlayerTask& f) {
    if (f.lifeMax <= 0) return 0;
    // 50 of 200 and 100 of 400 both give 2500, so fighters with different maximums compare by
    // share. A lead smaller than one ten-thousandth can vanish in the truncation and make the
    // round a draw.
    return static_cast<int32_t>(static_cast<float>(f.life) / static_cast<float>(f.lifeMax) * 10000.0f);
}

// Reads the menu group, not the player group, so a result can still be skipped after LockInput has
// disabled the player group. A device out of range, such as the -1 for nobody, counts as not
// pressed.
bool PressedSkip(int32_t device) {
    if (device < 0 || device >= GameInputs::kSlots) return false;
    const CGameInput& r = GetGameInputs().Record(GameInputs::kMenuGroup, device);
    for (int32_t bit : {InputBits::A, InputBits::C, InputBits::B, InputBits::D, InputBits::Gachi, InputBits::Appeal})
        if (r.IsPressed(bit)) return true;
    return false;
}

void ClearPlayerRecords() {
    GameInputs& inputs = GetGameInputs();
    for (int s = 0; s < kPlayerRecords; ++s) inputs.Record(GameInputs::kPlayerGroup, s).Clear();
}

}  // namespace

IRoundManager* RoundManager::Create(PlayerManagerTask* players, INextTaskManager* manager, CNextScene* scene,
                                    uint32_t priority) {
    auto* m = new (std::nothrow) RoundManager(manager, scene, priority);
    if (!m) return nullptr;
    m->SetPlayerManager(players);
    return m;
}

RoundManager::RoundManager(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CharaTask(0, manager, scene, priority) {}

RoundManager::~RoundManager() {
    // The score display was given the addresses of scoreTask_ and scoreDone, so it has to be cut
    // loose before these members go away.
    if (scoreTask_) scoreTask_->Abandon();
}

// Null without a player manager, so the callers test the result before they use it.
PlayerTask* RoundManager::Fighter(int side) const { return players ? players->GetFighter(side) : nullptr; }

// The order of the tests is the ranking: a knock-out beats a declared defeat, and both beat the
// clock. A fighter knocked out in the frame the timer reaches 0 therefore loses by knock-out, not
// by time. With a fighter missing nothing is decided.
int32_t RoundManager::Judge() {
    if (!players) return RoundCode::None;
    PlayerTask* f1 = Fighter(0);
    PlayerTask* f2 = Fighter(1);
    if (!f1 || !f2) return RoundCode::None;
    const bool ko1 = f1->actionFlag.Test(FighterBit::KnockedOut);
    const bool ko2 = f2->actionFlag.Test(FighterBit::KnockedOut);
    if (ko1 && ko2) return RoundCode::DoubleKnockOut;
    if (ko1) return RoundCode::Side0KnockedOut;
    if (ko2) return RoundCode::Side1KnockedOut;
    if (f1->actionFlag.Test(kDeclaredDefeat)) return RoundCode::Side0Defeated;
    if (f2->actionFlag.Test(kDeclaredDefeat)) return RoundCode::Side1Defeated;
    if (GetBattleState().timer > 0) return RoundCode::None;
    const int32_t r1 = LifeRatio(*f1), r2 = LifeRatio(*f2);
    if (r1 > r2) return RoundCode::TimeOverSide0;
    if (r1 == r2) return RoundCode::TimeOverDraw;
    return RoundCode::TimeOverSide1;
}

// Counts a round once, as the guard stays set until StartRound clears it. Codes 1, 3 and 5 are
// wins of side 0, codes 2, 4 and 6 of side 1, and 7 and 8 are draws. Winner and Loser split the
// codes in the same way, so the three must change together.
void RoundManager::AwardRound(int32_t code) {
    if (roundAwarded) return;
    roundAwarded = 1;
    BattleState& b = GetBattleState();
    switch (code) {
        case 1: case 3: case 5: ++b.roundWins[0]; break;
        case 2: case 4: case 6: ++b.roundWins[1]; break;
        case 7: case 8: b.AwardDrawRound(); break;
        default: break;
    }
}

// The match stays open until a side has the wins needed. With 2 needed, 1-1 returns early, 1-2
// gives side 1 the match and 2-2 is a drawn match, for which both side fields are set to 0.
void RoundManager::CheckMatchEnd() {
    BattleState& b = GetBattleState();
    if (b.HasNoRoundLimit()) return;
    const int32_t needed = b.GetWinsNeeded();
    if (b.roundWins[0] < needed && b.roundWins[1] < needed) return;
    if (b.roundWins[0] == b.roundWins[1]) {
        b.matchResult = BattleState::kMatchDrawn;
        b.matchWinnerSide = b.matchLoserSide = 0;
        return;
    }
    b.matchWinnerSide = b.roundWins[0] < needed ? 1 : 0;
    b.matchLoserSide = 1 - b.matchWinnerSide;
    b.matchResult = b.matchWinnerSide == 0 ? BattleState::kMatchSide0 : BattleState::kMatchSide1;
}

PlayerTask* RoundManager::Winner(int32_t code) const {
    switch (code) {
        case 1: case 3: case 5: return Fighter(0);
        case 2: case 4: case 6: return Fighter(1);
        default: return nullptr;
    }
}

PlayerTask* RoundManager::Loser(int32_t code) const {
    switch (code) {
        case 1: case 3: case 5: return Fighter(1);
        case 2: case 4: case 6: return Fighter(0);
        default: return nullptr;
    }
}

// A count of 0 lifts the freeze, which is how the states after a time over and a double knock-out
// let the world run again. Particles and camera are included so that they stand still along with
// the fighters.
void RoundManager::SetWorldFreeze(int32_t frames) {
    for (int side = 0; side < 2; ++side) {
        if (PlayerTask* f = Fighter(side)) {
            f->SetFreeze(frames);
            f->SetFreezeNext(frames);
        }
        // An absent companion is skipped.
        if (PlayerTask* c = players ? players->GetCompanion(side) : nullptr) c->SetFreeze(frames);
    }
    if (CParticleTask* particles = CParticleTask::Get()) particles->SetFreeze(frames);
    if (IGameCamera* camera = GetBattleState().camera) camera->SetFreeze(frames);
}

// Picks the one device that may skip: the human winner's, else the human loser's. Without a winner
// it is side 0's human before side 1's. Between two computer fighters nobody can skip, and a
// pending revival blocks it for everyone.
bool RoundManager::IsResultSkipped() {
    BattleState& b = GetBattleState();
    if (b.revivalPending) return false;
    int32_t device = -1;
    if (!winner) {
        if (PlayerTask* f = Fighter(0); f && !f->cpuControlled) device = f->device;
        else if (PlayerTask* g = Fighter(1); g && !g->cpuControlled) device = g->device;
    } else if (!winner->cpuControlled) {
        device = winner->device;
    } else if (loser && !loser->cpuControlled) {
        device = loser->device;
    }
    if (device < 0 || !PressedSkip(device)) return false;
    // The call is more than a question: a skip also marks both win poses as done, so nothing goes
    // on waiting for them.
    b.winPoseDone[0] = b.winPoseDone[1] = 1;
    return true;
}

void RoundManager::EndBanners() {
    for (int32_t n : {Banner::YouWin, Banner::KnockOut, Banner::DoubleKO, Banner::TimeOver, Banner::Draw,
                      Banner::YouLose, Banner::Player1Wins, Banner::Player2Wins, Banner::Perfect})
        if (effects.Contains(n, -1, 0)) effects.FindAndNotify(n, -1, 0);
}

void RoundManager::OnCharaEvent(const CharaEvent& e) {
    if (e.type != CharaEventType::RoundReset) return;
    GetBattleState().Reset();
    // The knock-out states read this mark. Left over from the last round, it would make an
    // ordinary knock-out play as a declared defeat.
    declaredDefeat = 0;
    // The BG-off counter belongs to the effects framework, which is not here yet.
}

void RoundManager::SpawnBanner(int32_t number, float round) {
    EffectEvent ev;
    ev.Reset();
    ev.effectNo = number;
    // Drawn at the banner level; the task priority orders the opening banners first.
    ev.priority = static_cast<int32_t>(TaskPriority(kBannerLevel));
    const bool opening = number == Banner::Round || number == Banner::FinalRound || number == Banner::Fight;
    ev.priSub = opening ? 1 : 50;
    // BannerAlive searches this list, so it ties the banner to the states that wait for it to end.
    ev.ownerList = &effects;
    ev.delay = number == Banner::Round || number == Banner::FinalRound ? 10 : 0;
    if (number == Banner::Round) ev.exParam[0] = round;
    GetEffectServices().SpawnCommon(ev, GetManager(), GetScene());
}

// Relies on the order of the GameMode values: a mode inserted between these two would show the
// message as well.
bool RoundManager::ShowsVersusMessage(int32_t mode) {
    return mode >= GameMode::ArcadeSide0Challenged && mode <= GameMode::Versus;
}

// When one side was challenged, the answer is the opposite side; against the computer it is the
// human's side.
int32_t RoundManager::VersusMessagePlayer(int32_t mode) {
    switch (mode) {
        case GameMode::ArcadeSide0Challenged: return 1;
        case GameMode::ArcadeSide1Challenged: return 0;
        case GameMode::VersusComputer: return GetHumanSide() == 1 ? 1 : 0;
        default: return 0;
    }
}

void RoundManager::ShowVersusMessage() {
    const GameState& game = GetGameState();
    // A second call while the message is still up spawns nothing.
    if (!ShowsVersusMessage(game.mode) || BannerAlive(Banner::VersusMessage)) return;
    EffectEvent ev;
    ev.Reset();
    ev.effectNo = Banner::VersusMessage;
    ev.priority = static_cast<int32_t>(TaskPriority(kBannerLevel));
    ev.priSub = 1;
    ev.ownerList = &effects;
    ev.side = VersusMessagePlayer(game.mode);
    for (int s = 0; s < 2; ++s) ev.exParam[s] = static_cast<float>(game.selection[s].character);
    GetEffectServices().SpawnCommon(ev, GetManager(), GetScene());
}

void RoundManager::EndVersusMessage() {
    if (BannerAlive(Banner::VersusMessage)) effects.FindAndNotify(Banner::VersusMessage, -1, 0);
}

// A banner the effects never made counts as ended.
bool RoundManager::BannerAlive(int32_t number) { return effects.Contains(number, -1, 0); }

// The current handler runs on to its end after this call, and the new state's handler first runs
// in the next Step. enteredNext_ carries the news across, so Entered answers true in that first
// frame.
void RoundManager::ChangeState(int32_t state) {
    prevState_ = state_;
    state_ = state;
    enteredNext_ = 1;
    // Once the log is full, later changes are dropped and the earliest ones stay.
    if (logCount_ < kStateLogSize) stateLog_[logCount_++] = state;
}

// Disabling the group is not enough on its own: presses already recorded would remain, so the
// records are cleared too. StartRound enables the group again.
void RoundManager::LockInput() {
    GetGameInputs().groupDisabled[GameInputs::kPlayerGroup] = 1;
    ClearPlayerRecords();
}

void RoundManager::RaiseResultShown() {
    if (resultShownRaised) return;
    resultShownRaised = 1;
    GetBattleState().resultShown = 1;
}

void RoundManager::BookSurvival() {
    if (survivalBooked) return;
    // Set before the tests, so a round is looked at once even if it does not qualify. States 13
    // and 18 both call this, because a skipped result can reach 18 without passing 13.
    survivalBooked = 1;
    GameState& game = GetGameState();
    if (game.mode != GameMode::Survival || !winner || winner->side != GetHumanSide()) return;
    kdcs::sr::RoundRecord r{};
    r.winner = game.selection[winner->side];
    r.loser = game.selection[1 - winner->side];
    r.winnerHealth = nullptr;
    r.winnerWord = 0;
    r.winnerLevel = nullptr;
    r.r = static_cast<float>(GetBattleState().timer);
    kdcs::sr::GetSrInfo().OnRoundEnd(r);
}

void RoundManager::StartRound() {
    BattleState& b = GetBattleState();
    b.roundIntro = 0;
    for (int side = 0; side < 2; ++side) {
        if (PlayerTask* f = Fighter(side)) f->actionFlag.Clear(FighterBit::OutOfControl);
        if (PlayerTask* c = players ? players->GetCompanion(side) : nullptr)
            c->actionFlag.Clear(FighterBit::OutOfControl);
    }
    // The reset comes before the demo or normal settings are written, so it cannot undo them.
    b.Reset();
    if (b.dimmingFade) b.dimmingFade->Reset();
    if (b.demo) {
        b.noDamage = 1;
        b.hudHidden = 1;
        for (int side = 0; side < 2; ++side)
            if (PlayerTask* f = Fighter(side)) f->magic = f->magicMax;
    } else {
        b.specialFinish = 0;
        b.SetTimerStopped(0);
    }
    GameInputs& inputs = GetGameInputs();
    inputs.groupDisabled[GameInputs::kPlayerGroup] = 0;
    ClearPlayerRecords();
    // Bindings are copied after the records were cleared, so they hold whatever Clear does to a
    // record.
    for (int s = 0; s < kPlayerRecords; ++s)
        inputs.Record(GameInputs::kPlayerGroup, s).bindings = inputs.Record(GameInputs::kSecondGroup, s).bindings;
    // Re-arms AwardRound, RaiseResultShown and BookSurvival; without this the next round would
    // never be counted.
    roundAwarded = resultShownRaised = survivalBooked = 0;
    b.resultShown = 0;
    if (GetGameState().mode == GameMode::TimeAttack) kdcs::ta::GetTAInfo().stopped = 0;
}

// Leaves the fight for state 5 on codes 1 to 4, state 8 on 5 to 7 and state 11 on 8. Code 4, for
// example, makes side 1 the winner, sets declaredDefeat, adds one to roundWins[1] and goes to
// state 5.
void RoundManager::DecideRound(int32_t code) {
    BattleState& b = GetBattleState();
    GameState& game = GetGameState();
    fighting = 0;
    b.noDamage = b.roundDecided = 1;
    b.scoringOn = 0;
    winner = Winner(code);
    loser = Loser(code);
    int32_t next = 5;
    if (code == 3 || code == 4) declaredDefeat = 1;
    if (code >= 5 && code <= 7) {
        // A time over or double knock-out locks the input at once, while a single knock-out leaves
        // it open until StateAfterKnockOut has counted to 120.
        LockInput();
        next = 8;
    } else if (code == 8) {
        LockInput();
        next = 11;
    }
    roundResult = code;
    // The win has to be counted before CheckMatchEnd, which compares the counts, and the result
    // recorded below depends on what that finds.
    AwardRound(code);
    CheckMatchEnd();
    if (b.matchResult != BattleState::kMatchOpen) {
        if (b.matchResult == BattleState::kMatchDrawn)
            game.FinishBattle();
        else
            game.RecordBattleResult(b.matchWinnerSide, b.matchLoserSide);
    }
    b.SetTimerStopped(1);
    ChangeState(next);
    if (game.mode == GameMode::TimeAttack) kdcs::ta::GetTAInfo().stopped = 1;
    const bool arcade = game.mode == GameMode::ArcadeSide0 || game.mode == GameMode::ArcadeSide1;
    const bool won = b.matchResult == BattleState::kMatchSide0 || b.matchResult == BattleState::kMatchSide1;
    if (arcade && won && b.singlePlayer) {
        const PlayerProgress& p = game.progress[b.matchWinnerSide];
        if (p.battleIndex == 8 && !p.finished) game.playing = 0;
    }
}

int32_t RoundManager::WinnerBanner() const {
    const int32_t code = roundResult;
    // Draws are answered first because they have no winner, and the lines below would treat a
    // missing winner as side 0.
    if (code == 7 || code == 8) return Banner::Draw;
    const int32_t side = winner ? winner->side : 0;
    const int32_t mode = GetGameState().mode;
    if (!GetBattleState().singlePlayer) return side == 0 ? Banner::Player1Wins : Banner::Player2Wins;
    if (IsSingleRoundMode(mode)) return side == GetHumanSide() ? Banner::YouWin : Banner::YouLose;
    if (mode == GameMode::ArcadeSide0) return side == 0 ? Banner::YouWin : Banner::YouLose;
    return side == 1 ? Banner::YouWin : Banner::YouLose;
}

// --- states -------------------------------------------------------------------

void RoundManager::StateWait() {
    if (!started) return;
    BattleState& b = GetBattleState();
    GameState& game = GetGameState();
    if (game.mode == GameMode::Training) {
        game.SetPlaying();
        // Training shows no round or fight banner and leaves roundNumber alone; state 3 counts on
        // from 60 instead of from 0.
        counter = 60;
        ChangeState(3);
        return;
    }
    b.roundIntro = 1;
    game.SetPlaying();
    ++roundNumber;
    if (b.IsFinalRound())
        SpawnBanner(Banner::FinalRound);
    else
        SpawnBanner(Banner::Round, static_cast<float>(roundNumber));
    counter = 0;
    ChangeState(1);
}

void RoundManager::StateKnockOut() {
    // The first frame only starts the slow motion, lowers the music and plays the sound. The
    // banner follows in the second frame.
    if (Entered()) {
        counter = 0;
        GetBattleState().StartSlowMotion(8, 60, 60);
        FadeBGMVolume(0.2f, 10);
        PlaySECommon(kKnockOutSound);
        return;
    }
    if (declaredDefeat) {
        // A declared defeat gets its own banner and no world freeze.
        SpawnBanner(Banner::DefeatKO);
    } else {
        SpawnBanner(Banner::KnockOut);
        SetWorldFreeze(60);
    }
    counter = 0;
    resultPosted = 0;
    ChangeState(7);
}

void RoundManager::StatePerfect() {
    if (IsResultSkipped()) {
        ChangeState(18);
        return;
    }
    // Waits for the winner's banner to end so that the two do not overlap. Storing Perfect in
    // banner then makes state 14 wait for this one.
    if (BannerAlive(banner)) return;
    SpawnBanner(Banner::Perfect);
    banner = Banner::Perfect;
    ChangeState(14);
}

// Event 16 goes out at frame 60 and the input locks at 120. After that, once both sides have
// settled, the result event is posted a single time, and the following frames wait for both win
// poses or a skip.
void RoundManager::StateAfterKnockOut() {
    BattleState& b = GetBattleState();
    ++counter;
    if (counter == 60) PostCharaEvent16();
    if (counter == 120) LockInput();
    if (counter <= 120) return;
    if (resultPosted) {
        if (IsResultSkipped()) {
            ChangeState(18);
            return;
        }
        if (b.winPoseDone[0] && b.winPoseDone[1]) {
            counter = 0;
            // State 15 leads straight to 18, so a declared defeat shows no winner banner and no
            // score display.
            ChangeState(declaredDefeat ? 15 : 13);
            return;
        }
    }
    if (!resultPosted && b.settled[0] && b.settled[1]) {
        if (GetGameState().mode == GameMode::Training) {
            FadeBGMVolume(1.0f, 100);
            ChangeState(18);
            return;
        }
        PostCharaEvent9(roundResult, 0);
        FadeBGMVolume(1.0f, 100);
        resultPosted = 1;
    }
    // The way out if the fighters never settle: after 1000 frames a skip is accepted even though
    // no result was posted.
    if (counter > 1000 && IsResultSkipped()) ChangeState(18);
}

void RoundManager::StateTimeOverWait() {
    // The freeze from state 8 holds as long as the banner lives, and the result event is posted
    // only once the world moves again.
    if (BannerAlive(Banner::TimeOver)) return;
    SetWorldFreeze(0);
    PostCharaEvent9(roundResult, 0);
    ChangeState(10);
    counter = 0;
}

void RoundManager::StateTimeOverResult() {
    BattleState& b = GetBattleState();
    ++counter;
    if (b.winPoseDone[0] && b.winPoseDone[1]) {
        ChangeState(13);
        return;
    }
    // A skip counts only after the winner's win action has started. A draw has no winner, so it
    // waits for both poses.
    if (winner && b.winActionStarted[winner->side] && IsResultSkipped()) ChangeState(18);
}

void RoundManager::StateDoubleKnockOut() {
    if (Entered()) {
        counter = 0;
        ++counter;
        return;
    }
    ++counter;
    SpawnBanner(Banner::DoubleKO);
    SetWorldFreeze(kFreezeHold);
    // State 12 takes a counter of 0 as the sign of its first pass, so it must be reset here.
    counter = 0;
    ChangeState(12);
}

void RoundManager::StateDoubleKnockOutWait() {
    if (BannerAlive(Banner::DoubleKO)) return;
    BattleState& b = GetBattleState();
    // Done once, in the first frame after the banner has ended; later frames only wait for both
    // sides to settle.
    if (counter == 0) {
        PostCharaEvent16();
        SetWorldFreeze(0);
        b.StartSlowMotion(8, 0, 60);
        PostCharaEvent9(roundResult, 0);
    }
    ++counter;
    if (b.settled[0] && b.settled[1]) ChangeState(13);
}

void RoundManager::StateWinnerBanner() {
    RaiseResultShown();
    banner = WinnerBanner();
    SpawnBanner(banner);
    // Full life earns the extra banner only for a human winner. State 6 shows it and then joins
    // the usual path at 14.
    const bool perfect = winner && !winner->cpuControlled && winner->life >= winner->lifeMax;
    ChangeState(perfect ? 6 : 14);
    BookSurvival();
}

void RoundManager::StateBannerWait() {
    if (IsResultSkipped()) {
        ChangeState(18);
        return;
    }
    if (BannerAlive(banner)) return;
    const int32_t mode = GetGameState().mode;
    // The score display needs one of the remaining modes, a human winner and a single-player
    // battle; in all other cases the round goes straight to its end.
    const bool scoreMode = mode != GameMode::VersusComputer && mode != GameMode::Versus && mode != GameMode::Survival &&
                           mode != GameMode::Story && mode != GameMode::TimeAttack;
    const bool humanWinner = winner && !winner->cpuControlled;
    ChangeState(scoreMode && humanWinner && GetBattleState().singlePlayer ? 16 : 18);
}

void RoundManager::StateScore() {
    // Cleared first because state 17 leaves as soon as this is set, and the display receives its
    // address.
    scoreDone = 0;
    // The display adds the score itself once it has shown it.
    scoreTask_ = RoundScore::Create(GetManager(), GetScene(), winner, &scoreDone);
    if (scoreTask_) scoreTask_->SetOwnerLink(&scoreTask_);
    ChangeState(17);
}

void RoundManager::StateRoundEnd() {
    BattleState& b = GetBattleState();
    // Tested every frame and before the fade check, so a revival that becomes pending during the
    // fade-out still takes over.
    if (b.revivalPending) {
        RaiseResultShown();
        BookSurvival();
        ChangeState(19);
        return;
    }
    if (Entered()) {
        SetFadeColor(0xFF000000u);
        SetFadeTimeDefault();
        FadeOut();
        RaiseResultShown();
        BookSurvival();
    }
    if (!IsFadeEnd()) return;
    // Banners are removed only when the fade has finished, so they do not vanish in plain view.
    EndBanners();
    // A skipped display: the score is added here, and the display ends
    // without adding it.
    if (!scoreDone && winner && b.singlePlayer)
        GetGameState().AddScore(winner->side, static_cast<uint32_t>(RoundScore::GetTotal(winner)));
    scoreDone = 1;
    if (scoreTask_) scoreTask_->Abandon();
    // A decided match ends this task here, while an open one resets the events and goes on to the
    // next round.
    if (b.matchResult != BattleState::kMatchOpen) {
        b.matchOver = 1;
        SetAlive(false);
        return;
    }
    ResetCharaEvents();
    PostCharaEvent17();
    PostCharaEvent7(0);
    ChangeState(21);
}

void RoundManager::StateRevival() {
    // The event is posted once on entry; the state then waits for revivalDone and fades out to
    // white, unlike the black of a normal round end.
    if (Entered()) PostCharaEvent14();
    if (!GetBattleState().revivalDone) return;
    SetFadeColor(0xFFFFFFFFu);
    SetFadeTimeDefault();
    FadeOut();
    ChangeState(20);
}

void RoundManager::StateNextRound() {
    if (Entered()) {
        counter = 0;
        scoreDone = 0;
        SetStageClampOff(false);
        SetScreenClampOff(false);
        // Runs behind the faded-out screen, so particles of the last round are gone before the
        // next fade-in.
        if (CParticleTask* particles = CParticleTask::Get()) particles->EndAllWorks();
    }
    ++counter;
    if (counter > kNextRoundWait) {
        SetFadeTimeDefault();
        FadeIn();
        ChangeState(22);
    }
}

// Runs one state per call. The state is remembered before the switch so that the end can tell
// whether the handler moved on.
void RoundManager::Step() {
    entered_ = enteredNext_ || entered_;
    enteredNext_ = 0;
    const int32_t running = state_;
    switch (state_) {
        case 0: StateWait(); break;
        case 1:
            // The old value is compared, so a wait of 3 would pass on the fourth frame, after 0, 1
            // and 2 have failed. State 3 counts in the same way.
            if (counter++ >= kRoundBannerWait) {
                counter = 0;
                ChangeState(2);
            }
            break;
        case 2:
            SpawnBanner(Banner::Fight);
            counter = 0;
            ChangeState(3);
            break;
        case 3:
            if (counter++ >= kFightBannerWait) {
                counter = 0;
                // Until this point the player input may still be disabled from the last round;
                // StartRound opens it just before judging begins.
                StartRound();
                fighting = 1;
                ChangeState(4);
            }
            break;
        case 4:
            // A code of 0 keeps the fight going; any other ends it in this same frame.
            if (const int32_t code = Judge()) DecideRound(code);
            break;
        case 5: StateKnockOut(); break;
        case 6: StatePerfect(); break;
        case 7: StateAfterKnockOut(); break;
        case 8:
            // The freeze is held with no fixed end here: state 9 releases it when the banner is
            // gone.
            SetWorldFreeze(kFreezeHold);
            LockInput();
            SpawnBanner(Banner::TimeOver);
            counter = 0;
            ChangeState(9);
            break;
        case 9: StateTimeOverWait(); break;
        case 10: StateTimeOverResult(); break;
        case 11: StateDoubleKnockOut(); break;
        case 12: StateDoubleKnockOutWait(); break;
        case 13: StateWinnerBanner(); break;
        case 14: StateBannerWait(); break;
        case 15: ChangeState(18); break;
        case 16: StateScore(); break;
        case 17:
            // Left by a skip or when the display reports itself done. After a skip scoreDone is
            // still 0, which tells state 18 to add the score.
            if (IsResultSkipped() || scoreDone) ChangeState(18);
            break;
        case 18: StateRoundEnd(); break;
        case 19: StateRevival(); break;
        case 20:
            if (IsFadeEnd()) {
                // The request is consumed here so that it cannot answer a later revival, and the
                // match is over once the white fade has ended.
                GetBattleState().revivalDone = 0;
                GetBattleState().matchOver = 1;
                SetAlive(false);
            }
            break;
        case 21: StateNextRound(); break;
        case 22:
            // Asks for the particle clearing just before state 0 begins the next round.
            GetBattleState().particleClearRequest = 1;
            ChangeState(0);
            break;
        default: break;
    }
    // The entered flag holds for the first frame a state runs.
    if (running == state_) entered_ = 0;
}
