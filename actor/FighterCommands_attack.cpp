// The fighter's attack starts from input: the cancel permissions of the
// current action, special moves, the normal attacks by button and posture
// (with their near versions and the training dummy's choice), and throws.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "actor/FighterCommands.h"
#include "input/GameInput.h"
#include "input/GameInputHistory.h"
#include "app/InfoText.h"
#include "text/MessageData.h"
#include "records/TrainingInfo.h"
#include "app/BattleState.h"

using namespace fightercmd;

namespace {

// Starts throws, special moves and normal attacks. CheckAttackInput picks the permission masks
// from actionWords, using sets 3 and 4 in place of 1 and 2 while the opponent reels, and hands
// them to TrySpecialMove and TryNormalAttack. For normal attacks the mask ends at the line tables,
// where a set bit lets a named attack go to RequestAction; -1 sets all bits. The training dummy's
// chosen button is tried before the real input. RequestAction may only keep the key, so success
// here means requested, not begun.
constexpr int32_t kReversalMessage = 316;

using NameGetter = ActionKey& (PlayerTask::*)(ActionKey&);

// One button's line of the ground attacks: the near-range kind, the mask
// bits of the near and the plain version, and their names.
struct GroundAttackLine {
    // Index into nearRanges. It is not the button number: B has kind 2 and C kind 1.
    int32_t kind;
    uint32_t nearBit;
    uint32_t plainBit;
    NameGetter nearName;
    NameGetter plainName;
};

// The values index the three line tables and match the dummy's setting, so the order must stay the
// same everywhere. kButtons also means that no button was pressed.
enum Button { kA, kB, kC, kD, kButtons };

// The near bit is the plain bit moved up by 16, and the sitting table moves both up by 4: for A,
// 0x1 and 0x10000 become 0x10 and 0x100000.
constexpr GroundAttackLine kStanding[kButtons] = {
    {0, 0x10000, 0x1, &PlayerTask::GetAtNSName, &PlayerTask::GetAtSName},
    {2, 0x20000, 0x2, &PlayerTask::GetAtNBName, &PlayerTask::GetAtBName},
    {1, 0x40000, 0x4, &PlayerTask::GetAtNHSName, &PlayerTask::GetAtHSName},
    {3, 0x80000, 0x8, &PlayerTask::GetAtNHBName, &PlayerTask::GetAtHBName},
};

constexpr GroundAttackLine kSitting[kButtons] = {
    {4, 0x100000, 0x10, &PlayerTask::GetAtSitNSName, &PlayerTask::GetAtSitSName},
    {6, 0x200000, 0x20, &PlayerTask::GetAtSitNBName, &PlayerTask::GetAtSitBName},
    {5, 0x400000, 0x40, &PlayerTask::GetAtSitNHSName, &PlayerTask::GetAtSitHSName},
    {7, 0x800000, 0x80, &PlayerTask::GetAtSitNHBName, &PlayerTask::GetAtSitHBName},
};

struct AirAttackLine {
    uint32_t bit;
    // Below this height the attack does not start; at exactly this height it does.
    float (PlayerTask::*minHeight)();
    const char* name;
};

constexpr AirAttackLine kAir[kButtons] = {
    {0x1, &PlayerTask::GetAtJSMinHeight, "AtJS"},
    {0x2, &PlayerTask::GetAtJBMinHeight, "AtJB"},
    {0x4, &PlayerTask::GetAtJHSMinHeight, "AtJHS"},
    {0x8, &PlayerTask::GetAtJHBMinHeight, "AtJHB"},
};

bool IsPressed(CGameInput& in, PlayerTask& f, int button) {
    switch (button) {
    case kA: return IsButtonAPressed(in, f);
    case kB: return IsButtonBPressed(in, f);
    case kC: return IsButtonCPressed(in, f);
    default: return IsButtonDPressed(in, f);
    }
}

// The first pressed button of D, C, B, A; kButtons when none.
int FirstPressedButton(CGameInput& in, PlayerTask& f) {
    for (int b : {kD, kC, kB, kA})
        if (IsPressed(in, f, b)) return b;
    return kButtons;
}

int32_t StartGroundLine(PlayerTask& f, const GroundAttackLine& line, uint32_t mask) {
    ActionKey name;
    // A near bit out of range falls back to the plain one. Mask 0x10001 gives A's near attack
    // close up and the plain one far away, while 0x10000 alone gives nothing far away.
    if ((mask & line.nearBit) && f.IsNearAttackRange(line.kind)) (f.*line.nearName)(name);
    else if (mask & line.plainBit) (f.*line.plainName)(name);
    else return 0;
    f.RequestAction(name);
    return 1;
}

int32_t StartAirLine(PlayerTask& f, const AirAttackLine& line, uint32_t mask) {
    if (!(mask & line.bit) || f.GetPosition()[1] < (f.*line.minHeight)()) return 0;
    f.RequestAction(line.name);
    return 1;
}

// The training dummy's attack button (0 A, 1 B, 2 C, 3 D), or -1 when this
// fighter is not the dummy or the setting chooses none.
int DummyAttackButton(const PlayerTask& f) {
    if (!IsTrainingMode() || f.trainingDummyMark == 0) return -1;
    const int32_t setting = GetTrainingInfo().GetDummyAttackButton();
    return setting >= 0 && setting < kButtons ? setting : -1;
}

int32_t DummyGroundAttack(PlayerTask& f, uint32_t mask) {
    const int button = DummyAttackButton(f);
    if (button < 0) return 0;
    // The dummy's table follows the opponent's posture, not its own: against a crouching opponent
    // it uses the sitting attacks.
    const bool opponentSits = f.opponent && f.opponent->actionFlag.Test(FighterBit::Crouching);
    return StartGroundLine(f, (opponentSits ? kSitting : kStanding)[button], mask);
}

int32_t DummyAirAttack(PlayerTask& f, uint32_t mask) {
    const int button = DummyAttackButton(f);
    return button < 0 ? 0 : StartAirLine(f, kAir[button], mask);
}

int32_t GroundAttack(PlayerTask& f, CGameInput& in, uint32_t mask, bool sitting) {
    if (DummyGroundAttack(f, mask)) return 1;
    // Lever attacks are tried before the plain buttons, which would otherwise take the same press.
    const int32_t lever = sitting ? f.CheckSitLeverAttack(in, static_cast<int32_t>(mask))
                                  : f.CheckStandLeverAttack(in, static_cast<int32_t>(mask));
    if (lever) return 1;
    // Only the first pressed button decides: a button whose attack is not
    // allowed starts nothing, even with another button pressed.
    const int button = FirstPressedButton(in, f);
    if (button == kButtons) return 0;
    return StartGroundLine(f, (sitting ? kSitting : kStanding)[button], mask);
}

int32_t AirAttack(PlayerTask& f, CGameInput& in, uint32_t mask) {
    if (DummyAirAttack(f, mask)) return 1;
    if (f.CheckJumpLeverAttack(in, static_cast<int32_t>(mask))) return 1;
    for (int b : {kD, kC, kB, kA})
        if (IsPressed(in, f, b) && StartAirLine(f, kAir[b], mask)) return 1;
    return 0;
}

void ShowReversalMessage(int32_t side) {
    if (side < 0 || side >= BattleState::kSides) return;
    IInfoFont* line = GetBattleState().infoText[side];
    const char* text = GetAsciiMessage(kReversalMessage);
    if (!line || !text) return;
    // The message is shown as it stands: it takes no arguments.
    char buffer[256];
    // Text longer than 255 characters is cut to fit, and the result still ends in a zero.
    std::snprintf(buffer, sizeof buffer, "%s", text);
    line->Push(buffer, 0, 0);
}

}  // namespace

