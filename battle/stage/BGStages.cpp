/*
 * Picks the class for each stage kind and holds the reactions of the planet's and the ship's
 * objects. CreateStage finds a row by kind, calls its creator and gives the new stage its file
 * path; later the stage's CreateObjectTask chooses a task class by object name. The planet's tasks
 * count calls after a fall and then raise scriptState.signal, while the ship's crowd changes
 * action when a fighter falls or a round ends.
 */
#include "battle/stage/BGStages.h"

#include <new>
#include <string>

#include "actor/CharaEvent.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "app/StartupList.h"
#include "engine/NextRandom.h"

namespace {

constexpr int32_t kCaptain = 7;

// Gives every stage class a creator of the same signature, so the table can hold plain function
// pointers. The result is null when memory runs out.
template <class T>
BGTask* Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) T(manager, scene, priority);
}

using Creator = BGTask* (*)(INextTaskManager*, CNextScene*, uint32_t);

struct StageRow {
    const char* name;
    Creator create;
};

// The row's position is the stage kind, so the order must follow StageKind. "darkness" and
// "midtown" share one class and differ only in the name, and so in the file they load.
const StageRow kStages[StageKind::Count] = {
    {"planet", &BGPlanet::Create},   {"town", &BGTown::Create},     {"church", &BGChurch::Create},
    {"oriental", &BGOriental::Create}, {"desert", &BGDesert::Create}, {"forest", &BGForest::Create},
    {"ship", &BGShip::Create},       {"water", &BGWater::Create},   {"dwarf", &BGDwarf::Create},
    {"darkness", &BGDarkness::Create}, {"midtown", &BGDarkness::Create}, {"sunset", &BGSunset::Create},
};

uint32_t CountedDraw() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}

// The fighter of a side; null without a player manager or outside 0..1.
PlayerTask* FighterOf(int32_t side) {
    PlayerManagerTask* players = GetBattleState().playerManager;
    if (!players || side < 0 || side > 1) return nullptr;
    return players->GetFighter(side);
}

bool IsCaptain(const CharaTask* c) { return c && c->kindNo == kCaptain; }

}  // namespace

#define KD_STAGE_CREATOR(Name) \
    BGTask* Name::Create(INextTaskManager* m, CNextScene* s, uint32_t p) { return Make<Name>(m, s, p); }
KD_STAGE_CREATOR(BGPlanet)
KD_STAGE_CREATOR(BGTown)
KD_STAGE_CREATOR(BGChurch)
KD_STAGE_CREATOR(BGOriental)
KD_STAGE_CREATOR(BGDesert)
KD_STAGE_CREATOR(BGForest)
KD_STAGE_CREATOR(BGShip)
KD_STAGE_CREATOR(BGWater)
KD_STAGE_CREATOR(BGDwarf)
KD_STAGE_CREATOR(BGDarkness)
KD_STAGE_CREATOR(BGSunset)
#undef KD_STAGE_CREATOR

const char* BGTask::StageName(int32_t kind) {
    return kind >= 0 && kind < StageKind::Count ? kStages[kind].name : "";
}

// An unknown kind still gets a plain BGTask; null comes back only when the allocation fails.
BGTask* BGTask::CreateStage(int32_t kind, INextTaskManager* manager, CNextScene* scene) {
    BGTask* stage = kind >= 0 && kind < StageKind::Count ? kStages[kind].create(manager, scene, kPriority)
                                                          : new (std::nothrow) BGTask(manager, scene, kPriority);
    if (!stage) return nullptr;
    stage->SetStagePath(std::string("data\\bg\\") + StageName(kind));
    return stage;
}

BGCharaTask* BGPlanet::CreateObjectTask(ActionKey name, uint32_t priority) {
    // These tasks are made under children_, so the stage's Step runs them and its destructor
    // releases them.
    if (name == ActionKey{"planet"}) return new (std::nothrow) PlanetTask(children_, GetScene(), priority);
    if (name == ActionKey{"pnusa"}) return new (std::nothrow) UsaTask(children_, GetScene(), priority);
    return BGTask::CreateObjectTask(name, priority);
}

