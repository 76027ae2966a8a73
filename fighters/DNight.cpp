/*
 * Drives two fighters that share one action table and one flame aura: DNight, whose flame mode is
 * on or off, and the final boss, which climbs through power stages instead. Command checks turn
 * stick motions and buttons into action requests, the table maps each action to handlers, and
 * script messages switch the flame mode or the aura. Landed hits feed back into later ones: in
 * heat-up DNight counts heavy hits in heavyHits, and the attack modifiers read that count to
 * strengthen the third. The current flame scale is kept in flameScale and pushed to the aura task,
 * which may be absent. The boss derives from DNight but often calls PlayerTask directly, so a
 * change to a DNight method does not reach it everywhere.
 */
#include "fighters/DNight.h"

#include <algorithm>
#include <bit>
#include <new>

#include "actor/AttackRecord.h"
#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "actor/PlayerModel.h"
#include "app/BattleState.h"
#include "input/GameInputHistory.h"
#include "app/GameServices.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "engine/NextMath.h"
#include "fighters/DNFire.h"

namespace {

using D = DNight;
// The cast narrows a DNight member pointer to the handler type of the table, so an entry may only
// be run on a DNight or a class derived from it. Virtual handlers still dispatch through the
// pointer: the DNhsp3 entries reach the boss's overrides.
PlayerHandler H(void (DNight::*h)()) { return static_cast<PlayerHandler>(h); }
// Fills the slot between update and exit, so that DNhsphh can give an exit handler without an
// enter handler.
constexpr PlayerHandler kNone = nullptr;

// Shared by DNight and the final boss.
ActionTableEntry g_table[DNight::kActionCount] = {
    {"DNsp1A", H(&D::Rising_Update)},
    {"DNsp1C", H(&D::Rising_Update)},
    {"DNsp1EX", H(&D::Rising_Update)},
    {"DNsp3A", H(&D::Special_Update)},
    {"DNsp3C", H(&D::Special_Update)},
    {"DNsp5A", H(&D::Special_Update)},
    {"DNsp5C", H(&D::Special_Update)},
    {"DNsp5EX", H(&D::Special_Update)},
    {"DNsp6A", H(&D::Special_Update)},
    {"DNsp6C", H(&D::Special_Update)},
    {"DNsp6EX", H(&D::Special_Update)},
    {"DNsp9", H(&D::Special_Update)},
    {"DNhsp4", H(&D::Special_Update)},
    {"DNhsp1", H(&D::Special_Update)},
    {"DNhsp2", H(&D::Special_Update)},
    {"DNhsphh", H(&D::Special_Update), kNone, H(&D::DNhsphh_Exit)},
    {"DNRevive", H(&D::DNRevive_Update)},
    {"DNhsp3", H(&D::DNhsp3_Update), H(&D::DNhsp3_Enter), H(&D::DNhsp3_Exit)},
};

constexpr int32_t kVoices[12] = {-1, 0, 1, -1, 4, 5, 6, 7, 14, 29, 33, 32};

// By attack level 0..4.
constexpr int32_t kStunBonus[kAttackLevelCount] = {1, 1, 2, 2, 2};
// Used only for attacks whose record brings no shake of its own; a level 2 attack gets amplitude
// 0.15 for 4 frames.
constexpr float kShakeAmplitude[kAttackLevelCount] = {0.1f, 0.1f, 0.15f, 0.15f, 0.25f};
constexpr int32_t kShakeFrames[kAttackLevelCount] = {3, 4, 4, 5, 5};
constexpr int32_t kShakeKind = 2;

// The boss's colour layer of each power stage (after the first value 5.0).
constexpr float kStageColours[4][2] = {{0.2f, 0.8f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};

// These keys decide both what counts towards the finisher and what gets the heat-up bonuses. A
// normal attack missing here gets neither.
constexpr const char* kHeavyAttacks[7] = {"AtHS", "AtSitHS", "AtHB", "AtSitHB", "AtJHS", "AtJHB", "AtLHB"};

// Releasing a button counts as well as pressing it, so a special can come out on either edge.
bool AorC(CGameInput& in, PlayerTask& f) { return IsButtonAPressedOrReleased(in, f) || IsButtonCPressedOrReleased(in, f); }
bool BorD(CGameInput& in, PlayerTask& f) { return IsButtonBPressedOrReleased(in, f) || IsButtonDPressedOrReleased(in, f); }

// The amplitude is stored as its raw float bits in integer fields, so 0.5 becomes 0x3F000000,
// while the frame count stays a plain integer. A reader has to convert the first two words back
// the same way.
void SetShake(AttackRecord* r, float amplitude, int32_t frames) {
    r->atkParamN = kShakeKind;
    r->atkParamO[0] = r->atkParamO[1] = std::bit_cast<int32_t>(amplitude);
    r->atkParamO[2] = frames;
}

// Resolves a task, such as something a fighter has launched, to the fighter behind it. IsPlayer is
// tested before the downcast, and the answer is null when there is no task or no owning fighter.
PlayerTask* FighterOf(CharaTask* t) {
    if (!t) return nullptr;
    CharaTask* p = t->IsPlayer() ? t : t->FindPlayerOwner();
    return p && p->IsPlayer() ? static_cast<PlayerTask*>(p) : nullptr;
}

}  // namespace

// Bones 82, 86 and 92 appear twice with different colours, so two flame layers rise from each of
// them. The fifteen rows use half of the aura's 30 emitters; rows beyond that limit would be
// ignored.
const DNight::AuraEmitter DNight::kAuraEmitterTable[kAuraEmitters] = {
    {55, 3, 0.3f}, {56, 3, 0.7f}, {57, 3, 0.3f},                                 // colour 3
    {82, 2, 1.0f}, {83, 2, 0.5f}, {86, 2, 1.0f}, {92, 2, 1.0f}, {93, 2, 0.5f},  // colour 2
    {82, 1, 0.8f}, {88, 1, 1.0f}, {92, 1, 0.8f},                                 // colour 1
    {81, 0, 0.5f}, {86, 0, 1.0f}, {87, 0, 1.0f}, {91, 0, 0.5f},                 // colour 0
};

// Answers null when memory runs out instead of throwing, so the caller has to test the result.
PlayerTask* DNight::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) DNight(manager, scene, priority);
}

