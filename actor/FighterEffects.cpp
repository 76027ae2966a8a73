// The fighter's effect requests (queued during the step, created in the
// late update once every fighter has moved), its bone-attached effects and
// the fixed effect spawners of the common handlers.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/PlayerTask.h"
#include "app/Application.h"
#include "app/TaskPriority.h"
#include "engine/NextDebug.h"
#include "engine/NextSoundBank.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr int32_t kRequestPriority = 500;
// The fixed spawners draw at level 6: over the stage, under the fighters.
constexpr uint32_t kSpawnLevel = 6;

// Where requests beyond the queue go; never spawned.
FighterEffectRequest g_spareRequest;

// The placement is reset explicitly, so a reused slot carries nothing over from the request that
// held it before.
FighterEffectRequest FreshRequest() {
    FighterEffectRequest r;
    r.placement.Reset();
    return r;
}

// Without a common sound bank the call does nothing, so the spawners need no check of their own.
void PlaySound(int32_t number) {
    if (CNextSoundBank* bank = GetCommonSoundBank()) bank->Play(number, false);
}

int32_t AttackLevel(const HitRecord& hit) { return std::clamp(hit.hit.level, 0, 4); }
}  // namespace

// --- request queue ------------------------------------------------------------------

FighterEffectRequest& PlayerTask::AllocEffectRequest() {
    // The caller always gets a request it can write to. Beyond the limit that is the one shared
    // spare, wiped on each use, so its contents are lost without harming the queue.
    if (effectRequestCount >= kEffectRequests) {
        NextDebug::Printf("PlayerTask: effect request beyond %d dropped\n", kEffectRequests);
        g_spareRequest = FreshRequest();
        return g_spareRequest;
    }
    // The slot counts as queued from here on, before the caller has filled it in; the caller must
    // complete it before the flush.
    FighterEffectRequest& r = effectRequests[effectRequestCount++];
    r = FreshRequest();
    return r;
}

// Turns the queued requests into effects. Side, facing and the heat-up state are read now and not
// when the request was made, so a fighter who turned in between spawns with the new facing.
void PlayerTask::FlushEffectRequests() {
    // Keeps the loop inside the array whatever the counter holds.
    const int32_t count = std::clamp(effectRequestCount, 0, int32_t(kEffectRequests));
    for (int32_t i = 0; i < count; ++i) {
        const FighterEffectRequest& r = effectRequests[i];
        EffectEvent e;
        ResolvePlacement(r.placement, e);
        e.effectNo = r.effectNo;
        e.side = side;
        e.facing = facing;
        e.ownerList = &effects;
        e.priSub = kRequestPriority;
        e.owner = this;
        e.ownerTask = this;
        e.drawFlag = actionFlag.Test(FighterBit::HeatUp);
        if (r.common) GetEffectServices().SpawnCommon(e, GetManager(), GetScene());
        else CreateEffect(e);
    }
    effectRequestCount = 0;
    // Comes after the spawning, so that a pending freeze or hit stop also reaches the effects
    // created in this flush. Both marks are then cleared, which applies each one once.
    if (pendingFreezeSet) FlushFreezeToEffects(pendingFreeze);
    if (pendingHitStopSet) FlushHitStopToEffects(pendingHitStop);
    pendingFreezeSet = pendingHitStopSet = 0;
}

// --- attached effects ------------------------------------------------------------------

namespace {
// Answers the effect service's question of where an attached effect belongs. It holds only a
// reference to the fighter and lives on the stack for the length of one PlaceAttached call.
class BonePlacer : public IEffectPlacer {
public:
    explicit BonePlacer(PlayerTask& f) : fighter_(f) {}
    // Returns false, leaving position and matrix untouched, for any kind other than 1 and when the
    // opponent is wanted but absent. The matrix is written only when rotate comes back true.
    bool Place(const EffectAttachment& a, float position[3], float matrix[16], bool& rotate) override {
        rotate = false;
        if (a.kind != 1) return false;
        PlayerTask* who = a.useOpponent ? fighter_.opponent : &fighter_;
        if (!who) return false;
        float bone[3];
        who->GetBonePosition(a.bone, bone);
        // The sideways offset is mirrored by this fighter's facing even when the bone is the
        // opponent's. With the bone at 2.0 and an offset of 0.5, facing 0 gives 1.5 and any other
        // facing gives 2.5.
        position[0] = bone[0] + (fighter_.facing == 0 ? -a.offset[0] : a.offset[0]);
        position[1] = bone[1] + a.offset[1];
        position[2] = bone[2] + a.offset[2];
        if (a.orientMode == 1) {
            who->GetBoneMatrix(a.bone, matrix);
            rotate = true;
        }
        return true;
    }

private:
    PlayerTask& fighter_;
};
}  // namespace

