/*
 * Drives one fighter through hooks the base class calls: command checks turn input into action
 * requests, the action table gives those actions their handlers, and script messages change the
 * state both depend on. The script can swap the mask or rewrite the hold thresholds that the next
 * command check reads. The heat-up push bonus grows through pushStep, and frameFlag holds it to
 * one step a frame until Step clears it. SortActionTable must run before a fighter is set up,
 * because maskIndex is a row number in the sorted mask table.
 */
#include "fighters/Souryo.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "actor/CharaServices.h"
#include "input/GameInputHistory.h"
#include "app/GameServices.h"
#include "app/GameStateWords.h"
#include "engine/NextCloth.h"
#include "engine/NextMath.h"
#include "fighters/ClothPointManager.h"

namespace {

using So = Souryo;
// The cast turns a Souryo member pointer into the base handler type, which is valid only if the
// handler is later called on a Souryo object. Rows built with it must stay in this fighter's own
// table.
PlayerHandler H(void (Souryo::*h)()) { return static_cast<PlayerHandler>(h); }
constexpr PlayerHandler kNone = nullptr;

// Sorted in place, so it cannot be const. It has to hold kActionCount rows: an extra row fails to
// compile, while a missing one leaves an empty entry that is sorted in with the rest. SOhsp23
// borrows the ordinary throw's update and exit.
ActionTableEntry g_table[Souryo::kActionCount] = {
    {"SOsp1A", H(&So::SOsp1A_Update)},   {"SOsp1C", H(&So::SOsp1A_Update)},   {"SOsp1Acr", H(&So::SOsp1A_Update)},
    {"SOsp1Ccr", H(&So::SOsp1A_Update)}, {"SOsp3A", H(&So::SOsp3A_Update)},   {"SOsp3C", H(&So::SOsp3A_Update)},
    {"SOsp3ACr", H(&So::SOsp3A_Update)}, {"SOsp3CCr", H(&So::SOsp3A_Update)}, {"SOsp8A", H(&So::SOsp3A_Update)},
    {"SOsp8C", H(&So::SOsp3A_Update)},   {"SOsp6", H(&So::Special_Update)},   {"SOsp7A", H(&So::SOsp7A_Update)},
    {"SOsp7C1", H(&So::SOsp7A_Update)},  {"SOsp7C2", H(&So::SOsp7A_Update)},  {"SOsp7C3", H(&So::SOsp7A_Update)},
    {"SOsp7C4", H(&So::SOsp7A_Update)},  {"SOsp7C2C", H(&So::SOsp7A_Update)}, {"SOsp7C3C", H(&So::SOsp7A_Update)},
    {"SOhsp1", H(&So::Special_Update)},  {"SOhsp21", H(&So::Special_Update)}, {"SOhsp22", H(&So::SOhsp22_Update)},
    {"SOhsp23", &PlayerTask::throwF_Update, kNone, &PlayerTask::throwF_Exit},
};

// Static order; sorted by weight once at start-up.
Souryo::Mask g_masks[Souryo::kMaskCount] = {
    {14, 4, 30},  {15, 8, 5},   {16, 9, 5},   {17, 10, 5},  {18, 11, 5},  {19, 12, 1},
    {30, 21, 5},  {31, 22, 10}, {32, 23, 30}, {33, 24, 100}, {34, 25, 30}, {35, 26, 30},
    {36, 27, 30}, {37, 28, 30}, {38, 29, 30}, {40, 39, 30}, {42, 41, 30},
};

constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 15, 32, 37, 36};
// The super shot, effect 4, is left out, so it neither blocks SOsp1 nor is removed by
// SpawnStrongHitEffect.
constexpr int32_t kShots[4] = {0, 1, 2, 3};

constexpr float kClothTuning[6] = {-0.5f, 0.6f, 0.0f, 0.0f, 0.7f, 0.2f};
constexpr NextClothCapsule kClothPairs[9] = {{0, 3, 1.5f},   {5, 6, 1.5f},   {6, 7, 1.5f},
                                             {7, 8, 1.5f},   {27, 28, 1.5f}, {28, 29, 1.5f},
                                             {29, 30, 1.5f}, {94, 100, 3.0f}, {101, 102, 2.0f}};