// Sorts the shared table in place, which moves entries for both classes. Look actions up by key
// and do not rely on the order in which the table is written.
void DNight::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* DNight::ActionTable() { return g_table; }

bool DNight::IsHeavyAttack(ActionKey key) {
    for (const char* name : kHeavyAttacks)
        if (key == ActionKey(name)) return true;
    return false;
}

void DNight::AddAuraEmitters(IDNFireTask& aura) {
    for (const AuraEmitter& e : kAuraEmitterTable) aura.AddEmitter(e.bone, e.colour, e.size);
}

DNight::DNight(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

DNight::DNight(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(chara, manager, scene, priority) {}

// --- aura and flame mode ------------------------------------------------------------------

void DNight::SetAuraScale(float scale) {
    // The aura takes the scale at its next late update, so when several calls fall before it, the
    // last one wins. flameScale is not touched, which lets callers apply a temporary factor.
    if (fire) fire->SetScale(scale);
}

void DNight::SetAuraColorBank(int32_t bank) {
    if (fire) fire->SetColorBank(bank);
}

void DNight::SetFlameMode(int32_t on) {
    // The old state is read before it is overwritten because the white flash belongs only to a
    // real change from on to off. Switching off twice just clears the layer and restores the scale
    // of 1.2.
    const int32_t was = flameMode;
    flameMode = on != 0 ? 1 : 0;
    if (flameMode) {
        SetColorLayer(kFlameLayer, 5.0f, 0.7f, 1.0f, -1);
        flameScale = 1.5f;
    } else {
        flameScale = 1.2f;
        ClearColorLayer(kFlameLayer);
        if (was) FlashModel(20, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    SetAuraScale(flameScale);
}

void DNight::OnSetup() {
    INextTaskManager* manager = GetManager();
    // The task manager owns the aura; a fighter outside any manager has none.
    if (!manager) return;
    // The pointer is not owned here and stays null when creation fails. The fighter then plays on
    // without an aura, since each use of fire tests it first.
    fire = DNFireTask::Create(manager, GetScene(), GetPriority() + 256);
    if (!fire) return;
    fire->Attach(this);
    AddAuraEmitters(*fire);
}

void DNight::InitForRound() {
    PlayerTask::InitForRound();
    // The mode is reset by hand and not through SetFlameMode, so a round that begins after a
    // flame-mode one does not open with the switch-off flash.
    flameMode = 0;
    ClearColorLayer(kFlameLayer);
    flameScale = 1.2f;
    SetAuraScale(flameScale);
}

void DNight::Step() {
    // Cleared before the base step, so the flag covers only hits handled since this step began.
    // The hint is sent after the base step and thus carries a flame mode changed during it.
    heavyHitThisFrame = 0;
    PlayerTask::Step();
    HintComputer(1, static_cast<float>(flameMode));
}

// --- heat-up heavy hits and attack modifiers -------------------------------------------------

bool DNight::CanHeatUp() { return magic > 999 && !actionFlag.Test(FighterBit::HeatUp) && !ignoreCommand.Test(0x4000); }

void DNight::OnHeatUpStart() {
    // The count starts afresh with each heat-up, so hits from an earlier one do not bring the
    // finisher closer.
    heavyHits = 0;
    heavyHitThisFrame = 0;
}

// The first two heavy hits of a heat-up only explode and flash the opponent red; the third also
// switches to the finisher. The finisher's key is not a heavy attack, so its own hits leave at the
// first test and are not counted.
void DNight::OnHitLanded(const HitRecord& hit) {
    if (!actionFlag.Test(FighterBit::HeatUp) || !IsHeavyAttack(actionKey)) return;
    EffectEvent e{};
    e.Reset();
    for (int i = 0; i < 3; ++i) e.position[i] = hit.contactA[i];
    e.effectNo = kExplosionEffect;
    e.length = 20;
    e.facing = facing;
    e.side = side;
    e.ownerList = &effects;
    e.owner = this;
    e.ownerTask = this;
    CreateEffect(e);
    if (opponent) opponent->FlashModel(40, 1.0f, 0.0f, 0.0f, 1.0f);
    if (++heavyHits > 2) {
        ChangeAction("DNhsphh");
        // With every command bit ignored and the queued action dropped, an input made during the
        // third hit cannot replace the finisher just started.
        ignoreCommand.Assign(0xFFFFFFFFu);
        SetAttackFlagWord0(0, 0);
        SetAttackFlagWord1(0, 0);
        AddVelocityY(0.05f);
        nextActionKey = ActionKey{};
    }
    // Tells ApplyAttackModifiers that heavyHits already includes this frame's hit.
    heavyHitThisFrame = 1;
}

void DNight::ApplyAttackModifiers(AttackRecord* r) {
    PlayerTask::ApplyAttackModifiers(r);
    if (!r) return;
    // A script may give any level; the tables have five rows.
    const int32_t level = ClampAttackLevel(r->level);
    // These bonuses apply outside heat-up too. A level 2 attack with 10 stun frames leaves with
    // 12, and its knock speed grows by 15 percent.
    r->stunFactor *= 1.1f;
    for (int32_t& s : r->stunFrames) s += kStunBonus[level];
    r->knockSpeed[0] *= 1.15f;
    // The value -1 marks a record without a shake; one that names its own keeps it here.
    if (r->atkParamN == -1) SetShake(r, kShakeAmplitude[level], kShakeFrames[level]);
    if (!actionFlag.Test(FighterBit::HeatUp)) return;
    // Once the third hit has been counted, the action key is already the finisher's and no longer
    // passes IsHeavyAttack. This test lets another record of the same frame still receive the
    // heavy bonuses.
    const bool again = heavyHitThisFrame != 0 && heavyHits == 3;
    if (!IsHeavyAttack(actionKey) && !again) return;
    r->stunFrames[0] += 20;
    r->stunFrames[1] += 20;
    // Overrides both the record's own shake and the level's. The stun factor below comes on top of
    // the earlier 1.1, giving 1.32 in total.
    SetShake(r, 0.5f, 20);
    r->stunFactor *= 1.2f;
    r->reactionVector[0] *= 1.7f;
    r->reactionVector[1] *= 0.85f;
    // Recognises the third hit on either side of OnHitLanded: before it is counted heavyHits is 2
    // with the flag clear, afterwards 3 with the flag set. Without the flag, a second hit that has
    // just been counted would also show 2 and launch too early.
    if (heavyHits == (heavyHitThisFrame ? 3 : 2)) {
        r->flags |= HitFlag::Kind20;
        r->atkParamG = 0;
        // The launch vector is set outright, so the factors applied to it above have no effect on
        // the third hit.
        r->reactionVector[0] = 0.1f;
        r->reactionVector[1] = 0.8f;
        r->reactionVector[2] = 0.05f;
    }
    heavyHitThisFrame = 1;
}

// --- script hooks --------------------------------------------------------------------------

int32_t DNight::EvalScriptCondition(const ScriptParams& p) {
    // The parameters are read at offsets that step by four; the one at 4 selects the question. An
    // unknown question answers 0.
    switch (p.I(4)) {
        case 1: return flameMode != 0 ? 1 : 0;
        case 2: {
            if (!opponent) return 0;
            const bool sameFacing = facing == opponent->facing;
            // The conditional applies to the whole "or": the answer is 1 when the opponent is
            // farther than the limit, or when both face the same way at any distance.
            return GetDistanceToOpponent() > p.F(12) || sameFacing ? 1 : 0;
        }
        default: return 0;
    }
}

void DNight::HandleMessage(int32_t number, float value, float second) {
    switch (number) {
        case 0:
            if (fire) {
                if (value < 1.0f) fire->Stop();
                else fire->Start();
            }
            // The factor is relative to the current mode: 0.5 gives 0.75 in flame mode and 0.6
            // outside it. It lasts until something sets the aura scale again.
            SetAuraScale(flameScale * second);
            break;
        // A virtual call, so for the boss the same message raises the power stage.
        case 2: SetFlameMode(NextMath::TruncToInt32(value)); break;
        default: break;
    }
}

int32_t DNight::OnScriptMessage(const ScriptParams& p) {
    HandleMessage(p.I(0), p.F(4), p.F(8));
    return 0;
}

// --- command checks ------------------------------------------------------------------------

int32_t DNight::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    const bool flame = flameMode != 0;
    auto request = [this](const char* key) {
        RequestAction(key);
        return 1;
    };
    // Must come before the 623 test: the motion 23623 contains 623 and both take A or C, so the
    // rising attack would otherwise swallow the super.
    if (CanSpendMPStock() && (allowed & 0x10000) && IsCommand23623(in, *this) && AorC(in, *this))
        return request("DNhsp1");
    if (IsCommand41236(in, *this) && (allowed & 0x20)) {
        // The stronger button is tested first and wins if both match. Only it has an EX version; B
        // gives the same move in either mode. With neither button, the check goes on to the next
        // motion.
        if (IsButtonDPressedOrReleased(in, *this)) return request(flame ? "DNsp6EX" : "DNsp6C");
        if (IsButtonBPressedOrReleased(in, *this)) return request("DNsp6A");
    }
    if (IsCommand63214(in, *this) && (allowed & 0x10)) {
        if (IsButtonCPressedOrReleased(in, *this)) return request(flame ? "DNsp5EX" : "DNsp5C");
        if (IsButtonAPressedOrReleased(in, *this)) return request("DNsp5A");
    }
    // Refused while flame mode is on; the input then falls through to the 623 test.
    if (IsCommand214(in, *this) && (allowed & 0x100) && !flame && BorD(in, *this)) return request("DNsp9");
    if (IsCommand623(in, *this) && (allowed & 0x1)) {
        if (IsButtonCPressedOrReleased(in, *this)) return request(flame ? "DNsp1EX" : "DNsp1C");
        if (IsButtonAPressedOrReleased(in, *this)) return request("DNsp1A");
    }
    return 0;
}

int32_t DNight::CheckStandLeverAttack(CGameInput& in, int32_t allowed) {
    // Unlike the specials, this takes only a press of D, not its release.
    if (!IsForwardHeldRaw(in, *this) || !(static_cast<uint32_t>(allowed) & 0x800) || !IsButtonDPressed(in, *this))
        return 0;
    RequestAction("AtLHB");
    return 1;
}

// --- handlers --------------------------------------------------------------------------------

void DNight::SpecialMasks() {
    // The crouching bits must go because a special can start from a crouch, and the boss's
    // GroundReaction would still pick the crouching reaction from them.
    EnterSpecialState();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
}

void DNight::Rising_Update() {
    SpecialMasks();
    // The only difference from Special_Update: the rising attacks also set the jump word.
    jumpFlag.Assign(2);
    ChangeActionStand0();
}

void DNight::Special_Update() {
    SpecialMasks();
    ChangeActionStand0();
}

// Leaving the finisher ends heat-up (at once, or when the running combo ends).
void DNight::DNhsphh_Exit() {
    // The time is zeroed first so that the check finds heat-up already run out.
    heatUpTime = 0;
    CheckHeatupEnd();
}

void DNight::DNRevive_Update() {
    EnterSpecialState();
    // This handler does not return to standing by itself; it repeats the signal on each update
    // after the motion has ended, which is harmless since it writes the same value.
    if (IsMotionEnd()) GetBattleState().revivalDone = 1;
}

// --- hooks -----------------------------------------------------------------------------------

void DNight::OnFallDownHook() { DNight::SetFlameMode(0); }
// The qualified name skips virtual dispatch, so this always runs DNight's own switch-off.
void DNight::OnWinHook() { DNight::SetFlameMode(0); }
void DNight::OnKnockOutHook() { DNight::SetFlameMode(0); }
// Hides the aura without changing flameScale, so the next flame mode or stage change brings it
// back at full size.
void DNight::OnCounteredHook() { SetAuraScale(0.0f); }

void DNight::OnRoundLostHook() {
    // Has to come first because it sets the aura to 1.2 itself; the next line then shrinks it to
    // 0.72.
    DNight::SetFlameMode(0);
    SetAuraScale(flameScale * 0.6f);
}

void DNight::OnKnockOutLanded(const HitRecord&) {
    // Counts only when the finisher itself is the running action at the moment of the knock-out.
    if (!IsSelectedSide() || actionKey != ActionKey("DNhsphh")) return;
    if (IsArcade()) UnlockAchievement(13);
    if (IsStory()) featFlags |= 0x4000;
}

int32_t DNight::GetVoiceId(int32_t kind) {
    if (kind == 6 || kind == 7) {
        if (OpponentIndex() == roster::kYusya) return 9;
        if (OpponentIndex() == roster::kHero) return 8;
    }
    return VoiceFromTable(kVoices, kind);
}

// In story mode the fourth colour is silent.
void DNight::PlayVoice(int32_t id, bool keep) {
    // The side is checked before it indexes the selections, so a fighter with any other side value
    // simply speaks.
    if (IsStory() && side >= 0 && side < 2 && GameStateSelections()[side].colour == 4) return;
    PlayerTask::PlayVoice(id, keep);
}

void DNight::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    forOpponent = ActionKey{};
    // Against this opponent the entrance is fixed. Otherwise the low bit of the choice value
    // decides: 6 gives Appear2, 7 gives Appear1.
    if (OpponentIndex() == roster::kHero) own = "Appear1";
    else own = (ChoiceValue() & 1) == 0 ? "Appear2" : "Appear1";
}

void DNight::GetWinActionName(ActionKey& out, int32_t) { out = (ChoiceValue() & 1) == 0 ? "win2" : "win1"; }

// Its own set's effects 0 and 1 are its dust clouds.
void DNight::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}

// ===========================================================================================
// The final boss
// ===========================================================================================

PlayerTask* LastBoss::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) LastBoss(manager, scene, priority);
}

