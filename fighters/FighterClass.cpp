/*
 * Looks up a fighter's per-character constants by its kindNo in one table, and turns hits and
 * defences into arcade points. A hit travels from AddHitScore through HitScoreBase and
 * ComputeHitScore, which work in hundreds of points, to AddScore, which checks mode, side, battle
 * state and opponent before it touches the total. The remaining helpers serve the derived classes
 * with command masks, a choice by held button or random draw, messages, achievements and effects.
 * Several of them quietly do nothing when the service they reach for is absent.
 */
#include "fighters/FighterClass.h"

#include <cstdio>
#include <new>

#include "actor/CharaServices.h"
#include "actor/FighterServices.h"
#include "actor/PlayerResource.h"
#include "app/BattleState.h"
#include "app/GameServices.h"
#include "app/GameStateWords.h"
#include "app/InfoText.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"

namespace roster {

namespace {

// One ranking: the classes of later Parts answer their rows too.
constexpr Constants kConstants[kCharaCount] = {
    {"Yusya", 3, 26, 9, 8.0f, 6.0f, 1},     {"Hime", 6, 2, 9, 8.0f, 6.0f, 1},
    {"Souryo", 4, 10, 9, 8.0f, 6.0f, 1},    {"Wizard", 1, 22, 9, 8.0f, 6.0f, 1},
    {"Assassin", 8, 6, 9, 8.0f, 6.0f, 2},   {"Gunner", 9, 22, 4, 12.0f, 12.0f, 1},
    {"Dancer", 10, 1, 9, 8.0f, 6.0f, 2},    {"Captain", 11, 4, 9, 8.0f, 6.0f, 1},
    {"Ninja", 2, 17, 9, 8.0f, 6.0f, 1},     {"Dwarf", 13, 2, 9, 8.0f, 6.0f, 1},
    {"DNight", 14, 4, 9, 8.0f, 6.0f, 1},    {"Necro", 12, 11, 9, 8.0f, 6.0f, 1},
    {"Odile", 7, 1, 9, 8.0f, 6.0f, 2},      {"Hero", 5, 1, 9, 8.0f, 6.0f, 1},
    {"LastBoss", 14, 4, 9, 8.0f, 6.0f, 1},
};

// The threshold is an inclusive upper limit of damage, not a lower one.
struct ScoreRow {
    int32_t threshold;
    int32_t score;
};
// Rows must stay in ascending order, because HitScoreBase returns the first one whose threshold
// reaches the damage. Damage 55 passes over 0 and 50 and stops at 60, which gives 3.
constexpr ScoreRow kHitScores[] = {{0, 0},     {50, 1},   {60, 3},   {80, 6},   {100, 8},
                                   {130, 10},  {150, 13}, {180, 16}, {200, 18}, {400, 20},
                                   {600, 23},  {800, 26}, {900, 30}, {1000, 35}, {10000, 50}};

}  // namespace

const Constants* ConstantsOf(int32_t chara) {
    return chara >= 0 && chara < kCharaCount ? &kConstants[chara] : nullptr;
}

int32_t HitScoreBase(int32_t damage) {
    for (const ScoreRow& r : kHitScores)
        if (r.threshold >= damage) return r.score;
    // Damage above 10000 runs past the last row.
    return 100;
}

// Special is tested first, so an attack that also carries ThroughGuard400 scores as special, where
// the base plays no part. For ThroughGuard400 the bonus fades as the combo grows: base 10 gives 30
// for a first hit, 20 with two earlier ones and 10 from four on.
int32_t ComputeHitScore(int32_t base, const IComboCounter& combo, uint32_t attackFlags) {
    int32_t score;
    if (attackFlags & HitFlag::Special) {
        const int32_t n = combo.GetSpecialHits();
        score = n < 2 ? 200 : n == 2 ? 50 : n < 10 ? 30 : 5;
    } else if (attackFlags & HitFlag::ThroughGuard400) {
        const int32_t n = combo.GetThroughGuardHits();
        score = n < 2 ? 2 * base + 10 : n < 4 ? base * 15 / 10 + 5 : base;
    } else {
        const int32_t n = combo.GetPlainHits();
        const int32_t tenths = n < 2 ? 9 : n == 2 ? 8 : n == 3 ? 7 : 6;
        // Multiplied before dividing, to keep the tenths: base 13 with three earlier hits is 13 *
        // 7 / 10 = 9. Dividing first would turn a base under 10 into 0.
        score = base * tenths / 10;
    }
    // A plain hit of base 0 or 1 truncates to 0 above and is raised to one here, worth 100 points.
    return score < 1 ? 1 : score;
}

}  // namespace roster

namespace {
// Used for a kindNo outside the table, so that the getters need no null test. Its last value still
// grants one jump during heat-up.
const roster::Constants kNoConstants = {"", 0, 0, 0, 0.0f, 0.0f, 1};
const roster::Constants& Row(int32_t chara) {
    const roster::Constants* c = roster::ConstantsOf(chara);
    return c ? *c : kNoConstants;
}
}  // namespace