float PlayerTask::GetDistanceToOpponent(bool centresOnly) {
    return opponent ? GetDistanceTo(opponent, centresOnly) : 0.0f;
}

bool PlayerTask::IsNearAttackRange(int32_t kind) {
    // A negative range turns the near version off.
    if (!opponent || kind < 0 || kind >= kNearRanges || nearRanges[kind] < 0.0f) return false;
    // The opponent's horizontal speed counts twice against the range. With range 1.0, distance 0.7
    // and speed 0.2 the sum is 1.1, so the attack is not near.
    return nearRanges[kind] > GetDistanceToOpponent() + 2.0f * std::fabs(opponent->velocity[0]);
}

int32_t PlayerTask::CheckAttackInput(CGameInput& input) {
    const bool reeling = opponent && opponent->actionFlag.Test(FighterBit::Reeling);
    const CNextFlagBase* p = actionWords[reeling ? 2 : 0];
    const CNextFlagBase* q = actionWords[reeling ? 3 : 1];
    auto word = [](const CNextFlagBase* set, int n) { return static_cast<int32_t>(set[n].Get()); };

    // In the start window special moves are tried without restriction, then a buffered throw.
    // Normal attacks are not tried.
    if (attackStartWindow > 0) {
        if (TrySpecialMove(input, -1)) return 2;
        return throwBuffer && TryThrow(input, true) ? 2 : 0;
    }
    // A buffered throw takes the whole check: if it cannot start now, no other attack is tried in
    // this frame.
    if (throwBuffer) return TryThrow(input, true) ? 2 : 0;
    auto allows = [&](const CNextFlagBase* set) { return word(set, 0) != 0 || word(set, 1) != 0; };
    auto cancelWith = [&](const CNextFlagBase* set) {
        if (TrySpecialMove(input, word(set, 1))) return 2;
        return TryNormalAttack(input, word(set, 0)) ? 2 : 0;
    };
    // Once a set applies, its answer is final; a failed cancel does not fall through to the
    // unrestricted attacks below.
    if (hitLanded && allows(p)) return cancelWith(p);
    if (scriptMark3 && allows(q)) return cancelWith(q);
    if (word(p, 3) != 0 || word(p, 4) != 0) {
        const int32_t special = TrySpecialMove(input, word(p, 4));
        // Both calls run before the results are joined, so a special move that succeeds does not
        // stop the normal attack from being tried too.
        const int32_t normal = TryNormalAttack(input, word(p, 3));
        return special || normal ? 2 : 0;
    }
    const uint32_t ignore = ignoreCommand.Get();
    if (FilterHitFlags(ignore)) return 0;
    const bool attacks = !(ignore & 0x20), specials = !(ignore & 0x8000);
    // The throw comes first because its A and B press would otherwise be read as a single button
    // attack.
    if (attacks && TryThrow(input, false)) return 2;
    if (specials && TrySpecialMove(input, -1)) return 2;
    if (attacks && (TryNormalAttack(input, -1) || TryAppeal(input, -1))) return 2;
    return 0;
}

