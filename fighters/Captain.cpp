/*
 * Provides a fighter's action table, charge and heat-up commands, handlers and battle hooks.
 * CheckGroundSpecialCommands requests an action by key, the table's handler then runs each frame,
 * and all of them return to Stand0 when the motion ends. Heat-up ties several parts together:
 * entering CAsp1A or CAsp1C spends some of its time, and while it lasts ordinary attacks push back
 * harder as the combo grows. EndInterruptedEffects is the shared clean-up for a new special, an
 * unguarded hit and a counter.
 */
#include "fighters/Captain.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "actor/CharaEvent.h"
#include "input/GameInputHistory.h"
#include "app/GameServices.h"
#include "app/GameStateWords.h"
#include "engine/NextCloth.h"
#include "fighters/ClothPointManager.h"

namespace {

using C = Captain;
PlayerHandler H(void (Captain::*h)()) { return static_cast<PlayerHandler>(h); }

// Sorted in place by SortActionTable, so it can't be const. Only CAsp1A and CAsp1C have
// Dash_Enter; the other dash rows start without paying its heat-up cost.
ActionTableEntry g_table[Captain::kActionCount] = {
    {"CAsp1A", H(&C::Dash_Update), H(&C::Dash_Enter)},
    {"CAsp1C", H(&C::Dash_Update), H(&C::Dash_Enter)},
    {"CAsp1ACr", H(&C::Dash_Update)},
    {"CAsp1CCr", H(&C::Dash_Update)},
    {"CAsp2B", H(&C::Dash_Update)},
    {"CAsp2D", H(&C::Dash_Update)},
    {"CAsp5", H(&C::Rise_Update)},
    {"CAsp5Cr", H(&C::Rise_Update)},
    {"CAsp6", H(&C::Rise_Update)},
    {"CAsp6Cr", H(&C::Rise_Update)},
    {"CAhsp1", H(&C::CAhsp1_Update)},
    {"CAhsp2", H(&C::CAhsp2_Update), H(&C::CAhsp2_Enter)},
};

constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 15, 30, 35, 34};
constexpr int32_t kChainFirsts[4] = {74, 82, 86, 94};
constexpr NextClothCapsule kClothPairs[8] = {{50, 51, 1.5f}, {51, 52, 1.5f}, {54, 55, 1.5f}, {55, 56, 1.5f},
                                             {50, 55, 1.0f}, {51, 54, 1.0f}, {50, 54, 1.0f}, {51, 55, 1.0f}};
constexpr int32_t kVariantVoice = 9;

}  // namespace

PlayerTask* Captain::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Captain(manager, scene, priority);
}

void Captain::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Captain::ActionTable() { return g_table; }

Captain::Captain(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

void Captain::AddClothChains(ClothPointManager& c) {
    // Each chain runs from its first point to the one two further on, such as 74 to 76, with
    // nothing before it.
    for (int32_t first : kChainFirsts) c.AddChain(ClothPointManager::kNone, first, first + 2, true);
}

float Captain::PushBackFactor(int32_t n) {
    // Grows by 0.2 a hit and stops at 3: n = 3 gives 1.6, n = 10 or more gives 3. The cast to
    // float comes before the division, which in integers would drop the fraction.
    return 1.0f + std::min(static_cast<float>(n) * 2.0f / 10.0f, 2.0f);
}

void Captain::OnSetup() {
    ClothPointManager points;
    AddClothChains(points);
    // The null stands where a tuning table can be passed; this fighter supplies only the capsule
    // pairs.
    points.SetupModel(GetModelManager(), nullptr, kClothPairs, std::size(kClothPairs), "Captain");
}

// --- command checks -------------------------------------------------------------------

int32_t Captain::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // Read once, so all branches below judge the same button state.
    const bool a = IsButtonAPressedOrReleased(in, *this), b = IsButtonBPressedOrReleased(in, *this);
    const bool c = IsButtonCPressedOrReleased(in, *this), d = IsButtonDPressedOrReleased(in, *this);
    // First in priority, and B or D is tried before A or C. Without a stock, or with the matching
    // bit not allowed, the charge commands are still checked.
    if (CanSpendMPStock() && IsCommand23623(in, *this)) {
        if ((allowed & 0x20000) && (d || b)) {
            RequestAction("CAhsp2");
            return 1;
        }
        if ((allowed & 0x10000) && (c || a)) {
            RequestAction("CAhsp1");
            return 1;
        }
    }
    if (IsChargeDownUp40(in, *this)) {
        if ((allowed & 0x20) && c) {
            RequestAction("CAsp5");
            return 1;
        }
        if ((allowed & 0x10) && a) {
            RequestAction("CAsp6");
            return 1;
        }
    }
    // From here on a charge is required. D is tested before B, and both come before the A and C
    // dashes.
    if (!IsChargeBackForward45(in, *this)) return 0;
    if (allowed & 0x2) {
        if (d) {
            RequestAction("CAsp2D");
            return 1;
        }
        if (b) {
            RequestAction("CAsp2B");
            return 1;
        }
    }
    if (!(allowed & 0x1) || !(a || c)) return 0;
    // A later request replaces the earlier one.
    if (c) RequestAction("CAsp1C");
    // With A and C together both requests are made, and CAsp1A is the one that remains.
    if (a) RequestAction("CAsp1A");
    // Counts once per command even when both buttons came in, and only for this pair of dashes.
    if (IsStory() && IsSelectedSide()) ++GameStateSpecialMoves();
    return 1;
}