FighterClass::FighterClass(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : PlayerTask(chara, manager, scene, priority) {}

int32_t FighterClass::GetCharaRank() { return Row(kindNo).rank; }
int32_t FighterClass::GetHeatUpEffectParam() { return Row(kindNo).heatUpEffectParam; }
int32_t FighterClass::GetCharaKindValue() { return Row(kindNo).kindValue; }
float FighterClass::GetCharaFactor() { return Row(kindNo).factor; }
float FighterClass::GetReservedValue() { return Row(kindNo).reserved; }
int32_t FighterClass::GetMaxJumpCount() {
    return actionFlag.Test(FighterBit::HeatUp) ? Row(kindNo).jumpsInHeatUp : 1;
}

// --- score ---------------------------------------------------------------------------

namespace {
bool ScoresForSide(int32_t side) {
    const int32_t mode = GameStateMode();
    return (mode == GameMode::ArcadeSide0 && side == 0) || (mode == GameMode::ArcadeSide1 && side == 1);
}
}  // namespace

void FighterClass::AddScore(int32_t points) {
    if (!ScoresForSide(side) || !GetBattleState().scoringOn) return;
    if (opponent && opponent->actionFlag.Test(FighterBit::KnockedOut)) return;
    // Must come before the cast below, where a negative count would wrap to a huge unsigned score.
    if (points <= 0) return;
    GameStateAddScore(side, static_cast<uint32_t>(points) * 100u);
}

void FighterClass::AddHitScore(int32_t damage, IComboCounter& combo, uint32_t attackFlags) {
    AddScore(roster::ComputeHitScore(roster::HitScoreBase(damage), combo, attackFlags));
}

void FighterClass::AddDefenseScore() {
    if (!ScoresForSide(side) || !GetBattleState().scoringOn) return;
    if (opponent && opponent->actionFlag.Test(FighterBit::KnockedOut)) return;
    // Already in full points, so it does not go through AddScore and its factor of 100.
    GameStateAddScore(side, 3000);
}

// --- helpers ---------------------------------------------------------------------------

int32_t FighterClass::OpponentIndex() const { return opponent ? opponent->kindNo : -1; }

uint32_t FighterClass::ChoiceValue() {
    const int32_t group = GetHeldButtonGroup();
    // Groups 1 and 2 become 0 and 1, so a caller that tests the lowest bit gets the held choice.
    // The generator is drawn from only when neither is held.
    if (group == 1 || group == 2) return static_cast<uint32_t>(group - 1);
    return CountedRandomInt();
}

void FighterClass::EnterSpecialState() {
    ignoreCommand.Assign(0xFFFFFFFFu);
    enableCommand.Assign(0);
}

void FighterClass::SpecialEnd() {
    EnterSpecialState();
    ChangeActionStand0();
}

void FighterClass::ApplyLongComboPushBonus(AttackRecord* record) {
    if (!record || !SurvivalRules()) return;
    // The combo counts the earlier hits only: this hit is counted later.
    const int32_t n = GetCombo().GetHits();
    // The factor is exactly 1.0 with 20 earlier hits and reaches 1.3 with 24. It multiplies the
    // record in place, so a second call for the same hit would compound.
    if (n >= 20 && !(record->flags & HitFlag::ThroughGuard))
        record->knockSpeed[0] *= 1.0f + static_cast<float>(n - 20) * 0.075f;
}

void FighterClass::ShowSideMessage(int32_t message) {
    if (side < 0 || side >= BattleState::kSides) return;
    IInfoFont* line = GetBattleState().infoText[side];
    const char* text = GetAsciiMessage(message);
    if (!line || !text) return;
    // Shown as it stands: the text takes no arguments.
    char buffer[256];
    // Texts longer than 255 bytes are cut to fit the buffer.
    std::snprintf(buffer, sizeof buffer, "%s", text);
    line->Push(buffer, 0, 0);
}

bool FighterClass::AttackConnected() const { return hitLanded != 0 && scriptMarks[0] == 0 && scriptMarks[1] == 0; }

bool FighterClass::IsArcade() const {
    const int32_t mode = GameStateMode();
    return mode == GameMode::ArcadeSide0 || mode == GameMode::ArcadeSide1;
}

bool FighterClass::IsStory() const { return GameStateMode() == GameMode::Story; }

void FighterClass::UnlockAchievement(int32_t number) {
    if (kdcs::IAchievement* a = kdcs::GetKDCSInfo().achievements) a->Unlock(number, device);
}

bool FighterClass::OwnEffectAlive(int32_t number) const { return effects.Contains(number, -1, 1); }

CharaTask* FighterClass::FindOwnEffect(int32_t number, int32_t subId) const {
    return GetEffectServices().FindAttached(effects, number, subId, 1);
}

// False means either that the effect was not found or that SendMessage answered zero.
bool FighterClass::SendOwnEffect(int32_t number, int32_t message) {
    CharaTask* e = FindOwnEffect(number);
    return e && GetEffectServices().SendMessage(e, message, nullptr, 0);
}

// The reference to an array of twelve makes a table of another length fail to compile, which is
// what the range test relies on.
int32_t FighterClass::VoiceFromTable(const int32_t (&table)[12], int32_t kind) {
    return kind >= 0 && kind < 12 ? table[kind] : -1;
}

void FighterClass::HintComputer(int32_t kind, float value) {
    if (resource && resource->think) resource->think->OnCharaHint(kind, value);
}

PlayerTask* CreateRosterFighter(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    // Tested before the allocation, so that no fighter is built on the fallback row. Null
    // therefore means a bad index or no memory.
    if (!roster::ConstantsOf(chara)) return nullptr;
    return new (std::nothrow) RosterFighter(chara, manager, scene, priority);
}
