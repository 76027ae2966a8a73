/*
 * Command checks turn motions and buttons into action names, and the table binds each name to
 * handlers that count frames, move him and choose the next action. Marks and counters in the
 * object carry state between them: the slide counter serves the ground and air versions alike, and
 * airCounter runs on through the cling and the moves made from it. Invisibility runs beside the
 * actions: NIsp801 starts it, LateUpdate counts and hides, and once the time is up the command
 * checks request the action that ends it.
 */
#include "fighters/Ninja.h"

#include "input/GameInputHistory.h"
#include "engine/NextMath.h"

namespace {

using N = Ninja;
// The cast turns a Ninja member pointer into one of the base class, which is valid to call only on
// an object that really is a Ninja.
PlayerHandler H(void (Ninja::*h)()) { return static_cast<PlayerHandler>(h); }
constexpr PlayerHandler kNone = nullptr;

// A row holds the name, the update handler and, where needed, the enter and exit handlers.
// SortActionTable reorders the rows in place, so nothing may rely on their position here. Keep
// kActionCount equal to the number of rows: a larger value would leave empty rows at the end.
ActionTableEntry g_table[Ninja::kActionCount] = {
    {"NIfhs1", H(&N::SpecialEnd)},
    {"NIfhs2", H(&N::SpecialEnd)},
    {"NIfhs3", H(&N::NIfhs3_Update)},
    {"NIfhs4", H(&N::SpecialEnd)},
    {"NIsp1", H(&N::NIsp1_Update), H(&N::NIsp1_Enter)},
    {"NIsp2", H(&N::NIsp1_Update), H(&N::NIsp2_Enter)},
    {"NIsp3", H(&N::SpecialEnd)},
    {"NIsp4", H(&N::SpecialEnd)},
    {"NIsp501", H(&N::NIsp501_Update)},
    {"NIsp502", H(&N::NIsp502_Update)},
    {"NIsp503", H(&N::SpecialEnd)},
    {"NIsp6", H(&N::SpecialEnd)},
    {"NIsp701", H(&N::NIsp701_Update)},
    {"NIsp702", H(&N::SpecialEnd)},
    {"NIsp703", H(&N::SpecialEnd)},
    {"NIsp801", H(&N::SpecialEnd), H(&N::NIsp801_Enter)},
    {"NIsp802", H(&N::NIsp802_Update)},
    {"NIsp803", H(&N::NIsp803_Update)},
    {"NIsp901", H(&N::NIsp901_Update), H(&N::NIsp901_Enter)},
    {"NIsp902", H(&N::NIsp902_Update), kNone, H(&N::NIsp902_Exit)},
    {"NIsp10", H(&N::NIsp10_Update)},
    {"NIsp11", H(&N::NIsp11_Update)},
    {"NIsp12", H(&N::NIsp11_Update)},
    {"NIsp13", H(&N::NIsp13_Update), H(&N::NIsp13_Enter), H(&N::NIsp902_Exit)},
    {"NIsp14", H(&N::NIsp13_Update), H(&N::NIsp13_Enter), H(&N::NIsp902_Exit)},
    {"NIhsp1", H(&N::SpecialEnd)},
    {"NIhsp2", H(&N::SpecialEnd), H(&N::NIhsp2_Enter)},
};

// Hidden and untouchable while the slide carries him.
constexpr uint32_t kHiddenBits = 0x100010;
// Special moves stay possible in the cling and its dashes.
constexpr uint32_t kSpecialMoves = 0x8000;
// The charged attack's tint when it lets go by itself.
constexpr float kChargeTint = 160.0f / 255.0f;
constexpr int32_t kChargeTintFrames = 6;

}  // namespace

PlayerTask* Ninja::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return CreateFighterOf<Ninja>(manager, scene, priority);
}

void Ninja::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Ninja::ActionTable() { return g_table; }

