/*
 * Runs a fighter whose specials depend on a level and on which of his own effects are still
 * running. Landed hits add points, points raise the level, and the level decides when projectiles
 * may be fired and what script conditions answer. Command checks look up projectiles, orbs and
 * mines before requesting an action, and LateUpdate turns a vanished projectile group into a
 * cool-down that later checks read. The script counts heat-up spells and creates the meteor, which
 * is held by a plain pointer that EndMeteor and ForgetMeteor clear. InitForRound resets level,
 * cool-downs and meteor.
 */
#include "fighters/Wizard.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "input/GameInputHistory.h"
#include "app/GameServices.h"
#include "app/TaskPriority.h"
#include "engine/NextMath.h"
#include "fighters/Meteor.h"

namespace {

using W = Wizard;
PlayerHandler H(void (Wizard::*h)()) { return static_cast<PlayerHandler>(h); }

// Sorted in place by SortActionTable, so it cannot be const, and its row count must match
// kActionCount. The first seven rows name Nothing for their other two handlers, while the rest
// leave those slots at their defaults.
ActionTableEntry g_table[Wizard::kActionCount] = {
    {"WIsp01A", H(&W::Special_Update), H(&W::Nothing), H(&W::Nothing)},
    {"WIsp01C", H(&W::Special_Update), H(&W::Nothing), H(&W::Nothing)},
    {"WIsp01Cr", H(&W::Special_Update), H(&W::Nothing), H(&W::Nothing)},
    {"WIsp04A", H(&W::Special_Update), H(&W::Nothing), H(&W::Nothing)},
    {"WIsp04C", H(&W::Special_Update), H(&W::Nothing), H(&W::Nothing)},
    {"WIsp04AC", H(&W::Special_Update), H(&W::Nothing), H(&W::Nothing)},
    {"WIsp04CC", H(&W::Special_Update), H(&W::Nothing), H(&W::Nothing)},
    {"WIsp08B", H(&W::Special_Update)},
    {"WIsp08D", H(&W::Special_Update)},
    {"WIsp08BS", H(&W::AirEnd_Update)},
    {"WIsp08DS", H(&W::AirEnd_Update)},
    {"WIsp091", H(&W::WIsp091_Update)},
    {"WIsp092", H(&W::Special_Update)},
    {"WIsp10B", H(&W::WIsp10_Update)},
    {"WIsp10D", H(&W::WIsp10_Update)},
    {"WIhsp01", H(&W::Special_Update)},
    {"WIhsp02", H(&W::Special_Update)},
};

constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 15, 32, 38, 36};
constexpr int32_t kDisplay[3] = {0, 2, 3};
constexpr int32_t kSpellVoice = 42;
constexpr int32_t kSpellAgainVoice = 43;

bool IsAction(const PlayerTask& f, const char* name) { return f.actionKey == ActionKey(name); }
bool IsAirShot(ActionKey k) { return k == ActionKey("WIsp08BS") || k == ActionKey("WIsp08DS"); }
bool AorC(CGameInput& in, PlayerTask& f) { return IsButtonAPressedOrReleased(in, f) || IsButtonCPressedOrReleased(in, f); }

}  // namespace

PlayerTask* Wizard::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Wizard(manager, scene, priority);
}

void Wizard::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Wizard::ActionTable() { return g_table; }

// Level 1 is shown as 2 and level 2 as 3. The clamp bounds the index, and kDisplay has three
// entries, so kMaxLevel may not go above 2 without a longer table.
int32_t Wizard::DisplayValue(int32_t lv) { return kDisplay[std::clamp(lv, 0, kMaxLevel)]; }