LastBoss::LastBoss(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : DNight(kBossIndex, manager, scene, priority) {}

// Needs powerStage within 0 to 3, as it indexes the colour table. Stage 2, for example, gives
// scale 1.7, layer 7 and colour bank 3. All four stage layers are cleared first so that only the
// current one stays lit, whether the stage rose or fell.
void LastBoss::ApplyStage() {
    flameScale = 1.2f + 0.25f * static_cast<float>(powerStage);
    for (int32_t layer = kStageLayer; layer < kStageLayer + 4; ++layer) ClearColorLayer(layer);
    SetColorLayer(kStageLayer + powerStage, 5.0f, kStageColours[powerStage][0], kStageColours[powerStage][1], -1);
    SetAuraScale(flameScale);
    SetAuraColorBank(powerStage + 1);
}

// Each call with a non-zero value climbs one stage, even when the word was already set. Zero only
// stores the word; stages are lost through DropStage or the end of DNhsp3.
void LastBoss::SetFlameMode(int32_t on) {
    flameMode = on;
    if (on == 0 || powerStage >= 3) return;
    ++powerStage;
    ApplyStage();
    if (powerStage == 3) ignoreCommand.Set(0x80);
}

void LastBoss::DropStage(int32_t n) {
    // A negative n counts as 0, so this can never raise the stage; stage 2 dropped by 3 ends at 0.
    // The stage is applied again even if unchanged, which also restores the aura scale.
    powerStage = std::max(powerStage - std::max(n, 0), 0);
    ApplyStage();
}

void LastBoss::InitForRound() {
    // Goes past DNight's version, whose flame layer and fixed scale would not match the stages.
    PlayerTask::InitForRound();
    flameMode = 0;
    powerStage = 0;
    if (model) model->heatUp = 1;
    ApplyStage();
    EffectEvent e{};
    e.Reset();
    for (int i = 0; i < 3; ++i) e.position[i] = position[i];
    e.effectNo = kBossAuraEffect;
    e.facing = facing;
    e.side = side;
    e.priority = static_cast<int32_t>(TaskPriority(7));
    // Registering the effect in this list, attached, is what lets script message 3 find it again
    // later.
    e.ownerList = &effects;
    e.attachA = 1;
    e.owner = this;
    e.ownerTask = this;
    CreateEffect(e);
    specialMoveMark = 0;
}

void LastBoss::Step() {
    // DNight's step is skipped: the heavy-hit flag it clears matters only in heat-up, which
    // CanHeatUp refuses to the boss.
    PlayerTask::Step();
    HintComputer(5, static_cast<float>(powerStage));
}

void LastBoss::DNhsp3_Update() {
    SpecialMasks();
    ChangeActionStand0();
}

void LastBoss::DNhsp3_Exit() {
    // Leaving the ultimate costs all stages, so the boss has to climb again from 0 before the next
    // one.
    flameMode = 0;
    powerStage = 0;
    ApplyStage();
}

int32_t LastBoss::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    auto request = [this](const char* key) {
        RequestAction(key);
        return 1;
    };
    // Neither a motion nor a button is tested: at full power the move starts as soon as this bit
    // is allowed and the battle timer is not zero. Coming first, it takes precedence over the
    // other specials.
    if ((allowed & 0x40000) && powerStage == 3 && GetBattleState().timer != 0) {
        specialMoveMark = 1;
        return request("DNhsp3");
    }
    // The boss gets the EX version from either button and at any stage.
    if (IsCommand41236(in, *this) && (allowed & 0x20) && BorD(in, *this)) return request("DNsp6EX");
    if (IsCommand63214(in, *this) && (allowed & 0x10) && AorC(in, *this)) return request("DNsp5EX");
    if (IsCommand623(in, *this) && (allowed & 0x1) && AorC(in, *this)) return request("DNsp1EX");
    if (IsCommand214(in, *this) && (allowed & 0x100) && BorD(in, *this)) return request("DNsp9");
    return 0;
}