BGCharaTask* BGShip::CreateObjectTask(ActionKey name, uint32_t priority) {
    if (name == ActionKey{"MOA"} || name == ActionKey{"MOB"} || name == ActionKey{"MOC"})
        return new (std::nothrow) ShipMobTask(children_, GetScene(), priority);
    // Unlike the planet, the ship does not fall back to the base class, so its other objects are
    // ShipCharaTask and not BGStandTask.
    return new (std::nothrow) ShipCharaTask(children_, GetScene(), priority);
}

void BGShip::ResetForBattle() { ChangeAction("Stand0"); }

PlanetTask::PlanetTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : BGCharaTask(manager, scene, priority) {
    scriptState.signal = 0;
}

// While firstFrameCountdown is non-zero the count starts again from 0. If that holds for one call,
// the call leaves frames at 1, and the 51st finds 50 and raises the signal. It then stays raised
// until the next restart.
void PlanetTask::Down0_Update() {
    if (firstFrameCountdown != 0) {
        scriptState.signal = 0;
        frames = 0;
    }
    if (frames == 50) scriptState.signal = 1;
    ++frames;
}

UsaTask::UsaTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : BGCharaTask(manager, scene, priority) {
    scriptState.signal = 0;
}

void UsaTask::Down0_Update() {
    if (firstFrameCountdown != 0) {
        scriptState.signal = 0;
        // A draw of 17 leaves 5 and gives a wait of 10 calls; a draw of 12 gives 0, and the signal
        // is raised in this same call. Once past 0 the countdown goes negative and does not raise
        // it again.
        countdown = static_cast<int32_t>(CountedDraw() % 6u) * 2;
    }
    if (countdown == 0) scriptState.signal = 1;
    --countdown;
}

void ShipMobTask::OnFighterDown(const CharaEvent& e) {
    const PlayerTask* fallen = FighterOf(e.I(0));
    // "Down1" is for a Captain who falls while the fighter at link 0 is not one as well. The null
    // test inside IsCaptain comes first, so GetLink is not reached without a fighter.
    const bool captainFell = IsCaptain(fallen) && !IsCaptain(fallen->GetLink(0));
    EnterAction(captainFell ? "Down1" : "Down0");
}

void ShipMobTask::OnRoundResult(const CharaEvent& e) {
    const int32_t code = e.I(0);
    if (!scriptState.script || code == 0) return;
    // These two codes name no winning side and get the groan whoever is fighting.
    if (code == 7 || code == 8) {
        ChangeAction("Lose0");
        return;
    }
    // Odd codes 1 to 5 point to side 0 and even codes 2 to 6 to side 1. With code 4, a side 1
    // fighter who is not the Captain but has him at link 0 gives "Lose0". Any other outcome,
    // including no winner found, ends in "Win0".
    const PlayerTask* winner = nullptr;
    if (code == 1 || code == 3 || code == 5) winner = FighterOf(0);
    if (code == 2 || code == 4 || code == 6) winner = FighterOf(1);
    if (IsCaptain(winner))
        ChangeAction("Win0");
    else if (winner && IsCaptain(winner->GetLink(0)))
        ChangeAction("Lose0");
    else
        ChangeAction("Win0");
}

namespace {
// Turns the sort's bool into an int result: 0 for success, -1 for failure.
int SortBGActions() { return BGCharaTask::SortActionTable() ? 0 : -1; }
}  // namespace

void RegisterStageModules() {
    // Makes a repeated call harmless: the entries are registered once per process.
    static bool registered = false;
    if (registered) return;
    registered = true;
    using P = StartupPhase;
    StartupList& list = GetStartupList();
    list.Register({P::ResidentData, 250, "BG action table", SortBGActions, nullptr});
    list.Register({P::ProcessStart, 1401, "BGDesert", BGDesert::StaticInit, nullptr});
    list.Register({P::ProcessStart, 1402, "BGForest", BGForest::StaticInit, nullptr});
    list.Register({P::ProcessStart, 1403, "BGPlanet", BGPlanet::StaticInit, nullptr});
    list.Register({P::ProcessStart, 1404, "BGShip", BGShip::StaticInit, nullptr});
    list.Register({P::ProcessStart, 1405, "BGTown", BGTown::StaticInit, nullptr});
    list.Register({P::ProcessStart, 1406, "BGWater", BGWater::StaticInit, nullptr});
}