Wizard::Wizard(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

// A meteor never outlives him.
Wizard::~Wizard() { EndMeteor(); }

// --- meteor -------------------------------------------------------------------------------

void Wizard::EndMeteor() {
    // The member is cleared before the meteor is told to end, so a ForgetMeteor call made during
    // EndFromOwner finds null and changes nothing. A second EndMeteor likewise does nothing.
    Meteor* m = meteor;
    meteor = nullptr;
    if (m) m->EndFromOwner();
}

void Wizard::ForgetMeteor(const Meteor* m) {
    // The comparison keeps a late call for an older meteor from wiping the pointer to a newer one.
    if (meteor == m) meteor = nullptr;
}

void Wizard::FlushHitStopToEffects(int32_t frames) {
    PlayerTask::FlushHitStopToEffects(frames);
    // The meteor is given the same hit-stop frames as his effects, so that it waits along with
    // them.
    if (meteor) meteor->AddWait(frames);
}

// --- level ----------------------------------------------------------------------------------

void Wizard::TellLevelEffect() {
    if (CharaTask* e = FindOwnEffect(kLevelEffect)) {
        const int32_t value = DisplayValue(level);
        GetEffectServices().SendMessage(e, 0, &value, 1);
    }
}

void Wizard::AddLevelPoints(int32_t points) {
    if (level >= kMaxLevel) return;
    AddClamped(levelPoints, points);
    // One gain may cross several levels: from level 0, points worth two and a half levels call
    // LevelUp twice and keep the half, as far as kMaxLevel allows. Points left over at the top
    // stay in levelPoints until the round resets them, and further gains there are dropped.
    while (level < kMaxLevel && levelPoints >= kPointsPerLevel) {
        LevelUp(1);
        levelPoints -= kPointsPerLevel;
    }
}

void Wizard::LevelUp(int32_t n) {
    // Summed in 64 bits so that a huge n cannot wrap. A sum below 0 becomes level 0.
    const int64_t next = int64_t(level) + n;
    // A result of 3 or more sets the top level with no burst, flash, sound or text.
    if (next < 3) {
        level = static_cast<int32_t>(std::max<int64_t>(next, 0));
        EffectEvent e{};
        e.Reset();
        e.position[0] = position[0];
        e.position[1] = position[1] + 8.0f;
        e.position[2] = position[2];
        e.priority = static_cast<int32_t>(TaskPriority(10));
        e.facing = facing;
        e.side = side;
        e.owner = this;
        e.ownerTask = this;
        e.effectNo = kLevelUpBurst;
        GetEffectServices().SpawnBurst(kLevelUpBurst, e);
        // A copy, so the flash can sit 14 up and join his own effect list while e keeps its height
        // of 8 for the second burst.
        EffectEvent flash = e;
        flash.position[1] = position[1] + 14.0f;
        flash.priority = -1;
        flash.effectNo = kLevelUpFlash;
        flash.ownerList = &effects;
        CreateEffect(flash);
        e.effectNo = kLevelUpBurst2;
        GetEffectServices().SpawnBurst(kLevelUpBurst2, e);
        FlashModel(20, 1.0f, 1.0f, 1.0f, 1.0f);
        PlaySECommon(kLevelUpSound);
        ShowSideMessage(kLevelUpText);
    } else {
        level = kMaxLevel;
    }
    // Waiting time from the old level is dropped. A group still running is marked alive again by
    // the next LateUpdate, so its end starts a cool-down as usual.
    wasAlive[0] = wasAlive[1] = 0;
    cooldown[0] = cooldown[1] = 0;
    TellLevelEffect();
}

void Wizard::LevelDown(int32_t n) {
    const int32_t before = level;
    // Level 1 less 3 gives 0, not -2. Cool-downs are left alone, unlike in LevelUp, and the flash
    // and text appear just when the level really moved.
    level = static_cast<int32_t>(std::clamp<int64_t>(int64_t(level) - n, 0, kMaxLevel));
    if (level != before) {
        EffectEvent e{};
        e.Reset();
        e.effectNo = kLevelDownFlash;
        e.position[0] = position[0];
        e.position[1] = position[1] + 14.0f;
        e.position[2] = position[2];
        e.facing = facing;
        e.side = side;
        e.ownerList = &effects;
        e.owner = this;
        e.ownerTask = this;
        CreateEffect(e);
        FlashModel(30, 0.0f, 1.0f, 1.0f, 1.0f);
        ShowSideMessage(kLevelDownText);
    }
    TellLevelEffect();
}

// Runs as the hit lands, before the defender counts it in the combo.
void Wizard::OnHitConfirmed(int32_t, int32_t blocked) {
    // atkParamR[1] is the number of points, and it counts only when atkParamR[0] is 0 and the hit
    // was not blocked.
    if (!blocked && landedHit.hit.atkParamR[0] == 0 && level != kMaxLevel) AddLevelPoints(landedHit.hit.atkParamR[1]);
    // The count leaves out the hit now landing, so more than 38 means at least 39 earlier hits:
    // the 40th hit of a combo unlocks this.
    if (GetCombo().GetHits() > 38) UnlockAchievement(8);
}

void Wizard::InitForRound() {
    PlayerTask::InitForRound();
    EndMeteor();
    // spellCount is not among these; OnHeatUpStart resets it.
    levelPoints = level = savedVariant = 0;
    wasAlive[0] = wasAlive[1] = 0;
    cooldown[0] = cooldown[1] = 0;
    // Made anew for the round and put in his effect list, where TellLevelEffect, script messages 4
    // and 5 and EndShows look for it.
    EffectEvent e{};
    e.Reset();
    e.effectNo = kLevelEffect;
    e.side = side;
    e.facing = facing;
    e.ownerList = &effects;
    e.attachA = 1;
    e.attachC = kLevelBone;
    e.attachD = 1;
    e.owner = this;
    e.ownerTask = this;
    CreateEffect(e);
}

// --- groups, orbs, cool-downs -----------------------------------------------------------------

bool Wizard::GroupAlive(int32_t group) const {
    // The index is not checked, so callers must pass a valid group. One running effect is enough
    // to keep the group alive.
    for (int32_t n : kGroups[group])
        if (FindOwnEffect(n, 0)) return true;
    return false;
}

// An orb is the ground hold's colour proxy of the common set, or an own
// effect of its number; the proxy answers for the trap it laid.
CharaTask* Wizard::FindOrb(int32_t n, int32_t subId) const {
    if (CharaTask* own = FindOwnEffect(n, subId)) return own;
    return GetEffectServices().FindAttached(effects, n, subId, 0);
}

// Having no orb counts as ready. Otherwise the first one found in kOrbs order decides alone: it
// must answer query 0 with a value above 0, and a failed query means not ready. The opponent's
// three sdmgwi4 reactions block both sub ids.
bool Wizard::OrbReady(int32_t subId) {
    if (opponent) {
        const ActionKey k = opponent->actionKey;
        if (k == ActionKey("sdmgwi43") || k == ActionKey("sdmgwi42") || k == ActionKey("sdmgwi41")) return false;
    }
    for (int32_t n : kOrbs) {
        CharaTask* orb = FindOrb(n, subId);
        if (!orb) continue;
        float answer = 0.0f;
        return GetEffectServices().Query(orb, 0, &answer) && answer > 0.0f;
    }
    return true;
}

bool Wizard::OrbClose() {
    IEffectServices& fx = GetEffectServices();
    for (int32_t subId : {0, 1})
        for (int32_t n : kOrbs) {
            CharaTask* orb = FindOrb(n, subId);
            if (!orb) continue;
            float answer = 0.0f, at[3] = {};
            fx.GetPosition(orb, at);
            // All of these must hold: an answer above 0, an x within kOrbDistance of zero as
            // GetPosition gives it, and an age below kOrbAge.
            if (fx.Query(orb, 0, &answer) && answer > 0.0f && std::fabs(at[0]) < kOrbDistance &&
                fx.GetElapsed(orb) < kOrbAge)
                return true;
            // Leaves just the kOrbs loop: the first orb found speaks for its sub id, and the next
            // sub id is still tried.
            break;
        }
    return false;
}

void Wizard::EndOrbsAndGroups() {
    // There is no break here, so each number in kOrbs is asked to end under both sub ids, whereas
    // a new spell ends at most one orb per sub id.
    for (int32_t subId : {0, 1})
        for (int32_t n : kOrbs)
            if (CharaTask* orb = FindOrb(n, subId)) GetEffectServices().RequestEnd(orb);
    for (const auto& group : kGroups)
        for (int32_t n : group) effects.FindAndNotify(n, -1, 1);
}

void Wizard::EndShows() {
    effects.FindAndNotify(kLevelEffect, -1, 1);
    EndOrbsAndGroups();
}

void Wizard::Step() {
    PlayerTask::Step();
    HintComputer(kLevelHint, static_cast<float>(level));
    // The value is turned round: 0 while an orb is close, 1 otherwise.
    HintComputer(kOrbHint, OrbClose() ? 0.0f : 1.0f);
}

void Wizard::LateUpdate() {
    PlayerTask::LateUpdate();
    // Stun, hit stop and freeze hold up the counting of a cool-down, but not its start.
    const bool counting = stunCount <= 0 && hitStop <= 0 && freeze <= 0;
    for (int g = 0; g < 2; ++g) {
        const bool alive = GroupAlive(g);
        if (cooldown[g] <= 0) {
            // Starts on the frame the group goes from alive to gone and loses its first frame at
            // the next counted update. A group that ends while a cool-down is running does not
            // restart it, because wasAlive is brought up to date in either case.
            if (wasAlive[g] && !alive) cooldown[g] = kCooldown;
        } else if (counting) {
            --cooldown[g];
        }
        wasAlive[g] = alive ? 1 : 0;
    }
}

// --- command checks ----------------------------------------------------------------------------

bool Wizard::TryProjectile(CGameInput& in) {
    const bool c = IsButtonCPressedOrReleased(in, *this), a = IsButtonAPressedOrReleased(in, *this);
    const bool aliveA = GroupAlive(kGroupA), aliveB = GroupAlive(kGroupB);
    // Heat-up merges both buttons into WIsp01Cr, which needs both groups gone and both cool-downs
    // at 0. The level rules below are then not consulted.
    if (actionFlag.Test(FighterBit::HeatUp)) {
        if ((c || a) && !aliveA && !aliveB && cooldown[0] == 0 && cooldown[1] == 0) {
            RequestAction("WIsp01Cr");
            return true;
        }
        return false;
    }
    bool allowC = false, allowA = false;
    // C answers to group B and A to group A. Level 0 ignores cool-downs, level 1 refuses both
    // buttons while either group lives, and higher levels look at each button's own group and
    // cool-down.
    switch (level) {
        case 0: allowC = !aliveB, allowA = !aliveA; break;
        case 1: allowC = allowA = !aliveA && !aliveB; break;
        default: allowC = !aliveB && cooldown[kGroupB] == 0, allowA = !aliveA && cooldown[kGroupA] == 0; break;
    }
    // C has priority, yet a refused C does not block A: at level 0 with group B alive and group A
    // gone, pressing both gives WIsp01A.
    if (c && allowC) RequestAction("WIsp01C");
    else if (a && allowA) RequestAction("WIsp01A");
    else return false;
    return true;
}

int32_t Wizard::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // Comes first because 23623 contains 236 as well. If neither stock move is requested, the
    // input falls through to the spell and projectile checks.
    if (CanSpendMPStock() && IsCommand23623(in, *this)) {
        if ((allowed & 0x10000) && AorC(in, *this)) {
            RequestAction("WIhsp01");
            return 1;
        }
        const int32_t mines = effects.CountRunning(kMines[0], -1, 1) + effects.CountRunning(kMines[1], -1, 1);
        const bool d = IsButtonDPressedOrReleased(in, *this), b = IsButtonBPressedOrReleased(in, *this);
        if ((allowed & 0x20000) && mines < kMineLimit && (d || b)) {
            // Stored for the script, which reads it as condition 4: 1 for D, 0 for B. D wins when
            // both are pressed.
            finisherVariant = d ? 1 : 0;
            RequestAction("WIhsp02");
            return 1;
        }
    }
    if (IsCommand236(in, *this)) {
        // Both sub ids must be ready, since a new spell ends the orbs of both.
        if ((allowed & 0x8) && OrbReady(0) && OrbReady(1)) {
            const char* spell = IsButtonDPressedOrReleased(in, *this)   ? "WIsp04C"
                                : IsButtonBPressedOrReleased(in, *this) ? "WIsp04A"
                                                                        : nullptr;
            if (spell) {
                // Reached once a button has settled the spell, so the bare motion costs no orb.
                // The break leaves the inner loop, so for each sub id the orb that ends is the one
                // OrbReady judged.
                for (int32_t subId : {1, 0})
                    for (int32_t n : kOrbs)
                        if (CharaTask* orb = FindOrb(n, subId)) {
                            GetEffectServices().RequestEnd(orb);
                            break;
                        }
                RequestAction(spell);
                return 1;
            }
        }
        if ((allowed & 0x1) && TryProjectile(in)) return 1;
    }
    if (IsCommand214(in, *this) && (allowed & 0x100) && actionFlag.Test(FighterBit::HeatUp) && AorC(in, *this)) {
        // Script message 2 raises spellCount and message 1 sets the limit. With a limit of 3 and 3
        // counted, WIsp092 is requested, unless a meteor is still held, which keeps WIsp091
        // available.
        RequestAction(spellCount < spellLimit || meteor ? "WIsp091" : "WIsp092");
        return 1;
    }
    return 0;
}

