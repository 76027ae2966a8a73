/*
 * Runs one fighter on top of the shared PlayerTask and FighterClass code: it turns motions and
 * buttons into action requests, keeps a glow effect attached, and adds sparks and a sound during
 * heat-up. The command checks pick an action name, g_table maps the special names to handlers, and
 * those handlers all finish through SpecialEnd. InitForRound creates the glow, which script
 * message 0 later finds by its effect number and switches. Step drives two countdowns,
 * soundCounter and sparkTimer, which count down only while the heat-up bit is set.
 */
#include "fighters/Hero.h"

#include <bit>

#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "actor/FighterServices.h"
#include "input/GameInputHistory.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "app/GameServices.h"
#include "engine/NextMath.h"

namespace {

using R = Hero;
// The cast turns a pointer to a Hero member into one typed for the base class. C++ allows this,
// but a call through it is defined only on an object that really is a Hero, so these handlers must
// not go into another fighter's table.
PlayerHandler H(void (Hero::*h)()) { return static_cast<PlayerHandler>(h); }

// Not const, because SortActionTable reorders it in place; nothing may rely on an entry's
// position. The button and heat-up versions of a special share one handler. kActionCount has to
// match the rows, since a larger count would leave empty entries at the end.
ActionTableEntry g_table[Hero::kActionCount] = {
    {"HRsp1A", H(&R::HRsp1A_Update)}, {"HRsp1C", H(&R::HRsp1A_Update)}, {"HRsp1H", H(&R::HRsp1A_Update)},
    {"HRsp2A", H(&R::HRsp2A_Update)}, {"HRsp2C", H(&R::HRsp2A_Update)}, {"HRsp2H", H(&R::HRsp2A_Update)},
    {"HRsp3B", H(&R::HRsp3B_Update)}, {"HRsp3D", H(&R::HRsp3B_Update)}, {"HRsp3H", H(&R::HRsp3B_Update)},
    {"HRsp4B", H(&R::HRsp4B_Update)}, {"HRsp4D", H(&R::HRsp4B_Update)}, {"HRsp4H", H(&R::HRsp4B_Update)},
    {"HRhsp1", H(&R::HRhsp1_Update)}, {"HRhsp2", H(&R::HRhsp2_Update)},
};

constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 15, 33, 38, 37};
// The sound of heat-up, from his own bank.
constexpr int32_t kHeatUpSound = 0;
// The first spark sits a little nearer the camera.
constexpr float kFirstSparkDz = -3.0f;

}  // namespace

PlayerTask* Hero::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return CreateFighterOf<Hero>(manager, scene, priority);
}

// The leading :: is needed: inside the class, the member of the same name hides the global
// function.
void Hero::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Hero::ActionTable() { return g_table; }