// --- handlers -------------------------------------------------------------------------

void Captain::Dash_Enter() {
    // The cost is taken once per dash and can't push the remaining time below 0.
    if (actionFlag.Test(FighterBit::HeatUp)) heatUpTime = std::max(0, heatUpTime - kDashHeatUpCost);
}

void Captain::Dash_Update() {
    EnterSpecialState();
    // Dust appears on frames 0, 3, 6 and so on, as long as the fighter is moving along the ground
    // and not stopped.
    if (actionFrameCount % 3 == 0 && !IsFighterStopped() && !actionFlag.Test(FighterBit::Airborne) &&
        velocity[0] != 0.0f)
        SpawnMoveDustEffect();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

void Captain::Rise_Update() {
    EnterSpecialState();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

// A landed catch shakes the screen, half as hard when it was guarded.
void Captain::CAhsp1_Update() {
    EnterSpecialState();
    // This method doesn't set the mark, so the event is posted again on each update until
    // scriptMarks[1] becomes nonzero or hitLanded returns to 0.
    if (hitLanded != 0 && scriptMarks[1] == 0) {
        const float s = scriptMarks[0] == 0 ? 1.0f : 0.5f;
        PostCharaEvent1(1, s, s, 16);
    }
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

// Effects left from the previous action end before this one starts its own.
void Captain::CAhsp2_Enter() { EndInterruptedEffects(); }

void Captain::CAhsp2_Update() { Rise_Update(); }

// --- other hooks ----------------------------------------------------------------------

void Captain::EndInterruptedEffects() {
    for (int32_t n : kInterrupted) effects.FindAndNotify(n, -1, 1);
}

void Captain::ApplyAttackModifiers(AttackRecord* r) {
    PlayerTask::ApplyAttackModifiers(r);
    // Special and ThroughGuard400 attacks keep the knock speeds the base class left; only the rest
    // are scaled, and only in heat-up.
    if (!r || !actionFlag.Test(FighterBit::HeatUp) || (r->flags & (HitFlag::Special | HitFlag::ThroughGuard400)))
        return;
    const IComboCounter& combo = GetCombo();
    // Horizontal scaling starts at the third hit: 2 hits leave the speed alone, 3 multiply it by
    // 1.6. The vertical part follows the tally with no such threshold, and a tally of 0 gives a
    // factor of 1.
    if (combo.GetHits() > 2) r->knockSpeed[0] *= PushBackFactor(combo.GetHits());
    r->knockSpeed[1] *= PushBackFactor(combo.GetTally());
}

// Runs as the hit lands, before the defender counts it: 19 earlier hits.
void Captain::OnHitConfirmed(int32_t, int32_t guarded) {
    // Testing for equality makes the call at one point of a combo instead of on each later hit as
    // well.
    if (!guarded && GetCombo().GetHits() == kAchievementHits) UnlockAchievement(kAchievement);
}

int32_t Captain::EvalScriptCondition(const ScriptParams& p) {
    switch (p.I(4)) {
        case 0: {
            CGameInput* in = PlayerInput();
            // True while D is not held, and also when there is no input to read.
            return in && IsButtonDHeld(*in, *this) ? 0 : 1;
        }
        // Compares horizontal distance only; a gap equal to the limit is already too far.
        case 1: return opponent && std::fabs(opponent->position[0] - position[0]) < p.F(12) ? 1 : 0;
        default: return 0;
    }
}

void Captain::SpawnStrongHitEffect(const HitRecord& hit, int32_t guarded) {
    PlayerTask::SpawnStrongHitEffect(hit, guarded);
    if (!guarded) EndInterruptedEffects();
}

void Captain::OnCounteredHook() { EndInterruptedEffects(); }

int32_t Captain::GetVoiceId(int32_t kind) { return VoiceFromTable(kVoices, kind); }

void Captain::PlayVoiceVariant(int32_t id) {
    int32_t voice = id;
    // Against Gunner any requested voice becomes voice 9 on channel 1. Otherwise voice 9 picks
    // channel 0 or 2 at random, and other voices play without touching the channel.
    if (OpponentIndex() == roster::kGunner) {
        voice = kVariantVoice;
        voiceChannel = 1;
    } else if (id == kVariantVoice) {
        voiceChannel = (CountedRandomInt() & 1u) ? 2 : 0;
    } else {
        PlayVoice(id, false);
        return;
    }
    // Saved and restored around the call, so the fixed setting doesn't carry over to later voices.
    const int32_t held = fixedVoiceChannel;
    fixedVoiceChannel = 1;
    PlayVoice(voice, false);
    fixedVoiceChannel = held;
}

void Captain::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    forOpponent = ActionKey{};
    if (OpponentIndex() == roster::kGunner) {
        // Both fighters get Appear3 so that they play the meeting together; in other matches the
        // opponent's key stays empty.
        own = "Appear3";
        forOpponent = "Appear3";
    } else {
        own = (ChoiceValue() & 1) == 0 ? "Appear2" : "Appear1";
    }
}

void Captain::GetWinActionName(ActionKey& out, int32_t) { out = (ChoiceValue() & 1) == 0 ? "win2" : "win1"; }

// Its own set's effects 0 and 1 are its dust clouds.
void Captain::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
