/*
 * Holds the fighter's level and combo queries, kept requests, velocity and magic changes, and its
 * action changes. An action key is looked up as a table row whose update, enter and exit handlers
 * run the action. ChangeAction runs the old exit at once, while SwitchAction leaves it pending in
 * deferredExit for RunDeferredExit or the next switch. A pending exit is found through
 * prevActionKey, so that key has to stay unchanged until the exit has run. Level and combo queries
 * made before set-up fall back to shared neutral objects.
 */
#include "actor/PlayerTask.h"

#include <algorithm>
#include <cmath>

#include "actor/AttackRecord.h"
#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/FighterDamage.h"
#include "actor/PlayerModel.h"
#include "records/LevelInfo.h"

namespace {
// One object serves all fighters without a level record, so nothing that belongs to a single
// fighter may be kept in it.
kdcs::lv::LevelInfoDummy g_neutralLevel;
NullComboCounter g_noCombo;

// The three base push boxes as "_SetBasePushCollision" kinds 0, 1 and 2 set
// them: height, half width, centre (and the air box's lift).
void SetBasePushBoxes(CharaTask& t) {
    t.SetParamF(CharaParam::StandHeight, 9.0f);
    t.SetParamF(CharaParam::StandHalfWidth, 3.0f);
    t.SetParamF(CharaParam::StandCentre, 0.0f);
    t.SetParamF(CharaParam::SitHeight, 7.0f);
    t.SetParamF(CharaParam::SitHalfWidth, 3.0f);
    t.SetParamF(CharaParam::SitCentre, 0.0f);
    t.SetParamF(CharaParam::AirHeight, 6.0f);
    t.SetParamF(CharaParam::AirHalfWidth, 3.0f);
    t.SetParamF(CharaParam::AirCentre, 0.0f);
    t.SetParamF(CharaParam::AirLift, 2.0f);
}
}  // namespace