// The heat-up material: the key "hot4" padded to eight bytes.
constexpr char kHotMaterial[8] = {'h', 'o', 't', '4', 0, 0, 0, 0};

bool IsAction(const PlayerTask& f, const char* name) { return f.actionKey == ActionKey(name); }

bool IsDown(ActionKey k) {
    return k == ActionKey("downf") || k == ActionKey("dgfon") || k == ActionKey("dgfonf") || k == ActionKey("dgfonf2d");
}

bool BorD(CGameInput& in, PlayerTask& f) { return IsButtonBPressedOrReleased(in, f) || IsButtonDPressedOrReleased(in, f); }
bool AorC(CGameInput& in, PlayerTask& f) { return IsButtonAPressedOrReleased(in, f) || IsButtonCPressedOrReleased(in, f); }

}  // namespace

PlayerTask* Souryo::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    // Gives null when memory runs out instead of throwing, so the caller has to test the result.
    return new (std::nothrow) Souryo(manager, scene, priority);
}

// Must run before a row number is stored: sorting the masks later would leave maskIndex on another
// mask. PickMask also needs the rising order, since a row of weight 100 stops its walk and so has
// to come last.
void Souryo::SortActionTable() {
    ::SortActionTable(g_table, kActionCount);
    // Stable, so that the pick meets equal weights in the same order everywhere.
    std::stable_sort(std::begin(g_masks), std::end(g_masks),
                     [](const Mask& a, const Mask& b) { return a.weight < b.weight; });
}

const ActionTableEntry* Souryo::ActionTable() { return g_table; }
const Souryo::Mask* Souryo::MaskTable() { return g_masks; }