int32_t LastBoss::OnScriptMessage(const ScriptParams& p) {
    const int32_t number = p.I(0);
    const float value = p.F(4);
    if (number == 3) {
        const float v[3] = {0.0f, value != 0.0f ? 1.0f : 0.0f, 0.0f};
        IEffectServices& fx = GetEffectServices();
        // The aura effect may be gone by now; the message then does nothing.
        if (CharaTask* aura = fx.FindAttached(effects, kBossAuraEffect, 0, 1)) fx.SetParams(aura, v, 3);
    } else if (number == 4) {
        EffectEvent e{};
        e.Reset();
        e.position[0] = position[0];
        e.position[1] = position[1] + 10.0f;
        e.position[2] = position[2];
        for (float& s : e.scale) s = 2.0f;
        e.priority = static_cast<int32_t>(TaskPriority(10));
        e.facing = facing;
        e.side = side;
        e.owner = this;
        e.ownerTask = this;
        // The burst follows the stage: stage 2 spawns 575. The clamp keeps the number within the
        // four bursts.
        const int32_t burst = kBurstBase + std::clamp(powerStage, 0, 3);
        e.effectNo = burst;
        GetEffectServices().SpawnBurst(burst, e);
    } else {
        HandleMessage(number, value, p.F(8));
    }
    return 0;
}

