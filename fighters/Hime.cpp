/*
 * Runs a fighter whose script steers five dove effects and opens a follow-up to one of her
 * specials. OnHeatUpStart creates the doves in her effects list, SendDoves finds them there and
 * messages them, and OnHeatUpEnd notifies them. Script message 0 sets followUp, which
 * HIhsp21_Update reads together with hitLanded and which the command check clears before a new
 * super. In story mode OnHitLanded gathers damageRecord, and OnKnockOutLanded judges it. Cloth
 * chains are built once per OnSetup call from a table of point ranges.
 */
#include "fighters/Hime.h"

#include <bit>
#include <cmath>
#include <iterator>
#include <new>

#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "input/GameInputHistory.h"
#include "engine/NextCloth.h"
#include "engine/NextMath.h"
#include "fighters/ClothPointManager.h"

namespace {

using Hm = Hime;
// Casts a Hime member pointer to the base handler type. Calling the result is defined only on a
// real Hime object.
PlayerHandler H(void (Hime::*h)()) { return static_cast<PlayerHandler>(h); }
// Fills the enter slot of a row that has an exit handler but no enter handler.
constexpr PlayerHandler kNone = nullptr;

// Each row gives the action name, then its update, enter and exit handlers; slots left out are
// value-initialised. The rows that use Stay_Update have an empty update, so nothing in their
// handler ends the action. SortActionTable reorders the array in place, so the positions are not
// fixed.
ActionTableEntry g_table[Hime::kActionCount] = {
    {"WinAsHI1", &PlayerTask::PoseLoop_Update},
    {"WinAsHI2", &PlayerTask::PoseLoop_Update},
    {"HIsp1", H(&Hm::Special_Update)},
    {"HIsp1Cr", H(&Hm::Stay_Update)},
    {"HIsp2", H(&Hm::Special_Update)},
    {"HIsp2Cr", H(&Hm::Stay_Update)},
    {"HIsp4A", H(&Hm::HIsp4A_Update), H(&Hm::HIsp4A_Enter), H(&Hm::HIsp4A_Exit)},
    {"HIsp4C", H(&Hm::HIsp4A_Update), H(&Hm::HIsp4A_Enter), H(&Hm::HIsp4A_Exit)},
    {"HIsp5A", H(&Hm::Special_Update)},
    {"HIsp5ACr", H(&Hm::Stay_Update)},
    {"HIsp5C", H(&Hm::Special_Update)},
    {"HIsp5CCr", H(&Hm::Stay_Update)},
    {"HIsp6", H(&Hm::Special_Update)},
    {"HIsp7", H(&Hm::Special_Update)},
    {"HIsp8", &PlayerTask::StandReturn_Update, &PlayerTask::ThrowCatchReset_Enter, &PlayerTask::thrcatch_Exit},
    {"HIsp8Tr", &PlayerTask::throwF_Update, kNone, &PlayerTask::throwF_Exit},
    {"HIhsp11", H(&Hm::Special_Update)},
    {"HIhsp21", H(&Hm::HIhsp21_Update)},
    {"HIhsp22", H(&Hm::Special_Update)},
};

constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 15, 31, 37, 35};

// Where the doves start (from her, x by the facing) and circle (sub index 0..4).
constexpr float kDoveStart[2] = {-10.0f, 30.0f};
constexpr float kDoveCircle[Hime::kDoveCount][2] = {
    {-5.0f, -2.0f}, {-7.0f, 3.0f}, {-4.0f, 7.0f}, {1.0f, 10.0f}, {5.0f, 8.0f}};
constexpr float kDoveTargetZ = -3.0f;

// Cloth chains: first point, last point, side A and side B of the first.
constexpr int32_t kChains[10][4] = {
    {104, 109, 115, -1}, {115, 120, -1, 104}, {67, 72, 73, -1},    {73, 78, -1, 67},     {138, 143, 126, -1},
    {126, 131, 132, 138}, {132, 137, -1, 126}, {91, 96, 79, -1},    {79, 84, 85, 91},     {85, 90, -1, 79},
};
constexpr float kClothTuning[6] = {-0.09f, 0.859f, 0.0f, 0.0f, 0.7f, 0.2f};
constexpr NextClothCapsule kClothPairs[1] = {{0, 4, 3.0f}};

bool IsAction(const PlayerTask& f, const char* name) { return f.actionKey == ActionKey(name); }