Souryo::Souryo(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

void Souryo::AddClothChains(ClothPointManager& c) {
    constexpr int32_t T = ClothPointManager::kTip, N = ClothPointManager::kNone;
    // One chain, in which each point names the one before and the one after: 105 names 104 and
    // 106, 106 names 105 and 107, and 107 names 106 and its tip, 107 + T.
    for (int32_t p : {105, 106, 107}) c.AddEntry(p, p - 1, p == 107 ? p + T : p + 1, N, N);
    c.AddEntry(107 + T, 107, N, N, N);
    // Four separate chains of one point and its tip: nothing comes before p, and the tip names p
    // back.
    for (int32_t p : {23, 25, 45, 47}) {
        c.AddEntry(p, N, p + T, N, N);
        c.AddEntry(p + T, p, N, N, N);
    }
}

// --- masks ---------------------------------------------------------------------------------

int32_t Souryo::PickMask() {
    // The draw is fresh for each row, so a weight is the chance at that row, not a share of the
    // whole. In the sorted table row 0 wins 1 time in 100, and the next row, of weight 5, wins
    // 0.99 x 0.05, about 4.95 percent.
    for (int32_t i = 0; i < kMaskCount; ++i) {
        // The remainder 0 to 99 is moved up to 1 to 100, so weight 1 accepts just the draw 1 and
        // weight 100 accepts any draw.
        const int32_t r = static_cast<int32_t>(CountedRandomInt() % 100u) + 1;
        if (r <= g_masks[i].weight) return i;
    }
    return 0;
}

void Souryo::ShowMask(int32_t row, int32_t on) {
    if (row < 0 || row >= kMaskCount) return;
    // Default and current display change together here, while script message 1 touches the current
    // display alone.
    SetMeshDefaultDisplay(g_masks[row].meshB, on);
    SetMeshDisplay(g_masks[row].meshB, on);
}

void Souryo::ChangeMask() {
    // Hide before showing: the pick may return the same row, and the reverse order would then
    // leave him without a mask. Such a repeat still counts in maskChanges.
    ShowMask(maskIndex, 0);
    maskIndex = PickMask();
    ShowMask(maskIndex, 1);
    AddClamped(maskChanges, 1);
    const int32_t mode = GameStateMode();
    if (g_masks[maskIndex].meshB != kRareMask || mode == GameMode::Training || mode == 0) return;
    UnlockAchievement(2);
    // The range test relies on the arcade modes lying side by side in GameMode.
    const bool arcade = mode >= GameMode::ArcadeSide0 && mode <= GameMode::ArcadeSide1Challenged;
    if (OpponentIndex() == roster::kLastBoss && arcade) UnlockAchievement(11);
}

void Souryo::OnSetup() {
    maskIndex = 0;
    // Starts on the row that accepts any draw, the one with mesh B 24, so set-up uses no random
    // number. Row 0 stays if no weight reaches 100.
    for (int32_t i = 0; i < kMaskCount; ++i)
        if (g_masks[i].weight >= 100) {
            maskIndex = i;
            break;
        }
    ShowMask(maskIndex, 1);
    ClothPointManager points;
    AddClothChains(points);
    points.SetupModel(GetModelManager(), kClothTuning, kClothPairs, std::size(kClothPairs), "Souryo");
}

int32_t Souryo::OnScriptMessage(const ScriptParams& p) {
    const float a = p.F(4), b = p.F(8);
    switch (p.I(0)) {
        case 0: ChangeMask(); break;
        case 1: {
            const Mask& m = g_masks[maskIndex];
            SetMeshDisplay(NextMath::TruncToInt32(a) != 0 ? m.meshA : m.meshB, NextMath::TruncToInt32(b));
            break;
        }
        case 2: {
            // A jump over fewer than one frame is a jump over one.
            const float frames = a >= 1.0f ? a : 1.0f;
            // The horizontal part points from the opponent towards him and is spread over the
            // frames: with him at 10, the opponent at 4 and a = 20 it is 6 / 20 = 0.3. Without an
            // opponent it is 0.
            const float dx = opponent ? position[0] - opponent->position[0] : 0.0f;
            attack.reactionVector[0] = dx / frames;
            attack.reactionVector[1] = 1.2f;
            attack.reactionVector[2] = 0.07f;
            break;
        }
        case 3: {
            const int32_t index = NextMath::TruncToInt32(a);
            // The next command check reads the new value. An index outside 0 to 7 is dropped,
            // which keeps the write inside the array.
            if (index >= 0 && index < kThresholdCount) holdThresholds[index] = NextMath::TruncToInt32(b);
            break;
        }
        default: break;
    }
    return 0;
}

// --- command checks ------------------------------------------------------------------------

bool Souryo::ShotAlive() const {
    for (int32_t n : kShots)
        if (OwnEffectAlive(n)) return true;
    return false;
}

// Order settles overlapping inputs: stock moves first, then the D release, then the charge moves,
// then SOsp6. Returning 1 means an action was requested and the later checks are skipped. Where a
// motion fits but its bit, button or other condition is missing, the walk goes on to the next
// check.
int32_t Souryo::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    const bool heat = actionFlag.Test(FighterBit::HeatUp);
    // Returns 1 so that a caller can request and leave in one statement. SOsp8 passes the same
    // name twice, as heat-up does not change it.
    auto request = [&](const char* normal, const char* inHeat) {
        RequestAction(heat ? inHeat : normal);
        return 1;
    };
    if (CanSpendMPStock()) {
        if ((allowed & 0x10000) && IsCommand23623(in, *this) && !OwnEffectAlive(kSuperShot) && AorC(in, *this)) {
            RequestAction("SOhsp1");
            return 1;
        }
        if ((allowed & 0x20000) && IsCommand23623(in, *this) && BorD(in, *this)) {
            RequestAction("SOhsp21");
            return 1;
        }
    }
    if (allowed & 0x40) {
        const bool ext = SurvivalRules();
        const char* level3 = ext ? "SOsp7C3C" : "SOsp7C3";
        const char* level2 = ext ? "SOsp7C2C" : "SOsp7C2";
        struct Level {
            int32_t threshold;
            const char* action;
        };
        // Longest hold first, because a long hold meets the shorter thresholds too. With the
        // starting thresholds, D held for 130 frames misses 5940 and 360 but meets 120, giving
        // level2. Heat-up uses slots 4 to 6: 200 frames misses 5940 and meets 180, giving level3,
        // and SOsp7C1 is not offered.
        const Level normal[4] = {{3, "SOsp7C4"}, {2, level3}, {1, level2}, {0, "SOsp7C1"}};
        const Level hot[3] = {{6, "SOsp7C4"}, {5, level3}, {4, level2}};
        const Level* levels = heat ? hot : normal;
        const int count = heat ? 3 : 4;
        for (int i = 0; i < count; ++i) {
            const int32_t frames = holdThresholds[levels[i].threshold];
            // The script may store a negative threshold; without the max, the unsigned cast would
            // turn it into an enormous hold.
            if (IsButtonDReleasedAfterHold(in, *this, static_cast<uint32_t>(std::max(frames, 0)))) {
                RequestAction(levels[i].action);
                return 1;
            }
        }
    }
    // D is tested before B and C before A, so two buttons at once give the first one's move.
    if (IsChargeDownUp40(in, *this)) {
        if (allowed & 0x4) {
            if (IsButtonDPressedOrReleased(in, *this)) return request("SOsp3C", "SOsp3CCr");
            if (IsButtonBPressedOrReleased(in, *this)) return request("SOsp3A", "SOsp3ACr");
        }
        if (allowed & 0x80) {
            if (IsButtonCPressedOrReleased(in, *this)) return request("SOsp8C", "SOsp8C");
            if (IsButtonAPressedOrReleased(in, *this)) return request("SOsp8A", "SOsp8A");
        }
    }
    if (IsChargeBackForward45(in, *this) && !ShotAlive() && (allowed & 0x1)) {
        if (IsButtonCPressedOrReleased(in, *this)) return request("SOsp1C", "SOsp1Ccr");
        if (IsButtonAPressedOrReleased(in, *this)) return request("SOsp1A", "SOsp1Acr");
    }
    if (IsCommand214(in, *this) && (allowed & 0x20) && IsAppealPressedOrReleased(in, *this)) {
        RequestAction("SOsp6");
        return 1;
    }
    return 0;
}