void LastBoss::OnHitLanded(const HitRecord& hit) {
    // This replaces DNight's hit handling, so the boss neither counts heavy hits nor starts the
    // finisher.
    if (hit.hit.flags & HitFlag::Special) return;
    // The hit glow: a whole-screen echo of the common blur that relaxes inwards.
    static constexpr float kGlow[4] = {0.02f, 0.02f, 0.99f, 0.99f};
    SpawnAuraEffect(30, kGlow, 0xE0D0A000u, 0x00D0A000u, 19 + 1);
}

void LastBoss::SpawnStrongHitEffect(const HitRecord& hit, int32_t skip) {
    PlayerTask::SpawnStrongHitEffect(hit, skip);
    if (skip) return;
    // A fifth of the hit's power leaves the meter: 1000 with a power of 500 becomes 900. The upper
    // bound is held at 0 or more because std::clamp requires its bounds in order.
    const float drained = static_cast<float>(magic) - hit.hit.power * 0.2f;
    magic = std::clamp(NextMath::TruncToInt32(drained), 0, std::max(magicMax, 0));
}

int32_t LastBoss::ConsumeJugglePoints(HitRecord& hit, bool guarded) {
    // An attacker in heat-up is charged by the common rule, so the special cases below do not
    // protect the boss from it.
    if (hit.other && hit.other->actionFlag.Test(FighterBit::HeatUp)) return PlayerTask::ConsumeJugglePoints(hit, guarded);
    if (guarded) return 0;
    // Ground launchers cost the standing boss nothing.
    if (!actionFlag.Test(FighterBit::Airborne)) return jugglePoints;
    int32_t cost = hit.hit.atkParamG;
    // Halving rounds down but never below 1, so a cost of 5 becomes 2 and a cost of 0 or 1 becomes
    // 1.
    if (opponent && opponent->actionFlag.Test(FighterBit::HeatUp)) cost = std::max(cost / 2, 1);
    // INT32_MIN has no positive counterpart and negating it would overflow, so the largest gain
    // stands in for it.
    AddClamped(jugglePoints, cost == INT32_MIN ? INT32_MAX : -cost);
    if (jugglePoints == 0) actionFlag.Set(FighterBit::NoJuggle);
    return jugglePoints;
}