int32_t Wizard::CheckAirSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    // The digits are keypad directions, so 2147 and 2369 are the same motions carried on into an
    // upward diagonal. Either form is accepted, so a motion that ran into the jump input still
    // works.
    if ((IsCommand214(in, *this) || IsCommand2147(in, *this)) && (allowed & 0x80)) {
        if (IsButtonDPressedOrReleased(in, *this)) {
            RequestAction("WIsp08DS");
            return 1;
        }
        if (IsButtonBPressedOrReleased(in, *this)) {
            RequestAction("WIsp08BS");
            return 1;
        }
    }
    if ((IsCommand236(in, *this) || IsCommand2369(in, *this)) && (allowed & 0x200)) {
        if (IsButtonDPressedOrReleased(in, *this)) {
            RequestAction("WIsp10D");
            return 1;
        }
        if (IsButtonBPressedOrReleased(in, *this)) {
            RequestAction("WIsp10B");
            return 1;
        }
    }
    return 0;
}

int32_t Wizard::CheckStandLeverAttack(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    if (IsForwardHeldRaw(in, *this) && (allowed & 0x100) && IsButtonAPressed(in, *this)) RequestAction("AtLS");
    else if (IsBackHeldRaw(in, *this) && (allowed & 0x8) && IsButtonDPressed(in, *this)) RequestAction("AtLHB");
    else return 0;
    return 1;
}