Ninja::Ninja(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

// --- round and neutral ---------------------------------------------------------------

void Ninja::InitForRound() {
    PlayerTask::InitForRound();
    // The cling-used mark stays: only standing or crouching clears it.
    slideCounter = 0;
    slideTargetX = 0.0f;
    clinging = 0;
    airCounter = 0;
    lastDrift = 0.0f;
    dashUsed = 0;
    rushCounter = 0;
    invisible = 0;
    invisibleTimer = 0;
}

void Ninja::ClearClingMarks() {
    clinging = 0;
    // This mark allows one cling per trip into the air: NIsp901_Enter sets it, and the air check
    // refuses a new cling until he stands or crouches again.
    clingUsed = 0;
}

void Ninja::Stand_Enter() {
    PlayerTask::Stand_Enter();
    ClearClingMarks();
}

void Ninja::Sit1_Enter() {
    PlayerTask::Sit1_Enter();
    ClearClingMarks();
}

void Ninja::LateUpdate() {
    if (invisible) {
        ++invisibleTimer;
        // Repeated on each call from the 15th on, because the slide handler turns the meshes back
        // on outside its hidden counts and would otherwise end the hiding early.
        if (invisibleTimer >= kHideDelay) SetMeshDisplay(-1, 0);
    }
    PlayerTask::LateUpdate();
}

float Ninja::MoveSpeed() const { return ParamF(CharaParam::WalkForward); }

// --- command checks --------------------------------------------------------------------

bool Ninja::ForcedReappearDue() const { return invisible && invisibleTimer >= kForcedReappear; }

int32_t Ninja::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // Tested before any motion, so it wins over the player's command. It falls due at timer 195
    // (15 + 180), and if bit 0x80 is not allowed then, the timer runs on and a later check tries
    // again.
    if (ForcedReappearDue() && (allowed & 0x80)) {
        RequestAction("NIsp802");
        return 1;
    }
    if (IsCommand41236(in, *this)) {
        if ((allowed & 0x4) && IsButtonAPressedOrReleased(in, *this)) {
            RequestAction("NIsp3");
            return 1;
        }
        if ((allowed & 0x8) && IsButtonCPressedOrReleased(in, *this)) {
            RequestAction("NIsp4");
            return 1;
        }
    }
    if (IsCommand214(in, *this)) {
        if ((allowed & 0x1) && IsButtonCPressedOrReleased(in, *this)) {
            RequestAction("NIsp1");
            return 1;
        }
        if ((allowed & 0x10) && IsButtonBPressedOrReleased(in, *this)) {
            // NIsp501 has no enter handler, so the rush time is reset with the request; NIsp502
            // then counts from 0.
            rushCounter = 0;
            RequestAction("NIsp501");
            return 1;
        }
        // Refused while already invisible, since entering NIsp801 again would restart the timer
        // and put off the forced return.
        if ((allowed & 0x80) && !invisible && IsButtonAPressedOrReleased(in, *this)) {
            RequestAction("NIsp801");
            return 1;
        }
    }
    // Tested last, so a 214 motion still recognised together with C gives NIsp1 when that is
    // allowed.
    if (CanSpendMPStock() && (allowed & 0x10000) && IsCommand23623(in, *this) &&
        IsButtonCPressedOrReleased(in, *this)) {
        RequestAction("NIhsp1");
        return 1;
    }
    return 0;
}

int32_t Ninja::CheckAirSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    if (ForcedReappearDue() && (allowed & 0x80)) {
        RequestAction("NIsp803");
        return 1;
    }
    if (clinging) {
        const char* move = nullptr;
        // These moves do not consult the allowed mask. The order settles simultaneous input: A
        // before C before D, buttons before down, and the dashes last.
        if (IsButtonAPressed(in, *this)) move = "NIsp10";
        else if (IsButtonCPressed(in, *this)) move = "NIsp11";
        else if (IsButtonDPressed(in, *this)) move = "NIsp12";
        else if (IsDownPressed(in, *this)) move = "NIsp902";
        else if (!dashUsed && IsDoubleTapForward(in, *this)) move = "NIsp13";
        else if (!dashUsed && IsDoubleTapBack(in, *this)) move = "NIsp14";
        if (move) {
            RequestAction(move);
            return 1;
        }
    } else if (!clingUsed && position[1] > kClingHeight && IsUpPressed(in, *this)) {
        // Reset here and not in NIsp901_Enter, because NIsp11 and NIsp12 return to NIsp901; a
        // reset there would give him a fresh 180 frames after each attack.
        airCounter = 0;
        RequestAction("NIsp901");
        return 1;
    }
    if (IsCommand214(in, *this) && (allowed & 0x2) && IsButtonCPressedOrReleased(in, *this)) {
        RequestAction("NIsp2");
        return 1;
    }
    // The cling stands in for the mask bit here, so the heat-up special is open from it even when
    // the mask withholds it.
    if (CanSpendMPStock() && ((allowed & 0x20000) || clinging) && IsCommand23623(in, *this) &&
        IsButtonCPressedOrReleased(in, *this)) {
        RequestAction("NIhsp2");
        return 1;
    }
    return 0;
}