int32_t PlayerTask::TrySpecialMove(CGameInput& input, int32_t allowed) {
    if (GetBattleState().specialMoveLock) return 0;
    int32_t r = 0;
    if (IsAirborne(*this)) {
        r = CheckAirSpecialCommands(input, allowed);
        if (r) airActionMark = 2;
    } else {
        r = CheckGroundSpecialCommands(input, allowed);
        // A stopped fighter does not turn, as its move can only wait. Otherwise a miss leaves here
        // and a success turns to the target.
        if (!IsStopped()) {
            if (!r) {
                actionFlag.Clear(0x800);
                return 0;
            }
            TurnToTarget();
        }
    }
    // The message needs a special move while 0x800 is set. The bit is cleared whether or not a
    // move came out, so one try uses it up; only the lock above leaves it set.
    if (r && actionFlag.Test(0x800)) ShowReversalMessage(side);
    actionFlag.Clear(0x800);
    return r;
}

int32_t PlayerTask::TryNormalAttack(CGameInput& input, int32_t mask) {
    const uint32_t m = static_cast<uint32_t>(mask);
    if (IsAirborne(*this)) {
        const int32_t r = AirAttack(*this, input, m);
        if (r) airActionMark = 2;
        return r;
    }
    const int32_t r = GroundAttack(*this, input, m, IsDownHeld(input, *this));
    // A key waiting in either slot means the attack has not begun, so the fighter must not turn
    // yet.
    if (r && keptRequests[KeptRequest::Stopped].Empty() && keptRequests[KeptRequest::CancelWindow].Empty()) {
        TurnToTarget();
        // The turn may have changed sides, so the input's directions are made relative again
        // afterwards.
        input.MakeSideRelative(*this);
    }
    return r;
}

int32_t PlayerTask::TryThrow(CGameInput& input, bool immediate) {
    if (ignoreCommand.Test(0x80) || throwLockout > 0) return 0;
    if (!ArePressedTogetherAB(input, *this) || IsDownHeld(input, *this)) return 0;
    TurnToTarget();
    const bool back = IsBackHeldRaw(input, *this), own = UsesBackThrow();
    // For a fighter without its own back throw the direction is passed on in this bit, and the
    // action stays thrcatch.
    branchFlag.Put(0x400000, back && !own);
    catchFrameCount = 0;
    const ActionKey key = own && back ? "thcatchB" : "thrcatch";
    // The immediate throw goes round RequestAction, so it is neither dropped in hit stop nor kept.
    if (immediate) ChangeAction(key);
    else RequestAction(key);
    // Used up here; while it stays set, CheckAttackInput tries nothing but the throw outside the
    // start window.
    throwBuffer = 0;
    return 1;
}