int32_t Wizard::CheckJumpLeverAttack(CGameInput& in, int32_t allowed) {
    if (!IsDownHeld(in, *this) || !(static_cast<uint32_t>(allowed) & 0x200) || !IsButtonBPressed(in, *this)) return 0;
    RequestAction("AtJLB");
    return 1;
}

// Gaining a level switches branch input off until the level is back at 0.
bool Wizard::IsBranchInputEnabled() { return PlayerTask::IsBranchInputEnabled() && level == 0; }

// --- handlers ------------------------------------------------------------------------------------

void Wizard::Special_Update() { SpecialEnd(); }

void Wizard::AirEnd_Update() {
    EnterSpecialState();
    ChangeActionJumpNV2();
}

void Wizard::WIsp10_Update() {
    AirEnd_Update();
    // Cleared last, so a next action set during AirEnd_Update is dropped too. WIsp08BS and
    // WIsp08DS use AirEnd_Update directly and do not get this clearing.
    nextActionKey = ActionKey{};
}

// The spell's voice: a repeat keeps the variant of the first.
void Wizard::WIsp091_Update() {
    EnterSpecialState();
    // Without this test the voice would be requested again on later frames of the action.
    if (actionFrameCount == 0) {
        if (spellCount != 0) {
            const int32_t held = fixedVoiceChannel;
            voiceChannel = savedVariant;
            fixedVoiceChannel = 1;
            PlayVoice(kSpellAgainVoice, false);
            fixedVoiceChannel = held;
        } else {
            PlayVoice(kSpellVoice, false);
            // Read after PlayVoice, so it holds the channel in force once that voice was
            // requested. Repeats copy it back into voiceChannel and set fixedVoiceChannel for the
            // one call.
            savedVariant = voiceChannel;
        }
    }
    ChangeActionStand0();
}