int32_t Souryo::CheckStandLeverAttack(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // If the forward case lacks any of its three conditions, the back case is still tried.
    if (IsForwardHeldRaw(in, *this) && (allowed & 0x800) && IsButtonDPressed(in, *this)) RequestAction("AtLHB");
    else if (IsBackHeldRaw(in, *this) && (allowed & 0x200) && IsButtonBPressed(in, *this)) RequestAction("AtLB");
    else return 0;
    return 1;
}

// --- handlers ------------------------------------------------------------------------------

void Souryo::SOsp1A_Update() { SpecialEnd(); }
void Souryo::SOsp3A_Update() { SpecialEnd(); }
void Souryo::SOsp7A_Update() { SpecialEnd(); }
void Souryo::Special_Update() { SpecialEnd(); }

// The grab's end forces the throw pair on both fighters.
void Souryo::SOhsp22_Update() {
    EnterSpecialState();
    // Nothing is forced until the script pass has ended. His own request goes in even when there
    // is no opponent.
    if (!scriptState.passEnded) return;
    SetKeptRequest(KeptRequest::DamageReaction, "SOhsp23");
    if (opponent) opponent->SetKeptRequest(KeptRequest::DamageReaction, "hdmgso2");
}

// --- other hooks ----------------------------------------------------------------------------