Hero::Hero(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

// The unsigned remainder by 18 - 12 = 6 gives 0 to 5, so the result runs from 12 to 17 and
// kSparkMax itself is never returned. A draw of 20 gives 20 % 6 + 12 = 14.
int32_t Hero::SparkInterval(uint32_t draw) {
    return static_cast<int32_t>(draw % static_cast<uint32_t>(kSparkMax - kSparkMin)) + kSparkMin;
}

// --- round and heat-up ---------------------------------------------------------------------

void Hero::OnSetup() { sparkTimer = 0; }

// With the counter at 0, the first heat-up Step takes it to -1 and reaches the sound check at
// once. sparkTimer is not reset here, so it goes on from where the last heat-up left it.
void Hero::OnHeatUpStart() { soundCounter = 0; }

void Hero::InitForRound() {
    PlayerTask::InitForRound();
    AttachSwordHeat();
}

void Hero::AttachSwordHeat() {
    EffectEvent e{};
    e.Reset();
    e.effectNo = kSwordHeat;
    e.side = side;
    e.facing = facing;
    // The glow goes into this fighter's effect list and is attached to a bone, while the sparks
    // below get a position once and no list.
    e.ownerList = &effects;
    e.attachA = 1;
    e.attachC = kSwordBone;
    e.attachD = 1;
    e.owner = this;
    e.ownerTask = this;
    CreateEffect(e);
}

void Hero::Step() {
    PlayerTask::Step();
    if (!actionFlag.Test(FighterBit::HeatUp)) return;
    // Counted down first, so the sound comes every 30 frames.
    if (--soundCounter <= 0) {
        soundCounter = kSoundPeriod;
        // With heatUpTime at 30 or less the sound is left out, but the counter has been reloaded
        // all the same.
        if (heatUpTime > kSoundPeriod) PlaySESelf(kHeatUpSound, 0, 0, 0);
    }
    if (--sparkTimer < 0) {
        // The timer must fall below zero, not just reach it: a drawn 12 counts through 11 down to
        // 0 and the next sparks come on the 13th step.
        sparkTimer = SparkInterval(CountedRandomInt());
        Sparks();
    }
}

void Hero::Sparks() {
    for (int i = 0; i < 2; ++i) {
        EffectEvent e{};
        e.Reset();
        e.effectNo = kSparkEffect;
        e.exParam[0] = kSparkBurst;
        e.priority = static_cast<int32_t>(TaskPriority(kSparkLevel));
        GetBonePosition(kSparkBones[i], e.position);
        if (i == 0) e.position[2] += kFirstSparkDz;
        e.side = side;
        e.facing = facing;
        e.owner = this;
        e.ownerTask = this;
        GetEffectServices().SpawnCommon(e, GetManager(), GetScene());
    }
}

// --- command checks --------------------------------------------------------------------------

void Hero::RequestVersion(const char* button, const char* heatUp) {
    // The heat-up bit is read at the moment of the request, so in heat-up both buttons of a
    // special lead to the same action.
    RequestAction(actionFlag.Test(FighterBit::HeatUp) ? heatUp : button);
}

int32_t Hero::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    const auto A = [&] { return IsButtonAPressedOrReleased(in, *this); };
    const auto B = [&] { return IsButtonBPressedOrReleased(in, *this); };
    const auto C = [&] { return IsButtonCPressedOrReleased(in, *this); };
    const auto D = [&] { return IsButtonDPressedOrReleased(in, *this); };
    // The double motion is tested first because 23623 contains both 236 and 623; tested later, it
    // could be taken for one of them. If no permitted button fits, the check falls through to the
    // shorter motions.
    if (CanSpendMPStock() && IsCommand23623(in, *this)) {
        if ((allowed & 0x10000) && (C() || A())) {
            RequestAction("HRhsp1");
            return 1;
        }
        if ((allowed & 0x20000) && (D() || B())) {
            RequestAction("HRhsp2");
            return 1;
        }
    }
    if (IsCommand623(in, *this) && (allowed & 0x2)) {
        // C is tested before A, and D before B in the other blocks, so when both buttons count,
        // the C or D version is the one requested.
        if (C()) {
            RequestVersion("HRsp2C", "HRsp2H");
            return 1;
        }
        if (A()) {
            RequestVersion("HRsp2A", "HRsp2H");
            return 1;
        }
    }
    if (IsCommand236(in, *this)) {
        if (allowed & 0x8) {
            if (D()) {
                RequestVersion("HRsp4D", "HRsp4H");
                return 1;
            }
            if (B()) {
                RequestVersion("HRsp4B", "HRsp4H");
                return 1;
            }
        }
        if (allowed & 0x1) {
            if (C()) {
                RequestVersion("HRsp1C", "HRsp1H");
                return 1;
            }
            if (A()) {
                RequestVersion("HRsp1A", "HRsp1H");
                return 1;
            }
        }
    }
    if (IsCommand214(in, *this) && (allowed & 0x4)) {
        if (D()) {
            RequestVersion("HRsp3D", "HRsp3H");
            return 1;
        }
        if (B()) {
            RequestVersion("HRsp3B", "HRsp3H");
            return 1;
        }
    }
    return 0;
}