PlayerTask::PlayerTask(int32_t kindNo, INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CharaTask(kindNo, manager, scene, priority) {
    ResetFighterWords();
    SetBasePushBoxes(*this);
}

PlayerTask::~PlayerTask() {
    delete levelled;
    delete levelLess;
}

// --- records -----------------------------------------------------------------

const kdcs::lv::ILevelInfo& PlayerTask::GetLevelInfo() const {
    return levelLess ? *levelLess : g_neutralLevel;
}

kdcs::lv::ILevelInfo& PlayerTask::GetLevelInfo() { return levelLess ? *levelLess : g_neutralLevel; }

IComboCounter& PlayerTask::GetCombo() const { return comboCounter ? *comboCounter : g_noCombo; }

void PlayerTask::SetKeptRequest(int slot, ActionKey key) {
    if (slot < 0 || slot >= KeptRequest::kCount) return;
    // Key and pending mark are set together here; SetThrownAction and SetHeldReaction write the
    // key alone.
    keptRequests[slot] = key;
    keptPending[slot] = 1;
}

void PlayerTask::ClearKeptRequests() {
    for (int i = 0; i < KeptRequest::kCount; ++i) {
        keptRequests[i] = ActionKey{};
        keptPending[i] = 0;
    }
}

void PlayerTask::FlashModel(int32_t frames, float r, float g, float b, float a) {
    flashFrames = frames;
    flashColor[0] = r;
    flashColor[1] = g;
    flashColor[2] = b;
    flashColor[3] = a;
    if (model) model->StartFlash(frames, flashColor);
}

// --- CharaTask operations --------------------------------------------------

void PlayerTask::AddVelocityY(float v) {
    velocity[1] += v;
    // The test is on the amount added, not on the resulting speed: adding 1 to -5 sets the mark
    // although the fighter still falls.
    if (v > 0.0f) risingMark = 2;
}

void PlayerTask::SetVelocityY(float v) {
    velocity[1] = v;
    if (v > 0.0f) risingMark = 2;
}

void PlayerTask::AddMagicPoint(int32_t n) {
    if (GetBattleState().debugWords[BattleState::kDebugMeterLock]) return;
    // A cost skips the scaling and the heat-up test below, so magic can be spent during heat-up
    // but not gained. A cost of 50 from 30 leaves 0.
    if (n < 0) {
        const int64_t m = int64_t(magic) + n;
        magic = static_cast<int32_t>(std::clamp<int64_t>(m, 0, std::max(magicMax, 0)));
        return;
    }
    float gain = static_cast<float>(n);
    if (opponent && opponent->IsBoss()) gain *= 4.0f;
    gain *= GetLevelInfo().GetTensionGainFactor();
    if (actionFlag.Test(FighterBit::HeatUp)) return;
    // The fraction is dropped: 5 against a boss is 20, and a level factor of 1.33 gives 26.
    // 2147483520 is the largest float below 2^31; a gain that reaches it becomes INT32_MAX, which
    // keeps the cast in range.
    const int64_t add = gain >= 2147483520.0f ? INT32_MAX : static_cast<int64_t>(gain);
    magic = static_cast<int32_t>(std::min<int64_t>(int64_t(magic) + add, magicMax));
}

void PlayerTask::ApplyAttackModifiers(AttackRecord* record) {
    if (!record) return;
    FighterAttackState st;
    st.level = &GetLevelInfo();
    st.repeatMarkedAction = !repeatMarkedAction.Empty() && actionKey == repeatMarkedAction;
    st.opponentReeling = opponent && opponent->actionFlag.Test(FighterBit::Reeling);
    st.heatUp = actionFlag.Test(FighterBit::HeatUp);
    st.counterHitState = actionFlag.Test(FighterBit::CounterHitState);
    st.comboCount = GetCombo().GetHits();
    st.fighter = this;
    st.opponent = opponent;
    ApplyFighterAttackModifiers(st, record);
    // The rules answer through st: the flag they read is a copy, and the fighter's own flag and
    // model change only after the call.
    if (st.clearCounterHitState) actionFlag.Clear(FighterBit::CounterHitState);
    if (st.flashModel) FlashModel(5, 1.0f, 1.0f, 0.0f, 1.0f);
}

void PlayerTask::SetCharaStateFloat(int32_t kind, int32_t count, const float* values) {
    if (!values || count < 2) return;
    // Kind 0 needs four values, a length and three scales; with two or three nothing is written.
    if (kind == 0 && count >= 4) {
        scaleBlendCount = 0;
        const float n = values[0];
        // n == n fails only for NaN, which gives 0, as do zero and negative lengths. 12.9 becomes
        // 12, and a huge value is capped before a cast that could not hold it.
        scaleBlendLength = !(n == n) ? 0 : n >= 2147483520.0f ? INT32_MAX : n <= 0.0f ? 0 : static_cast<int32_t>(n);
        for (int i = 0; i < 3; ++i) targetScale[i] = values[1 + i];
    } else if (kind == 3) {
        bossPowerFactor = values[0];
        bossSuperPowerFactor = values[1];
    }
}

void PlayerTask::SetThrowInfoRelative(int32_t a, int32_t b, ActionKey first, ActionKey second) {
    counterStunAttacker = b;
    counterStunSelf = a;
    counterAction = first;
    counterForcedAction = second;
}

// --- motion tables -----------------------------------------------------------

const ActionTableEntry* PlayerTask::FindActionRow(ActionKey key) {
    // The common table is asked first, so a fighter's own row for the same key is never reached. A
    // fighter changes a common action by overriding the virtual handler bound in its row.
    if (const ActionTableEntry* row = FindCommonActionEntry(key)) return row;
    const int32_t count = GetCharaActionCount();
    return count > 0 ? LookupActionEntry(GetCharaActionTable(), size_t(count), key) : nullptr;
}

// The rows hold members of PlayerTask; they are only ever called on a
// PlayerTask, so the conversion to the actor's handler type is sound.
CharaHandler PlayerTask::GetActionHandler(ActionKey key) {
    const ActionTableEntry* row = FindActionRow(key);
    return row ? static_cast<CharaHandler>(row->update) : nullptr;
}

CharaHandler PlayerTask::GetActionEnterHandler(ActionKey key) {
    const ActionTableEntry* row = FindActionRow(key);
    return row ? static_cast<CharaHandler>(row->enter) : nullptr;
}

CharaHandler PlayerTask::GetActionExitHandler(ActionKey key) {
    const ActionTableEntry* row = FindActionRow(key);
    return row ? static_cast<CharaHandler>(row->exit) : nullptr;
}

// --- action changes ------------------------------------------------------------

void PlayerTask::ResetForNewAction() {
    for (auto& group : actionWords)
        for (CNextFlagBase& word : group) word.Assign(0);
    hitConfirm = 0;
}

bool PlayerTask::SkipsRankNotice() const {
    return keepState != 0 ||
           actionFlag.Test(FighterBit::InThrow | FighterBit::Held | FighterBit::InHitReaction) != 0;
}

void PlayerTask::NotifyRank() {
    // Without an opponent there is no pair to order.
    if (!opponent) return;
    // Rank 1 against 3 posts 1 with this side, 3 against 1 posts 2 with this side. Equal ranks
    // post 1 with side 0, so the notice is the same whichever fighter sends it.
    const int32_t own = GetCharaRank(), other = opponent->GetCharaRank();
    if (own < other) PostCharaEvent13(1, side);
    else if (own > other) PostCharaEvent13(2, side);
    else PostCharaEvent13(1, 0);
}

void PlayerTask::ChangeAction(ActionKey key) {
    // A refused change returns before anything here is altered. Once entered, the path has to
    // reach LeaveActionChange, so add no early return between them.
    if (!EnterActionChange(key)) return;
    // Kept before the new selection because the Exit lookup below needs the old action's key.
    prevActionKey = actionKey;
    SelectScriptAction(key);
    SelectActionHandler(key);
    PushActionHistory(key);
    firstFrameCountdown = 1;
    ResetForNewAction();
    // SkipsRankNotice reads keepState, so this test has to come before the word is cleared.
    if (!SkipsRankNotice()) NotifyRank();
    keepState = 0;
    // The old Exit runs after the new action's selection and resets, but before its Enter, so what
    // Enter writes is not undone by the Exit.
    if (CharaHandler exit = GetActionExitHandler(prevActionKey)) (this->*exit)();
    if (CharaHandler enter = GetActionEnterHandler(key)) (this->*enter)();
    LeaveActionChange();
}

void PlayerTask::SwitchAction(ActionKey key) {
    if (!EnterActionChange(key)) return;
    // A pending exit belongs to prevActionKey, which is overwritten below, so it runs now or is
    // lost. Switching from A to B and then to C before the deferred phase runs A's Exit here and
    // leaves B's pending.
    if (deferredExit) {
        deferredExit = 0;
        if (CharaHandler exit = GetActionExitHandler(prevActionKey)) (this->*exit)();
    }
    ResetForNewAction();
    if (!SkipsRankNotice()) NotifyRank();
    keepState = 0;
    prevActionKey = actionKey;
    SelectScriptAction(key);
    SelectActionHandler(key);
    PushActionHistory(key);
    firstFrameCountdown = 2;
    deferredExit = 1;
    if (CharaHandler enter = GetActionEnterHandler(key)) (this->*enter)();
    LeaveActionChange();
}

void PlayerTask::ChangeActionOnEnd(ActionKey key) {
    if (scriptState.passEnded) SwitchAction(key);
}

void PlayerTask::RunDeferredExit() {
    if (!deferredExit) return;
    // Cleared before the handler runs: if that handler switches action, the switch does not run
    // this Exit again, and the new pending mark it sets survives.
    deferredExit = 0;
    if (CharaHandler exit = GetActionExitHandler(prevActionKey)) (this->*exit)();
}

// Both zeros compare equal and stop the fighter; only the sign bit differs, negative for facing 0.
void PlayerTask::StopHorizontal() { velocity[0] = facing == 0 ? -0.0f : 0.0f; }

void PlayerTask::ZeroKnockVelocity() { knockVelocityX = facing == 0 ? -0.0f : 0.0f; }
