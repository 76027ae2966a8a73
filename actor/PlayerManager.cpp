/*
 * Runs the two fighters and their companions through each frame and settles what happens when
 * their attacks meet. Step fixes an order with BuildFighterOrder, then finishes each phase for the
 * listed tasks before the next begins; movement, push and clamps sit between copying position to
 * workPosition and copying it back. ResolveThrowClash and ResolveSimultaneousHits edit paired hit
 * records, landedHit on one fighter and receivedHit on the other, so both sides must change
 * together.
 */
#include "actor/PlayerManager.h"

#include <new>

#include "actor/CharaResource.h"
#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"
#include "app/GameState.h"
#include "app/ModeInfo.h"
#include "app/BattleState.h"
#include "engine/NextDebug.h"

namespace {

constexpr int32_t kDeviceCount = 4;
constexpr float kAirborneHeight = 0.15f;
constexpr float kPaletteStep = 0.01f;

// Stun, hit-stop or freeze is each enough to stop a task. Step asks again in each phase that
// depends on it, so a stop set in an early phase counts for later ones of the same frame.
bool IsStoppedTask(PlayerTask* t) { return t->stunCount > 0 || t->GetHitStop() > 0 || t->GetFreeze() > 0; }

// Stopped by its stun count alone: hit-stop and freeze are both over.
bool IsStunOnly(PlayerTask* t) { return t->stunCount > 0 && t->GetHitStop() <= 0 && t->GetFreeze() <= 0; }

bool LandedThrow(const PlayerTask* f) {
    return f->landedHit.valid != 0 && (f->landedHit.hit.flags & HitFlag::Throws) != 0;
}

// The strength of a landed hit in a trade.
int32_t HitPriority(const AttackRecord& hit) {
    // The first match decides, so a throw that is also special ranks 5. ThroughGuard400 and level
    // 4 share rank 3.
    if (hit.flags & HitFlag::Throws) return 5;
    if (hit.flags & HitFlag::Special) return 4;
    if (hit.flags & HitFlag::ThroughGuard400) return 3;
    switch (hit.level) {
        case 1:
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        default: return 0;
    }
}

}  // namespace

PlayerManagerTask* PlayerManagerTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t level) {
    return new (std::nothrow) PlayerManagerTask(manager, scene, TaskPriority(level));
}

PlayerManagerTask::PlayerManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CharaTask(0, manager, scene, priority) {}

PlayerManagerTask::~PlayerManagerTask() {
    modelManager.Release();
    modelManager.Detach();
    // Sharers of player 1's files go first.
    for (int p = kPlayers - 1; p >= 0; --p) resources[p].Release();
    for (int p = 0; p < kPlayers; ++p) {
        entries[p] = PlayerEntry{};
        entrySet[p] = 0;
        fighters[p] = FighterPair{};
    }
    playerCount = loadIndex = loadStage = orderCounter = drawOrderLocked = 0;
    BattleState& battle = GetBattleState();
    // Another manager may have been entered there since; its pointer must stay.
    if (battle.playerManager == this) battle.playerManager = nullptr;
}

int32_t PlayerManagerTask::SetPlayerEntry(int32_t slot, int32_t device, int32_t character, int32_t colour,
                                          int32_t extra) {
    // Every path returns extra, so the result does not tell whether the entry was taken. A slot
    // once set refuses later entries.
    if (slot < 0 || slot >= kPlayers || entrySet[slot]) return extra;
    if (!CharaPath::IsValidChara(character) || colour < 0) {
        NextDebug::Printf("PlayerManager: entry %d refused (character %d, colour %d)\n", slot, character, colour);
        return extra;
    }
    PlayerEntry& e = entries[slot];
    e.side = slot;
    // A device outside 0 to 3 becomes -1. A colour that is too high is replaced below, while a
    // negative one was refused above.
    e.device = device >= 0 && device < kDeviceCount ? device : -1;
    e.character = character;
    e.colour = colour >= CharaPath::kVariantCount ? kFallbackColour : colour;
    e.extra = extra;
    entrySet[slot] = 1;
    ++playerCount;
    return extra;
}

bool PlayerManagerTask::SameCharacter() const {
    return entrySet[0] && entrySet[1] && entries[0].character == entries[1].character;
}

bool PlayerManagerTask::RequestLoad() {
    if (!IsLoaded()) QueueLoads(SameCharacter());
    return true;
}

bool PlayerManagerTask::Initialise() { return LoadStep(SameCharacter()); }

PlayerTask* PlayerManagerTask::GetFighter(int player) const {
    return player >= 0 && player < kPlayers ? fighters[player].fighter : nullptr;
}