void PlayerTask::PlaceAttachedEffects() {
    BonePlacer placer(*this);
    GetEffectServices().PlaceAttached(effects, placer);
}

// --- fixed spawners ----------------------------------------------------------------------

namespace {
// An event at a point with the fighter's facing.
EffectEvent EventAt(PlayerTask& f, int32_t number, const float* at) {
    EffectEvent e;
    e.Reset();
    // A null point means the fighter's own position, which is what the spawners without a contact
    // point rely on.
    const float* p = at ? at : f.GetPosition();
    std::memcpy(e.position, p, sizeof e.position);
    e.effectNo = number;
    e.side = f.side;
    e.facing = f.facing;
    e.ownerList = &f.effects;
    e.priority = int32_t(TaskPriority(kSpawnLevel));
    e.owner = &f;
    e.ownerTask = &f;
    e.drawFlag = f.actionFlag.Test(FighterBit::HeatUp);
    return e;
}

void Common(PlayerTask& f, int32_t number, const float* at = nullptr) {
    GetEffectServices().SpawnCommon(EventAt(f, number, at), f.GetManager(), f.GetScene());
}

// The turn is given in degrees and stored in radians about z; the one scale value replaces all
// components of the event's scale.
void Burst(PlayerTask& f, int32_t number, float turnDegrees = 0.0f, float scale = 1.0f, const float* at = nullptr) {
    EffectEvent e = EventAt(f, number, at);
    e.rotation[2] = turnDegrees * kDegToRad;
    for (float& s : e.scale) s = scale;
    GetEffectServices().SpawnBurst(number, e);
}

void Vibrate(const PlayerTask& f, int strength, int frames) {
    // A negative device means there is no pad to shake.
    if (f.device >= 0) RequestPadVibration(strength, frames, f.device, 0);
}

void Shake(const PlayerTask& f, float size, int32_t frames) { PostCharaEvent1(f.side, size, size, frames); }

// The fixed auras echo the whole screen: a 2 % inset that grows by 2 % a
// frame, tinted and fading from the first colour to the second.
constexpr float kAuraEcho[4] = {0.02f, 0.02f, 1.02f, 1.02f};
// Both entries carry the same colour; only the top byte, the alpha, drops from 0xA0 to 0, so the
// aura fades without changing hue.
constexpr uint32_t kGuardAura[2] = {0xA0C0E0FFu, 0x00C0E0FFu};    // cool blue
constexpr uint32_t kLevelUpAura[2] = {0xC0FFE080u, 0x00FFE080u};  // gold
constexpr uint32_t kFlashAura[2] = {0xA0FFFFFFu, 0x00FFFFFFu};    // white
}  // namespace

