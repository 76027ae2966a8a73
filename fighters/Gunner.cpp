/*
 * Runs a fighter whose shots draw on limited ammunition. The command checks pick an action from
 * stick motion, button and allowed bits; while it plays, its script sends numbered messages
 * through OnScriptMessage to HandleMessage, which fires, spends ammunition, aims a spray or
 * launches a jump. The order of messages matters: Spend reads the emptyFlag that Shot leaves
 * behind, and a spray must be set up by messages 5 and 6 before 7 fires it. The chain counter
 * links actions: Shot_Enter raises it, the follow-up commands require it, and OnActionChanged
 * clears it once a non-shot action begins.
 */
#include "fighters/Gunner.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "actor/CharaServices.h"
#include "input/GameInputHistory.h"
#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "engine/NextCloth.h"
#include "engine/NextMath.h"
#include "engine/NextSoundBank.h"
#include "fighters/ClothPointManager.h"

namespace {

using G = Gunner;
// A derived member pointer cast to the base type may be called only on an object that really is a
// Gunner, so these rows must not be run on another fighter.
PlayerHandler H(void (Gunner::*h)()) { return static_cast<PlayerHandler>(h); }

// Each row gives the update handler first and the enter handler second. The array is not const
// because SortActionTable reorders it in place, and a row beyond kActionCount does not compile.
ActionTableEntry g_table[Gunner::kActionCount] = {
    {"GUsp1B", H(&G::Plain_Update)},         {"GUsp1D", H(&G::Plain_Update)},
    {"GUsp2A", H(&G::Shot_Update), H(&G::Shot_Enter)}, {"GUsp2C", H(&G::Shot_Update), H(&G::Shot_Enter)},
    {"GUsp3A", H(&G::Shot_Update), H(&G::Shot_Enter)}, {"GUsp3C", H(&G::Shot_Update), H(&G::Shot_Enter)},
    {"GUsp4A", H(&G::ShotFollow_Update)},    {"GUsp4C", H(&G::ShotFollow_Update)},
    {"GUsp5A", H(&G::ShotFollow_Update)},    {"GUsp5C", H(&G::ShotFollow_Update)},
    {"GUsp6", H(&G::ShotFollow_Update)},     {"GUsp7", H(&G::ShotFollow_Update)},
    {"GUsp8", H(&G::ShotFollow_Update)},     {"GUsp9", H(&G::ShotFollow_Update)},
    {"GUhsp1", H(&G::Plain_Update)},         {"GUhsp2", H(&G::Plain_Update)},
    {"GUhsp31", H(&G::GUhsp31_Update), H(&G::GUhsp31_Enter)},
    {"GUhsp32", H(&G::GUhsp32_Update)},
};

constexpr int32_t kVoices[12] = {0, 1, 2, 6, 7, 8, 9, 10, 15, 31, 36, 35};

struct FactorRow {
    float limit, factor;
};
// Limits are exclusive and ascending, and the first one above the distance wins: 5.9 gives 1.05,
// while exactly 6.0 falls to the next row and gives 1.0.
constexpr FactorRow kFactors[] = {{6.0f, 1.05f}, {12.0f, 1.0f}, {20.0f, 0.9f}, {25.0f, 0.85f}, {32768.0f, 0.85f}};

constexpr NextClothCapsule kClothPairs[6] = {{44, 46, 2.0f}, {0, 4, 3.0f}, {2, 44, 4.0f},
                                             {6, 19, 2.0f},  {6, 7, 2.0f}, {19, 20, 2.0f}};

constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
// Whole distance of the jump, which SetUpJump spreads over its frames.
constexpr float kLongJump = 25.0f, kShortJump = 5.0f;
// Keeps GUhsp31 going until message 4 supplies the real limit.
constexpr int32_t kNoJumpLimit = 65535;

bool Is(const PlayerTask& f, const char* name) { return f.actionKey == ActionKey(name); }

// Lists the actions that keep the chain alive. GUsp6 to GUsp9 are not among them, so entering one
// of those resets it.
bool IsShotAction(ActionKey k) {
    for (const char* n : {"GUsp2A", "GUsp2C", "GUsp3A", "GUsp3C", "GUsp4A", "GUsp4C", "GUsp5A", "GUsp5C"})
        if (k == ActionKey(n)) return true;
    return false;
}

// The low 32 bits of a saturating 64-bit truncation; NaN gives 0.
uint32_t ScriptUnsigned(float v) {
    // A NaN is the one value that differs from itself.
    if (!(v == v)) return 0;
    int64_t w;
    // Casting a float outside the range of int64_t is undefined, so both ends are caught first.
    // The upper end then yields 0xFFFFFFFF and the lower end 0 in the low 32 bits.
    if (v >= 9.2233720e18f) w = INT64_MAX;
    else if (v <= -9.2233720e18f) w = INT64_MIN;
    else w = static_cast<int64_t>(v);
    return static_cast<uint32_t>(static_cast<uint64_t>(w));
}

// Takes 64 bits so that adding or subtracting a script's count cannot overflow before the clamp.
// Spend uses the result as an index into kAmmoDisplay, so it must stay in range.
int32_t ClampAmmo(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, Gunner::kMaxAmmo)); }

}  // namespace