void Souryo::ApplyAttackModifiers(AttackRecord* r) {
    PlayerTask::ApplyAttackModifiers(r);
    if (!r || !actionFlag.Test(FighterBit::HeatUp) || !(IsAction(*this, "AtLB") || IsAction(*this, "AtHB"))) return;
    // The step is used before it advances: at pushStep 3 both knock speeds gain 1.2, then the step
    // becomes 4 if the combo has a hit or a tally, or 0 if it has neither.
    const float bonus = static_cast<float>(pushStep) * 0.4f;
    r->knockSpeed[0] += bonus;
    r->knockSpeed[1] += bonus;
    // A later record of the same frame still gets a bonus, worked out from the step already
    // advanced.
    if (frameFlag) return;
    // Several records of one frame count one step.
    const IComboCounter& combo = GetCombo();
    pushStep = combo.GetHits() >= 1 || combo.GetTally() >= 1 ? pushStep + 1 : 0;
    frameFlag = 1;
}

void Souryo::AdjustDirectHit(AttackRecord* record) {
    if (record && IsAction(*this, "throwF")) record->atkParamH = 0.55f;
}

// A projectile he fired at most two frames ago vanishes when he is hit.
void Souryo::SpawnStrongHitEffect(const HitRecord& hit, int32_t guarded) {
    PlayerTask::SpawnStrongHitEffect(hit, guarded);
    if (guarded) return;
    IEffectServices& fx = GetEffectServices();
    for (int32_t n : kShots) {
        CharaTask* shot = fx.FindAttached(effects, n, 0, 1);
        // A shot aged 2 frames still goes, while one aged 3 flies on.
        if (shot && fx.GetElapsed(shot) <= kYoungAge) effects.FindAndNotify(n, -1, 1);
    }
}

int32_t Souryo::GetVoiceId(int32_t kind) { return VoiceFromTable(kVoices, kind); }

// Voice 8 has its channel chosen here: a counted draw of 0 or 1 against Souryo or Wizard,
// PickVoiceChannel otherwise. fixedVoiceChannel is 1 just for that one call and then gets its
// earlier value back, so later voices keep their setting.
void Souryo::PostVoice(int32_t id, int32_t chance) {
    if (id != 8) {
        PlaySESelf(id, chance, 1, 0);
        return;
    }
    const int32_t opp = OpponentIndex();
    if (opp == roster::kSouryo || opp == roster::kWizard) voiceChannel = static_cast<int32_t>(CountedRandomInt() & 1u);
    else PickVoiceChannel();
    const int32_t held = fixedVoiceChannel;
    fixedVoiceChannel = 1;
    PlaySESelf(id, chance, 1, 0);
    fixedVoiceChannel = held;
}

// The pointer leads to constant static data, so the caller must not free it; null means no
// override.
const void* Souryo::GetHeatUpMaterialOverride() {
    return actionFlag.Test(FighterBit::HeatUp) ? kHotMaterial : nullptr;
}

bool Souryo::OpponentDownOrAway() const {
    // Equal facing means both look the same way, so one has his back to the other. Without an
    // opponent the answer is false.
    return opponent && (IsDown(opponent->actionKey) || opponent->facing == facing);
}

void Souryo::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    forOpponent = ActionKey{};
    if (OpponentIndex() == roster::kYusya) {
        own = "Appear3";
        forOpponent = "Appear3";
    } else {
        own = (ChoiceValue() & 1) == 0 ? "Appear2" : "Appear1";
    }
}

void Souryo::GetWinActionName(ActionKey& out, int32_t flag) {
    const uint32_t choice = ChoiceValue();
    const int32_t opp = OpponentIndex();
    // win2 needs flag 0, no opponent who is down or turned away, none of the three named
    // characters, and an even choice.
    if (flag || OpponentDownOrAway() || opp == roster::kHime || opp == roster::kDancer || opp == roster::kOdile)
        out = "win1";
    else
        out = (choice & 1) == 0 ? "win2" : "win1";
}

// The opponent may have fallen or turned since the win was chosen.
int32_t Souryo::TakeReservedAction() {
    // The swap has to precede the base call, which would otherwise still find win2. Other reserved
    // actions pass through unchanged.
    if (reservedAction == ActionKey("win2") && OpponentDownOrAway()) reservedAction = "win1";
    return PlayerTask::TakeReservedAction();
}

// Its own set's effects 5 and 6 are its dust clouds (0..4 are his shots).
void Souryo::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 5;
    second = 6;
}