int32_t Hero::CheckStandLeverAttack(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    if (!IsForwardHeldRaw(in, *this)) return 0;
    // The first match wins: B, then C, then D, which also needs down held. A button whose bit is
    // missing from allowed is passed over and the next one is tried.
    if ((allowed & 0x200) && IsButtonBPressed(in, *this)) RequestAction("AtLB");
    else if ((allowed & 0x400) && IsButtonCPressed(in, *this)) RequestAction("AtLHS");
    else if (IsDownHeld(in, *this) && (allowed & 0x800) && IsButtonDPressed(in, *this)) RequestAction("AtLHB");
    else return 0;
    return 1;
}

int32_t Hero::CheckSitLeverAttack(CGameInput& in, int32_t allowed) {
    if (!IsForwardHeldRaw(in, *this) || !(static_cast<uint32_t>(allowed) & 0x8000) || !IsButtonDPressed(in, *this))
        return 0;
    RequestAction("AtSitLHB");
    return 1;
}

// --- handlers ----------------------------------------------------------------------------------

void Hero::HRsp1A_Update() { SpecialEnd(); }
void Hero::HRsp2A_Update() { SpecialEnd(); }
void Hero::HRsp3B_Update() { SpecialEnd(); }
void Hero::HRsp4B_Update() { SpecialEnd(); }
void Hero::HRhsp1_Update() { SpecialEnd(); }
void Hero::HRhsp2_Update() { SpecialEnd(); }

// --- other hooks ------------------------------------------------------------------------------

int32_t Hero::OnScriptMessage(const ScriptParams& p) {
    switch (p.I(0)) {
        case 0: {
            // Show (1.0) or hide (0.0) the glow; the floats travel as their bits.
            const float show = NextMath::TruncToInt32(p.F(4)) != 0 ? 1.0f : 0.0f;
            // The value was truncated first, so 0.5 hides the glow and 1.0 shows it. bit_cast
            // keeps the float's bit pattern; a plain conversion would send the integer 1 instead.
            const int32_t args[2] = {std::bit_cast<int32_t>(show), std::bit_cast<int32_t>(0.0f)};
            if (CharaTask* glow = FindOwnEffect(kSwordHeat)) GetEffectServices().SendMessage(glow, 0, args, 2);
            break;
        }
        case 1: {
            const int32_t mode = GameStateMode();
            // Tested before StartHeatup, so that the bit still tells whether heat-up was already
            // running. Only the achievement depends on this and on the mode; heat-up is started in
            // either case.
            if (!actionFlag.Test(FighterBit::HeatUp) && mode != GameMode::Training && mode != GameMode::None)
                UnlockAchievement(kHeatUpAchievement);
            StartHeatup();
            break;
        }
        default: break;
    }
    return 0;
}

// Runs as the hit lands, before the defender counts it: 29 earlier hits.
void Hero::OnHitConfirmed(int32_t, int32_t guarded) {
    // The test is for equality, so the unlock is requested on the thirtieth hit and not again on
    // the hits after it. A guarded hit does not ask for it.
    if (!guarded && GetCombo().GetHits() == kAchievementHits) UnlockAchievement(kComboAchievement);
}

void Hero::OnCounteredHook() {
    if (trackEffects) trackEffects->FinishAll();
}

int32_t Hero::GetVoiceId(int32_t kind) { return VoiceFromTable(kVoices, kind); }

void Hero::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    (void)ChoiceValue();  // drawn, not used: the draw counter moves all the same
    // Emptied first, so that only the branch for kYusya names an action for the opponent. The last
    // branch makes a second draw, so a call uses one draw against the two named opponents and two
    // against others.
    forOpponent = ActionKey{};
    const int32_t opp = OpponentIndex();
    if (opp == roster::kYusya) {
        own = "Appear3";
        forOpponent = "Appear4";
    } else if (opp == roster::kDNight) {
        own = "Appear4";
    } else {
        own = (ChoiceValue() & 1) == 0 ? "Appear2" : "Appear1";
    }
}

void Hero::GetWinActionName(ActionKey& out, int32_t) { out = (ChoiceValue() & 1) == 0 ? "win2" : "win1"; }

// Its own set's effects 0 and 1 are its dust clouds.
void Hero::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