PlayerTask* Gunner::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Gunner(manager, scene, priority);
}

// The leading :: is needed, since the plain name would find this member, which takes no arguments.
void Gunner::SortActionTable() { ::SortActionTable(g_table, kActionCount); }
const ActionTableEntry* Gunner::ActionTable() { return g_table; }

Gunner::Gunner(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : FighterClass(kCharaIndex, manager, scene, priority) {}

float Gunner::DistanceFactor(float distance) {
    for (const FactorRow& r : kFactors)
        if (r.limit > distance) return r.factor;
    // Reached by distances of 32768 or more and by NaN, for which each comparison above is false.
    return kFactors[std::size(kFactors) - 1].factor;
}

void Gunner::AddClothChains(ClothPointManager& c) {
    constexpr int32_t T = ClothPointManager::kTip, N = ClothPointManager::kNone;
    // Each link is entered from both ends: 58 names 59 after it, and 59 names 58 before it. A
    // change to the chain therefore touches both neighbours.
    c.AddEntry(58, N, 59, N, N);
    c.AddEntry(59, 58, 60, N, N);
    c.AddEntry(60, 59, 60 + T, N, N);
    c.AddEntry(60 + T, 60, N, N, N);
}

// --- round, set-up, frame -------------------------------------------------------------

void Gunner::InitForRound() {
    PlayerTask::InitForRound();
    ammo = kMaxAmmo;
    emptyFlag = 0;
}

void Gunner::OnHeatUpStart() {
    ammo = kMaxAmmo;
    // If it stayed set, a Spend with no successful shot before it would end the heat-up that has
    // just begun.
    emptyFlag = 0;
}

void Gunner::Step() { HintComputer(kAmmoHint, ammo > 0 ? 1.0f : 0.0f); }

void Gunner::OnSetup() {
    ClothPointManager points;
    // The chains must be added before SetupModel, which works from this local object.
    AddClothChains(points);
    points.SetupModel(GetModelManager(), nullptr, kClothPairs, std::size(kClothPairs), "Gunner");
}

// --- shots and ammunition -------------------------------------------------------------

void Gunner::QueueShot(int32_t effect) {
    // placementA is scaled only long enough to be copied into the request. Without the restore at
    // the end, factors would pile up over several shots from one placement: 0.9 would become 0.81
    // on the second.
    const float saved = placementA.event.exParam[0];
    placementA.event.exParam[0] = saved * DistanceFactor(GetDistanceToOpponent());
    FighterEffectRequest& r = AllocEffectRequest();
    r.placement = placementA;
    r.effectNo = effect;
    r.common = 0;
    placementA.event.exParam[0] = saved;
}

void Gunner::Shot(int32_t effect) {
    // An empty weapon clicks and sets the flag instead of firing. Ammunition is not reduced here;
    // that is left to Spend.
    if (ammo <= 0) {
        if (CNextSoundBank* bank = GetCommonSoundBank()) bank->Play(kClickSound, false);
        emptyFlag = 1;
        return;
    }
    emptyFlag = 0;
    PlaySESelf(kShotSound, 0, 0, 0);
    QueueShot(effect);
}

// Fires at the current spray values and advances them afterwards, so the first shot leaves exactly
// where message 5 put it. There is no ammunition check, and the position and rotation written to
// placementA stay there.
void Gunner::SprayShot(int32_t effect) {
    EffectEvent& e = placementA.event;
    e.position[0] = spray.x;
    e.position[1] = spray.y;
    e.position[2] = 0.0f;
    e.rotation[0] = e.rotation[1] = 0.0f;
    e.rotation[2] = spray.angle;
    PlaySESelf(kShotSound, 0, 0, 0);
    QueueShot(effect);
    spray.angle += spray.angleStep;
    // One turn is added or removed per shot, so 350 degrees plus 20 becomes 10. That keeps the
    // angle within a turn only if it starts there and the step is no larger than a turn.
    if (spray.angle > kTwoPi) spray.angle -= kTwoPi;
    else if (spray.angle < 0.0f) spray.angle += kTwoPi;
    spray.x += spray.xStep;
    spray.y += spray.yStep;
}

void Gunner::Spend(int32_t count) {
    // Looks at the count before the subtraction, so spending the last round does not clear the
    // requests.
    if (ammo == 0) ClearPendingRequests();
    ammo = ClampAmmo(int64_t(ammo) - count);
    // The flag, not the count, selects the empty effects. With one round left, Shot fires and
    // Spend shows kAmmoDisplay[0]; it takes another Shot at zero to set the flag and bring the
    // next Spend in here.
    if (emptyFlag) {
        FighterEffectRequest& burst = AllocEffectRequest();
        burst.placement = placementA;
        // Changes the request's copy; placementA keeps its own value.
        burst.placement.event.exParam[0] = kBurst;
        burst.effectNo = kBurstEffect;
        burst.common = 1;
        FighterEffectRequest& end = AllocEffectRequest();
        end.placement = placementA;
        end.effectNo = kEmptyEndEffect;
        end.common = 0;
        if (actionFlag.Test(FighterBit::HeatUp)) EndHeatup(0);
        return;
    }
    FighterEffectRequest& r = AllocEffectRequest();
    r.placement = placementA;
    r.effectNo = kAmmoDisplay[ammo];
    r.common = 0;
}

void Gunner::SetUpJump(float frames) {
    // Below one frame (or not a number) the jump takes one frame: a speed
    // over zero frames would be infinite.
    const float p = frames >= 1.0f ? frames : 1.0f;
    // A long jump over 10 frames moves 25 / 10 = 2.5 a frame, a short one 0.5. The choice was
    // stored in longJump by the command check that requested GUhsp31.
    const float speed = (longJump ? kLongJump : kShortJump) / p;
    velocity[0] = facing == 0 ? -speed : speed;
    jumpFrames = 0;
    // The limit drops the fraction that the speed still uses: 10.5 frames give a limit of 10.
    jumpLimit = NextMath::TruncToInt32(p);
}

void Gunner::HandleMessage(int32_t number, const float (&v)[4]) {
    const bool left = facing == 0;
    switch (number) {
        case 0: Spend(NextMath::TruncToInt32(v[0])); break;
        case 1: ammo = ClampAmmo(int64_t(ammo) + NextMath::TruncToInt32(v[0])); break;
        case 2: Shot(NextMath::TruncToInt32(v[0])); break;
        case 3: ammo = kMaxAmmo; break;
        case 4: SetUpJump(v[0]); break;
        case 5:
            // Angles arrive in degrees and are kept in radians. Only the x values of messages 5
            // and 6 are mirrored when facing left; the angles are taken as given.
            spray.angle = v[0] * kDegToRad;
            spray.angleStep = v[1] * kDegToRad;
            spray.x = left ? -v[2] : v[2];
            spray.y = v[3];
            break;
        case 6:
            spray.xStep = left ? -v[0] : v[0];
            spray.yStep = v[1];
            break;
        case 7: SprayShot(NextMath::TruncToInt32(v[0])); break;
        case 8: {
            uint32_t word = ScriptUnsigned(v[0]);
            // The first two shots of a chain add bits to the script's word; from the third on it
            // is used unchanged. Read against the bits in CheckGroundSpecialCommands, 0x18 covers
            // GUsp4 and GUsp5, and the extra bit is the other shot's: 0x4 for GUsp3 during GUsp2,
            // 0x2 for GUsp2 during GUsp3.
            if (chain < 3) {
                if (Is(*this, "GUsp2A") || Is(*this, "GUsp2C")) word |= 0x1C;
                else if (Is(*this, "GUsp3A") || Is(*this, "GUsp3C")) word |= 0x1A;
                else word |= 0x18;
            }
            SetAttackFlagWord1(word, 0);
            MergeAttackFlagWord1(word, 0);
            break;
        }
        default: break;
    }
}

int32_t Gunner::OnScriptMessage(const ScriptParams& p) {
    const float v[4] = {p.F(4), p.F(8), p.F(12), p.F(16)};
    HandleMessage(p.I(0), v);
    return 0;
}

// Condition 0 answers the mash flag, which nothing sets.
int32_t Gunner::EvalScriptCondition(const ScriptParams& p) {
    if (p.I(4) != 0) return 0;
    ++condition0Count;
    if (condition0Count > p.I(12)) return 0;
    const int32_t answer = mashFlag;
    mashFlag = 0;
    return answer;
}

void Gunner::OnActionChanged(ActionKey key) {
    PlayerTask::OnActionChanged(key);
    // Going from GUsp2A to GUsp3A keeps the count, while a return to Stand0 clears it.
    if (!IsShotAction(key)) chain = 0;
}

// --- command checks -------------------------------------------------------------------

void Gunner::CountSpecial() {
    if (IsStory() && IsSelectedSide()) ++GameStateSpecialMoves();
}

int32_t Gunner::CheckGroundSpecialCommands(CGameInput& in, int32_t allowedWord) {
    const uint32_t allowed = static_cast<uint32_t>(allowedWord);
    const bool a = IsButtonAPressedOrReleased(in, *this), b = IsButtonBPressedOrReleased(in, *this);
    const bool c = IsButtonCPressedOrReleased(in, *this), d = IsButtonDPressedOrReleased(in, *this);
    // Tested first because the motion 23623 contains both 236 and 623, so a simpler move would
    // otherwise take the input.
    if (CanSpendMPStock() && IsCommand23623(in, *this)) {
        if ((allowed & 0x20000) && c) {
            RequestAction("GUhsp2");
            return 1;
        }
        if ((allowed & 0x10000) && a) {
            RequestAction("GUhsp1");
            return 1;
        }
        if ((allowed & 0x40000) && (b || d)) {
            // B gives the short jump and D the long one; with both, B wins.
            longJump = b ? 0 : 1;
            RequestAction("GUhsp31");
            return 1;
        }
    }
    // This branch returns on each path, so the chain shots and follow-ups further down are out of
    // reach during heat-up.
    if (actionFlag.Test(FighterBit::HeatUp)) {
        if (IsCommand623(in, *this) && (allowed & 0x1)) {
            if (d) RequestAction("GUsp1D");
            else if (b) RequestAction("GUsp1B");
            else return 0;
            return 1;
        }
        if (IsCommand214(in, *this)) {
            if ((allowed & 0x100) && c) RequestAction("GUsp9");
            else if ((allowed & 0x80) && a) RequestAction("GUsp8");
            else return 0;
            return 1;
        }
        if (IsCommand236(in, *this)) {
            if ((allowed & 0x40) && c) RequestAction("GUsp7");
            else if ((allowed & 0x20) && a) RequestAction("GUsp6");
            else return 0;
            return 1;
        }
        return 0;
    }
    // Without B or D the check goes on, since the same motion with A or C can still be the
    // follow-up GUsp4.
    if (IsCommand623(in, *this) && (allowed & 0x1)) {
        if (d) RequestAction("GUsp1D");
        if (b) RequestAction("GUsp1B");
        if (b || d) {
            CountSpecial();
            return 1;
        }
    }
    if (IsCommand623(in, *this) && (allowed & 0x8) && chain > 0) {
        if (c) {
            RequestAction("GUsp4C");
            return 1;
        }
        if (a) {
            RequestAction("GUsp4A");
            return 1;
        }
    }
    if (IsCommand236(in, *this)) {
        if (allowed & 0x4) {
            if (c) {
                RequestAction("GUsp3C");
                return 1;
            }
            if (a) {
                RequestAction("GUsp3A");
                return 1;
            }
        }
        // The follow-up shares its motion with GUsp3 and differs by button, and it needs an
        // earlier shot in the chain.
        if ((allowed & 0x10) && chain > 0) {
            if (d) {
                RequestAction("GUsp5C");
                return 1;
            }
            if (b) {
                RequestAction("GUsp5A");
                return 1;
            }
        }
    }
    if (IsCommand214(in, *this) && (allowed & 0x2)) {
        if (c) RequestAction("GUsp2C");
        else if (a) RequestAction("GUsp2A");
        else return 0;
        return 1;
    }
    return 0;
}

int32_t Gunner::CheckStandLeverAttack(CGameInput& in, int32_t allowed) {
    // The button must be pressed; unlike in the special commands, a release does not count.
    if (!IsForwardHeldRaw(in, *this) || !(static_cast<uint32_t>(allowed) & 0x400) || !IsButtonCPressed(in, *this))
        return 0;
    RequestAction("AtLHS");
    return 1;
}

// --- handlers -------------------------------------------------------------------------

void Gunner::Plain_Update() {
    EnterSpecialState();
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

// The shots leave the cancel offers other than 0x40 and 0x80 as they are.
void Gunner::ShotFollow_Update() {
    ignoreCommand.Assign(0xFFFFFFFFu);
    // Clears two bits where EnterSpecialState would clear them all, so that a shot can still be
    // cancelled into the next one.
    enableCommand.Clear(0x40 | 0x80);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

// Only the GUsp2 and GUsp3 rows use this, so the follow-ups GUsp4 and GUsp5 keep the chain without
// raising it.
void Gunner::Shot_Enter() { ++chain; }
void Gunner::Shot_Update() { ShotFollow_Update(); }

void Gunner::GUhsp31_Enter() {
    // A limit left from an earlier jump could end this one before message 4 arrives.
    jumpLimit = kNoJumpLimit;
    jumpFrames = 0;
}

void Gunner::GUhsp31_Update() {
    EnterSpecialState();
    // The comparison is strict: with a limit of 10 the switch comes on the update that finds
    // jumpFrames at 11.
    if (jumpLimit < jumpFrames) {
        SwitchAction("GUhsp32");
        return;
    }
    // Frames spent in stun, hit stop or freeze are not counted, so an interruption does not
    // shorten the jump.
    if (stunCount <= 0 && GetHitStop() <= 0 && GetFreeze() <= 0) ++jumpFrames;
}

void Gunner::GUhsp32_Update() {
    EnterSpecialState();
    jumpFlag.Assign(2);
    ChangeActionOnEnd("JumpNV2");
}

// --- other hooks ----------------------------------------------------------------------

void Gunner::SpawnStrongHitEffect(const HitRecord& hit, int32_t guarded) {
    PlayerTask::SpawnStrongHitEffect(hit, guarded);
    effects.FindAndNotify(kAmmoDisplay[kMaxAmmo], -1, 1);
}

void Gunner::OnKnockOutLanded(const HitRecord& hit) {
    if (!IsSelectedSide() || !IsStory() || !actionFlag.Test(FighterBit::HeatUp)) return;
    // Both bits must be set; a plain non-zero test would accept either one alone.
    if ((hit.hit.flags & 0x4400) != 0x4400) return;
    if (Is(*this, "GUsp6") || Is(*this, "GUsp7") || Is(*this, "GUsp8") || Is(*this, "GUsp9")) featFlags |= 0x20000;
}

int32_t Gunner::GetVoiceId(int32_t kind) { return VoiceFromTable(kVoices, kind); }

void Gunner::GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) {
    // Cleared first, so that the opponent gets a name only in the kCaptain pairing.
    forOpponent = ActionKey{};
    const int32_t opp = OpponentIndex();
    if (opp == roster::kCaptain) {
        own = "Appear3";
        forOpponent = "Appear3";
    } else if (opp == roster::kDNight) {
        own = "Appear1";
    } else {
        // ChoiceValue is called only here, so the fixed pairings above use up no random draw.
        own = (ChoiceValue() & 1) == 0 ? "Appear2" : "Appear1";
    }
}

// Holding group 1 gives the even value and win2, group 2 gives win1.
void Gunner::GetWinActionName(ActionKey& out, int32_t) { out = (ChoiceValue() & 1) == 0 ? "win2" : "win1"; }

// Its own set's effects 0 and 1 are its dust clouds.
void Gunner::GetDustEffectResources(int32_t& first, int32_t& second) {
    first = 0;
    second = 1;
}