// The actions that OnHitLanded records as kHeavyDamage. An action missing from this list, such as
// a special or a throw, is recorded as kOtherDamage, so a new heavy attack has to be added here.
bool IsHeavy(ActionKey k) {
    return k == ActionKey("AtHB") || k == ActionKey("AtSitHB") || k == ActionKey("AtJHB") ||
           k == ActionKey("AtLHB") || k == ActionKey("AtSitLHB");
}

bool AorC(CGameInput& in, PlayerTask& f) { return IsButtonAPressedOrReleased(in, f) || IsButtonCPressedOrReleased(in, f); }

}  // namespace

// The nothrow form gives a null pointer when memory runs out, so the caller must be ready for
// null.
PlayerTask* Hime::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Hime(manager, scene, priority);
}

void Hime::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Hime::ActionTable() { return g_table; }

Hime::Hime(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

// Links each point to its neighbours along the chain and to the points at the same step in the
// side chains. For {104, 109, 115, -1}, point 106 is step 2: previous 105, next 107, side A 117,
// no side B. Point 104 has no previous and 109 has no next.
void Hime::AddClothChains(ClothPointManager& c) {
    // The -1 in kChains has to equal this value, or the ends and missing sides would be taken for
    // point numbers. All ten chains have six points, which keeps first side plus step inside the
    // neighbouring chain; a longer chain would run past it.
    constexpr int32_t N = ClothPointManager::kNone;
    for (const auto& chain : kChains) {
        const int32_t first = chain[0], last = chain[1];
        for (int32_t p = first; p <= last; ++p) {
            const int32_t step = p - first;
            c.AddEntry(p, p == first ? N : p - 1, p == last ? N : p + 1, chain[2] == N ? N : chain[2] + step,
                       chain[3] == N ? N : chain[3] + step);
        }
    }
}

void Hime::OnSetup() {
    ClothPointManager points;
    // The chains have to be in place before SetupModel is called, since it works from the points
    // collected here.
    AddClothChains(points);
    points.SetupModel(GetModelManager(), kClothTuning, kClothPairs, std::size(kClothPairs), "Hime");
}

// --- doves ------------------------------------------------------------------------------

int32_t Hime::DoveCount(float count) {
    // The fraction is cut off before the limits apply: 2.9 gives 2, -1 gives 0 and 7 gives 5.
    // SendDoves relies on this range to stay inside its array of five.
    const int32_t n = NextMath::TruncToInt32(count);
    return n < 0 ? 0 : n > kDoveCount ? kDoveCount : n;
}

void Hime::OnHeatUpStart() {
    // Mirrors the x distance: the doves start at x - 10 when facing is nonzero and at x + 10 when
    // it is zero. The circle offsets are passed on without this sign.
    const float s = facing != 0 ? 1.0f : -1.0f;
    for (int32_t i = 0; i < kDoveCount; ++i) {
        EffectEvent e{};
        e.Reset();
        e.effectNo = kDove;
        // The loop index identifies the dove and also picks its place in kDoveCircle, so the table
        // needs kDoveCount rows.
        e.priGroup = i;
        e.position[0] = position[0] + s * kDoveStart[0];
        e.position[1] = position[1] + kDoveStart[1];
        e.position[2] = 0.0f;
        e.facing = facing;
        e.side = side;
        e.drawFlag = actionFlag.Test(FighterBit::HeatUp) ? 1 : 0;
        e.ownerList = &effects;
        e.attachA = 1;
        e.attachC = 0;
        e.offset2[0] = kDoveCircle[i][0];
        e.offset2[1] = kDoveCircle[i][1];
        e.offset2[2] = 0.0f;
        e.owner = this;
        e.ownerTask = this;
        CreateEffect(e);
    }
}

void Hime::OnHeatUpEnd() { effects.FindAndNotify(kDove, -1, 1); }

void Hime::SendDoves(float dx, float dy, float delayStep, float count) {
    const int32_t n = DoveCount(count);
    if (n == 0) return;
    IEffectServices& fx = GetEffectServices();
    // The last n sub indexes; the doves go in the order of the list.
    CharaTask* chosen[kDoveCount] = {};
    // With n = 2 this looks up sub indexes 3 and 4 and leaves entries 0 to 2 null. A dove that is
    // not found stays null as well.
    for (int32_t sub = kDoveCount - n; sub < kDoveCount; ++sub) chosen[sub] = fx.FindAttached(effects, kDove, sub, 1);
    const float s = facing != 0 ? 1.0f : -1.0f;
    // Worked out once per call, so all chosen doves get the same point, taken from where she
    // stands now. Later movement does not change it.
    const float target[3] = {position[0] + s * dx, position[1] + dy, kDoveTargetZ};
    int32_t k = 0;
    for (CharaNode* node = effects.First(); node; node = node->next) {
        bool isChosen = false;
        // The null test keeps the unused entries from counting as a match.
        for (CharaTask* c : chosen) isChosen = isChosen || (c && c == node->actor);
        if (!isChosen) continue;
        ++k;
        // k was raised before this, so the first dove already waits one step. The product is
        // truncated, not the step: with a step of 4.5 the delays are 4, 9 and 13, and the
        // fractions are not lost one by one.
        const float delay = static_cast<float>(k) * delayStep;
        const int32_t args[4] = {std::bit_cast<int32_t>(target[0]), std::bit_cast<int32_t>(target[1]),
                                 std::bit_cast<int32_t>(target[2]), NextMath::TruncToInt32(delay)};
        fx.SendMessage(node->actor, kDoveSend, args, 4);
    }
}

int32_t Hime::OnScriptMessage(const ScriptParams& p) {
    switch (p.I(0)) {
        case 0: followUp = 1; break;
        // The arguments follow the message number at offsets 4, 8, 12 and 16: x distance, y
        // distance, delay step and count.
        case 1: SendDoves(p.F(4), p.F(8), p.F(12), p.F(16)); break;
        default: break;
    }
    return 0;
}

// --- command checks ----------------------------------------------------------------------

int32_t Hime::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // The supers come first, as 23623 contains the shorter 623 and 236 tested further down.
    // Without a permitted super the check goes on to the ordinary specials.
    if (CanSpendMPStock()) {
        const char* super = nullptr;
        if ((allowed & 0x10000) && IsCommand23623(in, *this) && AorC(in, *this)) super = "HIhsp11";
        else if ((allowed & 0x20000) && IsCommand21421(in, *this) && AorC(in, *this)) super = "HIhsp21";
        if (super) {
            // Clears a permission left over from an earlier run, which would otherwise let the new
            // super go to HIhsp22 on a hit before its own script allowed it.
            followUp = 0;
            RequestAction(super);
            return 1;
        }
    }
    if (IsCommand63214(in, *this) && AorC(in, *this) && (allowed & 0x80)) {
        RequestAction("HIsp8");
        return 1;
    }
    if (IsCommand623(in, *this) && (allowed & 0x10)) {
        if (IsButtonAPressedOrReleased(in, *this)) {
            RequestAction("HIsp5A");
            return 1;
        }
        if (IsButtonCPressedOrReleased(in, *this)) {
            RequestAction("HIsp5C");
            return 1;
        }
    }
    if (!IsCommand236(in, *this)) return 0;
    // A is tried before C. If A's bit is missing from allowed, C can still answer in the same
    // call.
    if ((allowed & 0x1) && IsButtonAPressedOrReleased(in, *this)) RequestAction("HIsp1");
    else if ((allowed & 0x2) && IsButtonCPressedOrReleased(in, *this)) RequestAction("HIsp2");
    else return 0;
    return 1;
}