// --- script hooks ----------------------------------------------------------------------------------

int32_t Wizard::EvalScriptCondition(const ScriptParams& p) {
    // 0 to 3 ask whether the level equals n, and 4 gives the button variant stored for WIhsp02.
    // Other numbers answer 0.
    const int32_t n = p.I(4);
    if (n >= 0 && n <= 3) return level == n ? 1 : 0;
    if (n == 4) return finisherVariant;
    return 0;
}

int32_t Wizard::OnScriptMessage(const ScriptParams& p) {
    const float v1 = p.F(4), v2 = p.F(8), v3 = p.F(12);
    switch (p.I(0)) {
        case 0:
            // The meteor is created first and heat-up is ended right after. Its three numbers
            // arrive as floats and are truncated, so 2.9 becomes 2.
            Meteor::Create(this, GetManager(), GetPriority() + 1, NextMath::TruncToInt32(v1), NextMath::TruncToInt32(v2),
                           NextMath::TruncToInt32(v3));
            EndHeatup(0);
            break;
        case 1: spellLimit = static_cast<uint32_t>(NextMath::TruncToInt32(v1)); break;
        case 2: ++spellCount; break;
        case 3: LevelDown(NextMath::TruncToInt32(v1)); break;
        case 4:
            if (CharaTask* e = FindOwnEffect(kLevelEffect)) {
                // The bit pattern is passed on, not the number converted to an integer: 1.0 is
                // sent as 0x3F800000.
                const int32_t bits = std::bit_cast<int32_t>(v1);
                GetEffectServices().SendMessage(e, 2, &bits, 1);
            }
            break;
        case 5:
            if (CharaTask* e = FindOwnEffect(kLevelEffect)) {
                const int32_t on = v1 != 0.0f ? 1 : 0;
                GetEffectServices().SendMessage(e, 1, &on, 1);
            }
            break;
        default: break;
    }
    return 0;
}