int32_t Ninja::CheckStandLeverAttack(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    if (!IsForwardHeldRaw(in, *this)) return 0;
    if ((allowed & 0x400) && IsButtonCPressed(in, *this)) RequestAction("NIfhs1");
    else if ((allowed & 0x800) && IsButtonDPressed(in, *this)) RequestAction("AtLHB");
    else return 0;
    return 1;
}

// --- handlers ----------------------------------------------------------------------------

void Ninja::NIfhs3_Update() {
    EnterSpecialState();
    CGameInput* in = PlayerInput();
    // Letting go of C releases the attack at once and without the tint. With no input object the
    // button counts as held, and the charge lasts until the script pass has ended.
    if (in && !IsButtonCHeld(*in, *this)) {
        SwitchAction("NIfhs4");
        return;
    }
    if (!scriptState.passEnded) return;
    FlashModel(kChargeTintFrames, kChargeTint, kChargeTint, kChargeTint, 1.0f);
    SwitchAction("NIfhs4");
}

void Ninja::NIsp1_Enter() { slideCounter = 0; }
void Ninja::NIsp2_Enter() { slideCounter = 0; }

// Hidden on counter values 20 to 25, he moves along t squared (in float:
// an integer quotient would jump at 25) to the point beside the opponent
// and down to the ground.
void Ninja::NIsp1_Update() {
    EnterSpecialState();
    ++slideCounter;
    // The goal is fixed once, on count 20, from his own position at that moment: from x 10 it is
    // 45 or -25. Later movement of the opponent does not shift it.
    if (slideCounter == kSlideFrom)
        slideTargetX = SideOfTarget() != 0 ? position[0] + kSlideDistance : position[0] - kSlideDistance;
    if (slideCounter >= kSlideFrom && slideCounter <= kSlideTo) {
        SetMeshDisplay(-1, 0);
        actionFlag.Set(kHiddenBits);
        const float q = static_cast<float>(slideCounter - kSlideFrom) / static_cast<float>(kSlideTo - kSlideFrom);
        const float t = q * q;
        // Each step starts from where the last one ended, so the shares add up faster than t
        // alone. With t at 0.04, 0.16, 0.36, 0.64 and 1 on counts 21 to 25, about 6.5 of the 35
        // units are left after count 24, and count 25 lands exactly on the goal.
        position[0] = NextMath::Lerp(position[0], slideTargetX, t);
        position[1] = NextMath::Lerp(position[1], 0.0f, t);
        // The slide places him; no speed of before carries him off the line.
        velocity[0] = velocity[1] = 0.0f;
        TurnToTarget();
    } else {
        SetMeshDisplay(-2, 1);
        // Count 26 is the first to come here after the slide, and it makes him visible and open to
        // hits again.
        actionFlag.Clear(kHiddenBits);
    }
    ChangeActionStand0();
}

void Ninja::NIsp501_Update() {
    EnterSpecialState();
    ChangeActionOnEnd("NIsp502");
}

void Ninja::NIsp502_Update() {
    EnterSpecialState();
    ++rushCounter;
    TurnToTarget();
    CGameInput* in = PlayerInput();
    if (!in) return;
    // Taken after TurnToTarget, so the sign belongs to the new facing: forward is +x when facing
    // is not 0.
    const float s = facing != 0 ? 1.0f : -1.0f;
    if (IsForwardHeldRaw(*in, *this)) velocity[0] = s * MoveSpeed();
    else if (IsBackHeld(*in, *this)) velocity[0] = -s * MoveSpeed();
    else velocity[0] = 0.0f;
    // C wins over D, and both win over releasing B, so a follow-up pressed on the very frame of
    // the release still comes out. The time limit ends the rush on count 181.
    if (IsButtonCPressed(*in, *this)) RequestAction("NIsp6");
    else if (IsButtonDPressed(*in, *this)) RequestAction("NIsp701");
    else if (!IsButtonBHeld(*in, *this)) RequestAction("NIsp503");
    else if (rushCounter > kRushLimit) SwitchAction("NIsp503");
}