int32_t Hime::CheckAirSpecialCommands(CGameInput& in, int32_t allowed) {
    // Also accepts the motion carried on to 7, so a player who rolls through to up-back still gets
    // the special.
    if (!IsCommand214(in, *this) && !IsCommand2147(in, *this)) return 0;
    if (!(static_cast<uint32_t>(allowed) & 0x8)) return 0;
    // D requests HIsp4C and B requests HIsp4A, whatever the letters in the action names suggest. D
    // wins when both count.
    if (IsButtonDPressedOrReleased(in, *this)) RequestAction("HIsp4C");
    else if (IsButtonBPressedOrReleased(in, *this)) RequestAction("HIsp4A");
    else return 0;
    return 1;
}

int32_t Hime::CheckStandLeverAttack(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    if (!IsForwardHeldRaw(in, *this)) return 0;
    if ((allowed & 0x200) && IsButtonBPressed(in, *this)) RequestAction("AtLB");
    else if ((allowed & 0x800) && IsButtonDPressed(in, *this)) RequestAction("AtLHB");
    else return 0;
    return 1;
}

// Forward held, unlike the back of most crouching lever heavies.
int32_t Hime::CheckSitLeverAttack(CGameInput& in, int32_t allowed) {
    if (!IsForwardHeldRaw(in, *this) || !(static_cast<uint32_t>(allowed) & 0x8000) || !IsButtonDPressed(in, *this))
        return 0;
    RequestAction("AtSitLHB");
    return 1;
}