PlayerTask* PlayerManagerTask::GetCompanion(int player) const {
    return player >= 0 && player < kPlayers ? fighters[player].companion : nullptr;
}

// Matches main fighters only: a companion gets null, as does a fighter whose other side is empty.
PlayerTask* PlayerManagerTask::GetOpponentOf(const PlayerTask* fighter) const {
    if (!fighter) return nullptr;
    if (fighters[0].fighter == fighter) return fighters[1].fighter;
    if (fighters[1].fighter == fighter) return fighters[0].fighter;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The per-frame step
// ---------------------------------------------------------------------------

int PlayerManagerTask::BuildFighterOrder(PlayerTask* out[kOrderSize]) {
    PlayerTask* a = fighters[0].fighter;
    PlayerTask* b = fighters[1].fighter;
    int first = 0;
    bool ruled = true;  // false while the turn-about of the counter decides
    if (a && b) {
        const uint32_t fa = a->actionFlag.Get(), fb = b->actionFlag.Get();
        auto decide = [&](uint32_t bit, int& result) {
            const bool ha = (fa & bit) != 0, hb = (fb & bit) != 0;
            if (ha == hb) return ha;  // both: player 1 first; neither: undecided
            // With Held on player 1 alone the result is 1, so player 2 goes first.
            result = ha ? 1 : 0;      // the other one first
            return true;
        };
        if ((fa & FighterBit::OutOfControl) && (fb & FighterBit::OutOfControl)) {
            first = 0;
        } else if (!decide(FighterBit::Held, first) && !decide(FighterBit::InHitReaction, first)) {
            // Even counts put player 2 first and odd ones player 1, so the lead changes from frame
            // to frame.
            first = (orderCounter & 1) ? 0 : 1;
            ruled = false;
        }
    } else {
        first = a ? 0 : 1;
    }
    ++orderCounter;
    // The debug line when a rule turns the order; the frame-by-frame
    // turn-about of two free fighters prints nothing.
    if (ruled && first != firstPlayer) NextDebug::Printf(first == 0 ? "1P[ o ] 2P[ x ]\n" : "1P[ x ] 2P[ o ]\n");
    firstPlayer = first;

    int n = 0;
    for (int p : {first, 1 - first}) {
        // A companion is listed right after its fighter and only together with it, which gives at
        // most four entries.
        if (!fighters[p].fighter) continue;
        out[n++] = fighters[p].fighter;
        if (fighters[p].companion) out[n++] = fighters[p].companion;
    }
    return n;
}

void PlayerManagerTask::Step() {
    if (playerCount == 0) return;
    PlayerTask* list[kOrderSize] = {};
    const int n = BuildFighterOrder(list);
    if (n == 0) return;
    auto each = [&](auto&& fn) {
        for (int i = 0; i < n; ++i) fn(list[i]);
    };
    auto running = [&](auto&& fn) {
        for (int i = 0; i < n; ++i)
            if (!IsStoppedTask(list[i])) fn(list[i]);
    };

    each([](PlayerTask* t) { t->ReadInput(); });
    each([](PlayerTask* t) { t->RunDeferredExit(); });
    each([](PlayerTask* t) { t->ResolveLandedHit(); });
    each([](PlayerTask* t) {
        if (!t->TakeDirectHit()) t->ApplyReceivedHit();
    });
    running([](PlayerTask* t) {
        t->CheckThrowConnect();
        t->BeginThrowHold();
    });
    // A stopped task keeps its former Airborne bit; a height of exactly kAirborneHeight still
    // counts as grounded.
    running([](PlayerTask* t) { t->actionFlag.Put(FighterBit::Airborne, t->GetPosition()[1] > kAirborneHeight); });
    each([](PlayerTask* t) {
        t->StartThrowActions();
        t->UpdateCommandInput();
    });
    each([](PlayerTask* t) { t->CallActionHandler(); });
    each([](PlayerTask* t) {
        // forcedStep lets a stopped task advance its motion and script all the same.
        if (IsStoppedTask(t) && !t->forcedStep) return;
        t->AdvanceMotionTime();
        t->RunScript();
    });
    // From here to the copy back, a new place must go into workPosition: a value written to
    // position alone is overwritten at the end of the step.
    each([](PlayerTask* t) {
        for (int k = 0; k < 3; ++k) t->workPosition[k] = t->position[k];
        t->workPositionSet = 1;
    });
    each([](PlayerTask* t) {
        const bool held = t->actionFlag.Test(FighterBit::InThrow | FighterBit::Held) != 0;
        // Stun alone does not pin a task that is in a throw or held: with stunCount 5 it moves,
        // but a hit-stop of 3 on top makes it skip this call.
        if (!IsStoppedTask(t) || (IsStunOnly(t) && held)) t->StepMovement(0);
    });
    each([](PlayerTask* t) { t->PassWallPush(); });
    running([](PlayerTask* t) { t->StepMovement(1); });
    running([](PlayerTask* t) {
        if (!t->xLocked) t->StepVertical();
    });
    // Each pair is handled once, 6 pairs for 4 tasks. The push comes before the clamps so that
    // they can still correct a place pushed past an edge.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) PushApart(list[i], list[j]);
    each([](PlayerTask* t) {
        ClampToStage(t);
        UpdateFighterBounds(t);
    });
    each([](PlayerTask* t) {
        for (int k = 0; k < 3; ++k) t->position[k] = t->workPosition[k];
        t->workPositionSet = 0;
    });
    modelManager.palettePhase += kPaletteStep;
    // Subtracting 1 rather than setting 0 keeps the remainder, so a cycle stays about 100 steps
    // long.
    if (modelManager.palettePhase > 1.0f) modelManager.palettePhase -= 1.0f;
}

// ---------------------------------------------------------------------------
// Arbitration after hit detection
// ---------------------------------------------------------------------------

void PlayerManagerTask::ResolveThrowClash() {
    if (!BothFighters()) return;
    const bool threw[kPlayers] = {LandedThrow(fighters[0].fighter), LandedThrow(fighters[1].fighter)};
    for (int p = 0; p < kPlayers; ++p) {
        PlayerTask* f = fighters[p].fighter;
        PlayerTask* o = fighters[1 - p].fighter;
        // A thrower that was itself hit loses the throw: the flags go from both copies of the hit,
        // while valid stays set. If both threw and both were hit, both throws go.
        if (!threw[p] || !f->receivedHit.valid) continue;
        f->landedHit.hit.flags &= ~uint32_t(HitFlag::Throws);
        o->receivedHit.hit.flags &= ~uint32_t(HitFlag::Throws);
    }
}

void PlayerManagerTask::ResolveSimultaneousHits() {
    if (!BothFighters()) return;
    PlayerTask* a = fighters[0].fighter;
    PlayerTask* b = fighters[1].fighter;
    if (a->hitByFighter && b->hitByFighter) {
        const AttackRecord& ha = a->landedHit.hit;
        const AttackRecord& hb = b->landedHit.hit;
        const bool special = ((ha.flags | hb.flags) & HitFlag::Special) != 0;
        const int32_t pa = HitPriority(ha), pb = HitPriority(hb);
        // A special on either side lets the trade stand, even against a throw, and so do equal
        // ranks. Level 3 against level 1 ranks 2 to 1: the level 1 hit is dropped from its
        // attacker's landed record and from the other's received one, and only the stronger hit
        // remains.
        if (!special && pa != pb) {
            PlayerTask* weak = pa < pb ? a : b;
            PlayerTask* strong = pa < pb ? b : a;
            weak->hitLanded = 0;
            weak->landedHit.valid = 0;
            strong->wasHit = 0;
            strong->receivedHit.valid = 0;
        }
    }
    // Cleared even when there was no trade, so that one fighter's mark cannot pair with the
    // other's from a later frame.
    a->hitByFighter = 0;
    b->hitByFighter = 0;
}

// ---------------------------------------------------------------------------
// Final victory
// ---------------------------------------------------------------------------

bool PlayerManagerTask::IsFinalVictory(const PlayerTask* fighter) const {
    const BattleState& battle = GetBattleState();
    if (!fighter || battle.matchResult == BattleState::kMatchOpen) return false;
    const GameState& game = GetGameState();
    const bool human = fighter->side == kdcs::GetKDCSInfo().playerSide;
    switch (game.mode) {
        case GameMode::Survival: return false;
        // The stage index counts from 0, so the last stage is kStages - 1; only the fighter on the
        // player's side qualifies.
        case GameMode::TimeAttack: return human && kdcs::ta::GetTAInfo().stageIndex >= kdcs::ta::KDCSTAInfo::kStages - 1;
        // The story's final-battle flag belongs to the story mode, which
        // does not exist yet: no story battle is final.
        case GameMode::Story: return false;
        default: break;
    }
    if (!battle.singlePlayer || fighter->side < 0 || fighter->side > 1) return false;
    const PlayerProgress& route = game.progress[fighter->side];
    return route.battleIndex == kRouteBattles - 1 && !route.finished;
}

void PlayerManagerTask::SetFinalVictoryPose(PlayerTask* fighter) {
    if (!fighter) return;
    GetGameState().playing = 0;
    BattleState& battle = GetBattleState();
    battle.specialFinish = 1;
    battle.revivalDone = 0;
    // The pose is left in reservedAction rather than started here.
    fighter->reservedAction = ActionKey("windn");
}