ActionKey LastBoss::GroundReaction(const HitRecord& h) {
    const uint32_t a = h.hit.flags;
    // Tested before the crouch, so such a hit gives the standing reaction even to a crouching
    // boss. Each path also sets the reaction length, so call this only when its result is used.
    if (a & 0x40) {
        hitReactionLength = h.hit.atkParamE;
        return "dg1";
    }
    if (actionFlag.Test(FighterBit::Crouching)) {
        hitReactionLength = h.hit.atkParamF;
        return "dgsit1";
    }
    hitReactionLength = h.hit.atkParamE;
    // Holds for hits that can be guarded sitting but not standing.
    if ((a & HitFlag::GuardSitting) && !(a & HitFlag::GuardStanding)) return "dghfsit1";
    return "dg1";
}

// Chooses an action name and whether it knocks down, then hands both to FinishDamageAction. The
// first matching branch wins, so the order of the hit kinds is their priority. On the ground most
// kinds end in GroundReaction; in the air or on a knock-out most lift the boss with "dgup".
void LastBoss::SelectDamageAction(HitRecord& h, bool guarded) {
    // The record's own word asks for the common reaction, as do heated-up
    // and boss attackers.
    const PlayerTask* attacker = FighterOf(h.other);
    if (h.extra[1] != 0 || (h.other && h.other->actionFlag.Test(FighterBit::HeatUp)) ||
        (attacker && attacker->IsBoss())) {
        PlayerTask::SelectDamageAction(h, guarded);
        return;
    }
    const uint32_t a = h.hit.flags;
    const bool ko = actionFlag.Test(FighterBit::KnockedOut);
    const bool airborne = actionFlag.Test(FighterBit::Airborne);
    // A guarded hit only plays the voice and leaves the running action alone. Past this point a
    // guarded hit is therefore always a knock-out.
    if (guarded && !ko) {
        PlayDamageVoice(h.hit);
        return;
    }
    ActionKey name;
    bool knockDown = false;
    auto up = [&] {
        name = "dgup";
        knockDown = true;
    };
    auto resetTint = [this] {
        if (actionFlag.Test(FighterBit::NoJuggle)) SetModelTint(0, 0, 0, 0.0f, 0);
    };
    if (guarded) {
        branchFlag.Clear(0x4000);
        up();
    } else if (a & HitFlag::Sweep) {
        // The stage comes from the attack record and may hold any value, so it is clamped before
        // it indexes the three names.
        const int32_t stage = std::clamp(h.hit.atkParamQ[3], 0, 2);
        static constexpr const char* kSweep[3] = {"sdmgwi41", "sdmgwi42", "sdmgwi43"};
        if ((a & HitFlag::Kind400000) || ko || actionFlag.Test(FighterBit::Bit40000000)) up();
        else if (!airborne) name = kSweep[stage];
        else if (stage == 2) name = kSweep[2];
        else up();
    } else if (actionFlag.Test(FighterBit::Bit40000000) && (a & 0x80000000u)) {
        // Unless it is a knock-out, the name stays empty here and only the horizontal push is
        // removed.
        if (ko) up();
        else h.hit.knockSpeed[0] = 0.0f;
    } else if (a & HitFlag::Kind20) {
        if (!airborne && !ko) name = GroundReaction(h);
        else up();
        branchFlag.Put(0x4000, !((a & HitFlag::Kind400000) || ko));
        resetTint();
    } else if (a & HitFlag::Kind10) {
        if (!airborne && !ko) name = GroundReaction(h);
        else {
            name = "dgfon";
            knockDown = true;
        }
        resetTint();
    } else if (a & HitFlag::Kind8) {
        if (!airborne) name = GroundReaction(h);
        else {
            name = "dg2side";
            knockDown = true;
        }
        resetTint();
    } else if (a & HitFlag::Spin) {
        name = "dgspnstd";
    } else if (airborne) {
        up();
        branchFlag.Put(0x4000, !((a & HitFlag::Kind400000) || ko || actionFlag.Test(FighterBit::Reeling)));
    } else if (ko) {
        up();
    } else {
        name = GroundReaction(h);
    }
    // Some branches above reach "dgup" without touching this bit, so a value left from an earlier
    // hit is cleared on a knock-out.
    if (ko && name == ActionKey("dgup")) branchFlag.Clear(0x4000);

    branchFlag.Clear(0x8);
    // Set only for a hit with neither of the two flags that does not knock out; otherwise the bit
    // is cleared, not kept.
    branchFlag.Put(0x200000, !(a & (0x40000000u | HitFlag::Special)) && !ko);
    FinishDamageAction(h, name, knockDown, airborne, FighterBit::NoJuggle, false);
}

void LastBoss::OnFallDownHook() { DropStage(1); }
// Three is the highest stage, so this drop always ends at 0.
void LastBoss::OnWinHook() { DropStage(3); }

void LastBoss::OnKnockOutHook() {
    // Stays off until InitForRound sets it to 1 again.
    if (model) model->heatUp = 0;
    DropStage(3);
}

void LastBoss::OnRoundLostHook() {
    SetAuraScale(flameScale * 0.6f);
    DropStage(3);
}

// Names an entrance for both sides, whereas DNight leaves the opponent's key empty.
void LastBoss::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    own = "Appear1";
    forOpponent = "AperBoss";
}