// --- other hooks -------------------------------------------------------------------------------------

bool Wizard::CanHeatUp() { return PlayerTask::CanHeatUp() && !OwnEffectAlive(kMeteorPiece); }

// With spellCount at 0 the next WIsp091 speaks as a first spell again. Clearing both cool-downs
// opens WIsp01Cr at once if no projectile is running.
void Wizard::OnHeatUpStart() {
    spellCount = 0;
    cooldown[0] = cooldown[1] = 0;
}

void Wizard::SpawnStrongHitEffect(const HitRecord& hit, int32_t guarded) {
    PlayerTask::SpawnStrongHitEffect(hit, guarded);
    // A guarded hit leaves his orbs and projectiles running.
    if (!guarded) EndOrbsAndGroups();
}

void Wizard::ApplyAttackModifiers(AttackRecord* r) {
    PlayerTask::ApplyAttackModifiers(r);
    if (!r || !SurvivalRules() || !IsAirShot(actionKey) || !IsAirShot(prevActionKey)) return;
    // A twentieth is taken off for each hit counted: 4 hits leave 0.8 of the value and 10 leave
    // 0.5. It needs the extended rules and an air shot that follows another air shot.
    r->reactionVector[1] *= 1.0f - 0.05f * static_cast<float>(GetCombo().GetHits());
}

int32_t Wizard::GetVoiceId(int32_t kind) { return VoiceFromTable(kVoices, kind); }

void Wizard::PlayVoiceVariant(int32_t id) {
    if (id != 10) {
        PlayVoice(id, false);
        return;
    }
    // Voice 10 takes its channel from the opponent: 2 for Yusya, 1 for DNight, Odile or the last
    // boss, and a counted draw of 0 or 1 for the others.
    const int32_t opp = OpponentIndex();
    if (opp == roster::kYusya) voiceChannel = 2;
    else if (opp == roster::kDNight || opp == roster::kOdile || opp == roster::kLastBoss) voiceChannel = 1;
    else voiceChannel = static_cast<int32_t>(CountedRandomInt() & 1u);
    const int32_t held = fixedVoiceChannel;
    fixedVoiceChannel = 1;
    PlayVoice(10, false);
    fixedVoiceChannel = held;
}

void Wizard::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    const uint32_t choice = ChoiceValue();
    forOpponent = ActionKey{};
    if (OpponentIndex() == roster::kOdile) {
        own = "Appear3";
        forOpponent = "Appear4";
    } else {
        own = (choice & 1) == 0 ? "Appear2" : "Appear1";
    }
}

void Wizard::GetWinActionName(ActionKey& out, int32_t flag) {
    const uint32_t choice = ChoiceValue();
    // A non-zero flag brings back the choice between win1 and win2 even against Souryo.
    if (OpponentIndex() == roster::kSouryo && !flag) out = "win3";
    else out = (choice & 1) == 0 ? "win2" : "win1";
}

void Wizard::OnKnockOutLanded(const HitRecord&) {
    // AtJLB must still be his current action when the knock-out lands. The bit is or-ed in, so
    // flags set earlier remain.
    if (IsStory() && IsSelectedSide() && IsAction(*this, "AtJLB")) featFlags |= 0x1000;
}

// Its own set's effects 11 and 12 are its dust clouds (0..10 are his shots).
void Wizard::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 11;
    second = 12;
}