void Ninja::NIsp701_Update() {
    EnterSpecialState();
    // A connection leads to NIsp703 without waiting for the action to end, unless scriptMarks[1]
    // is set; otherwise the action plays out into NIsp702.
    if ((hitLanded != 0 || scriptMarks[0] != 0) && scriptMarks[1] == 0) {
        RequestAction("NIsp703");
        return;
    }
    ChangeActionOnEnd("NIsp702");
}

void Ninja::NIsp801_Enter() {
    invisible = 1;
    invisibleTimer = 0;
}

void Ninja::NIsp802_Update() {
    EnterSpecialState();
    // Timer 210 lies 15 counts after the forced return falls due. If the action ends sooner,
    // invisible stays set and the command check can request it again.
    if (invisible && invisibleTimer >= kShowAgain) {
        // The mark has to go along with the mesh call, or LateUpdate would hide him again.
        invisible = 0;
        SetMeshDisplay(-2, 1);
    }
    ChangeActionOnEnd("Stand0");
}

void Ninja::NIsp803_Update() {
    EnterSpecialState();
    if (invisible && invisibleTimer >= kShowAgain) {
        invisible = 0;
        SetMeshDisplay(-2, 1);
    }
    ChangeActionJumpNV2();
}

void Ninja::AirMoveState() {
    ignoreCommand.Assign(~kSpecialMoves);
    enableCommand.Assign(0);
}

void Ninja::NIsp901_Enter() {
    clinging = 1;
    clingUsed = 1;
    lastDrift = 0.0f;
}

void Ninja::NIsp901_Update() {
    AirMoveState();
    TurnToTarget();
    ++airCounter;
    float v = 0.0f;
    if (CGameInput* in = PlayerInput()) {
        if (IsForwardHeldRaw(*in, *this)) v = MoveSpeed();
        else if (IsBackHeld(*in, *this)) v = -MoveSpeed();
    }
    // A turn of the lever keeps the old direction for one frame.
    const float speed = (v > 0.0f && lastDrift < 0.0f) || (v < 0.0f && lastDrift > 0.0f) ? -v : v;
    // v is measured along his facing, with forward positive, and becomes world x here. Going
    // straight from forward to back moves him forward once more, because lastDrift is still
    // positive; the next frame follows the lever. Passing through neutral stores 0 and has no such
    // delay.
    velocity[0] = facing != 0 ? speed : -speed;
    lastDrift = v;
    if (airCounter > kAirLimit) SwitchAction("NIsp902");
}

void Ninja::NIsp902_Update() {
    EnterSpecialState();
    ChangeActionJumpNV2();
}

// The dashes NIsp13 and NIsp14 share this exit, so leaving a dash ends the cling too.
void Ninja::NIsp902_Exit() {
    clinging = 0;
    dashUsed = 0;
}

void Ninja::NIsp10_Update() {
    EnterSpecialState();
    ++airCounter;
    ChangeActionJumpNV2();
}

void Ninja::NIsp11_Update() {
    EnterSpecialState();
    ++airCounter;
    // An attack out of a dash falls, as the dash's exit has already ended the cling; one made from
    // the cling goes back to it with airCounter still running.
    const bool afterDash = prevActionKey == ActionKey("NIsp13") || prevActionKey == ActionKey("NIsp14");
    ChangeActionOnEnd(afterDash ? "JumpNV2" : "NIsp901");
}

void Ninja::NIsp13_Enter() {
    clinging = 1;
    dashUsed = 1;
}

void Ninja::NIsp13_Update() {
    AirMoveState();
    ++airCounter;
    ChangeActionJumpNV2();
}

void Ninja::NIhsp2_Enter() { nextActionKey = ActionKey{}; }

// --- poses ------------------------------------------------------------------------------

void Ninja::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    forOpponent = ActionKey{};
    // An even choice value, such as 6, gives "Appear2" and an odd one "Appear1"; the win poses
    // split the same way.
    own = (ChoiceValue() & 1) == 0 ? "Appear2" : "Appear1";
}

void Ninja::GetWinActionName(ActionKey& out, int32_t) { out = (ChoiceValue() & 1) == 0 ? "win2" : "win1"; }

// Its own set's effects 0 and 1 are its dust clouds.
void Ninja::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