// --- handlers ------------------------------------------------------------------------------

void Hime::Special_Update() { SpecialEnd(); }

void Hime::HIsp4A_Update() {
    SpecialEnd();
    // Must come after SpecialEnd: whatever next action is stored by then is dropped on each
    // update, so none stays queued during this special.
    nextActionKey = ActionKey{};
}

void Hime::HIsp4A_Enter() {
    // HIsp4A_Exit clears this bit under the same condition, so SurvivalRules has to give the same
    // answer at both ends of the action; otherwise the bit would stay set.
    if (SurvivalRules()) actionFlag.Set(FighterBit::CannotBeThrown);
}

void Hime::HIsp4A_Exit() {
    if (SurvivalRules()) actionFlag.Clear(FighterBit::CannotBeThrown);
}

void Hime::HIhsp21_Update() {
    EnterSpecialState();
    actionFlag.Clear(FighterBit::Crouching);
    // Checked on each update, so the script's message and the hit may come in either order. The
    // return keeps the change to Stand0 below from following the switch in the same update.
    if (followUp && hitLanded != 0) {
        SwitchAction("HIhsp22");
        return;
    }
    ChangeActionOnEnd("Stand0");
}

// Her crouching heavy stands her up at its end.
void Hime::AtSitNHB_Update() {
    ignoreCommand.Assign(0xFFFFFFFFu);
    // Takes away just these two bits and leaves the others as they were, while sdmgas_Update
    // empties the whole word.
    enableCommand.Clear(0x40 | 0x80);
    ChangeActionStand0();
}

// The held damage motion ends lying.
void Hime::sdmgas_Update() {
    ignoreCommand.Assign(0xFFFFFFFFu);
    enableCommand.Assign(0);
    actionFlag.Clear(FighterBit::Crouching);
    ChangeActionOnEnd("downb");
}

// --- other hooks ------------------------------------------------------------------------------

void Hime::ApplyAttackModifiers(AttackRecord* record) {
    // The base goes first, so the push bonus is applied to the record as the base left it.
    PlayerTask::ApplyAttackModifiers(record);
    ApplyLongComboPushBonus(record);
}

// Her command throw keeps the combo's later hits at full damage.
void Hime::AdjustDirectHit(AttackRecord* record) {
    if (record && SurvivalRules() && IsAction(*this, "HIsp8Tr")) record->atkParamH = 1.0f;
}

int32_t Hime::GetVoiceId(int32_t kind) { return VoiceFromTable(kVoices, kind); }

void Hime::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    // Drawn before the opponent is looked at, so a call uses exactly one draw in all three cases,
    // even where the result is not needed.
    const uint32_t choice = ChoiceValue();
    forOpponent = ActionKey{};
    const int32_t opp = OpponentIndex();
    if (opp == roster::kDNight) {
        own = "Appear1";
    } else if (opp == roster::kOdile) {
        own = "Appear3";
        forOpponent = "Appear3";
    } else {
        own = (choice & 1) == 0 ? "Appear2" : "Appear1";
    }
}

void Hime::GetWinActionName(ActionKey& out, int32_t) { out = (ChoiceValue() & 1) == 0 ? "win2" : "win1"; }

void Hime::OnHitLanded(const HitRecord&) {
    if (!IsStory()) return;
    const bool command = IsAction(*this, "HIsp8Tr");
    if (IsSelectedSide()) {
        // The bits add up over the hits: heavy attacks alone leave 1, and one other hit makes it 3
        // for good, as nothing here takes a bit away.
        damageRecord |= IsHeavy(actionKey) ? kHeavyDamage : kOtherDamage;
        if (command) featFlags |= 0x8000;
    } else if (command && cpuControlled && opponent) {
        // When the computer plays her and lands the command throw, the mark goes on the opponent's
        // flags instead of her own.
        opponent->featFlags |= 0x10000;
    }
}

void Hime::OnKnockOutLanded(const HitRecord&) {
    if (!IsSelectedSide()) return;
    if (IsArcade() && IsAction(*this, "HIsp8Tr")) UnlockAchievement(12);
    // Asks for exactly kHeavyDamage, so a record of 3 (heavy and other hits) or 0 does not earn
    // the flag.
    if (IsStory() && damageRecord == kHeavyDamage) featFlags |= 0x800;
}

// Its own set's effects 0 and 1 are its dust clouds.
void Hime::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