namespace {
// A colour word carried as a float: saturated to 0..0xFFFFFFFF, NaN 0.
uint32_t ColourWord(float v) {
    // Written as a negation so that NaN fails the comparison and lands here together with zero and
    // negative values.
    if (!(v > 0.0f)) return 0u;
    // 4294967040 is the largest float below 2 to the 32nd. Anything above it would not fit, and
    // converting an out-of-range float to an integer is undefined behaviour.
    if (v >= 4294967040.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

// The signed counterpart of ColourWord: 2147483520 is the largest float below 2 to the 31st, while
// the lower limit is itself an exact float.
int32_t WholeWord(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}
}  // namespace

// The eight values: length, the blur's scale x and y and their per-frame
// factors, the colours at the start and at the end, the priority level.
void PlayerTask::SpawnAuraEffect(const float values[8]) {
    // A null array spawns nothing. Otherwise the floats are unpacked and saturated here, and the
    // overload below does the spawning.
    if (!values) return;
    const float params[4] = {values[1], values[2], values[3], values[4]};
    SpawnAuraEffect(WholeWord(values[0]), params, ColourWord(values[5]), ColourWord(values[6]), WholeWord(values[7]));
}

void PlayerTask::SpawnAuraEffect(int32_t length, const float params[4], uint32_t colourA, uint32_t colourB,
                                 int32_t priorityLevel) {
    EffectEvent e = EventAt(*this, 129, nullptr);
    e.length = length;
    // The size is taken from the destination, because params is only a pointer inside this
    // function; callers must supply four floats.
    std::memcpy(e.exParam, params, sizeof e.exParam);
    e.colour[0] = colourA;
    e.colour[1] = colourB;
    // A negative level is raised to 0 before the cast, which would otherwise wrap it to a huge
    // unsigned number.
    e.priority = int32_t(TaskPriority(uint32_t(std::max(priorityLevel, 0))));
    GetEffectServices().SpawnCommon(e, GetManager(), GetScene());
}

// Variant of the same effect 129 placed at a given point, with a fade-out length. Only the first
// and third extra parameters are set; the others keep what Reset left.
void PlayerTask::SpawnAuraEffectEx(int32_t length, int32_t fadeOut, float x, float y, float z, float param,
                                   uint32_t colourA, uint32_t colourB, int32_t priority) {
    const float at[3] = {x, y, z};
    EffectEvent e = EventAt(*this, 129, at);
    e.length = length;
    e.fadeOut = fadeOut;
    e.exParam[0] = param;
    e.exParam[2] = 0.999f;
    e.colour[0] = colourA;
    e.colour[1] = colourB;
    e.priority = int32_t(TaskPriority(uint32_t(std::max(priority, 0))));
    e.priGroup = 1;
    GetEffectServices().SpawnCommon(e, GetManager(), GetScene());
}

void PlayerTask::SpawnJumpEffect(int32_t kind, int32_t flag) {
    static constexpr float kTurn[3] = {0.0f, -30.0f, 30.0f};
    // Kinds 0, 1 and 2 turn the burst by 0, -30 and 30 degrees; a kind outside that range takes
    // the nearest of them.
    Burst(*this, 62, kTurn[std::clamp(kind, 0, 2)]);
    PlaySound(flag ? 41 : 40);
}

void PlayerTask::SpawnLandingEffect() {
    // Two bursts at 0.7 scale, the second turned by half a circle, send the dust out to opposite
    // sides.
    Burst(*this, 60, 0.0f, 0.7f);
    Burst(*this, 60, 180.0f, 0.7f);
    PlaySound(IsHeavyWalker() ? 43 : 42);
}

void PlayerTask::SpawnMoveDustEffect() {
    EffectEvent e = EventAt(*this, 60, nullptr);
    e.rotation[2] = 70.0f * kDegToRad;
    e.colour[0] = 0xFF99CCFFu;  // (0.6, 0.8, 1.0)
    GetEffectServices().SpawnBurst(60, e);
}

// Level drives the whole response. A level 4 hit that lands shows spark kind 4, shakes by 0.5 for
// 8 frames and vibrates at strength 15 for 5 frames; level 0 gives 0.1 for 4 frames and strength 7
// for 1 frame.
void PlayerTask::SpawnHitEffect(const HitRecord& hit, int32_t guarded, int32_t damage, bool counts) {
    const float* at = hit.contactA;
    // The spark's kind is the attack's level: hit kinds 0..4, guard kinds
    // 0..3 (the heaviest level shares the last guard look).
    const int32_t level = AttackLevel(hit);
    // Sparks take their own layer from the common set (in front of the
    // fighters), not the fighter's spawn level.
    EffectEvent spark = EventAt(*this, guarded ? 4 : 3, at);
    spark.priority = -1;
    GetEffectServices().SpawnSpark(guarded != 0, guarded ? std::min(level, 3) : level, spark);
    GetEffectServices().SpawnSmallSpark(spark);
    Common(*this, guarded ? 4 : 3, at);
    // Guarded hits and hits the caller does not count show no number; a negative damage is shown
    // as 0.
    if (!guarded && counts) {
        // The damage number rises from the point of contact, showing what the hit took.
        EffectEvent number = EventAt(*this, 16, at);
        number.exParam[0] = float(std::max(damage, 0));
        GetEffectServices().SpawnCommon(number, GetManager(), GetScene());
    }
    PlaySound(guarded ? 25 : 29);
    Shake(*this, 0.1f * float(level + 1), level + 4);
    Vibrate(*this, level * 2 + 7, level + 1);
}

// A nonzero kind adds the blue aura, effect 7 at the fighter's own position and a stronger
// vibration (18 for 5 frames against 10 for 4) to the basic effect at the contact point.
void PlayerTask::SpawnDefenseEffect(const HitRecord& hit, int32_t kind) {
    Common(*this, 5, hit.contactA);
    PlaySound(25);
    if (kind) {
        SpawnAuraEffect(30, kAuraEcho, kGuardAura[0], kGuardAura[1], 19 + 1);
        Common(*this, 7);
        PlaySound(36);
        PlaySound(36);
        Vibrate(*this, 18, 5);
    } else {
        Vibrate(*this, 10, 4);
    }
}

void PlayerTask::SpawnThrowEscapeEffect() {
    Common(*this, 6);
    PlaySound(64);
    Shake(*this, 0.3f, 6);
    Vibrate(*this, 10, 5);
}

// Effect 40 and the gold aura both start from the fighter's own position, as no point is passed;
// the lightning trail is started separately.
void PlayerTask::SpawnLevelUpEffect() {
    Common(*this, 40);
    SpawnAuraEffect(40, kAuraEcho, kLevelUpAura[0], kLevelUpAura[1], 19 + 1);
    StartLightningTrail();
    PlaySound(51);
    PlaySound(14);
    Shake(*this, 0.3f, 8);
}

void PlayerTask::SpawnHeatUpEffect() {
    Common(*this, 128);
    Burst(*this, 97);
    Common(*this, 4);
    PlaySound(50);
    Shake(*this, 0.5f, 10);
}

void PlayerTask::SpawnKnockOutEffects(const HitRecord& hit) {
    // All five effects are spawned at the contact point, in the order listed.
    for (int32_t n : {10, 8, 11, 9, 17}) Common(*this, n, hit.contactA);
    SpawnAuraEffectEx(80, 20, hit.contactA[0], hit.contactA[1], hit.contactA[2], 0.003f, 0xFFFFFFFFu, 0u, 19 + 1);
    PlaySound(69);
    PlaySound(69);
    PlaySound(52);
    Vibrate(*this, 150, 5);
    // Both players feel the knock-out, each through their own pad; Vibrate skips a side without
    // one.
    if (opponent) Vibrate(*opponent, 150, 5);
}

// Uses the same white aura as SpawnKnockOutEffects and adds effect 50 at ten times the scale, one
// priority level above it.
void PlayerTask::SpawnKnockOutAura(const HitRecord& h) {
    const float* at = h.contactA;
    SpawnAuraEffectEx(80, 20, at[0], at[1], at[2], 0.003f, 0xFFFFFFFFu, 0u, 19 + 1);
    // Keeps the contact's x and y but moves the effect to depth 0.
    const float flat[3] = {at[0], at[1], 0.0f};
    EffectEvent e = EventAt(*this, 50, flat);
    for (float& s : e.scale) s = 10.0f;
    e.length = 20;
    e.exParam[0] = 60.0f;
    e.colour[0] = 0xFFFFFFFFu;
    e.priority = int32_t(TaskPriority(19 + 2));
    GetEffectServices().SpawnCommon(e, GetManager(), GetScene());
}

void PlayerTask::SpawnStateFlash(int32_t, float x, float y) {
    // The caller gives only x and y; depth is the fighter's own. The aura below takes no point and
    // so is placed at the fighter.
    const float at[3] = {x, y, GetPosition()[2]};
    for (int32_t n : {32, 58, 33}) Common(*this, n, at);
    Burst(*this, 97, 0.0f, 1.0f, at);
    SpawnAuraEffect(30, kAuraEcho, kFlashAura[0], kFlashAura[1], 19 + 1);
    PlaySound(51);
    PlaySound(50);
    PlaySound(50);
}
